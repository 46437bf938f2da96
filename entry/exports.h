// The six functions the editor looks up in the library, with C linkage.
#pragma once

#include "host/host.h"

extern "C" {

BOOL isUnicode() noexcept;
void setInfo(quorvel::NppData notepadPlusData) noexcept;
void* getFuncsArray(int* nbF) noexcept;
LRESULT messageProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
const wchar_t* getName() noexcept;
void beNotified(quorvel::SCNotification* notifyCode) noexcept;

}  // extern "C"
