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
// Seconds the shut-down waits for a loading worker to notice the stop.
constexpr double kNPstopLoadWaitSeconds = 30.0;
// The ordered shut-down after the frame loop has ended: loads are told to stop and waited
// for, then every subsystem stops and joins its threads and the record is freed. Returns
// the exit status: `status` when everything stopped, 128 + the signal (or 1) when a worker
// had to be abandoned, with a line saying so.
int npShutDown(NPdata* data, int status);
