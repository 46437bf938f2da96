// Drives a running Notepad++ from another process: starts it, reaches its windows and the
// plugin's, and, through an agent loaded into it, its menus and documents.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace real_editor {

// How long the editor may take for anything: ARM64 runs emulated, several times slower.
#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr DWORD kPatience = 40000;
#else
inline constexpr DWORD kPatience = 15000;
#endif

// While it is set and says so, every wait gives up at once: a window no check expects has
// shown, and waiting on would only hold the lane until the deadline.
inline bool (*interruption)() = nullptr;

// Polls `done` (pumping the driver's own messages) until it holds or `ms` have passed.
template <class Condition>
bool waitFor(Condition done, DWORD ms = kPatience) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until || (interruption != nullptr && interruption())) return false;
        ::Sleep(20);
    }
}

// Handles the driver's own messages for `ms`: time for the screen to be painted.
inline void pump(DWORD ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(20);
    }
}

// The plugin's controls, by id.
inline constexpr int kCreate = 101, kRows = 104, kColumns = 105, kProgressBar = 106;
inline constexpr int kAboutDescription = 201, kAboutClose = 202, kAboutVersion = 203;

// The table as the user should find it, written out from what it must look like.
std::string table(int rows, int columns);

// A window's text read with WM_GETTEXT, which Wine carries across processes.
std::wstring windowText(HWND hwnd);
bool setWindowText(HWND hwnd, const std::wstring& text);
std::wstring className(HWND hwnd);
DWORD processOf(HWND hwnd);
// The process's visible top-level windows of that class (any, for nullptr) and title (when
// given).
std::vector<HWND> topWindows(DWORD process, const wchar_t* windowClass, const wchar_t* title = nullptr);

// A top-level window of the editor's process, as it was when it first showed.
struct Sighting {
    HWND window;
    HWND owner;
    std::wstring windowClass, title, text;  // text: a message box's message
    std::string describe() const;
};

// Watches the editor's top-level windows from its start to its end, on a thread of its own:
// every window that shows is recorded once, in order, however briefly it stays.
class WindowWatch {
public:
    explicit WindowWatch(DWORD process);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    std::size_t count() const;
    // The count once the watch has looked twice more: every window shown before the call
    // is in it. SIZE_MAX when the watch has stopped looking.
    std::size_t settled() const;
    std::vector<Sighting> since(std::size_t from) const;

private:
    void look();
    DWORD process_;
    std::atomic<unsigned> looks_{0};
    mutable std::mutex mutex_;
    std::vector<Sighting> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Editor {
public:
    // Starts `exe` (a portable editor) with -multiInst -nosession and waits for its main
    // window; ok() tells whether it came, and why not.
    explicit Editor(const std::wstring& exe);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    bool ok() const noexcept { return error_.empty(); }
    // Whether its process is still there (a check may have closed it).
    bool running() const noexcept { return ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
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
    // Runs a menu command as the menu does, returning when it has returned; false when the
    // editor did not answer in time.
    [[nodiscard]] bool command(int id) const;
    // The menu command at that path ("Plugins>Quorvel>About"), as the menu shows it; 0 when
    // there is none.
    int commandAt(const std::wstring& path);
    // Runs the command at that path and gives the dialog titled `title` that it opened.
    HWND open(const std::wstring& path, const wchar_t* title);

    // The agent's answers.
    std::vector<std::pair<std::wstring, int>> menu();  // every command, in menu order
    std::string text(int view);
    [[nodiscard]] bool setText(int view, const std::string& text);
    // Waits until the editor's thread has handled every X event sent to it so far and its
    // queue holds no input and no posted message: the timer messages of the plugin's it took
    // meanwhile, or -1 when it did not get there in time.
    [[nodiscard]] int settle();
    int currentScintilla();
    // Timed on the editor's thread, in microseconds (-1 when the agent did not answer).
    long long timeClick(HWND button);
    long long timeReplaceSel(int view, const std::string& text);

    // Closes the editor as the user does and waits for it to end; its exit code, or -1.
    long closeAndWait();
    // Has the agent write to `file`, when the main window is destroyed (after the editor's
    // shutdown notification), which windows of the plugin are still there; false when the
    // agent did not take the request.
    bool reportPluginWindowsAtShutdown(const std::wstring& file);
    // Destroys a window of the editor's thread that would not close when asked.
    [[nodiscard]] bool destroy(HWND window);

    // Every top-level window of the editor's that showed since its start.
    const WindowWatch& watch() const noexcept { return *watch_; }

private:
    bool startAgent(const std::wstring& agentPath);
    std::string ask(unsigned request, const std::string& payload, DWORD patience = kPatience);

    PROCESS_INFORMATION info_{};
    std::unique_ptr<WindowWatch> watch_;
    HWND main_ = nullptr;
    HWND views_[2] = {};
    HWND agent_ = nullptr;
    HWND replies_ = nullptr;
    HHOOK hook_ = nullptr;
    HMODULE agentModule_ = nullptr;
    std::vector<std::wstring> startupBoxes_;
    std::wstring error_;
};

// What Windows asks of a window to call it hung, asked of the editor's main window every
// 200 ms on a thread of its own, for as long as the watch lives.
class HungWatch {
public:
    explicit HungWatch(HWND main)
        : thread_([this, main] {
              while (!stop_) {
                  ::Sleep(200);
                  ++samples_;
                  if (::IsHungAppWindow(main)) ++hung_;
              }
          }) {}
    ~HungWatch() { finish(); }
    HungWatch(const HungWatch&) = delete;
    HungWatch& operator=(const HungWatch&) = delete;
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int samples() const noexcept { return samples_; }
    int hung() const noexcept { return hung_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> samples_{0}, hung_{0};
    std::thread thread_;  // last: it starts once the counts are made
};

// The message box a window of the editor shows (its owner), once it is up.
HWND waitForMessageBox(DWORD process, HWND owner);
std::wstring messageBoxText(HWND box);
// Answers it with OK and waits for it to go.
bool dismiss(HWND box);
// The first window under `ancestor`, at any depth, with that control id.
HWND findDescendant(HWND ancestor, int id);
// Real input, as a user gives it: through the input queue to the foreground window.
// Wine without a window manager lets any process make a window the foreground one; Windows
// lets only the foreground process do it, so a driver there would start as the foreground.
bool bringToFront(HWND window);
// A key pressed and let go, with Alt or Shift held when asked, in one batch of input.
void pressKey(WORD key, bool alt = false, bool shift = false);
// Each character typed as its own key press.
void type(const std::wstring& text);
// A left click at a point of the window's caption (one of its buttons), pressed and let go
// as a hand does; false when the pointer did not get there or the press was not taken.
bool clickOnCaption(Editor& editor, HWND window, POINT point);
// The window that has the keyboard focus in the thread of `window`, or nullptr.
HWND focusOf(HWND window);
// The centre of the window's close box, as the window's own hit test finds it; false when
// the window does not say HTCLOSE there.
bool closeBoxOf(HWND window, POINT& centre);
// Types `marker` and waits until `field` (which has the focus) ends with it: every key sent
// before it has then been handled.
bool inputHandled(HWND field, const std::wstring& marker);

// The share of the window's client area the screen shows dark, once it has been drawn:
// raised without activation (which the X stacking follows), then given time to paint.
// Negative when the screen could not be read.
double settledDarkShare(HWND window);

}  // namespace real_editor
