// Writing an encoded picture through the file layer's replace-by-rename, so the encoder's
// own file writes (which do not see a failing flush or close) are never the ones that count.
#include <stdio.h>
#include "render/image_write.h"
#include "data/file_replace.h"
#include "core/data.h"

bool npImageWriteWhole(NPdata* data, FIBITMAP* image, FREE_IMAGE_FORMAT format, int flags, const char* path)
{
	data = npData(data);
	FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
	if (!memory) return false;
	BYTE* bytes = nullptr;
	DWORD size = 0;
	bool encoded = FreeImage_SaveToMemory(format, image, memory, flags)
		&& FreeImage_AcquireMemory(memory, &bytes, &size) && size > 0;
	bool written = false;
	if (encoded) {
		NPfileReplace replace;
		FILE* file = npReplaceOpen(&replace, path, 0644, data);
		if (file) {
			if (fwrite(bytes, 1, size, file) == size) {
				written = npReplaceCommit(&replace, data);
			} else {
				npReplaceAbort(&replace);
			}
		}
	}
	FreeImage_CloseMemory(memory);
	return written;
}
