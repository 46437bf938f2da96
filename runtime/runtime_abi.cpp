// The threads-library calls and the terminate handler of GCC's runtime, answered by the DLL.
// What the plugin DLL puts in place of two parts of GCC's runtime, linked before the
// runtime's archives so that theirs are never pulled in.
#include <pthread.h>

#include <cstdlib>

#include "runtime/runtime_threads.h"

namespace rt = quorvel::runtime_threads;

static_assert(sizeof(pthread_mutex_t) == sizeof(rt::Mutex) && PTHREAD_MUTEX_INITIALIZER == rt::kStaticMutex);
static_assert(sizeof(pthread_once_t) == sizeof(rt::Once) && PTHREAD_ONCE_INIT == 0);
static_assert(sizeof(pthread_key_t) == sizeof(rt::Key));

// The threads library's entry points that the runtime calls, in place of winpthreads (see
// runtime_threads.h). Only these are ever asked for.
extern "C" {

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t*) { return rt::mutexInit(m); }
int pthread_mutex_destroy(pthread_mutex_t*) { return 0; }
int pthread_mutex_lock(pthread_mutex_t* m) { return rt::mutexLock(m); }
int pthread_mutex_unlock(pthread_mutex_t* m) { return rt::mutexUnlock(m); }
int pthread_once(pthread_once_t* flag, void (*function)()) { return rt::once(flag, function); }
int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) { return rt::keyCreate(key, destructor); }
void* pthread_getspecific(pthread_key_t key) { return rt::getSpecific(key); }
int pthread_setspecific(pthread_key_t key, const void* value) { return rt::setSpecific(key, value); }

}  // extern "C"

// The default terminate handler prints the exception's demangled type to stderr, which an
// editor has none of, and brings the demangler and printf's formatting with it: about a
// fifth of the DLL and a dozen imports. A terminate still ends in abort().
namespace __gnu_cxx {
[[noreturn]] void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
