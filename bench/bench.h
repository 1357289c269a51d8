// zorq-bench: each subcommand measures one thing and prints "name: value unit" lines.
#pragma once

#include <stdio.h>

struct NPdata;

typedef int (*NPbenchRun)(int argc, char** argv);

struct NPbenchCommand {
	const char* name;
	const char* usage;
	NPbenchRun run;
	NPbenchCommand* next;
};

// Subcommands register themselves from their own files at static initialisation.
struct NPbenchRegister {
	NPbenchRegister(NPbenchCommand* command);
};

#define NP_BENCH_COMMAND(ident, name, usage, fn) \
	static NPbenchCommand ident##Command = {name, usage, fn, nullptr}; \
	static NPbenchRegister ident##Register(&ident##Command)

// Sends standard output (of every thread) to /dev/null while progress lines would mix
// with the figures; npBenchUnmute takes what npBenchMute returned.
int npBenchMute();
void npBenchUnmute(int saved);
// The number argument at `index`, `fallback` when it is not given, at least `least`.
long npBenchArg(int argc, char** argv, int index, long fallback, long least);
// The node count argument of a subcommand, kept within what a scene can hold.
long npBenchCountArg(int argc, char** argv, int index, long fallback, long least);
// A data record started without a window, its start-up lines kept off the figures.
NPdata* npBenchData();
double npBenchNow();
long npBenchRssBytes();
double npBenchFileBytes(const char* path);
void npBenchFigure(const char* name, double value, const char* unit);
// Builds `count` pins as roots with eight children each (9-node trees).
int npBenchBuildTrees(NPdata* data, int count);
// Deletes the user roots from the last, as a user would, one tree at a time.
void npBenchDeleteRoots(NPdata* data);
// Lays the roots out in the demonstration block, turning slowly (bench/bench_frame.cpp).
void npBenchLayoutBlock(NPdata* data);
// A data record with a real window on the X display (Xvfb will do), not full screen, of
// `width` x `height` when they are given, shown and its view set to its size. Standard
// output stays muted (`muted` takes what npBenchUnmute wants) until the caller's set-up is
// done. Null, with a line naming `command` on standard error, when there is no display.
NPdata* npBenchOpenWindow(const char* command, int width, int height, int* muted);
void npBenchCloseWindow(NPdata* data);
