#include "commands/modeless_window.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <commctrl.h>

#include "host/host.h"
#include "host/module.h"
#include "host/plugin_base.h"

namespace quorvel {
namespace {

constexpr int kBaseCellWidth = 6;
constexpr int kBaseCellHeight = 13;
constexpr int kComboListRows = 12;
constexpr DWORD kWindowStyle = DS_SHELLFONT | WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// Every window of ours that is open, so shutdown can close them before the library goes.
std::vector<HWND>& openWindows() {
    static std::vector<HWND> windows;
    return windows;
}

class WindowDC {
public:
    explicit WindowDC(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDC() {
        if (dc_ != nullptr) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const noexcept { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

class SelectedFont {
public:
    SelectedFont(HDC dc, HFONT font) noexcept : dc_(dc), old_(::SelectObject(dc, font)) {}
    ~SelectedFont() { ::SelectObject(dc_, old_); }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// An empty DLGTEMPLATEEX: the dialog manager supplies the shell font, keyboard
// handling and a dialog procedure; the controls are made in code.
std::vector<WORD> dialogTemplate(const char16_t* title) {
    std::vector<WORD> t;
    const auto dword = [&t](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    const auto text = [&t](const char16_t* s) {
        for (; *s != u'\0'; ++s) t.push_back(static_cast<WORD>(*s));
        t.push_back(0);
    };
    t.push_back(1);       // dlgVer
    t.push_back(0xFFFF);  // signature
    dword(0);             // helpID
    dword(0);             // exStyle
    dword(kWindowStyle);
    t.push_back(0);                              // no items
    for (int i = 0; i < 4; ++i) t.push_back(0);  // x, y, cx, cy: set once the font is known
    t.push_back(0);                              // no menu
    t.push_back(0);                              // default class
    text(title);
    t.push_back(8);                                 // point size
    t.push_back(400);                               // weight
    t.push_back(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
    text(u"MS Shell Dlg");
    return t;
}

// The editor's own icons, so the caption, the taskbar and Alt+Tab show whose window this
// is. They stay the editor's: never destroyed here. Without any, the default stays.
void takeEditorIcons(HWND hwnd) noexcept {
    const HWND npp = PluginBase::nppData._nppHandle;
    if (npp == nullptr || !::IsWindow(npp)) return;
    const auto editorIcon = [npp](WPARAM kind, int classIndex) {
        auto icon = reinterpret_cast<HICON>(::SendMessageW(npp, WM_GETICON, kind, 0));
        if (icon == nullptr) icon = reinterpret_cast<HICON>(::GetClassLongPtrW(npp, classIndex));
        return icon;
    };
    if (const HICON smallIcon = editorIcon(ICON_SMALL2, GCLP_HICONSM)) {
        ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    }
    if (const HICON bigIcon = editorIcon(ICON_BIG, GCLP_HICON)) {
        ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    }
}

bool isTopmost(HWND hwnd) noexcept { return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// With the editor always on top, an unowned window of ours would open behind it; so ours
// are topmost while the editor is. The editor says nothing when that changes, so this is
// checked again whenever the editor's application gains or loses activation: every
// top-level window of its thread hears of it, with no hook, timer or subclass of the
// editor's window. Leaving the band, ours go right below the editor, never above whatever
// the user is switching to.
void followEditorTopmost(HWND hwnd) noexcept {
    const HWND npp = PluginBase::nppData._nppHandle;
    if (npp == nullptr || !::IsWindow(npp)) return;
    const bool wanted = isTopmost(npp);
    if (wanted == isTopmost(hwnd)) return;
    ::SetWindowPos(hwnd, wanted ? HWND_TOPMOST : npp, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

SIZE averageCharCell(HDC dc) noexcept {
    static const wchar_t alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, alphabet, 52, &extent);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    return SIZE{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

void ModelessWindow::closeAll() noexcept {
    // Destroying a window takes it off the list; no copy, so nothing here can fail.
    auto& windows = openWindows();
    while (!windows.empty()) {
        const HWND last = windows.back();
        if (::DestroyWindow(last) || windows.empty() || windows.back() != last) continue;
        // It cannot be destroyed from here (another thread's window): none of our code may
        // run for it once the library is gone, so the dialog manager alone handles it from
        // now on. Its object is left to it, as it may be in the middle of a message.
        ::SetWindowLongPtrW(last, DWLP_DLGPROC, 0);
        windows.pop_back();
    }
}

std::size_t ModelessWindow::openCount() noexcept { return openWindows().size(); }

void ModelessWindow::rethemeAll() noexcept {
    const HWND npp = PluginBase::nppData._nppHandle;
    auto& windows = openWindows();
    // By index: a window may close while the editor themes it. None open: nothing is sent.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const HWND hwnd = windows[i];
        // An editor without the message leaves it unanswered, as it does at WM_INITDIALOG.
        const bool themed = ::SendMessageW(npp, NPPM_DARKMODESUBCLASSANDTHEME, kDarkModeHandleChange,
                                           reinterpret_cast<LPARAM>(hwnd)) != 0;
        if (auto* self = reinterpret_cast<ModelessWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER))) {
            self->editorThemes_ = themed;
            // Not inside a handler of ours: nothing may unwind into the editor's notification.
            try {
                self->onThemed();
            } catch (...) {
            }
        }
        // The frame, the background and the controls at once; the window keeps its place,
        // its size and the user's focus.
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

HWND ModelessWindow::show(std::unique_ptr<ModelessWindow> window) noexcept {
    try {
        openWindows().reserve(openWindows().size() + 1);
        const std::vector<WORD> tmpl = dialogTemplate(window->layout_.title);
        ModelessWindow* const self = window.release();
        // From WM_INITDIALOG on, the window owns the object and frees it at WM_NCDESTROY.
        HWND hwnd = ::CreateDialogIndirectParamW(thisModule(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), nullptr,
                                                 dialogProc, reinterpret_cast<LPARAM>(self));
        if (hwnd == nullptr) {
            if (self->hwnd_ == nullptr) delete self;  // WM_INITDIALOG never came
            return nullptr;
        }
        followEditorTopmost(hwnd);
        ::ShowWindow(hwnd, SW_SHOW);
        // The first control in tab order that takes focus holds it; labels do not.
        ::SendMessageW(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetNextDlgTabItem(hwnd, nullptr, FALSE)), TRUE);
        return hwnd;
    } catch (...) {
        return nullptr;
    }
}

INT_PTR CALLBACK ModelessWindow::dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<ModelessWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModelessWindow*>(lParam);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    }
    if (self == nullptr) return FALSE;

    INT_PTR result = FALSE;
    ++self->depth_;
    try {
        result = self->handleMessage(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind into the dialog manager; a window that failed goes away.
        if (!self->destroyed_) ::DestroyWindow(hwnd);
        result = TRUE;
    }
    --self->depth_;
    if (self->destroyed_ && self->depth_ == 0) delete self;
    return result;
}

INT_PTR ModelessWindow::handleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            openWindows().push_back(hwnd_);
            takeEditorIcons(hwnd_);
            createControls();
            onControlsCreated();
            const HWND npp = PluginBase::nppData._nppHandle;
            ::SendMessageW(npp, NPPM_MODELESSDIALOG, MODELESSDIALOGADD, reinterpret_cast<LPARAM>(hwnd_));
            editorThemes_ = ::SendMessageW(npp, NPPM_DARKMODESUBCLASSANDTHEME, kDarkModeInitialise,
                                           reinterpret_cast<LPARAM>(hwnd_)) != 0;
            onThemed();
            return FALSE;  // focus is set once the window is shown
        }
        case WM_COMMAND:
            // IDOK and IDCANCEL (Enter and Escape with no button of that kind) do nothing.
            if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) onCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_ACTIVATEAPP:
            followEditorTopmost(hwnd_);
            return FALSE;
        case WM_CLOSE:
            close();
            return TRUE;
        case WM_DESTROY: {
            ::SendMessageW(PluginBase::nppData._nppHandle, NPPM_MODELESSDIALOG, MODELESSDIALOGREMOVE,
                           reinterpret_cast<LPARAM>(hwnd_));
            auto& windows = openWindows();
            windows.erase(std::remove(windows.begin(), windows.end(), hwnd_), windows.end());
            return TRUE;
        }
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
            destroyed_ = true;
            return FALSE;
        default:
            return FALSE;
    }
}

void ModelessWindow::createControls() {
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0));
    const WindowDC dc(hwnd_);
    const SelectedFont selected(dc.get(), font);
    const SIZE cell = averageCharCell(dc.get());
    const auto sx = [&cell](int v) { return ::MulDiv(v, cell.cx, kBaseCellWidth); };
    const auto sy = [&cell](int v) { return ::MulDiv(v, cell.cy, kBaseCellHeight); };

    for (std::size_t i = 0; i < layout_.controlCount; ++i) {
        const ControlLayout& c = layout_.controls[i];
        int width = sx(c.width);
        int height = sy(c.height);
        if (c.autoSize) {
            SIZE extent{};
            const std::u16string_view text(c.text);
            ::GetTextExtentPoint32W(dc.get(), wide(c.text), static_cast<int>(text.size()), &extent);
            width = extent.cx;
            height = extent.cy;
        }
        if (std::wstring_view(c.windowClass) == WC_COMBOBOXW)
            height += sy(kBaseCellHeight) * kComboListRows;  // the open list
        const DWORD shown = c.hidden ? 0 : WS_VISIBLE;
        HWND child = ::CreateWindowExW(0, c.windowClass, wide(c.text), WS_CHILD | shown | c.style, sx(c.x), sy(c.y),
                                       width, height, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                       thisModule(), nullptr);
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }

    RECT frame{0, 0, sx(layout_.clientWidth), sy(layout_.clientHeight)};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_EXSTYLE)));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    // Centred on the editor's monitor, each further window a little down and to the right.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(PluginBase::nppData._nppHandle, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int step = sy(20) * static_cast<int>((openWindows().size() - 1) % 8);
    ::SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2 + step,
                   work.top + (work.bottom - work.top - height) / 2 + step, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quorvel
