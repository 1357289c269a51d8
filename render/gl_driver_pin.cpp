// Mesa loads its driver when the first context is made and unloads it as the process ends.
// Unloading at the end gains nothing, and the thread checker, whose suppressions name the
// driver's code, ends the program with a failure when that code goes first; so the driver
// is pinned for the life of the process.
#include <dlfcn.h>
#include <link.h>
#include <string.h>
#include "render/gl_driver_pin.h"

static int npPinDriverObject(struct dl_phdr_info* info, size_t size, void* user)
{
	(void)size;
	(void)user;
	const char* name = info->dlpi_name;
	if (!name || !name[0]) return 0;
	if (strstr(name, "_dri.so") || strstr(name, "gallium") || strstr(name, "LLVM")
		|| strstr(name, "libGLX_mesa"))
		dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
	return 0;
}

void npGlPinDriver()
{
	dl_iterate_phdr(npPinDriverObject, nullptr);
}
