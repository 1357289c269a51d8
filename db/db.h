// The database record: hosts, database lists and connections.
#pragma once

#include <stdint.h>

struct NPdata;

struct NPdb {
	int32_t size;
};

// Subsystem hooks. All run on the main thread.
// npdbInit: record defaults while the data record is built.
// npdbStart: post-init: binds the client library, connects the hosts, starts the pinger.
// npdbUpdate: per frame; runs a requested update load and otherwise returns at once.
// npdbShutdown: at exit, after the main loop: closes connections and frees the hosts.
void npdbInit(NPdata* data);
void npdbStart(NPdata* data);
void npdbUpdate(NPdata* data);
void npdbShutdown(NPdata* data);
