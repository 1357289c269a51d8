// Run-time libraries through dlopen; a missing one turns its feature off, never the program.
#include <dlfcn.h>
#include <stdio.h>
#include "core/os/os.h"

// Opens libraries and looks up their symbols, handing failures back as null or a count so that the
// caller decides what to do.
void* nposLoadLibrary(const char* name)
{
	void* library = name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
	if (!library) printf("err 9933 - failed to load library: %s\n", name ? name : "(null)");
	return library;
}

void* nposGetProcAddress(void* library, const char* name)
{
	if (!library || !name) return nullptr;
	return dlsym(library, name);
}

int nposResolveSymbols(void* library, const NPosSymbol* symbols, int count,
	bool (*missing)(const char* name))
{
	int lacking = 0;
	for (int i = 0; i < count; i++) {
		*symbols[i].slot = nposGetProcAddress(library, symbols[i].name);
		if (*symbols[i].slot) continue;
		lacking++;
		// When the callback returns false, later slots stay unwritten and uncounted; without a
		// callback every symbol is tried.
		if (missing && !missing(symbols[i].name)) break;
	}
	return lacking;
}
