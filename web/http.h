// The HTTP client binding: libcurl loaded at run time and reached through a function set,
// one shared transfer handle, and one GET operation on it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "core/limits.h"

struct NPdata;

constexpr int kNPcurlFuncSet = 64;	// function sets ever made in one process
// Transfers give up rather than hold the window: no connection within the connect time,
// no byte for the stall time, or not finished within the total time.
constexpr int kNPhttpConnectTimeoutMs = 5000;
constexpr int kNPhttpStallSeconds = 5;
constexpr int kNPhttpTotalTimeoutMs = 20000;

// libcurl's codes that the callers tell apart
enum {
	kNPcurlOK = 0,
	kNPcurlCouldntConnect = 7,
	kNPcurlWriteError = 23,
	kNPcurlTimedOut = 28,
	kNPcurlUnknownOption = 48
};

// Called with (bytes, size, count, target); returns the bytes it took, anything else aborts.
typedef size_t (*NPhttpWriteFunc)(char* bytes, size_t size, size_t count, void* target);

struct NPcurlFuncSet {
	int32_t id;
	char name[256];
	void* library;
	int (*global_init)(long flags);
	void* (*easy_init)();
	int (*easy_perform)(void* handle);
	int (*easy_setopt)(void* handle, int option, ...);
	const char* (*easy_strerror)(int code);
	int (*easy_getinfo)(void* handle, int info, ...);
	void (*easy_cleanup)(void* handle);
	int32_t size;
};

struct NPhttp {
	void* handle;	// the shared transfer handle; null when start-up failed
	char url[kNPurlMax];	// the address of the current request
	int32_t result;	// libcurl's code of the last transfer
	long status;	// the HTTP status of the last transfer, 0 when no reply came
	int32_t funcSetCount;
	NPcurlFuncSet* funcSet;
	// set by the caller before each GET; a null target hands the data record to the writer
	NPhttpWriteFunc writeFunction;
	void* writeTarget;
	int32_t connectTimeoutMs;
	int32_t totalTimeoutMs;
	int32_t stallSeconds;
	int32_t size;
};

// Post-init (main thread): loads libcurl.so.4, else libcurl-gnutls.so.4, and makes the handle.
void npCurlInit(NPdata* data);
// The same with the library names to try, in order; 0 on success, -1 otherwise.
int npCurlInitFrom(NPhttp* http, const char* const* names, int nameCount, NPdata* data);
// Resolves the entry points into the function set: 0, 5410 for a null argument, -1 when one
// is missing.
int npCurlHook(NPcurlFuncSet* funcSet, void* library);
// One GET of an http or https address on the shared handle: 0, or -1 (refused address,
// no handle, transfer failure). The HTTP status is left in `status`.
int npCurlGet(const char* address, NPhttp* http, NPdata* data);
int npCURL_easyPerform(NPhttp* http);
// True for an address this binding fetches: http:// or https://, no control characters.
bool npHttpAddressAllowed(const char* address);
// At exit, and when the data record is freed: releases the handle and the function set.
void npCurlShutdown(NPdata* data);
void npCurlRelease(NPhttp* http);
