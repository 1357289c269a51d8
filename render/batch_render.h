// Batch rendering: "--render OUT.png" loads what the command line names, draws frames into
// an off-screen framebuffer of a never shown window until loading has ended, writes the
// last frame and ends the program; "--render OUT.mp4" (.webm, or a folder of PNG frames)
// writes a movie of --frames frames instead.
#pragma once

struct NPdata;

struct NPbatch {
	int active;
	char out[4096];
	int width;
	int height;
	int frames;	// frames drawn once loading has ended, the last one written
	int hudLevel;	// the HUD level the picture is drawn at: 0, none, unless asked
	int movie;	// an NPmovieKind: the frames are a movie, `frames` of them
	double fps;	// a movie's frames a second: each is 1/fps s of scene time
	double orbit;	// degrees a movie's camera turns about its target, over the whole movie
};
extern NPbatch gNPbatch;
constexpr int kNPbatchSizeMax = 8192;
constexpr int kNPbatchFramesMax = 100000;

// Early steps of the long options (core/long_options.cpp): 0, or the exit status.
int npBatchOptionRender(char** params);
int npBatchOptionSize(char** params);
int npBatchOptionFrames(char** params);
int npBatchOptionHudLevel(char** params);
int npBatchOptionFps(char** params);
int npBatchOptionOrbit(char** params);
bool npBatchActive();
// Runs the batch; the exit status: 0 when the picture was written.
int npBatchRender(NPdata* data);

struct NPmsaaTarget;
// The movie of a batch (render/movie_batch.cpp), once loading has ended: `gNPbatch.frames`
// frames drawn into `target` at fixed steps of scene time and handed to the encoder. The
// exit status: 0 when the movie is whole, 128 + the signal that stopped it (the frames
// so far are a movie that plays), 1 when it could not be written.
int npMovieBatchRun(NPdata* data, NPmsaaTarget* target);
