#pragma once

#include <windows.h>

#include <string>

namespace standin {

// Writes what the screen shows of the window, frame included, as a 24-bit BMP.
bool saveWindowImage(HWND window, const std::wstring& bmpPath);

}  // namespace standin
