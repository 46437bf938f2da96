/*
 * Starts a real editor process, plants the agent in its user-interface thread and drives both from
 * outside. The constructor works in a fixed order: process, main window, two Scintilla views, then
 * the agent, and it stops at the first failure with a text in error_. After that, requests go
 * through ask(), which sends a WM_COPYDATA and picks up the answer that replyProc has stored in
 * two variables shared by the whole program, so requests must follow one another. Plain window
 * messages carry a time limit, so an editor that hangs cannot hold up the checks. The destructor
 * ends the process if it is still running.
 */
#include "real_editor/driver.h"

#include <algorithm>
#include <memory>

#include "screenshot.h"

#include "real_editor/agent_protocol.h"

namespace real_editor {
namespace {

// Room for a single answer, filled by replyProc and read by ask(), which resets both variables
// before each request.
std::string lastReply;
bool replied = false;

LRESULT CALLBACK replyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const char*>(data->lpData);
        // Copied at once, because the data behind a WM_COPYDATA is valid only while the message is
        // being handled.
        lastReply.assign(bytes, bytes + data->cbData);
        replied = true;
        return TRUE;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND makeReplyWindow() {
    // A static, so the class is registered once however many editors a program starts; registering
    // the same name again would fail.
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

// Cuts the program's path after its last backslash, so "C:\out\checks.exe" gives "C:\out\"
// followed by the name. Without a backslash, npos + 1 wraps to 0 and the bare name is returned.
std::wstring besideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    dir.resize(dir.find_last_of(L'\\') + 1);
    return dir + name;
}

// What collect() compares each window with, and where it puts the matches; a null title accepts
// any.
struct Search {
    DWORD process;
    const wchar_t* windowClass;
    const wchar_t* title;
    std::vector<HWND> found;
};

// Returns TRUE even after a match, so that every fitting window is gathered. Hidden windows are
// left out, which is why a main window not yet shown does not count as started.
BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (processOf(hwnd) == s->process && ::IsWindowVisible(hwnd) && className(hwnd) == s->windowClass &&
        (s->title == nullptr || windowText(hwnd) == s->title)) {
        s->found.push_back(hwnd);
    }
    return TRUE;
}

}  // namespace

// Builds the whole text a finished table should have. One row and one column give the opening tag
// line, "\t<tr>\n\t\t", "<td>Row 1, Cell 1</td>", "\n\t</tr>\n" and "\t</table>", with no newline
// at the end.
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
// process. The count returned leaves out the terminator, and a window that does not answer in time
// gives a marker instead of an empty text.
std::wstring windowText(HWND hwnd) {
    wchar_t text[4096] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kPatience,
                               &copied)) {
        return L"<no answer>";
    }
    return std::wstring(text, copied);
}

bool setWindowText(HWND hwnd, const std::wstring& text) {
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, kPatience,
                                 &result) != 0;
}

// A failed call returns length 0 and so gives an empty name, which matches no class searched for.
std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    return std::wstring(name, static_cast<std::size_t>(::GetClassNameW(hwnd, name, 64)));
}

DWORD processOf(HWND hwnd) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    return process;
}

std::vector<HWND> topWindows(DWORD process, const wchar_t* windowClass, const wchar_t* title) {
    Search s{process, windowClass, title, {}};
    ::EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

Editor::Editor(const std::wstring& exe) {
    // The path is quoted because it may contain spaces, and the string is not const because
    // CreateProcessW may write to its command line.
    std::wstring commandLine = L"\"" + exe + L"\" -multiInst -nosession";
    const std::wstring dir = exe.substr(0, exe.find_last_of(L'\\'));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                          &info_)) {
        error_ = L"the editor did not start: CreateProcess failed with " + std::to_wstring(::GetLastError());
        return;
    }
    // A plugin the editor refuses is asked about in a message box, with the main window
    // still hidden; the box is answered No, which keeps the DLL.
    const bool up = waitFor([this] {
        // Boxes are answered inside the polling loop, since the main window does not appear until
        // they are. Waiting for each to vanish keeps the next round from recording the same box
        // twice.
        for (const HWND box : topWindows(process(), L"#32770")) {
            startupBoxes_.push_back(windowText(::GetDlgItem(box, 0xFFFF)));
            ::PostMessageW(box, WM_COMMAND, IDNO, 0);
            waitFor([box] { return !::IsWindowVisible(box); }, 2000);
        }
        const auto mains = topWindows(process(), L"Notepad++");
        if (!mains.empty()) main_ = mains.front();
        return main_ != nullptr;
    });
    if (!up) {
        error_ = L"no main window within " + std::to_wstring(kPatience) + L" ms";
        return;
    }
    // The second search starts after the first view, so the two entries are different windows in
    // the editor's own order.
    for (int i = 0; i < 2; ++i) views_[i] = ::FindWindowExW(main_, i == 0 ? nullptr : views_[0], L"Scintilla", nullptr);
    if (views_[0] == nullptr || views_[1] == nullptr) {
        error_ = L"the main window has no two Scintilla views";
        return;
    }
    startAgent(besideThisProgram(L"real_editor_agent.dll"));
}

// The reply window comes first because the agent has nowhere to answer without it. The hook is set
// on the main window's thread alone, and the agent starts only when that thread next takes a
// message. On failure the resources already acquired stay in the members for the destructor.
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
    const DWORD thread = ::GetWindowThreadProcessId(main_, nullptr);
    hook_ = ::SetWindowsHookExW(WH_GETMESSAGE, getter(), agentModule_, thread);
    if (hook_ == nullptr) {
        error_ = L"SetWindowsHookEx failed with " + std::to_wstring(::GetLastError());
        return false;
    }
    // An idle editor takes no messages, so each round posts an empty one to make the hook run and
    // the agent create its window.
    const bool found = waitFor([this] {
        ::PostMessageW(main_, WM_NULL, 0, 0);
        // Another editor on the same desktop may have an agent of its own, so all windows of the
        // class are gone through and only the one in this process is taken.
        for (HWND w = ::FindWindowExW(HWND_MESSAGE, nullptr, kAgentClass, nullptr); w != nullptr;
             w = ::FindWindowExW(HWND_MESSAGE, w, kAgentClass, nullptr)) {
            if (processOf(w) == process()) agent_ = w;
        }
        return agent_ != nullptr;
    });
    if (!found) error_ = L"the agent did not start inside the editor";
    return found;
}

// Also runs after a constructor that stopped early, so each handle is tested before use. The hook
// is removed before the agent's DLL is freed here, and the process is waited for after being
// ended, so it is gone before its handles are closed.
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

// Gives -1 when no answer comes in time, which looks the same as a message that really returns -1.
LRESULT Editor::send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(to, message, wParam, lParam, SMTO_NORMAL, kPatience, &result)) return -1;
    return static_cast<LRESULT>(result);
}

// The agent answers with a message of its own while this send is still waiting; Windows delivers
// it to replyProc during the wait, so lastReply is filled by the time the call returns. A send
// that succeeds without setting replied, as for an unknown request, counts as no answer too.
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

// Splits the answer into lines and each line at its last tab, so "Plugins>About\t22001" becomes
// the path and 22001. The marker for a missing answer holds no UTF-16 newline and so comes out as
// an empty list.
std::vector<std::pair<std::wstring, int>> Editor::menu() {
    const std::string bytes = ask(kMenu, {});
    const std::wstring lines(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    std::vector<std::pair<std::wstring, int>> items;
    std::size_t from = 0;
    for (std::size_t end = lines.find(L'\n'); end != std::wstring::npos;
         from = end + 1, end = lines.find(L'\n', from)) {
        const std::wstring line = lines.substr(from, end - from);
        const std::size_t tab = line.rfind(L'\t');
        if (tab != std::wstring::npos) items.emplace_back(line.substr(0, tab), std::stoi(line.substr(tab + 1)));
    }
    return items;
}

namespace {
// An answer of digits, or -1 for none.
long long number(const std::string& digits) { return digits.empty() || digits[0] == '<' ? -1 : std::stoll(digits); }
}  // namespace

std::string Editor::text(int view) { return ask(kGetText, std::string(1, static_cast<char>(view))); }

// The view is put in front as one raw byte, which the agent strips off again; the cast to char
// makes the + join text rather than move a pointer or add numbers.
void Editor::setText(int view, const std::string& text) { ask(kSetText, static_cast<char>(view) + text); }

int Editor::currentScintilla() { return static_cast<int>(number(ask(kCurrentScintilla, {}))); }

// The path must match in full, as the agent writes it: '>' between the levels, no '&' and no
// shortcut. 0 stands for not found, and open() relies on that.
int Editor::commandAt(const std::wstring& path) {
    for (const auto& [itemPath, id] : menu()) {
        if (itemPath == path) return id;
    }
    return 0;
}

// Windows with the same title may be open already, so the new one is found as the handle missing
// from the list taken before the command. The search is made once without waiting: a window that
// appears only later is reported as null.
HWND Editor::open(const std::wstring& path, const wchar_t* title) {
    const auto before = topWindows(process(), L"#32770", title);
    const int id = commandAt(path);
    if (id == 0) return nullptr;
    command(id);
    for (const HWND w : topWindows(process(), L"#32770", title)) {
        if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    }
    return nullptr;
}

// Sends the handle as raw bytes, so the agent must have the same pointer size, and allows ten
// times the usual wait. By the plugin's count of two messages per table, two per row and three per
// cell, 7,602 is a table of 50 by 50: 2 + 50 * (2 + 150).
long long Editor::timeClick(HWND button) {
    // The plugin's 7,602 fragments take seconds in the editor.
    return number(ask(kTimeClick, std::string(reinterpret_cast<const char*>(&button), sizeof button), 10 * kPatience));
}

long long Editor::timeReplaceSel(int view, const std::string& text) {
    return number(ask(kTimeReplaceSel, static_cast<char>(view) + text));
}

// Posts the close instead of sending it, so that a question box in the editor does not block the
// driver here. Returns the exit code, or -1 if the process has not ended within twice the usual
// wait.
long Editor::closeAndWait() {
    ::PostMessageW(main_, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(info_.hProcess, 2 * kPatience) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
}

// Dialogs of other owners are passed over, so a plugin window that is open at the same time is not
// mistaken for the box. Gives null if none turns up in time.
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

// A hidden box counts as dismissed as well as a destroyed one; false means it was still showing
// when the wait ran out.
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

// EnumChildWindows goes down through every level, whereas GetDlgItem looks only at direct
// children. The first control with the id wins, and null means there is none.
HWND findDescendant(HWND ancestor, int id) {
    Look look{id, nullptr};
    ::EnumChildWindows(ancestor, lookFor, reinterpret_cast<LPARAM>(&look));
    return look.found;
}

// The share is read from the screen, so the window is first raised without being activated. The
// empty message returns once the window's thread is handling messages again, and a condition that
// never holds turns waitFor into a plain pause of 300 ms for the drawing to reach the screen.
double settledDarkShare(HWND window) {
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kPatience, &ignored);
    waitFor([] { return false; }, 300);
    return standin::darkShare(window);
}

}  // namespace real_editor
