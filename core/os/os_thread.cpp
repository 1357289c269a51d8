// Detached threads; nobody joins them, so each owns and frees its argument. Also the
// thread's name, the number of processors the process may use, and the lock and wake-up of
// threads that live as long as the process.
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>
#include "core/os/os.h"

struct NPosThreadStart {
	NPosThreadProc procedure;
	void* argument;
};

static void* nposThreadMain(void* p)
{
	NPosThreadStart start = *(NPosThreadStart*)p;
	free(p);
	start.procedure(start.argument);
	return nullptr;
}

int nposBeginThread(NPosThreadProc procedure, void* argument)
{
	NPosThreadStart* start = (NPosThreadStart*)malloc(sizeof(NPosThreadStart));
	if (!start) return 0;
	start->procedure = procedure;
	start->argument = argument;
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	int rc = pthread_create(&thread, &attr, nposThreadMain, start);
	pthread_attr_destroy(&attr);
	if (rc != 0) {
		free(start);
		return 0;
	}
	return 1;
}

void nposEndThread()
{
	pthread_exit(nullptr);
}

int nposThreadsReady()
{
	return 1;
}

void nposNameThread(const char* name)
{
	pthread_setname_np(pthread_self(), name);
}

int nposProcessorCount()
{
	// the processors this process may run on (taskset, container limits), not all there are
	long cpus = sysconf(_SC_NPROCESSORS_ONLN);
	cpu_set_t allowed;
	if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cpus = CPU_COUNT(&allowed);
	return cpus > 1 ? (int)cpus : 1;
}

void nposYield()
{
	sched_yield();
}

void nposLock(NPosLock* lock)
{
	pthread_mutex_lock(&lock->mutex);
}

void nposUnlock(NPosLock* lock)
{
	pthread_mutex_unlock(&lock->mutex);
}

void nposWait(NPosWake* wake, NPosLock* lock)
{
	pthread_cond_wait(&wake->cond, &lock->mutex);
}

void nposWakeAll(NPosWake* wake)
{
	pthread_cond_broadcast(&wake->cond);
}

void nposOnce(NPosOnce* once, void (*procedure)())
{
	pthread_once(&once->once, procedure);
}

static pthread_t sMainThread;
static bool sMainThreadSet = false;

void nposMarkMainThread()
{
	sMainThread = pthread_self();
	sMainThreadSet = true;
}

bool nposIsMainThread()
{
	return !sMainThreadSet || pthread_equal(sMainThread, pthread_self());
}
