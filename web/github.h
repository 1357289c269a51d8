// The GitHub record, which holds only its size so far, and the hooks of the web views.
#pragma once

#include <stdint.h>

struct NPdata;

struct NPgithub {
	int32_t fetch;	// an issue fetch is requested for the next frame
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npJSONinit, npCurlInit, npGithubInit: post-init, in that order.
// npGithubUpdate: per frame; runs a requested issue fetch and otherwise returns at once.
// npCurlShutdown: at exit: unloads the HTTP library.
void npJSONinit(NPdata* data);
void npCurlInit(NPdata* data);
void npGithubInit(NPdata* data);
void npGithubUpdate(NPdata* data);
void npCurlShutdown(NPdata* data);
