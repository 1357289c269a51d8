// Loading libcurl at run time: the library, its function set and the shared handle.
// Without the library the program runs on; only the GitHub view cannot fetch.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "web/github.h"
#include "core/data.h"
#include "core/os/os.h"

static const char* const kNPcurlLibraries[] = {"libcurl.so.4", "libcurl-gnutls.so.4"};
static int sNPcurlFuncSetsMade = 0;	// live ones: a released set gives its place back

// Every missing entry point is named; the binding is refused after the last.
static bool npCurlSymbolMissing(const char* name)
{
	printf("err 9004 - couldn't retrieve symbol %s\n", name);
	return true;
}

int npCurlHook(NPcurlFuncSet* funcSet, void* library)
{
	if (!funcSet || !library) {
		printf("err 5410 - npCurlHook called with NULL pointer \n");
		return 5410;
	}
	funcSet->library = library;
	const NPosSymbol entries[] = {
		{"curl_global_init", (void**)&funcSet->global_init},
		{"curl_easy_init", (void**)&funcSet->easy_init},
		{"curl_easy_perform", (void**)&funcSet->easy_perform},
		{"curl_easy_setopt", (void**)&funcSet->easy_setopt},
		{"curl_easy_strerror", (void**)&funcSet->easy_strerror},
		{"curl_easy_getinfo", (void**)&funcSet->easy_getinfo},
		{"curl_easy_cleanup", (void**)&funcSet->easy_cleanup}};
	int missing = nposResolveSymbols(library, entries, (int)(sizeof(entries) / sizeof(entries[0])),
		npCurlSymbolMissing);
	return missing ? -1 : 0;
}

// Can be called again on the same http, since the old handle and set are released first. The time
// limits go back to their defaults on each call, so a caller's own limits must be set afterwards.
int npCurlInitFrom(NPhttp* http, const char* const* names, int nameCount, NPdata* data)
{
	if (!http) return -1;
	npCurlRelease(http);
	http->size = (int32_t)sizeof(NPhttp);
	http->connectTimeoutMs = kNPhttpConnectTimeoutMs;
	http->totalTimeoutMs = kNPhttpTotalTimeoutMs;
	http->stallSeconds = kNPhttpStallSeconds;

	void* library = nullptr;
	for (int i = 0; i < nameCount && !library; i++) library = nposLoadLibrary(names[i]);
	if (!library) {
		printf("err 9001 - failed to load %s\n", nameCount > 0 ? names[0] : "libcurl");
		return -1;
	}
	if (sNPcurlFuncSetsMade >= kNPcurlFuncSet) {
		printf("err 5523 - kNPcurlFuncSet max hit");
		return -1;
	}
	NPcurlFuncSet* funcSet = (NPcurlFuncSet*)calloc(1, sizeof(NPcurlFuncSet));
	if (!funcSet) {
		npPostMsgAllocFailed(data, (long long)sizeof(NPcurlFuncSet));
		return -1;
	}
	funcSet->id = sNPcurlFuncSetsMade++;
	funcSet->size = (int32_t)sizeof(NPcurlFuncSet);
	http->funcSet = funcSet;
	http->funcSetCount++;
	// From here on a failure leaves the set attached but the handle null. npCurlGet then refuses
	// to run, and npCurlRelease frees the set later.
	if (npCurlHook(funcSet, library) != 0) return -1;
	// Global setup has to succeed before the first easy handle is made.
	if (funcSet->global_init(3) != 0) {
		printf("err 9002 - curl_global_init failed\n");
		return -1;
	}
	http->handle = funcSet->easy_init();
	if (!http->handle) {
		printf("err 9003 - curl_easy_init failed\n");
		return -1;
	}
	return 0;
}

void npCurlInit(NPdata* data)
{
	data = npData(data);
	npCurlInitFrom(&data->io.github.http, kNPcurlLibraries,
		(int)(sizeof(kNPcurlLibraries) / sizeof(kNPcurlLibraries[0])), data);
}

// The library stays loaded: its global state was set up once and other handles of the
// process may still use it.
void npCurlRelease(NPhttp* http)
{
	if (!http) return;
	if (http->handle && http->funcSet && http->funcSet->easy_cleanup)
		http->funcSet->easy_cleanup(http->handle);
	http->handle = nullptr;
	if (http->funcSet) sNPcurlFuncSetsMade--;
	free(http->funcSet);
	http->funcSet = nullptr;
}

void npCurlShutdown(NPdata* data)
{
	data = npData(data);
	if (!data) return;
	npCurlRelease(&data->io.github.http);
}
