// SIGINT and SIGTERM: the first asks the frame loop to end and the program to shut down in
// order; a second ends the process at once.
#pragma once

struct NPdata;

// Installs the handlers (main thread, before any other thread starts, so every thread
// inherits them).
void npStopSignalInstall();
// The signal that asked the program to stop, or 0.
int npStopSignal();
// Asks for a stop as the signal would; tests use it.
void npStopRequest(int signal);
void npStopReset();
// The ordered shut-down after the frame loop has ended: every subsystem stops and joins its
// threads (the table loads first, told to stop after the block they are reading) and the
// record is freed. Returns `status`.
int npShutDown(NPdata* data, int status);
