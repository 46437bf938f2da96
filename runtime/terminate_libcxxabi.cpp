// libc++abi's terminate handler and its failure messages, answered by the DLL (the ARM64
// build), as runtime_abi.cpp answers GCC's: the default handler prints the exception's
// demangled type to stderr, which an editor has none of, and brings the demangler and
// printf's formatting (gdtoa) with it. A terminate still ends in abort(), as in the GCC
// builds. Defining the handlers' variables here keeps cxa_default_handlers out of the link,
// and abort_message here keeps abort_message out; nothing calls set_terminate.
#include <cstdlib>

namespace {

[[noreturn]] void abortQuietly() noexcept { std::abort(); }

}  // namespace

extern "C" {

using Handler = void (*)();
Handler __cxa_terminate_handler = abortQuietly;
Handler __cxa_unexpected_handler = abortQuietly;
Handler __cxa_new_handler = nullptr;

[[noreturn]] void abort_message(const char*, ...) { std::abort(); }

}  // extern "C"
