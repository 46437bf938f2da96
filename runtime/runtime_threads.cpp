// Thread primitives for GCC's C++ runtime over Win32, in place of winpthreads.
#include "runtime/runtime_threads.h"

#include <windows.h>

#include <cerrno>

namespace quorvel::runtime_threads {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(Mutex), "a mutex is a slim reader/writer lock in place");

SRWLOCK* lockOf(Mutex* m) noexcept {
    // A mutex initialised statically becomes an unlocked SRW lock on first use.
    ::InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(m), nullptr,
                                        reinterpret_cast<PVOID>(kStaticMutex));
    return reinterpret_cast<SRWLOCK*>(m);
}

// The runtime creates two keys at most (exception globals and emulated TLS). Every import
// costs the loader a lookup at each load, so these keep to exclusive locks and Sleep.
constexpr int kMaxKeys = 8;
constexpr int kDestructorPasses = 4;
struct Slot {
    DWORD index;
    void (*destructor)(void*);
};
SRWLOCK keysLock = SRWLOCK_INIT;
Slot keys[kMaxKeys];
int keyCount = 0;

// Values are taken out of the slots before their destructors run, and a destructor that
// sets a value again gets another pass, as POSIX threads do.
void destroyValues() noexcept {
    for (int pass = 0; pass < kDestructorPasses; ++pass) {
        bool ran = false;
        for (int i = 0;; ++i) {
            ::AcquireSRWLockExclusive(&keysLock);
            const bool more = i < keyCount;
            const Slot slot = more ? keys[i] : Slot{};
            ::ReleaseSRWLockExclusive(&keysLock);
            if (!more) break;
            void* const value = slot.destructor != nullptr ? ::TlsGetValue(slot.index) : nullptr;
            if (value == nullptr) continue;
            ::TlsSetValue(slot.index, nullptr);
            slot.destructor(value);
            ran = true;
        }
        if (!ran) return;
    }
}

void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_DETACH) destroyValues();
}

}  // namespace

int mutexInit(Mutex* m) noexcept {
    *m = 0;  // SRWLOCK_INIT
    return 0;
}

int mutexLock(Mutex* m) noexcept {
    ::AcquireSRWLockExclusive(lockOf(m));
    return 0;
}

int mutexUnlock(Mutex* m) noexcept {
    ::ReleaseSRWLockExclusive(lockOf(m));
    return 0;
}

int once(Once* flag, void (*function)()) noexcept {
    enum : LONG { kNotRun = 0, kRunning = 1, kDone = 2 };
    if (::InterlockedCompareExchange(flag, kRunning, kNotRun) == kNotRun) {
        function();
        ::InterlockedExchange(flag, kDone);
        return 0;
    }
    while (::InterlockedCompareExchange(flag, kDone, kDone) != kDone) ::Sleep(0);
    return 0;
}

int keyCreate(Key* key, void (*destructor)(void*)) noexcept {
    const DWORD index = ::TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) return EAGAIN;
    ::AcquireSRWLockExclusive(&keysLock);
    const bool room = keyCount < kMaxKeys;
    if (room) keys[keyCount++] = Slot{index, destructor};
    ::ReleaseSRWLockExclusive(&keysLock);
    if (!room) {
        ::TlsFree(index);
        return EAGAIN;
    }
    *key = index;
    return 0;
}

void* getSpecific(Key key) noexcept {
    // TlsGetValue clears the last error; the runtime's callers do not expect that.
    const DWORD error = ::GetLastError();
    void* const value = ::TlsGetValue(key);
    ::SetLastError(error);
    return value;
}

int setSpecific(Key key, const void* value) noexcept {
    return ::TlsSetValue(key, const_cast<void*>(value)) ? 0 : ENOMEM;
}

void releaseKeys() noexcept {
    destroyValues();
    ::AcquireSRWLockExclusive(&keysLock);
    for (int i = 0; i < keyCount; ++i) ::TlsFree(keys[i].index);
    keyCount = 0;
    ::ReleaseSRWLockExclusive(&keysLock);
}

}  // namespace quorvel::runtime_threads

// Called by the loader for every thread that ends while the module is loaded.
extern "C" __attribute__((used, section(".CRT$XLQ"))) const PIMAGE_TLS_CALLBACK quorvelRuntimeThreadsCallback =
    quorvel::runtime_threads::onThreadEvent;
