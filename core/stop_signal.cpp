// The stop signals and the ordered shut-down. The handler only records the signal: the
// frame loop looks at it between frames, so a save or a database transaction that a
// frame runs is never cut in two.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "core/stop_signal.h"
#include "core/data.h"
#include "data/file_load.h"

static int sNPstopSignal = 0;

static void npStopHandler(int signal)
{
	int expected = 0;
	if (!__atomic_compare_exchange_n(&sNPstopSignal, &expected, signal, false, __ATOMIC_ACQ_REL,
			__ATOMIC_ACQUIRE)) {
		static const char kNow[] = "\nstopping at once\n";
		ssize_t ignored = write(2, kNow, sizeof(kNow) - 1);
		(void)ignored;
		_exit(128 + signal);
	}
	static const char kOrder[] = "\nstopping: finishing what is running (a second signal stops at once)\n";
	ssize_t ignored = write(2, kOrder, sizeof(kOrder) - 1);
	(void)ignored;
}

void npStopSignalInstall()
{
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = npStopHandler;
	sigemptyset(&action.sa_mask);
	// a write or a query interrupted by the signal goes on where it was
	action.sa_flags = SA_RESTART;
	sigaction(SIGINT, &action, nullptr);
	sigaction(SIGTERM, &action, nullptr);
}

int npStopSignal()
{
	return __atomic_load_n(&sNPstopSignal, __ATOMIC_ACQUIRE);
}

void npStopRequest(int signal)
{
	int expected = 0;
	__atomic_compare_exchange_n(&sNPstopSignal, &expected, signal, false, __ATOMIC_ACQ_REL,
		__ATOMIC_ACQUIRE);
}

void npStopReset()
{
	__atomic_store_n(&sNPstopSignal, 0, __ATOMIC_RELEASE);
}

static const char* npSignalName(int signal)
{
	if (signal == SIGINT) return "SIGINT";
	if (signal == SIGTERM) return "SIGTERM";
	return "a signal";
}

int npShutDown(NPdata* data, int status)
{
	int signal = npStopSignal();
	if (signal) npPostMsgf(data, kNPmsgStatus, "%s: shutting down", npSignalName(signal));
	npCloseData(data);
	if (signal) printf("%s: stopped in order\n", npSignalName(signal));
	fflush(stdout);
	return status;
}
