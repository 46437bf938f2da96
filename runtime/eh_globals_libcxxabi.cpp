// libc++abi's per-thread exception record in plain thread-local data (the ARM64 build).
// libc++abi keeps the record of exceptions in flight in fiber-local storage whose clean-up callback points into
// this DLL; once the editor unloads the DLL, the callback is left dangling and the editor
// crashes when its thread ends, if the plugin ever threw. A thread_local of plain data has
// no callback. These two functions take the place of libc++abi's own.
namespace {

struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
    void* propagatingExceptions;  // only on ARM EHABI targets; harmless elsewhere
};

thread_local ExceptionGlobals globals;

}  // namespace

extern "C" void* __cxa_get_globals() noexcept { return &globals; }
extern "C" void* __cxa_get_globals_fast() noexcept { return &globals; }
