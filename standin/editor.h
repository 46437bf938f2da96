// The least editor that hosts the plugin as Notepad++ does: a main window answering the
// host messages the plugin sends, and two real Scintilla views that record every
// message they receive.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/host.h"

namespace standin {

struct ViewMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // the text of SCI_REPLACESEL
};

struct DarkModeRequest {
    WPARAM flags;
    HWND window;
};

struct IconDeleter {
    void operator()(HICON icon) const noexcept { ::DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
struct BrushDeleter {
    void operator()(HBRUSH brush) const noexcept { ::DeleteObject(brush); }
};
using OwnedBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter>;

class Editor {
public:
    // visible: shown on the display, for a person or a screenshot.
    explicit Editor(bool visible = false);
    virtual ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    bool ok() const noexcept { return main_ != nullptr && views_[0] != nullptr && views_[1] != nullptr; }
    const std::wstring& error() const noexcept { return error_; }

    HWND mainWindow() const noexcept { return main_; }
    // The editor's own icons, set on its main window: small (16 x 16) and big (32 x 32).
    HICON smallIcon() const noexcept { return smallIcon_.get(); }
    HICON bigIcon() const noexcept { return bigIcon_.get(); }
    HWND view(int index) const noexcept { return views_[index]; }
    quorvel::NppData nppData() const noexcept { return {main_, views_[0], views_[1]}; }

    // Which view NPPM_GETCURRENTSCINTILLA reports: 0 first, 1 second.
    void setCurrentView(int index) noexcept { current_ = index; }
    // What NPPM_GETPLUGINSCONFIGDIR stores; longer texts are cut to the buffer.
    void setConfigDir(std::u16string directory) { configDir_ = std::move(directory); }

    const std::vector<ViewMessage>& messages(int view) const noexcept { return records_[view]; }
    std::vector<std::string> replaceSelTexts(int view) const;
    std::size_t scintillaMessageCount(int view) const;  // messages in Scintilla's range
    void clearMessages() noexcept;

    // Looking at and setting up a view; not recorded.
    std::string text(int view) const;
    std::intptr_t caret(int view) const;
    std::intptr_t anchor(int view) const;
    // Lines: the caret's, the first one shown and how many fit in the view.
    std::intptr_t caretLine(int view) const;
    std::intptr_t firstVisibleLine(int view) const;
    std::intptr_t linesOnScreen(int view) const;
    void setText(int view, const std::string& text);
    void select(int view, std::intptr_t anchor, std::intptr_t caret);
    // Any other message to a view, not recorded: setting up states the tests need.
    LRESULT send(int view, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return query(view, message, wParam, lParam);
    }

    // Dark mode, as the editor has it: what NPPM_ISDARKMODEENABLED answers, and what
    // NPPM_DARKMODESUBCLASSANDTHEME does to a window: a dark background and light text for
    // it and its controls, or, in light mode, the system's colours back.
    void setDarkMode(bool dark) noexcept { dark_ = dark; }
    bool darkMode() const noexcept { return dark_; }
    static constexpr COLORREF kDarkBackground = RGB(0x20, 0x20, 0x20);
    static constexpr COLORREF kDarkText = RGB(0xE0, 0xE0, 0xE0);

    const std::vector<HWND>& modelessDialogs() const noexcept { return modeless_; }
    const std::vector<DarkModeRequest>& darkModeRequests() const noexcept { return darkMode_; }
    std::size_t configDirRequests() const noexcept { return configDirRequests_; }

    // Handles every message waiting, routing registered dialogs' keys as the editor does.
    void pump();
    // The message loop until the main window is closed.
    int run();
    // One message as the editor's loop treats it.
    void dispatch(MSG& msg);

protected:
    // The editor's own reaction to a menu command and to closing; overridden by the plugin host.
    virtual bool onMenuCommand(UINT id);
    virtual void onClose();

private:
    static LRESULT CALLBACK mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    static LRESULT CALLBACK viewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR ref) noexcept;
    static LRESULT CALLBACK darkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR ref) noexcept;
    void theme(HWND window) noexcept;
    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT query(int view, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void layout() noexcept;

    HMODULE scintilla_ = nullptr;
    OwnedIcon smallIcon_;
    OwnedIcon bigIcon_;
    HWND main_ = nullptr;
    HWND views_[2] = {nullptr, nullptr};
    int current_ = 0;
    bool running_ = false;  // run() owns the loop: closing ends it
    std::u16string configDir_;
    std::vector<ViewMessage> records_[2];
    mutable int quiet_ = 0;
    std::vector<HWND> modeless_;
    std::vector<DarkModeRequest> darkMode_;
    bool dark_ = false;
    OwnedBrush darkBrush_{::CreateSolidBrush(kDarkBackground)};
    std::size_t configDirRequests_ = 0;
    std::wstring error_;
};

}  // namespace standin
