// Picture files written whole or not at all: encoded in memory, written beside their name
// as ".part", flushed to the disk and renamed into place. A full disk or a failing write
// leaves no empty or cut picture, and an earlier picture of the name stays as it was.
#pragma once

#include <FreeImage.h>

struct NPdata;

// Encodes `image` as `format` with `flags` and writes it to `path`. False when anything
// failed (a file write is reported by the file layer; the caller reports the picture).
bool npImageWriteWhole(NPdata* data, FIBITMAP* image, FREE_IMAGE_FORMAT format, int flags, const char* path);
