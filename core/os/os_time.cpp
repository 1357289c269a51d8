// The high-resolution clock, sleeping and local-time file names.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <time.h>
#include "core/os/os.h"
#include "core/data.h"

// Reads the monotonic clock as seconds in a double, which the frame times and both sleeps build
// on, while file name stamps use local calendar time.
double nposGetTime()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void nposUpdateTime(NPdata* data)
{
	data = npData(data);
	double now = nposGetTime();
	// Zero marks the first call, which leaves timeDelta as it was because there is no earlier time
	// to subtract.
	if (data->io.timeStart == 0.0) {
		data->io.timeStart = now;
	} else {
		data->io.timeDelta = now - data->io.timeLast;
	}
	data->io.timeLast = now;
}

void nposSleep(double seconds)
{
	long ms = (long)(seconds * 1000.0);	// whole milliseconds, truncated
	if (ms <= 0) return;
	// For example, 1250 ms becomes 1 s and 250000000 ns.
	struct timespec ts = { ms / 1000, (ms % 1000) * 1000000L };
	// An interrupted nanosleep stores the time left in ts, so the retry sleeps only the remainder.
	while (nanosleep(&ts, &ts) != 0) {}
}

void nposSleepUntil(double until)
{
	if (!(until > nposGetTime())) return;
	double whole = 0.0;
	double part = modf(until, &whole);
	struct timespec ts = {(time_t)whole, (long)(part * 1e9)};
	// The deadline is absolute, so a retry after a signal needs no adjustment.
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

void nposTimeStampNameOf(char* buffer, int tmYear, int tmMon, int tmMday, int tmHour,
	int tmMin, int tmSec)
{
	// tm years count from 1900; the name keeps two digits of the century's year
	sprintf(buffer, "zorq%02d%02d%02d%02d%02d%02d", (tmYear + 1900 - 2000) % 100,
		tmMon + 1, tmMday, tmHour, tmMin, tmSec);
}

void nposTimeStampName(char* buffer)
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	nposTimeStampNameOf(buffer, local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour,
		local.tm_min, local.tm_sec);
}
