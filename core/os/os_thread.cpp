// Detached threads; nobody joins them, so each owns and frees its argument.
#include <pthread.h>
#include <stdlib.h>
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
