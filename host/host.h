// Records that pass between the editor and the plugin.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/host_messages.h"

namespace quorvel {

struct NppData {
    HWND _nppHandle;
    HWND _scintillaMainHandle;
    HWND _scintillaSecondHandle;
};

// idFrom is pointer-sized like NMHDR's: the editor's 64-bit build puts code at 16.
struct Sci_NotifyHeader {
    void* hwndFrom;
    std::uintptr_t idFrom;
    unsigned int code;
};

// Only the header is read; the host's record is larger.
struct SCNotification {
    Sci_NotifyHeader nmhdr;
};

// The editor's dark-mode palette, as NPPM_GETDARKMODECOLORS fills it (wParam: its size).
struct DarkModeColors {
    COLORREF background, softerBackground, hotBackground, pureBackground, errorBackground;
    COLORREF text, darkerText, disabledText, linkText;
    COLORREF edge, hotEdge, disabledEdge;
};

static_assert(sizeof(NppData) == 3 * sizeof(void*));
static_assert(sizeof(DarkModeColors) == 12 * sizeof(COLORREF));
static_assert(offsetof(Sci_NotifyHeader, code) == 2 * sizeof(void*));
static_assert(sizeof(void*) != 4 || offsetof(Sci_NotifyHeader, code) == 8);
static_assert(sizeof(void*) != 8 || offsetof(Sci_NotifyHeader, code) == 16);

// UTF-16 text as the Win32 wide functions take it.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* wide(const char16_t* text) noexcept { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* wide(char16_t* text) noexcept { return reinterpret_cast<wchar_t*>(text); }

}  // namespace quorvel
