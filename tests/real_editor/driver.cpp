/*
 * Starts the editor as a separate process, plants the agent in its user-interface thread and lets
 * a test work it from outside, by window messages, agent requests and injected keys and mouse.
 * Editor's constructor sets up in a fixed order: process, window watch, main window, both views,
 * then the agent; it stops at the first step that fails and leaves the reason in error_. Requests
 * go through Editor::ask, whose reply arrives in replyProc while the request is still being sent.
 * WindowWatch meanwhile polls on its own thread and keeps a growing list of the windows the editor
 * has shown. Waits on the editor are bounded, and failure comes back as a value such as -1, false,
 * nullptr or a text that starts with '<'.
 */
#include "real_editor/driver.h"

#include <algorithm>
#include <memory>

#include "screenshot.h"

#include "real_editor/agent_protocol.h"

namespace real_editor {
namespace {

// Shared between replyProc and Editor::ask, without a lock: both run on the thread that made the
// reply window, so requests have to come from that thread, one at a time.
std::string lastReply;
bool replied = false;

LRESULT CALLBACK replyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const char*>(data->lpData);
        // Copied here because the data of a WM_COPYDATA is valid only while the message is being
        // handled.
        lastReply.assign(bytes, bytes + data->cbData);
        // Set apart from the text, since an empty reply is a real answer: an empty document gives
        // one.
        replied = true;
        return TRUE;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND makeReplyWindow() {
    // Registered once per program: a second RegisterClassW for the same name would fail, and a
    // later Editor would then get no reply window.
    static const ATOM registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = replyProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuorvelRealEditorDriver";
        return ::RegisterClassW(&wc);
    }();
    if (registered == 0) return nullptr;
    return ::CreateWindowExW(0, L"QuorvelRealEditorDriver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    // Keeps the last backslash, so "C:\a\b.exe" becomes "C:\a\" and the name can follow directly.
    dir.resize(dir.find_last_of(L'\\') + 1);
    return dir + name;
}

// What collect looks for and what it has found; a null class or title matches any window.
struct Search {
    DWORD process;
    const wchar_t* windowClass;
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    // The process is compared first because reading a title sends a message to the window, which
    // can take up to kPatience if its thread is busy.
    if (processOf(hwnd) == s->process && ::IsWindowVisible(hwnd) &&
        (s->windowClass == nullptr || className(hwnd) == s->windowClass) &&
        (s->title == nullptr || windowText(hwnd) == s->title)) {
        s->found.push_back(hwnd);
    }
    return TRUE;
}

}  // namespace

// Rows and cells count from 1, the cells of a row share one line, and nothing follows the closing
// tag. With no rows, only the opening and closing tags are left.
std::string table(int rows, int columns) {
    std::string t = "<table border=\"1\">\n";
    for (int r = 1; r <= rows; ++r) {
        t += "\t<tr>\n\t\t";
        for (int c = 1; c <= columns; ++c) {
            t += "<td>Row " + std::to_string(r) + ", Cell " + std::to_string(c) + "</td>";
        }
        t += "\n\t</tr>\n";
    }
    return t + "\t</table>";
}

// Sends WM_GETTEXT itself because GetWindowTextW does not fetch the text of a control in another
// process. Text beyond 4095 characters is cut. A null or destroyed window gives "<no answer>" too,
// so a caller that compares texts sees a mismatch and not an empty string.
std::wstring windowText(HWND hwnd) {
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kPatience,
                               &copied)) {
        return L"<no answer>";
    }
    return std::wstring(text, copied);
}

// True means that the window answered in time, not that it took the text.
bool setWindowText(HWND hwnd, const std::wstring& text) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, kPatience,
                                 &result) != 0;
}

std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    // GetClassNameW returns 0 on failure, which makes this an empty string.
    return std::wstring(name, static_cast<std::size_t>(::GetClassNameW(hwnd, name, 64)));
}

DWORD processOf(HWND hwnd) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    return process;
}

// A snapshot of the visible top-level windows, owned ones such as dialogs included. A window that
// is still hidden does not count, which the start of the editor relies on.
std::vector<HWND> topWindows(DWORD process, const wchar_t* windowClass, const wchar_t* title) {
    Search s{process, windowClass, title, {}};
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::string Sighting::describe() const {
    std::string out;
    for (const std::wstring* part : {&windowClass, &title, &text}) {
        if (!out.empty()) out += " | ";
        // A line break becomes a space and a character outside ASCII a '?', so a sighting stays on
        // one line: class "#32770", title "Error" and text "a\nb" give "[#32770 | Error | a b]".
        for (const wchar_t c : *part) out += c < 0x80 && c != L'\n' ? static_cast<char>(c) : c == L'\n' ? ' ' : '?';
    }
    return "[" + out + "]";
}

// The thread uses the other members as soon as it starts, so they have to be constructed before
// thread_, and members are constructed in the order of their declaration.
WindowWatch::WindowWatch(DWORD process)
    : process_(process), thread_([this] {
          while (!stop_) {
              look();
              ++looks_;
              ::Sleep(25);
          }
      }) {}

// The thread must be joined before the members it uses go away; the wait is for the look in
// progress and its sleep.
WindowWatch::~WindowWatch() {
    stop_ = true;
    thread_.join();
}

std::size_t WindowWatch::count() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
}

// The number of windows seen, once a complete look has been made after the call. Two more looks
// are needed: with looks_ at 7, the look that makes it 8 may have listed the windows before the
// call, but the one that makes it 9 started later. When the wait runs out, the result is the
// largest size_t, for which since() returns an empty list.
std::size_t WindowWatch::settled() const {
    const unsigned from = looks_;
    // The watch looks every 25 ms; a watch that stops looking cannot vouch for anything.
    if (!waitFor([this, from] { return looks_ >= from + 2; })) return static_cast<std::size_t>(-1);
    return count();
}

// look() only appends, so a count taken earlier marks the place from which newer sightings start.
// A mark past the end gives an empty list.
std::vector<Sighting> WindowWatch::since(std::size_t from) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return from < seen_.size() ? std::vector<Sighting>(seen_.begin() + static_cast<std::ptrdiff_t>(from), seen_.end())
                               : std::vector<Sighting>{};
}

namespace {
struct Shown {
    DWORD process;
    std::vector<HWND> windows;
};
BOOL CALLBACK collectShown(HWND hwnd, LPARAM param) {
    auto* shown = reinterpret_cast<Shown*>(param);
    if (processOf(hwnd) == shown->process && ::IsWindowVisible(hwnd)) shown->windows.push_back(hwnd);
    return TRUE;
}
}  // namespace

// Records each visible window once, by its handle: one that later changes its title, or hides and
// shows again, keeps its first sighting.
void WindowWatch::look() {
    Shown found{process_, {}};
    ::EnumWindows(collectShown, reinterpret_cast<LPARAM>(&found));
    for (const HWND w : found.windows) {
        {
            // Held for the search only, so that count() and since() need not wait while the
            // window's texts are read below, which can take half a second. No duplicate can slip
            // in between, as the watch's thread is the one that appends.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (std::any_of(seen_.begin(), seen_.end(), [w](const Sighting& s) { return s.window == w; })) continue;
        }
        wchar_t title[256] = {};
        ::GetWindowTextW(w, title, 256);
        Sighting sighting{w, ::GetWindow(w, GW_OWNER), className(w), title, {}};
        // A message box's message, read with a short wait: the editor may be busy.
        if (const HWND message = ::GetDlgItem(w, 0xFFFF)) {
            wchar_t text[1024] = {};
            DWORD_PTR copied = 0;
            if (::SendMessageTimeoutW(message, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 500,
                                      &copied)) {
                sighting.text.assign(text, copied);
            }
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(sighting));
    }
}

Editor::Editor(const std::wstring& exe) {
    // A string of its own because CreateProcessW may write into the command line it is given, so
    // it cannot be a constant.
    std::wstring commandLine = L"\"" + exe + L"\" -multiInst -nosession";
    const std::wstring dir = exe.substr(0, exe.find_last_of(L'\\'));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                          &info_)) {
        error_ = L"the editor did not start: CreateProcess failed with " + std::to_wstring(::GetLastError());
        return;
    }
    // Started before the wait for the main window, so that boxes shown during the start are
    // recorded too.
    watch_ = std::make_unique<WindowWatch>(info_.dwProcessId);
    // A plugin the editor refuses is asked about in a message box, with the main window
    // still hidden; the box is answered No, which keeps the DLL.
    const bool up = waitFor([this] {
        for (const HWND box : topWindows(process(), L"#32770")) {
            startupBoxes_.push_back(windowText(::GetDlgItem(box, 0xFFFF)));
            ::PostMessageW(box, WM_COMMAND, IDNO, 0);
            if (!waitFor([box] { return !::IsWindowVisible(box); }, 2000))
                error_ = L"wait 'the question at start closes when answered No' ran out";
        }
        const auto mains = topWindows(process(), L"Notepad++");
        // topWindows returns visible windows only, so the wait goes on while the main window
        // exists but is hidden behind a question.
        if (!mains.empty()) main_ = mains.front();
        return main_ != nullptr;
    });
    if (!up) {
        error_ = L"no main window within " + std::to_wstring(kPatience) + L" ms";
        return;
    }
    // The second search goes on after the first view. The agent's view() searches in the same way,
    // so 0 and 1 should mean the same views on both sides.
    for (int i = 0; i < 2; ++i) views_[i] = ::FindWindowExW(main_, i == 0 ? nullptr : views_[0], L"Scintilla", nullptr);
    if (views_[0] == nullptr || views_[1] == nullptr) {
        error_ = L"the main window has no two Scintilla views";
        return;
    }
    startAgent(besideThisProgram(L"real_editor_agent.dll"));
}

// Loads the agent here only to get its hook procedure and module; the hook is what brings the DLL
// into the editor. Success is judged by the agent's window, which the hook creates the first time
// it runs there. On failure error_ says which step it was.
bool Editor::startAgent(const std::wstring& agentPath) {
    replies_ = makeReplyWindow();
    agentModule_ = ::LoadLibraryW(agentPath.c_str());
    using Getter = HOOKPROC (*)();
    const FARPROC address = agentModule_ ? ::GetProcAddress(agentModule_, "agentHook") : nullptr;
    // A function address is a function address; the detour through void* says so.
    const auto getter = reinterpret_cast<Getter>(reinterpret_cast<void*>(address));
    if (replies_ == nullptr || getter == nullptr) {
        error_ = L"the agent " + agentPath + L" cannot be loaded here";
        return false;
    }
    // The hook is bound to the main window's thread, because the agent's menu and timing work has
    // to happen there.
    const DWORD thread = ::GetWindowThreadProcessId(main_, nullptr);
    hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, getter(), agentModule_, thread);
    if (hook_ == nullptr) {
        error_ = L"SetWindowsHookEx failed with " + std::to_wstring(::GetLastError());
        return false;
    }
    // The hook runs only when the thread takes a message from its queue, so each round posts a
    // WM_NULL, which has no other effect. Another editor may hold an agent with the same window
    // class, hence the comparison of processes.
    const bool found = waitFor([this] {
        ::PostMessageW(main_, WM_NULL, 0, 0);
        for (HWND w = ::FindWindowExW(HWND_MESSAGE, nullptr, kAgentClass, nullptr); w != nullptr;
             w = ::FindWindowExW(HWND_MESSAGE, w, kAgentClass, nullptr)) {
            if (processOf(w) == process()) agent_ = w;
        }
        return agent_ != nullptr;
    });
    if (!found) error_ = L"the agent did not start inside the editor";
    return found;
}

// The constructor can stop early, so each resource is tested before it is released. The hook goes
// first, while the module that holds its procedure is still loaded, and the module last.
// TerminateProcess returns before the process has ended, which is why a second wait follows it.
Editor::~Editor() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    if (info_.hProcess != nullptr) {
        // Ended by its id, whatever state the checks left it in.
        if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(info_.hProcess, 1);
            ::WaitForSingleObject(info_.hProcess, kPatience);
        }
        ::CloseHandle(info_.hProcess);
        ::CloseHandle(info_.hThread);
    }
    if (replies_ != nullptr) ::DestroyWindow(replies_);
    if (agentModule_ != nullptr) ::FreeLibrary(agentModule_);
}

// Returns -1 when the window does not answer in time, which a caller cannot tell from a message
// whose own result is -1.
LRESULT Editor::send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(to, message, wParam, lParam, SMTO_NORMAL, kPatience, &result)) return -1;
    return static_cast<LRESULT>(result);
}

// Sends one request and returns the agent's reply. The agent sends its reply before it returns
// from the request, and this thread takes that message in replyProc while it waits inside
// SendMessageTimeoutW; by the time the call returns, lastReply is filled. A request the agent does
// not know is accepted without a reply, so replied is tested as well as the call.
std::string Editor::ask(unsigned request, const std::string& payload, DWORD patience) {
    lastReply.clear();
    replied = false;
    COPYDATASTRUCT data{};
    data.dwData = request;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = const_cast<char*>(payload.data());
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(agent_, WM_COPYDATA, reinterpret_cast<WPARAM>(replies_), reinterpret_cast<LPARAM>(&data),
                               SMTO_NORMAL, patience, &result) ||
        !replied) {
        return "<no answer from the agent>";
    }
    return lastReply;
}

// Splits the agent's lines into path and command id: "A>B\t12\n" gives the pair "A>B" and 12. If
// the agent does not answer, the text returned by ask holds no line break when read as UTF-16, so
// the list is empty.
std::vector<std::pair<std::wstring, int>> Editor::menu() {
    const std::string bytes = ask(kMenu, {});
    const std::wstring lines(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    std::vector<std::pair<std::wstring, int>> items;
    std::size_t from = 0;
    for (std::size_t end = lines.find(L'\n'); end != std::wstring::npos;
         from = end + 1, end = lines.find(L'\n', from)) {
        const std::wstring line = lines.substr(from, end - from);
        // Searched from the end, because the id is what follows the last tab.
        const std::size_t tab = line.rfind(L'\t');
        if (tab != std::wstring::npos) items.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    return items;
}

namespace {
// An answer of digits, or -1 for none.
long long number(const std::string& digits) { return digits.empty() || digits[0] == '<' ? -1 : std::stoll(digits); }
}  // namespace

// The payload is one byte with the value of the view, for view 0 a NUL, so it is built by count
// and not from a C string. A failed request returns ask's "<no answer from the agent>" in place of
// the document.
std::string Editor::text(int view) { return ask(kGetText, std::string(1, static_cast<char>(view))); }

// The agent passes the text on as a C string, so it ends at its first NUL.
bool Editor::setText(int view, const std::string& text) {
    return ask(kSetText, static_cast<char>(view) + text) == "ok";
}

// Sent and not posted, so true means that the editor has finished handling the command. A command
// that stays in a modal dialog runs into the time limit and gives false.
bool Editor::command(int id) const {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(main_, WM_COMMAND, static_cast<WPARAM>(id), 0, SMTO_NORMAL, kPatience, &result) != 0;
}

// Asks until the editor's queue is idle and returns the timer count of that answer: "idle 3" gives
// 3. A "busy" answer does not reset the agent's count, so timers taken during earlier rounds are
// included. Returns -1 if the editor does not become idle in time.
int Editor::settle() {
    int timers = -1;
    waitFor([this, &timers] {
        const std::string answer = ask(kSettle, {});
        if (answer.rfind("idle ", 0) != 0) return false;
        timers = std::stoi(answer.substr(5));
        return true;
    });
    return timers;
}

int Editor::currentScintilla() { return static_cast<int>(number(ask(kCurrentScintilla, {}))); }

// The path must match exactly as the agent spells it, without '&' or shortcut. 0 stands for no
// such command.
int Editor::commandAt(const std::wstring& path) {
    for (const auto& [itemPath, id] : menu()) {
        if (itemPath == path) return id;
    }
    return 0;
}

// Runs the menu command and returns the dialog it added. Dialogs with that title that were already
// open are left out, so a command that only brings an existing one forward gives nullptr. The
// dialog has to be visible by the time the command returns.
HWND Editor::open(const std::wstring& path, const wchar_t* title) {
    const auto before = topWindows(process(), L"#32770", title);
    const int id = commandAt(path);
    if (id == 0 || !command(id)) return nullptr;
    for (const HWND w : topWindows(process(), L"#32770", title)) {
        if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    }
    return nullptr;
}

long long Editor::timeClick(HWND button) {
    // The plugin's 7,602 fragments take seconds in the editor.
    return number(ask(kTimeClick, std::string(reinterpret_cast<const char*>(&button), sizeof button), 10 * kPatience));
}

long long Editor::timeReplaceSel(int view, const std::string& text) {
    return number(ask(kTimeReplaceSel, static_cast<char>(view) + text));
}

// Has to be called before closeAndWait. The editor's process writes the file, so a relative path
// would be resolved there and not against this program's directory.
bool Editor::reportPluginWindowsAtShutdown(const std::wstring& file) {
    const std::string payload(reinterpret_cast<const char*>(file.c_str()), (file.size() + 1) * sizeof(wchar_t));
    return ask(kReportAtShutdown, payload) == "ok";
}

// DestroyWindow works only on the thread that owns the window, hence the detour through the agent,
// which refuses the main window.
bool Editor::destroy(HWND window) {
    return ask(kDestroy, std::string(reinterpret_cast<const char*>(&window), sizeof window)) == "ok";
}

// Returns the editor's exit code, or -1 if it is still running after twice kPatience, for instance
// because a question about an unsaved document holds it up.
long Editor::closeAndWait() {
    ::PostMessageW(main_, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(info_.hProcess, 2 * kPatience) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
}

// The owner must match exactly, so a box that belongs to another window of the same process is
// passed over.
HWND waitForMessageBox(DWORD process, HWND owner) {
    HWND box = nullptr;
    waitFor([&] {
        for (const HWND w : topWindows(process, L"#32770")) {
            if (::GetWindow(w, GW_OWNER) == owner) box = w;
        }
        return box != nullptr;
    });
    return box;
}

std::wstring messageBoxText(HWND box) { return windowText(::GetDlgItem(box, 0xFFFF)); }

// The box counts as gone once it is destroyed or hidden.
bool dismiss(HWND box) {
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return waitFor([box] { return !::IsWindow(box) || !::IsWindowVisible(box); });
}

namespace {
struct Look {
    int id;
    HWND found;
};
BOOL CALLBACK lookFor(HWND hwnd, LPARAM param) {
    auto* l = reinterpret_cast<Look*>(param);
    if (::GetDlgCtrlID(hwnd) != l->id) return TRUE;
    l->found = hwnd;
    return FALSE;
}
}  // namespace

// EnumChildWindows visits children at every depth, where GetDlgItem finds direct children only.
// The first match ends the search.
HWND findDescendant(HWND ancestor, int id) {
    Look look{id, nullptr};
    ::EnumChildWindows(ancestor, lookFor, reinterpret_cast<LPARAM>(&look));
    return look.found;
}

bool bringToFront(HWND window) {
    return waitFor(
        [window] {
            // Windows may refuse SetForegroundWindow, so the request is repeated and success is
            // judged only by which window is in front.
            if (::GetForegroundWindow() == window) return true;
            ::SetForegroundWindow(window);
            return false;
        },
        kPatience);
}

namespace {
INPUT key(WORD code, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = code;
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}
}  // namespace

// The modifiers enclose the key: with alt, F4 becomes Alt down, F4 down, F4 up, Alt up. All go in
// one SendInput call, so that other input cannot fall between them. They reach whichever window
// has the focus.
void pressKey(WORD code, bool alt, bool shift) {
    std::vector<INPUT> in;
    if (alt) in.push_back(key(VK_MENU, false));
    if (shift) in.push_back(key(VK_SHIFT, false));
    in.push_back(key(code, false));
    in.push_back(key(code, true));
    if (shift) in.push_back(key(VK_SHIFT, true));
    if (alt) in.push_back(key(VK_MENU, true));
    ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

void type(const std::wstring& text) {
    for (const wchar_t c : text) {
        // Digits and letters as the keys that make them, as a keyboard sends them.
        const SHORT vk = ::VkKeyScanW(c);
        // VkKeyScanW gives the key in the low byte and the modifiers above it, 0x100 being Shift:
        // on a US layout 'A' is 0x141, key 0x41 with Shift. The text must therefore consist of
        // characters that the layout makes with Shift or no modifier.
        pressKey(static_cast<WORD>(vk & 0xFF), false, (vk & 0x100) != 0);
    }
}

namespace {
// Where the keyboard focus and the mouse capture are in the thread of `window`; all null
// when it cannot be told.
GUITHREADINFO threadInfo(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Cleared on failure, so that callers see null handles.
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) info = GUITHREADINFO{};
    return info;
}

void sendMouse(POINT point, DWORD flags) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the primary screen. With a width of 1920, x =
    // 0 gives 0, x = 960 gives 32785 and x = 1919 gives 65535; half the width is added to round to
    // the nearest value.
    in.mi.dx = (point.x * 65535 + width / 2) / (width - 1);
    in.mi.dy = (point.y * 65535 + height / 2) / (height - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &in, sizeof in);
}
}  // namespace

bool clickOnCaption(Editor& editor, HWND window, POINT point) {
    // Each step waits for the one before to be taken, as a hand on a mouse would: the
    // pointer there, and the editor done with what that move told it (under Wine, X events
    // of the pointer's that would otherwise arrive in the middle of the press), then the
    // press, which the caption button answers by capturing the mouse until it is let go.
    sendMouse(point, MOUSEEVENTF_MOVE);
    const bool there = waitFor([point] {
        POINT at{};
        return ::GetCursorPos(&at) && at.x == point.x && at.y == point.y;
    });
    if (!there || editor.settle() < 0) return false;
    sendMouse(point, MOUSEEVENTF_LEFTDOWN);
    const bool pressed = waitFor([window] { return threadInfo(window).hwndCapture == window; });
    // Released even when the capture was not seen, so that the button is not left held down for
    // later steps.
    sendMouse(point, MOUSEEVENTF_LEFTUP);
    return pressed;
}

HWND focusOf(HWND window) { return threadInfo(window).hwndFocus; }

// Works out the button's centre from system metrics, then asks the window whether that point is
// its close button. With a right edge of 800, a frame of 8 and a button width of 36, x is 800 - 8
// - 18 = 774. The centre is filled in even when the answer is false, unless the window's rectangle
// cannot be read.
bool closeBoxOf(HWND window, POINT& centre) {
    RECT r{};
    if (!::GetWindowRect(window, &r)) return false;
    // The caption's last button, inside the sizing frame.
    const int frameX = ::GetSystemMetrics(SM_CXSIZEFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER);
    const int frameY = ::GetSystemMetrics(SM_CYSIZEFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER);
    centre =
        POINT{r.right - frameX - ::GetSystemMetrics(SM_CXSIZE) / 2, r.top + frameY + ::GetSystemMetrics(SM_CYSIZE) / 2};
    DWORD_PTR hit = 0;
    return ::SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y), SMTO_NORMAL, kPatience,
                                 &hit) &&
           hit == HTCLOSE;
}

// Keys are handled in order, so once the marker stands at the end of the field, the input sent
// before it has been taken too. The field needs the focus with its caret at the end, and must not
// already end with the marker, or the wait would succeed at once.
bool inputHandled(HWND field, const std::wstring& marker) {
    type(marker);
    return waitFor([&] {
        const std::wstring text = windowText(field);
        // The length is compared first; otherwise the subtraction would wrap around for a text
        // shorter than the marker.
        return text.size() >= marker.size() && text.compare(text.size() - marker.size(), marker.size(), marker) == 0;
    });
}

// Raises the window without activating it, so that the focus stays where it was. The WM_NULL
// returns once the window's thread takes messages again; its outcome is ignored, so a window that
// does not answer is measured as it stands.
double settledDarkShare(HWND window) {
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kPatience, &ignored);
    pump(300);
    return standin::darkShare(window);
}

}  // namespace real_editor
