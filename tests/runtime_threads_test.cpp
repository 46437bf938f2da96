// The thread primitives the plugin DLL gives GCC's runtime in place of winpthreads, called
// from several threads at once as the runtime would.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "runtime/runtime_threads.h"
#include "wine_support.h"

namespace rt = quorvel::runtime_threads;

namespace {

template <class Body>
struct Start {
    Body* body;
    HANDLE go;
};

template <class Body>
DWORD WINAPI startTogether(LPVOID p) {
    auto* s = static_cast<Start<Body>*>(p);
    ::WaitForSingleObject(s->go, INFINITE);
    (*s->body)();
    return 0;
}

// Runs `body` on `count` threads that start together, and waits for them all.
template <class Body>
void runTogether(int count, Body body) {
    const HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(go, nullptr);
    Start<Body> start{&body, go};
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back(::CreateThread(nullptr, 0, startTogether<Body>, &start, 0, nullptr));
    ::SetEvent(go);
    for (const HANDLE t : threads) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(::WaitForSingleObject(t, 10000), WAIT_OBJECT_0) << "a thread never finished";
        ::CloseHandle(t);
    }
    ::CloseHandle(go);
}

long onceRuns = 0;
long onceSeenDone = 0;
void slowOnce() {
    ::Sleep(50);
    ::InterlockedIncrement(&onceRuns);
}

TEST(RuntimeThreads, OnceRunsOnceAndEveryCallerWaitsForIt) {
    static rt::Once flag = 0;
    runTogether(8, [] {
        EXPECT_EQ(rt::once(&flag, slowOnce), 0);
        if (::InterlockedCompareExchange(&onceRuns, 0, 0) == 1) ::InterlockedIncrement(&onceSeenDone);
    });
    EXPECT_EQ(onceRuns, 1);
    EXPECT_EQ(onceSeenDone, 8) << "a caller came back before the function had run";
    EXPECT_EQ(rt::once(&flag, slowOnce), 0);
    EXPECT_EQ(onceRuns, 1);
}

TEST(RuntimeThreads, MutexesStaticOrInitialisedExcludeEachOther) {
    static rt::Mutex statically = rt::kStaticMutex;
    rt::Mutex initialised = 7;
    ASSERT_EQ(rt::mutexInit(&initialised), 0);
    for (rt::Mutex* m : {&statically, &initialised}) {
        long counter = 0;
        runTogether(4, [&] {
            for (int i = 0; i < 20000; ++i) {
                ASSERT_EQ(rt::mutexLock(m), 0);
                const long seen = counter;  // a plain read and write: lost if two threads overlap
                counter = seen + 1;
                ASSERT_EQ(rt::mutexUnlock(m), 0);
            }
        });
        EXPECT_EQ(counter, 4 * 20000);
    }
}

std::vector<void*> destroyed;
void recordDestroyed(void* value) { destroyed.push_back(value); }

// Values are per thread, handed to the destructor when their thread ends, and the slots go
// back at unload together with the calling thread's values.
TEST(RuntimeThreads, KeysHoldValuesPerThreadUntilTheThreadEndsOrTheLibraryGoes) {
    const DWORD freeBefore = testing_support::lowestFreeTlsSlot();
    rt::Key key = 0;
    ASSERT_EQ(rt::keyCreate(&key, recordDestroyed), 0);
    int mine = 0, theirs = 0;
    ASSERT_EQ(rt::setSpecific(key, &mine), 0);
    runTogether(1, [&] {
        EXPECT_EQ(rt::getSpecific(key), nullptr) << "a new thread starts with no value";
        EXPECT_EQ(rt::setSpecific(key, &theirs), 0);
    });
    EXPECT_EQ(destroyed, std::vector<void*>{&theirs}) << "the ended thread's value, and only it";
    EXPECT_EQ(rt::getSpecific(key), &mine);

    ::SetLastError(ERROR_FILE_NOT_FOUND);
    rt::getSpecific(key);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the caller's last error is kept";

    rt::releaseKeys();
    EXPECT_EQ(destroyed, (std::vector<void*>{&theirs, &mine}));
    EXPECT_EQ(testing_support::lowestFreeTlsSlot(), freeBefore) << "the slot was given back";
    destroyed.clear();
}

}  // namespace
