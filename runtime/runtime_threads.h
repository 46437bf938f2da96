// Thread primitives for GCC's C++ runtime over Win32, in place of winpthreads.
#pragma once
// The few that the runtime and its unwinder ask of the threads library. The MinGW build
// would otherwise link winpthreads, which at every load
// takes a thread-local slot, an event and a thread handle it never gives back: after about
// a thousand loads and unloads the host runs out of slots. These keep nothing past unload.
#include <cstdint>

namespace quorvel::runtime_threads {

// Layouts as the runtime was compiled against them: a mutex is pointer-sized and starts
// at kStaticMutex, a once-flag is a long starting at 0, a key is a slot number.
using Mutex = std::intptr_t;
using Once = long;
using Key = unsigned;
constexpr Mutex kStaticMutex = -1;

int mutexInit(Mutex* m) noexcept;
int mutexLock(Mutex* m) noexcept;
int mutexUnlock(Mutex* m) noexcept;
int once(Once* flag, void (*function)()) noexcept;
int keyCreate(Key* key, void (*destructor)(void*)) noexcept;
void* getSpecific(Key key) noexcept;
int setSpecific(Key key, const void* value) noexcept;

// At unload: the calling thread's values destroyed and every slot given back.
void releaseKeys() noexcept;

}  // namespace quorvel::runtime_threads
