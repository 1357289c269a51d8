// The platform layer: every operating-system service that is not OpenGL, GLUT, sockets or
// the C runtime. Linux implementation, one file per service. The run-time library
// bindings reach it through the 17-slot function table below.
#pragma once

#include <stdint.h>
#include <dirent.h>
#include <pthread.h>

struct NPdata;

enum {
	kNPosGetAppPath = 0,
	kNPosFindAppPath,
	kNPosSetCWD,
	kNPosNoOp,
	kNPosFileDialog,
	kNPosShowCursor,
	kNPosSetCursorPos,
	kNPosGetTime,
	kNPosUpdateTime,
	kNPosSleep,
	kNPosEmpty10,
	kNPosTimeStampName,
	kNPosBeginThread,
	kNPosEndThread,
	kNPosThreadsReady,
	kNPosLoadLibrary,
	kNPosGetProcAddress,
	kNPosFuncCount	// 17
};

struct NPosFuncTable {
	void* slot[kNPosFuncCount];
};

NPosFuncTable* nposCreateFuncTable();
void nposFillFuncTable(NPosFuncTable* table);

// Paths
int nposGetAppPath(char* buffer, int* length);
int nposFindAppPath(char* buffer, int* length);
int nposSetCWD(const char* path);
void nposNoOp();

// File dialogs: kinds 1, 2, 5 open; 3, 4, 6, 7 save. Returns 1 with a path, 0 when cancelled.
int nposFileDialog(char* buffer, const char* initialFolder, int kind, NPdata* data);

// Cursor, through GLUT once a window exists
void nposShowCursor(int flag);
void nposSetCursorPos(int x, int y);

// Clock and sleep
double nposGetTime();
void nposUpdateTime(NPdata* data);
void nposSleep(double seconds);
// Sleeps until nposGetTime() reaches `until` (seconds), to the clock's precision rather than
// to whole milliseconds; returns at once when it has already passed.
void nposSleepUntil(double until);
void nposTimeStampName(char* buffer);
// The time-stamp name of a given local time (year as in struct tm); shared with the above.
void nposTimeStampNameOf(char* buffer, int tmYear, int tmMon, int tmMday, int tmHour,
	int tmMin, int tmSec);

// Threads: detached, never joined
typedef void (*NPosThreadProc)(void* argument);
int nposBeginThread(NPosThreadProc procedure, void* argument);
void nposEndThread();
int nposThreadsReady();
// Names the calling thread as top and gdb show it (at most 15 characters).
void nposNameThread(const char* name);
// Threads that are joined: the caller keeps the handle and joins the thread once it has been
// told to end. `name` is how the thread shows in top and gdb (at most 15 characters; null
// for none). Returns 1, or 0 when the thread did not start.
struct NPosThread {
	pthread_t thread;
};
int nposBeginJoinableThread(NPosThread* thread, NPosThreadProc procedure, void* argument,
	const char* name);
void nposJoinThread(NPosThread* thread);
// Processors this process may run on (its affinity, not all the machine has); at least 1.
int nposProcessorCount();
// Gives the processor to another thread that is ready to run.
void nposYield();

// A lock, a wake-up and a once-only start. Those of threads that live as long as the process
// (the frame's crew) are set up statically and never torn down: a condition variable torn
// down at exit would wait for the threads still asleep on it, which never wake.
struct NPosLock {
	pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};
struct NPosWake {
	pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
};
struct NPosOnce {
	pthread_once_t once = PTHREAD_ONCE_INIT;
};
void nposLock(NPosLock* lock);
void nposUnlock(NPosLock* lock);
// Releases `lock` (held by the caller) while asleep; holds it again on waking, which may
// happen without a wake-up call, so the caller tests its condition again.
void nposWait(NPosWake* wake, NPosLock* lock);
void nposWakeAll(NPosWake* wake);
// Runs `procedure` once, however many threads call; every caller returns after it ran.
void nposOnce(NPosOnce* once, void (*procedure)());
// A lock or wake-up inside a record that is allocated and freed at run time is set up with
// the record and torn down with it, once no thread can touch it. A recursive lock may be
// taken again by the thread that holds it, and is let go after as many unlocks.
void nposLockInit(NPosLock* lock, bool recursive);
void nposLockDestroy(NPosLock* lock);
// A wake-up set up here keeps nposGetTime's clock, so a timed wait is not moved by a change
// of the wall clock.
void nposWakeInit(NPosWake* wake);
void nposWakeDestroy(NPosWake* wake);
// Wakes one of the threads asleep on `wake`, if any.
void nposWakeOne(NPosWake* wake);
// As nposWait, but only until nposGetTime() reaches `until` (seconds): false once it has,
// true on a wake-up (or none, as above). Only on a wake-up set up by nposWakeInit.
bool nposWaitUntil(NPosWake* wake, NPosLock* lock, double until);
// True on the thread that called nposMarkMainThread (start-up).
void nposMarkMainThread();
bool nposIsMainThread();

// Run-time libraries
void* nposLoadLibrary(const char* name);
void* nposGetProcAddress(void* library, const char* name);

// Directory listing
struct NPosDirList {
	DIR* handle;
	char path[4096];
	char pattern[256];	// glob pattern of the entry names wanted, "*" for all
	char name[256];	// the current entry's name
	int isDirectory;	// the entry is a folder, or a symbolic link to one
	int isLink;	// the entry itself is a symbolic link
	uint32_t sizeLow;
	uint32_t sizeHigh;
};
NPosDirList* nposNewDirList(NPdata* data);
void nposFreeDirList(NPosDirList* list);
int nposFindFirstFile(NPosDirList* list, const char* path, const char* name);
int nposFindNextFile(NPosDirList* list);

// Unechoed key reads for the help pages: returns the key, or 27 (Esc) at end of input.
int nposGetKey();

// The window code says when a GLUT window exists; the cursor calls do nothing before.
void nposWindowReady(int ready);
