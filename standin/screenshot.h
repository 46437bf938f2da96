#pragma once

#include <windows.h>

#include <string>

namespace standin {

// Writes what the screen shows of the window, frame included, as a 24-bit BMP.
bool saveWindowImage(HWND window, const std::wstring& bmpPath);
// The share of the window's client area that the screen shows dark (luminance under 80 of
// 255), from 0 to 1; -1 when it cannot be read.
double darkShare(HWND window);

}  // namespace standin
