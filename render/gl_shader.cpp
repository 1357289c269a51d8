// What the context offers and the building of shader programs (see gl_shader.h).
#define GL_GLEXT_PROTOTYPES 1
#include <stdlib.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include "render/gl_shader.h"

// Reads the context's version and turns shader sources into programs in two steps, npGLshader for
// each stage and then npGLprogram; a failure at either step deletes its own object and returns 0,
// which npGLprogram accepts as input.
bool npGLversionAtLeast(int major, int minor)
{
	const char* version = (const char*)glGetString(GL_VERSION);
	if (!version) return false;
	char* end = nullptr;
	int has = (int)strtol(version, &end, 10);
	// strtol stops at the dot, so "3.10" gives 3 and then 10, compared as whole numbers; without a
	// dot the minor is 0.
	int hasMinor = end && *end == '.' ? (int)strtol(end + 1, nullptr, 10) : 0;
	return has > major || (has == major && hasMinor >= minor);
}

unsigned int npGLshader(unsigned int kind, const char* prefix, const char* source)
{
	GLuint shader = glCreateShader(kind);
	if (!shader) return 0;
	// GL joins the strings with nothing between, so a prefix ending in a directive must bring its
	// own newline.
	const char* parts[2] = {prefix ? prefix : "", source};
	glShaderSource(shader, 2, parts, nullptr);
	glCompileShader(shader);
	GLint compiled = 0;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
	if (!compiled) {
		glDeleteShader(shader);
		return 0;
	}
	return shader;
}

unsigned int npGLprogram(unsigned int vertex, unsigned int fragment, const char* const* attributes,
	int count)
{
	GLuint program = vertex && fragment ? glCreateProgram() : 0;
	if (!program) return 0;
	glAttachShader(program, vertex);
	glAttachShader(program, fragment);
	// Locations take effect only at a link, so they are bound before it.
	for (int i = 0; attributes && i < count; i++) glBindAttribLocation(program, (GLuint)i, attributes[i]);
	glLinkProgram(program);
	GLint linked = 0;
	glGetProgramiv(program, GL_LINK_STATUS, &linked);
	if (!linked) {
		glDeleteProgram(program);
		return 0;
	}
	return program;
}
