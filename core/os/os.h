// The platform layer: every operating-system service that is not OpenGL, GLUT, sockets or
// the C runtime. Linux implementation, one file per service. The run-time library
// bindings reach it through the 17-slot function table below.
#pragma once

#include <stddef.h>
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
	kNPosEmpty10,	// always null: kept so the slots after it keep their numbers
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

// A chooser that runs beside the frame loop: started, then polled once a frame without
// waiting, and stopped at shut-down. Main thread.
struct NPosDialog {
	int pid;	// the chooser's process, 0 when none runs
	int fd;	// the read end of its output, non-blocking
	int kind;	// as nposFileDialog's
	int got;	// bytes of `answer` read so far
	char answer[4096];
};
// Starts the graphical chooser; 0 when there is none (no display, or zenity missing):
// nposFileDialog then asks on the console instead.
int nposDialogStart(NPosDialog* dialog, const char* initialFolder, int kind);
// -1 while the chooser is open; 1 with the chosen path in `buffer` (posted as
// nposFileDialog posts it); 0 when it was cancelled or failed.
int nposDialogPoll(NPosDialog* dialog, char* buffer, int bufferSize, NPdata* data);
// Ends a chooser that is still open and reaps it.
void nposDialogStop(NPosDialog* dialog);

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

// Threads. Every thread the program starts, by name as top and gdb show it:
//
//   thread       started by                    told to stop by             joined by
//   zorq-crew    first npCrewSize (nposOnce),  never: it sleeps between    nobody: it lives as
//                one per processor but one     runs                        long as the process
//   zorq-load    npLoadFile, one per table     sLoadStop, checked after    the next load's
//                load, taking turns            each block (npLoadStopAll)  start (finished ones)
//                                                                          and npLoadStopAll
//   zorq-chload  npChStartTrackLoader, while   loader->stop, or no request the next start, and
//                requests wait                 left (npChLoaderStop)       npChLoaderStop
//   zorq-osc     npOscStart, one per port      its socket is broken        npOscTableClose
//                                              (npOscTableClose)
//   zorq-dbping  npdbStart (npdbStartPing)     pinger->stop and a wake-up  npdbStopPing
//                                              (npdbStopPing)
//   zorq-movie   npMovieEncoderOpen, one per   `closing` and a wake-up     npMovieEncoderClose
//                movie being written           (npMovieEncoderClose)       (npMovieShutdown for
//                                                                          a window recording)
//
// npFreeData's shut-down list stops them in that order (loads first). Launching a page
// with xdg-open starts no thread: the child process is reaped by the next launch and at
// shut-down (web/launch.cpp). Tests start threads of their own.
//
// Detached threads, never joined: only the crew's.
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
	// checked builds: the holder and how many times it took the lock, for nposLockHeld
	pthread_t owner = 0;
	int32_t depth = 0;
};
// A static lock that the thread holding it may take again:
//   static NPosLock sLock = kNPosRecursiveLock;
#define kNPosRecursiveLock {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP}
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

// Ownership checks, on in debug and sanitizer builds and compiled out of release ones:
// NP_ASSERT_MAIN_THREAD() in a function only the main thread may run, NP_ASSERT_HELD(&lock)
// in one whose caller must hold `lock`. nposLockHeld is true when the calling thread holds
// it; a release build does not track holders and answers true.
bool nposLockHeld(const NPosLock* lock);
#ifdef NDEBUG
#define NP_ASSERT_MAIN_THREAD() ((void)0)
#define NP_ASSERT_HELD(lock) ((void)0)
#else
void nposAssertFailed(const char* what, const char* file, int line, const char* function);
#define NP_ASSERT_MAIN_THREAD() \
	(nposIsMainThread() ? (void)0 : nposAssertFailed("on the main thread", __FILE__, __LINE__, __func__))
#define NP_ASSERT_HELD(lock) \
	(nposLockHeld(lock) ? (void)0 : nposAssertFailed("holding " #lock, __FILE__, __LINE__, __func__))
#endif

// Run-time libraries
void* nposLoadLibrary(const char* name);
void* nposGetProcAddress(void* library, const char* name);
// A binding's table of entry points: each name and the slot its address goes into.
struct NPosSymbol {
	const char* name;
	void** slot;
};
// Fills the slots in order from `library`. A name the library lacks leaves its slot null
// and is handed to `missing` (when given), which says whether to go on with the rest.
// Returns how many names were missing.
int nposResolveSymbols(void* library, const NPosSymbol* symbols, int count,
	bool (*missing)(const char* name));

// Other programs, with their standard output on a pipe and no shell between. A child
// started by nposSpawnReading is read from `output` by the caller and waited for with
// nposChildWait, which closes the pipe and gives the exit status (-1 when the child did not
// exit normally). nposRunCapture runs one to its end: `output` (when given) gets all it
// wrote, zero-ended and malloc'd for the caller to free (null when memory ran out), and
// `status` its exit status. `argv[0]` is a path, or a name looked for on PATH when
// `searchPath`. False when the program could not be started.
struct NPosChild {
	int pid;
	int output;
};
bool nposSpawnReading(NPosChild* child, const char* const* argv, bool searchPath);
int nposChildWait(NPosChild* child);
bool nposRunCapture(const char* const* argv, bool searchPath, char** output, size_t* length,
	int* status);
// Starts a program that reads what the caller writes: `*input` is the write end of a pipe on
// its standard input (the caller closes it to end the input, then waits with
// nposChildWait); its standard output goes nowhere and its standard error is the caller's.
// It runs in a process group of its own, so a Ctrl+C typed at the terminal reaches only
// this program, which then ends the child's input in order. `child->output` is -1. False
// when the program could not be started (errno says why).
bool nposSpawnWriting(NPosChild* child, const char* const* argv, bool searchPath, int* input);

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
