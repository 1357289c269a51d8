// Fences within a scene pass. Mesa's software rasteriser bins the triangles it is handed
// into scenes and takes a new scene whenever the last is still being rasterised; a pass of a
// million tori outruns its rasteriser threads, and the scenes that piled up stayed
// allocated after the frame (2.3 GB more after four frames, none of it released). Waiting
// for the fence set one stretch earlier lets the current stretch be handed over while the
// earlier one is rasterised, and never lets more than two stretches pile up.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include "render/draw_pass.h"

void npPassFence(NPdrawPass* pass)
{
	pass->shapesSinceFence = 0;
	if (!pass->fenceSync) {
		glFinish();	// a context without fences can only wait for everything
		return;
	}
	GLsync next = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	glFlush();
	if (pass->fence) {
		glClientWaitSync((GLsync)pass->fence, 0, kNPdrawFenceWaitNs);
		glDeleteSync((GLsync)pass->fence);
	}
	pass->fence = next;
}
