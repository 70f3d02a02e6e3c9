/*
 * Tests the portability layer's thread and sync primitives: errno mapping, critical sections,
 * scoped locks, manual events, semaphores, threads, System V–backed mutexes, read-write locks,
 * multi-object waits and string copies under threads. Most checks of exclusion go through
 * onOtherThread, which runs a lambda on a new thread and joins it before returning, so whatever
 * the main thread holds stays held during the attempt. Results are compared as XpResult codes:
 * zero is success, and kTimedOut is what a non-blocking or timed attempt returns when the object
 * is taken. Mutex tests make a key file in a TempDir and delete the System V semaphore set with
 * semctl when done.
 */
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "camera-sdk/portability/tests/TempDir.hpp"
#include "camera-sdk/portability/XpCriticalSection.hpp"
#include "camera-sdk/portability/XpManualEvent.hpp"
#include "camera-sdk/portability/XpMultiLock.hpp"
#include "camera-sdk/portability/XpMutex.hpp"
#include "camera-sdk/portability/XpRwLock.hpp"
#include "camera-sdk/portability/XpRwLockEx.hpp"
#include "camera-sdk/portability/XpSemaphore.hpp"
#include "camera-sdk/portability/XpSingleLock.hpp"
#include "camera-sdk/portability/XpString.hpp"
#include "camera-sdk/portability/XpThread.hpp"

namespace {

// The result of a timed or non-blocking attempt that fails; both EBUSY and ETIMEDOUT map to this
// same value below.
constexpr XpResult kTimedOut = 0x8201;

// Runs fn on a second thread and returns its result.
template <typename Fn>
XpResult onOtherThread(Fn fn) {
    // Capturing by reference works because join completes before result is returned, so the other
    // thread's write happens-before the read.
    XpResult result = 0;
    std::thread([&] { result = fn(); }).join();
    return result;
}

} // namespace

// Both EBUSY and ETIMEDOUT map to the same code, so a caller cannot tell a refused try-lock from
// an expired wait.
TEST(XpSync, PthreadErrorMapping) {
    EXPECT_EQ(xperrFromPthreadErr(0), 0u);
    EXPECT_EQ(xperrFromPthreadErr(EPERM), 0x8202u);
    EXPECT_EQ(xperrFromPthreadErr(EBUSY), 0x8201u);
    EXPECT_EQ(xperrFromPthreadErr(ETIMEDOUT), 0x8201u);
    EXPECT_EQ(xperrFromPthreadErr(EINVAL), 0x8206u);
    EXPECT_EQ(xperrFromPthreadErr(ENOMEM), 0x8200u);
}

// Two Locks by one thread leave a recursion count of 2; another thread's TryLock keeps failing
// until both Unlocks have run, not just the first.
TEST(XpCriticalSection, IsRecursiveAndOwned) {
    XpCriticalSection section;
    ASSERT_EQ(section.Lock(), 0u);
    ASSERT_EQ(section.Lock(), 0u);
    EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), 0x8201u);
#if !defined(__SANITIZE_THREAD__)  // the sanitizer reports the misuse itself
    EXPECT_EQ(onOtherThread([&] { return section.Unlock(); }), 0x8202u);  // not the owner
#endif
    section.Unlock();
    EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), 0x8201u);  // still held once
    section.Unlock();
    // The other thread unlocks only if its TryLock succeeded, so a failing check never leaves an
    // unmatched Unlock behind.
    EXPECT_EQ(onOtherThread([&] {
                  const XpResult locked = section.TryLock();
                  if (locked == 0) section.Unlock();
                  return locked;
              }),
              0u);
}

TEST(XpSingleLock, LocksForItsScopeAndIgnoresNull) {
    XpCriticalSection section;
    {
        XpSingleLock lock(&section);
        EXPECT_EQ(lock.GetError(), 0u);
        EXPECT_EQ(onOtherThread([&] { return section.TryLock(); }), 0x8201u);
    }
    EXPECT_EQ(onOtherThread([&] {
                  const XpResult locked = section.TryLock();
                  if (locked == 0) section.Unlock();
                  return locked;
              }),
              0u);
    // A null object gives a lock that holds nothing and still reports no error.
    XpSingleLock none(static_cast<XpSyncObject*>(nullptr));
    EXPECT_EQ(none.GetError(), 0u);
}

TEST(XpSingleLock, FailedTimedLockIsNotUnlocked) {
    XpSemaphore semaphore(0, 1);
    {
        // Timeout 0 on an empty semaphore fails at once; the destructor must not release what it
        // never took, which the count of 0 afterwards shows.
        XpSingleLock lock(&semaphore, 0);
        EXPECT_EQ(lock.GetError(), kTimedOut);
    }
    EXPECT_EQ(semaphore.GetCount(), 0u);  // no unlock raised the count
}

// A manual event stays set until SetOk(false): a successful Lock consumes nothing, so repeated
// waits all pass.
TEST(XpManualEvent, WaitsAndTimeouts) {
    XpManualEvent set(true);
    EXPECT_EQ(set.Lock(0), 0u);
    EXPECT_EQ(set.Lock(0), 0u);  // waiting does not reset it

    XpManualEvent reset(false);
    EXPECT_EQ(reset.Lock(0), kTimedOut);
    EXPECT_EQ(reset.TryLock(), kTimedOut);
    // Lock(1) waits a moment and still times out because no thread sets the event.
    EXPECT_EQ(reset.Lock(1), kTimedOut);  // nobody sets it

    reset.SetOk(true);
    EXPECT_EQ(reset.Lock(0), 0u);
    EXPECT_EQ(reset.Lock(), 0u);
    reset.SetOk(false);
    EXPECT_EQ(reset.Lock(0), kTimedOut);
}

// Unlock sets the event for good, so all four waiters pass whether they began waiting before or
// after it; woken must reach exactly 4.
TEST(XpManualEvent, WakesEveryWaiter) {
    XpManualEvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (event.Lock(XP_INFINITE) == 0) ++woken;
        });
    }
    event.Unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
}

// With a maximum of 1, the second Unlock leaves the count at 1, not 2; one Lock(0) takes it and
// the next times out. unlimited starts at 2 and one Unlock makes 3.
TEST(XpSemaphore, CountsUpToItsMaximum) {
    XpSemaphore semaphore(0, 1);
    semaphore.Unlock();
    semaphore.Unlock();
    EXPECT_EQ(semaphore.GetCount(), 1u);
    EXPECT_EQ(semaphore.Lock(0), 0u);
    EXPECT_EQ(semaphore.Lock(0), kTimedOut);

    XpSemaphore unlimited(2);
    unlimited.Unlock();
    EXPECT_EQ(unlimited.GetCount(), 3u);
}

// The consumer waits without a timeout while the main thread posts 100 times; the count ends at 0
// only if every post was taken exactly once.
TEST(XpSemaphore, HandsCountsBetweenThreads) {
    XpSemaphore semaphore(0);
    std::atomic<int> taken{0};
    std::thread consumer([&] {
        for (int i = 0; i < 100; ++i) {
            if (semaphore.Lock(XP_INFINITE) == 0) ++taken;
        }
    });
    for (int i = 0; i < 100; ++i) semaphore.Unlock();
    consumer.join();
    EXPECT_EQ(taken.load(), 100);
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

// The thread writes 7 through its argument and returns a pointer-sized value; XpThreadJoinAndFree
// returns that value, here 0x1234, and frees the thread.
TEST(XpThread, StartJoinAndResult) {
    int seen = 0;
    XpThread* thread = XpThreadAllocAndBegin([](void* arg) -> void* {
        *static_cast<int*>(arg) = 7;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));
    }, &seen);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->IsCurrent());
    EXPECT_EQ(XpThreadJoinAndFree(thread), 0x1234u);
    EXPECT_EQ(seen, 7);
}

// Joining null gives the same code EINVAL maps to; joining the caller's own thread is refused with
// 0x8205 and leaves the object allocated, so the test deletes it. A null start routine yields no
// thread.
TEST(XpThread, JoinRefusesNullAndItself) {
    EXPECT_EQ(XpThreadJoinAndFree(nullptr), 0x8206u);
    XpThread self(XpGetCurrentNativeThreadID());
    auto* own = new XpThread(XpGetCurrentNativeThreadID());
    EXPECT_TRUE(own->IsCurrent());
    EXPECT_TRUE(*own == self);
    EXPECT_EQ(XpThreadJoinAndFree(own), 0x8205u);
    delete own;  // not freed by the refused join
    EXPECT_EQ(XpThreadAllocAndBegin(nullptr, nullptr), nullptr);
}

// XpThreadEnd ends the thread before its function returns, and its argument becomes the join
// result.
TEST(XpThread, ThreadEndGivesItsResult) {
    XpThread* thread = XpThreadAllocAndBegin([](void*) -> void* {
        XpThreadEnd(5);
    }, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(XpThreadJoinAndFree(thread), 5u);
}

TEST(XpThread, PriorityOutsideThePolicyIsRejected) {
    XpThread self(XpGetCurrentNativeThreadID());
    const int before = self.GetPriority();
    // The default policy has one priority; any other is invalid for it.
    EXPECT_EQ(self.SetPriority(before + 1), 0x8207u);
    // Setting the original priority back succeeds and leaves the thread as it was.
    EXPECT_EQ(self.SetPriority(before), 0u);
}

TEST(XpMutex, RefusesTimedLocks) {
    TempDir dir;
    // The key path must name an existing file: a missing path leaves the semaphore id at -1, as
    // the last mutex test shows.
    std::ofstream(dir / "key").put('k');
    XpMutex mutex((dir / "key").c_str());
    // A finite nonzero timeout is refused with the same code EINVAL maps to; the semaphore set is
    // removed only when one was created.
    EXPECT_EQ(mutex.Lock(1000), 0x8206u);
    if (mutex.GetSemaphoreId() != -1) semctl(mutex.GetSemaphoreId(), 0, IPC_RMID);
}

TEST(XpMutex, IsRecursiveWithinAThreadAndExclusiveAcrossThreads) {
    TempDir dir;
    std::ofstream(dir / "key").put('k');
    XpMutex mutex((dir / "key").c_str());
    if (mutex.GetSemaphoreId() == -1) GTEST_SKIP() << "System V semaphores are not available here";
    EXPECT_EQ(mutex.Lock(XP_INFINITE), 0u);
    EXPECT_EQ(mutex.Lock(0), 0u);
    EXPECT_EQ(onOtherThread([&] { return mutex.Lock(0); }), kTimedOut);
    // A non-owner's Unlock returns 0 yet changes nothing: after the owner's first Unlock another
    // thread still times out, and only the second frees the mutex.
    EXPECT_EQ(onOtherThread([&] { return mutex.Unlock(); }), 0u);  // ignored
    mutex.Unlock();
    EXPECT_EQ(onOtherThread([&] { return mutex.Lock(0); }), kTimedOut);
    mutex.Unlock();
    EXPECT_EQ(onOtherThread([&] {
                  const XpResult locked = mutex.Lock(0);
                  if (locked == 0) mutex.Unlock();
                  return locked;
              }),
              0u);
    // A System V semaphore set outlives the process unless it is removed with IPC_RMID.
    semctl(mutex.GetSemaphoreId(), 0, IPC_RMID);
}

TEST(XpMutex, WithoutASemaphoreLockingFails) {
    XpMutex mutex("/nonexistent/path/for/key");
    EXPECT_EQ(mutex.GetSemaphoreId(), -1);
    // With no semaphore every lock fails with 0x8204; the second thread's identical result shows
    // the failed attempt recorded no owner.
    EXPECT_EQ(mutex.Lock(0), 0x8204u);
    // The failed lock left no owner behind.
    EXPECT_EQ(onOtherThread([&] { return mutex.Lock(0); }), 0x8204u);
}

// While main reads, another thread may read too but cannot write. The writer may lock again, other
// threads' reads time out, and two Unlocks release both writes before XpReadLock takes a scoped
// read.
TEST(XpRwLock, ReadersShareWritersExclude) {
    XpRwLock lock;
    EXPECT_EQ(lock.RdLock(0), 0u);
    EXPECT_EQ(onOtherThread([&] {
                  const XpResult r = lock.TryRdLock();
                  if (r == 0) lock.Unlock();
                  return r;
              }),
              0u);
    EXPECT_EQ(onOtherThread([&] { return lock.Lock(0); }), kTimedOut);
    lock.Unlock();
    EXPECT_EQ(lock.Lock(0), 0u);
    EXPECT_EQ(lock.Lock(0), 0u);  // the writer may lock again
    EXPECT_EQ(onOtherThread([&] { return lock.RdLock(0); }), kTimedOut);
    lock.Unlock();
    lock.Unlock();
    XpReadLock reader(&lock, 0);
    EXPECT_EQ(reader.GetError(), 0u);
}

// Reads are counted per thread: two reads, an upgrade to writer, then a third read. The first
// Unlock drops the write, leaving three reads, so another thread's write times out until three
// more Unlocks.
TEST(XpRwLockEx, ReadersMayReadAgainAndUpgrade) {
    XpRwLockEx lock;
    EXPECT_EQ(lock.RdLock(0), 0u);
    EXPECT_EQ(lock.RdLock(0), 0u);
    EXPECT_EQ(lock.Lock(0), 0u);  // the only reader becomes the writer
    EXPECT_EQ(onOtherThread([&] { return lock.RdLock(0); }), kTimedOut);
    EXPECT_EQ(lock.RdLock(0), 0u);  // the writer may read
    lock.Unlock();                  // the write
    EXPECT_EQ(onOtherThread([&] { return lock.Lock(0); }), kTimedOut);  // still read three times
    lock.Unlock();
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(onOtherThread([&] {
                  const XpResult r = lock.Lock(0);
                  if (r == 0) lock.Unlock();
                  return r;
              }),
              0u);
}

// Only second is set, so index 1 is taken; with nothing set and timeout 0 the result is kTimedOut
// and index -1.
TEST(XpMultiLock, OneTakesTheFirstAvailable) {
    XpManualEvent first(false);
    XpManualEvent second(true);
    XpSemaphore wake(0);
    std::vector<XpComboSyncObject*> objects{&first, &second};
    XpMultiLockOne lock(false, objects, wake, 0);
    EXPECT_EQ(lock.GetError(), 0u);
    EXPECT_EQ(lock.GetLockedIndex(), 1);

    XpManualEvent none(false);
    XpMultiLockOne timedOut(false, &first, &none, wake, 0);
    EXPECT_EQ(timedOut.GetError(), kTimedOut);
    EXPECT_EQ(timedOut.GetLockedIndex(), -1);
}

TEST(XpMultiLock, OneWakesWhenAnObjectIsSignalled) {
    XpManualEvent first(false);
    XpManualEvent second(false);
    XpSemaphore wake(0);
    // index and error start at values a successful wait never leaves, so a waiter that never ran
    // fails both checks.
    int index = -2;
    XpResult error = 1;
    std::thread waiter([&] {
        XpMultiLockOne lock(false, &first, &second, wake, XP_INFINITE);
        index = lock.GetLockedIndex();
        error = lock.GetError();
    });
    second.SetOk(true);
    waiter.join();
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(index, 1);
}

// Objects are locked from the last to the first, so the indices come back as {1, 0}; with the
// first argument true, leaving the scope returns both counts.
TEST(XpMultiLock, AllLocksEveryObjectFromTheLast) {
    XpSemaphore a(1);
    XpSemaphore b(1);
    XpSemaphore wake(0);
    std::vector<XpComboSyncObject*> objects{&a, &b};
    {
        XpMultiLockAll lock(true, objects, wake, 0);
        EXPECT_EQ(lock.GetError(), 0u);
        EXPECT_EQ(lock.GetLockedIndice(), (std::vector<int>{1, 0}));
        EXPECT_EQ(a.GetCount(), 0u);
        EXPECT_EQ(b.GetCount(), 0u);
    }
    EXPECT_EQ(a.GetCount(), 1u);  // auto-unlock gave both back
    EXPECT_EQ(b.GetCount(), 1u);

    XpSemaphore empty(0);
    // empty cannot be taken, so the result is kTimedOut, yet a stays locked and is listed as index
    // 0; with false nothing releases it.
    XpMultiLockAll partial(false, &a, &empty, wake, 0);
    EXPECT_EQ(partial.GetError(), kTimedOut);
    EXPECT_EQ(partial.GetLockedIndice(), std::vector<int>{0});
    EXPECT_EQ(a.GetCount(), 0u);  // what was locked stays locked
}

// Four threads copy, assign and append to copies of one string; appending to other must leave copy
// and shared unchanged, checked by length and final text.
TEST(XpStringThreads, SharedBuffersCopiedAcrossThreads) {
    const XpString shared("a text shared by every thread");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                XpString copy(shared);
                XpString other;
                other = copy;
                if (i % 2 == 0) other.Append("!");
                EXPECT_EQ(copy.Length(), shared.Length());
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_STREQ(shared.GetBuffer(), "a text shared by every thread");
}

// Eight threads copy default strings at once; every copy must stay empty.
TEST(XpStringThreads, DefaultStringsOnManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                XpString empty;
                XpString copy(empty);
                EXPECT_TRUE(copy.IsEmpty());
            }
        });
    }
    for (auto& t : threads) t.join();
}

// Each iteration nests two scoped locks on one section, relying on recursion; 4 threads × 10000
// increments reach 40000 only if the section excludes the other threads.
TEST(XpCriticalSectionThreads, GuardsACounter) {
    XpCriticalSection section;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                XpSingleLock outer(&section);
                XpSingleLock inner(&section);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}
