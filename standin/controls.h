// Finding and working a window's controls as a user would, for scripts and tests.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace standin {

// Direct children of the given class, in z-order (creation order).
std::vector<HWND> childrenOfClass(HWND parent, const std::wstring& windowClass);
// The direct child whose text is `text`, or null.
HWND childWithText(HWND parent, const std::wstring& text);
std::wstring windowText(HWND hwnd);
std::wstring className(HWND hwnd);
// Every direct child as its class and its text, in z-order (creation order).
std::vector<std::pair<std::wstring, std::wstring>> childrenInZOrder(HWND parent);
// Types the counts into a window's two combo boxes, rows first; false when it has not two.
bool enterCounts(HWND window, const wchar_t* rows, const wchar_t* columns);
// Presses the button with that text; false when there is none.
bool click(HWND parent, const std::wstring& buttonText);

}  // namespace standin
