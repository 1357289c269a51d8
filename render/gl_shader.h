// What the context offers and the building of shader programs, for every pass that uses them.
#pragma once

// True when the context's OpenGL version is at least major.minor.
bool npGLversionAtLeast(int major, int minor);
// A compiled shader of `kind` from `prefix` then `source`; 0 when it does not compile.
unsigned int npGLshader(unsigned int kind, const char* prefix, const char* source);
// A linked program of the two shaders, attribute i bound to location i of `attributes`
// (count of them, none when null); 0 when a shader is 0 or the link fails. The shaders
// stay the caller's.
unsigned int npGLprogram(unsigned int vertex, unsigned int fragment, const char* const* attributes,
	int count);
