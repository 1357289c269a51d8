// Ownership checks of the platform layer: who holds a lock, through recursion and waits,
// and the asserts that stop a checked build when a function runs without what it needs.
#include <gtest/gtest.h>
#include "core/os/os.h"

#ifdef NDEBUG
#define NP_TEST_NEEDS_CHECKS() GTEST_SKIP() << "ownership is checked in debug and sanitizer builds"
#else
#define NP_TEST_NEEDS_CHECKS() (void)0
#endif

struct NPosTestHolder {
	NPosLock* lock;
	bool heldHere;	// what the other thread saw
};

static void npTestHeldElsewhere(void* argument)
{
	NPosTestHolder* probe = (NPosTestHolder*)argument;
	probe->heldHere = nposLockHeld(probe->lock);
}

TEST(OsOwnership, LockKnowsItsHolderThroughRecursionAndWaits)
{
	NP_TEST_NEEDS_CHECKS();
	struct Case {
		const char* name;
		bool recursive;
		bool isStatic;
	} cases[] = {{"record lock", false, false}, {"recursive record lock", true, false},
		{"static lock", false, true}, {"static recursive lock", true, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		static NPosLock sPlain;
		static NPosLock sRecursive = kNPosRecursiveLock;
		NPosLock own;
		NPosLock* lock = c.isStatic ? (c.recursive ? &sRecursive : &sPlain) : &own;
		if (!c.isStatic) nposLockInit(lock, c.recursive);
		EXPECT_FALSE(nposLockHeld(lock));
		nposLock(lock);
		EXPECT_TRUE(nposLockHeld(lock));
		if (c.recursive) {
			nposLock(lock);
			nposUnlock(lock);
			EXPECT_TRUE(nposLockHeld(lock)) << "one unlock of two takes";
		}
		// another thread never counts as the holder
		NPosTestHolder probe = {lock, true};
		NPosThread other;
		ASSERT_EQ(nposBeginJoinableThread(&other, npTestHeldElsewhere, &probe, nullptr), 1);
		nposJoinThread(&other);
		EXPECT_FALSE(probe.heldHere);
		// a wait lets go of the lock while asleep and holds it again on waking
		NPosWake wake;
		nposWakeInit(&wake);
		EXPECT_FALSE(nposWaitUntil(&wake, lock, nposGetTime() - 1.0));
		EXPECT_TRUE(nposLockHeld(lock));
		nposWakeDestroy(&wake);
		nposUnlock(lock);
		EXPECT_FALSE(nposLockHeld(lock));
		if (!c.isStatic) nposLockDestroy(lock);
	}
}

static NPosLock sNPtestGuarded;

static void npTestNeedsTheLock()
{
	NP_ASSERT_HELD(&sNPtestGuarded);
}

static void npTestNeedsTheMainThread(void*)
{
	NP_ASSERT_MAIN_THREAD();
}

TEST(OsOwnershipDeathTest, AssertsStopACallWithoutTheLockOrOffTheMainThread)
{
	NP_TEST_NEEDS_CHECKS();
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	nposLock(&sNPtestGuarded);
	npTestNeedsTheLock();	// held: goes on
	nposUnlock(&sNPtestGuarded);
	EXPECT_DEATH(npTestNeedsTheLock(), "npTestNeedsTheLock must run holding &sNPtestGuarded");

	nposMarkMainThread();
	npTestNeedsTheMainThread(nullptr);	// the main thread: goes on
	EXPECT_DEATH(
		{
			NPosThread other;
			nposBeginJoinableThread(&other, npTestNeedsTheMainThread, nullptr, nullptr);
			nposJoinThread(&other);
		},
		"npTestNeedsTheMainThread must run on the main thread");
}
