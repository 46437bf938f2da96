#pragma once

#include <windows.h>

namespace quorvel {

// The module this code is linked into: the plugin DLL, or a test program that links it.
inline HINSTANCE thisModule() noexcept {
    static const int anchor = 0;
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

}  // namespace quorvel
