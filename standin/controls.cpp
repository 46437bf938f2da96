#include "standin/controls.h"

namespace standin {

std::vector<HWND> childrenOfClass(HWND parent, const std::wstring& windowClass) {
    std::vector<HWND> found;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        if (::lstrcmpiW(name, windowClass.c_str()) == 0) found.push_back(child);
    }
    return found;
}

std::wstring windowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

HWND childWithText(HWND parent, const std::wstring& text) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (windowText(child) == text) return child;
    }
    return nullptr;
}

bool click(HWND parent, const std::wstring& buttonText) {
    const HWND button = childWithText(parent, buttonText);
    if (button == nullptr) return false;
    ::SendMessageW(button, BM_CLICK, 0, 0);
    return true;
}

}  // namespace standin
