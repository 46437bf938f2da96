/*
 * Finds a window's direct children by walking them in z-order, then reads them or drives them with
 * window messages. Grandchildren are not visited. The lookups by class and by text serve the
 * functions that fill in counts and press buttons.
 */
#include "standin/controls.h"

namespace standin {

std::vector<HWND> childrenOfClass(HWND parent, const std::wstring& windowClass) {
    std::vector<HWND> found;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        ::GetClassNameW(child, name, 64);
        // Window class names ignore case in Windows, so the comparison does too.
        if (::lstrcmpiW(name, windowClass.c_str()) == 0) found.push_back(child);
    }
    return found;
}

std::wstring windowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    // The reported length can be larger than the text, so the string is cut to the count really
    // copied, which also drops the terminator.
    text.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

std::vector<std::pair<std::wstring, std::wstring>> childrenInZOrder(HWND parent) {
    std::vector<std::pair<std::wstring, std::wstring>> children;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        children.emplace_back(className(child), windowText(child));
    }
    return children;
}

HWND childWithText(HWND parent, const std::wstring& text) {
    for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (windowText(child) == text) return child;
    }
    return nullptr;
}

bool enterCounts(HWND window, const wchar_t* rows, const wchar_t* columns) {
    const auto combos = childrenOfClass(window, L"ComboBox");
    // Only z-order tells the two boxes apart, so any other number of them is refused before either
    // is changed.
    if (combos.size() != 2) return false;
    ::SetWindowTextW(combos[0], rows);
    ::SetWindowTextW(combos[1], columns);
    return true;
}

bool click(HWND parent, const std::wstring& buttonText) {
    const HWND button = childWithText(parent, buttonText);
    // BM_CLICK is sent, not posted, so the parent has handled the press by the time this returns
    // true.
    if (button == nullptr) return false;
    ::SendMessageW(button, BM_CLICK, 0, 0);
    return true;
}

}  // namespace standin
