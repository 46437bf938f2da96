// A small non-modal window whose controls are laid out in pixels for a dialog font
// with a 6 x 13 average character cell, scaled to the font it really gets.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

namespace quorvel {

struct ControlLayout {
    int id;
    const wchar_t* windowClass;
    const char16_t* text;
    DWORD style;
    int x, y, width, height;  // at the 6 x 13 cell
    bool autoSize;            // labels: as large as their text
    bool hidden = false;      // shown only when there is something to show
};

struct WindowLayout {
    const char16_t* title;
    int clientWidth, clientHeight;  // at the 6 x 13 cell
    const ControlLayout* controls;  // in creation order: the z-order and the tab order
    std::size_t controlCount;
};

class ModelessWindow {
public:
    virtual ~ModelessWindow() = default;
    ModelessWindow(const ModelessWindow&) = delete;
    ModelessWindow& operator=(const ModelessWindow&) = delete;

    // Destroys every window still open; one that cannot be destroyed from this thread is
    // detached from our code instead. Nothing else happens to them.
    static void closeAll() noexcept;
    static std::size_t openCount() noexcept;
    // Has the editor theme every open window again, after a switch between light and dark.
    static void rethemeAll() noexcept;

protected:
    explicit ModelessWindow(const WindowLayout& layout) noexcept : layout_(layout) {}

    // Creates and shows the window, which owns the object from then on.
    static HWND show(std::unique_ptr<ModelessWindow> window) noexcept;

    HWND handle() const noexcept { return hwnd_; }
    HWND control(int id) const noexcept { return ::GetDlgItem(hwnd_, id); }
    // The editor themed the window for its dark mode, as it can since 8.5.4: older editors
    // leave their message unanswered, and the window light.
    bool editorThemes() const noexcept { return editorThemes_; }
    // The window was destroyed while a handler of ours was still running.
    bool destroyed() const noexcept { return destroyed_; }
    void close() noexcept { ::DestroyWindow(hwnd_); }

    virtual void onControlsCreated() {}
    // After the editor has themed the window and its controls, at opening and at a switch
    // between light and dark: for what the editor does not theme.
    virtual void onThemed() {}
    virtual void onCommand(int id, int notifyCode) = 0;

private:
    static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();

    const WindowLayout& layout_;
    HWND hwnd_ = nullptr;
    int depth_ = 0;  // handlers of ours on the stack
    bool destroyed_ = false;
    bool editorThemes_ = false;
};

// The dialog manager's measure of a font: width of "A-Z a-z" / 52, rounded, by its height.
SIZE averageCharCell(HDC dc) noexcept;

}  // namespace quorvel
