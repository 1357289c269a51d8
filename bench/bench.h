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
// Lays the roots out in the demonstration block, turning slowly (bench/bench_frame.cpp).
void npBenchLayoutBlock(NPdata* data);
