// Drives a running Notepad++ from another process: starts it, reaches its windows and the
// plugin's, and, through an agent loaded into it, its menus and documents.
#pragma once

#include <windows.h>

#include <chrono>
#include <utility>
#include <string>
#include <vector>

namespace real_editor {

// How long the editor may take for anything: ARM64 runs emulated, several times slower.
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr DWORD kPatience = 60000;
#else
inline constexpr DWORD kPatience = 15000;
#endif

// Polls `done` (pumping the driver's own messages) until it holds or `ms` have passed.
template <class Condition>
bool waitFor(Condition done, DWORD ms = kPatience) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        ::Sleep(20);
    }
}

// The plugin's controls, by id.
inline constexpr int kCreate = 101, kRows = 104, kColumns = 105;
inline constexpr int kAboutDescription = 201, kAboutClose = 202, kAboutVersion = 203;

// The table as the user should find it, written out from what it must look like.
std::string table(int rows, int columns);

// A window's text read with WM_GETTEXT, which Wine carries across processes.
std::wstring windowText(HWND hwnd);
bool setWindowText(HWND hwnd, const std::wstring& text);
std::wstring className(HWND hwnd);
DWORD processOf(HWND hwnd);
// The process's visible top-level windows of that class (and title, when given).
std::vector<HWND> topWindows(DWORD process, const wchar_t* windowClass, const wchar_t* title = nullptr);

class Editor {
public:
    // Starts `exe` (a portable editor) with -multiInst -nosession and waits for its main
    // window; ok() tells whether it came, and why not.
    explicit Editor(const std::wstring& exe);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    bool ok() const noexcept { return error_.empty(); }
    const std::wstring& error() const noexcept { return error_; }
    DWORD process() const noexcept { return info_.dwProcessId; }
    HWND main() const noexcept { return main_; }
    HWND view(int which) const noexcept { return views_[which]; }
    // Message boxes the editor showed while starting (a refused plugin asks in one).
    const std::vector<std::wstring>& startupBoxes() const noexcept { return startupBoxes_; }

    // Sent with a deadline, so that an editor that hangs fails the check instead of the lane.
    LRESULT send(HWND to, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT sendView(int which, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return send(view(which), message, wParam, lParam);
    }
    // Runs a menu command as the menu does, returning when it has returned.
    void command(int id) const { send(main_, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    // The menu command at that path ("Plugins>Quorvel>About"), as the menu shows it; 0 when
    // there is none.
    int commandAt(const std::wstring& path);
    // Runs the command at that path and gives the dialog titled `title` that it opened.
    HWND open(const std::wstring& path, const wchar_t* title);

    // The agent's answers.
    std::vector<std::pair<std::wstring, int>> menu();  // every command, in menu order
    std::string text(int view);
    void setText(int view, const std::string& text);
    int currentScintilla();
    // Timed on the editor's thread, in microseconds (-1 when the agent did not answer).
    long long timeClick(HWND button);
    long long timeReplaceSel(int view, const std::string& text);

    // Closes the editor as the user does and waits for it to end; its exit code, or -1.
    long closeAndWait();

private:
    bool startAgent(const std::wstring& agentPath);
    std::string ask(unsigned request, const std::string& payload, DWORD patience = kPatience);

    PROCESS_INFORMATION info_{};
    HWND main_ = nullptr;
    HWND views_[2] = {};
    HWND agent_ = nullptr;
    HWND replies_ = nullptr;
    HHOOK hook_ = nullptr;
    HMODULE agentModule_ = nullptr;
    std::vector<std::wstring> startupBoxes_;
    std::wstring error_;
};

// The message box a window of the editor shows (its owner), once it is up.
HWND waitForMessageBox(DWORD process, HWND owner);
std::wstring messageBoxText(HWND box);
// Answers it with OK and waits for it to go.
bool dismiss(HWND box);
// The first window under `ancestor`, at any depth, with that control id.
HWND findDescendant(HWND ancestor, int id);
// The share of the window's client area the screen shows dark, once it has been drawn:
// raised without activation (which the X stacking follows), then given time to paint.
double settledDarkShare(HWND window);

}  // namespace real_editor
