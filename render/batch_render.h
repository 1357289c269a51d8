// Batch rendering: "--render OUT.png" loads what the command line names, draws frames into
// an off-screen framebuffer of a never shown window until loading has ended, writes the
// last frame and ends the program.
#pragma once

struct NPdata;

struct NPbatch {
	int active;
	char out[4096];
	int width;
	int height;
	int frames;	// frames drawn once loading has ended, the last one written
	int hudLevel;	// the HUD level the picture is drawn at: 0, none, unless asked
};
extern NPbatch gNPbatch;
constexpr int kNPbatchSizeMax = 8192;
constexpr int kNPbatchFramesMax = 100000;

// Early steps of the long options (core/long_options.cpp): 0, or the exit status.
int npBatchOptionRender(char** params);
int npBatchOptionSize(char** params);
int npBatchOptionFrames(char** params);
int npBatchOptionHudLevel(char** params);
bool npBatchActive();
// Runs the batch; the exit status: 0 when the picture was written.
int npBatchRender(NPdata* data);
