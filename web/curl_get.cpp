// One GET on the shared handle. Every request sets its whole option list again, so what an
// earlier request left on the handle (an avatar's file writer, say) never leaks into the next.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include "web/github.h"
#include "core/data.h"

// libcurl option and info numbers (stable parts of its interface)
enum {
	// The number carries the argument type: below 10000 a long, from 10000 an object pointer or
	// string, from 20000 a function pointer. A wrong type is not caught by the compiler.
	kNPcurlOptWriteData = 10001,
	kNPcurlOptURL = 10002,
	kNPcurlOptUserAgent = 10018,
	kNPcurlOptWriteFunction = 20011,
	kNPcurlOptLowSpeedLimit = 19,
	kNPcurlOptLowSpeedTime = 20,
	kNPcurlOptFollowLocation = 52,
	kNPcurlOptSslVerifyPeer = 64,
	kNPcurlOptMaxRedirs = 68,
	kNPcurlOptSslVerifyHost = 81,
	kNPcurlOptNoSignal = 99,
	kNPcurlOptAcceptEncoding = 10102,
	kNPcurlOptTimeoutMs = 155,
	kNPcurlOptConnectTimeoutMs = 156,
	kNPcurlOptProtocols = 181,
	kNPcurlOptRedirProtocols = 182,
	kNPcurlOptProtocolsStr = 10318,
	kNPcurlOptRedirProtocolsStr = 10319,
	kNPcurlInfoResponseCode = 0x200000 + 2
};
// Bit flags, combined with | for the older protocol options.
constexpr long kNPcurlProtoHttp = 1;
constexpr long kNPcurlProtoHttps = 2;

bool npHttpAddressAllowed(const char* address)
{
	if (!address) return false;
	if (strncasecmp(address, "http://", 7) != 0 && strncasecmp(address, "https://", 8) != 0)
		return false;
	// Bytes are read as unsigned; as signed chars, UTF-8 bytes would be negative and count as
	// control characters.
	for (const unsigned char* p = (const unsigned char*)address; *p; p++)
		if (*p < 0x20 || *p == 0x7f) return false;
	return true;
}

int npCURL_easyPerform(NPhttp* http)
{
	if (!http || !http->handle || !http->funcSet) {
		printf("\ncurl handle is null");
		return -1;
	}
	NPcurlFuncSet* f = http->funcSet;
	http->result = f->easy_perform(http->handle);
	long status = 0;
	if (f->easy_getinfo(http->handle, kNPcurlInfoResponseCode, &status) == kNPcurlOK)
		http->status = status;
	if (http->result != kNPcurlOK) {
		// a line of its own: the caller's message follows on the next
		printf("\nnpCURL_easyPerform failed: %s\n", f->easy_strerror(http->result));
		fprintf(stderr, "curl_easy_perform() failed: %s\n", f->easy_strerror(http->result));
		return -1;
	}
	return 0;
}

int npCurlGet(const char* address, NPhttp* http, NPdata* data)
{
	data = npData(data);
	if (!http || !address) return -1;
	// Cleared before the checks, so a refused address cannot show the status of the previous
	// request.
	http->status = 0;
	if (!npHttpAddressAllowed(address)) {
		npPostMsgf(data, kNPmsgErr, "err 9006 - only http and https addresses are fetched: %.60s",
			address);
		return -1;
	}
	size_t length = strlen(address);
	// An address of exactly the buffer's size is refused, because the terminating zero needs a
	// place.
	if (length >= sizeof(http->url)) {
		npPostMsgf(data, kNPmsgErr, "err 9007 - address too long to fetch: %.60s", address);
		return -1;
	}
	memcpy(http->url, address, length + 1);
	if (!http->handle || !http->funcSet) {
		printf("\ncurl handle is null");
		return -1;
	}
	NPcurlFuncSet* f = http->funcSet;
	void* h = http->handle;
	f->easy_setopt(h, kNPcurlOptURL, http->url);
	f->easy_setopt(h, kNPcurlOptWriteFunction, http->writeFunction);
	// Without a target of its own, the write function receives the program's data record.
	f->easy_setopt(h, kNPcurlOptWriteData, http->writeTarget ? http->writeTarget : (void*)data);
	f->easy_setopt(h, kNPcurlOptUserAgent, "libcurl-agent/1.0");
	// timeouts must not raise signals in a program with threads
	f->easy_setopt(h, kNPcurlOptNoSignal, 1L);
	// The option call is variadic, so integers must be passed as long; the casts and L suffixes
	// are required.
	f->easy_setopt(h, kNPcurlOptConnectTimeoutMs, (long)http->connectTimeoutMs);
	f->easy_setopt(h, kNPcurlOptTimeoutMs, (long)http->totalTimeoutMs);
	// Together with the next option, this ends a transfer that stays below 1 byte per second for
	// stallSeconds.
	f->easy_setopt(h, kNPcurlOptLowSpeedLimit, 1L);
	f->easy_setopt(h, kNPcurlOptLowSpeedTime, (long)http->stallSeconds);
	f->easy_setopt(h, kNPcurlOptSslVerifyPeer, 1L);
	// The value 2 demands that the certificate match the host name; the option before it checks
	// the certificate chain.
	f->easy_setopt(h, kNPcurlOptSslVerifyHost, 2L);
	f->easy_setopt(h, kNPcurlOptFollowLocation, 1L);
	f->easy_setopt(h, kNPcurlOptMaxRedirs, 5L);
	f->easy_setopt(h, kNPcurlOptAcceptEncoding, "");
	// a redirect may not lead to another scheme either
	if (f->easy_setopt(h, kNPcurlOptProtocolsStr, "http,https") == kNPcurlUnknownOption)
		f->easy_setopt(h, kNPcurlOptProtocols, kNPcurlProtoHttp | kNPcurlProtoHttps);
	// A library without the string option reports it as unknown, and the bit mask 1 | 2 is set
	// instead.
	if (f->easy_setopt(h, kNPcurlOptRedirProtocolsStr, "http,https") == kNPcurlUnknownOption)
		f->easy_setopt(h, kNPcurlOptRedirProtocols, kNPcurlProtoHttp | kNPcurlProtoHttps);
	return npCURL_easyPerform(http) == -1 ? -1 : 0;
}
