// The driver's agent inside the editor. A message hook of the driver's loads it into the
// editor's user-interface thread, where it answers what only the editor's own process can
// do under Wine: read its menus (process-local there) and send the messages that carry a
// pointer. It touches nothing unless asked.
#include <windows.h>

#include <cstring>
#include <string>

#include "real_editor/agent_protocol.h"

namespace {

using namespace real_editor;

constexpr unsigned SCI_GETLENGTH = 2006;
constexpr unsigned SCI_REPLACESEL = 2170;
constexpr unsigned SCI_SETTEXT = 2181;
constexpr unsigned SCI_GETTEXT = 2182;
// The editor's messages are numbered from WM_USER, 0x400, so this one comes to 1024 + 1000 + 4 =
// 2028.
constexpr unsigned NPPM_GETCURRENTSCINTILLA = 0x400 + 1000 + 4;

HWND agentWindow = nullptr;
// WM_TIMER messages for the plugin that the editor's thread took: the plugin sets no timer,
// so one is work of the plugin's left to land later.
unsigned pluginTimers = 0;

bool isPlugins(const MSG& msg) {
    const HMODULE plugin = ::GetModuleHandleW(L"Quorvel.dll");
    if (plugin == nullptr) return false;
    if (msg.hwnd != nullptr && reinterpret_cast<HMODULE>(::GetWindowLongPtrW(msg.hwnd, GWLP_HINSTANCE)) == plugin)
        return true;
    // A timer without a window names its procedure; one inside the plugin's image is its.
    HMODULE owner = nullptr;
    return msg.lParam != 0 &&
           ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(msg.lParam), &owner) &&
           owner == plugin;
}

struct Found {
    DWORD process;
    HWND window;
};

// Called once for each top-level window until it returns FALSE. The process is compared as well as
// the class, because another instance of the editor may have a window of the same class.
BOOL CALLBACK findMain(HWND hwnd, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    wchar_t name[32] = {};
    DWORD process = 0;
    ::GetWindowThreadProcessId(hwnd, &process);
    if (process == found->process && ::GetClassNameW(hwnd, name, 32) > 0 && std::wstring(name) == L"Notepad++") {
        found->window = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Searches afresh on each call and gives null if there is no such window.
HWND mainWindow() {
    Found found{::GetCurrentProcessId(), nullptr};
    ::EnumWindows(findMain, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

// The main view, then the second: the editor's first two Scintilla children.
HWND view(int which) {
    // Each search starts after the child found before it, and null means from the beginning: which
    // = 0 takes one step, which = 1 takes two.
    HWND v = nullptr;
    for (int i = 0; i <= which; ++i) v = ::FindWindowExW(mainWindow(), v, L"Scintilla", nullptr);
    return v;
}

// A menu item's text as the user reads it: no '&', no shortcut after the tab.
std::wstring itemText(HMENU menu, UINT index) {
    // The buffer is zeroed and cch leaves its last character alone, so the loop below finds a
    // terminator even after a long text.
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 255;
    if (!::GetMenuItemInfoW(menu, index, TRUE, &info)) return {};
    std::wstring shown;
    for (const wchar_t* c = text; *c != L'\0' && *c != L'\t'; ++c) {
        // An '&' is dropped unless another follows it, so a doubled one gives a single character:
        // "R&&D" keeps the first, drops the second and reads "R&D", while "&About" reads "About".
        if (*c == L'&' && c[1] != L'&') continue;
        shown += *c;
    }
    return shown;
}

// Walks the menu depth first, adding a line only for an item without a submenu; a submenu adds its
// name and '>' to the path of what lies below it. An "About" with id 22001 under "Plugins" gives
// "Plugins>About\t22001\n". A null menu has a count of -1, so the loop does not run.
void listMenu(HMENU menu, const std::wstring& path, std::wstring& out) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_SEPARATOR) != 0) continue;
        const std::wstring name = path + itemText(menu, static_cast<UINT>(i));
        if (info.hSubMenu != nullptr) {
            listMenu(info.hSubMenu, name + L">", out);
        } else {
            out += name + L"\t" + std::to_wstring(info.wID) + L"\n";
        }
    }
}

// How long `work` takes, in microseconds.
template <class Work>
long long microseconds(Work work) {
    LARGE_INTEGER frequency{}, start{}, end{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    work();
    ::QueryPerformanceCounter(&end);
    // Multiplying before dividing keeps short times from becoming zero: 5,000 ticks at 10,000,000
    // a second give 500, whereas dividing first would give 0.
    return (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
}

// The shutdown report: where it goes, and the hook that sees the main window go.
std::wstring reportFile;
HHOOK destroyHook = nullptr;
HWND watchedMain = nullptr;

BOOL CALLBACK collectPluginWindow(HWND hwnd, LPARAM param) {
    auto* lines = reinterpret_cast<std::wstring*>(param);
    const HMODULE plugin = ::GetModuleHandleW(L"Quorvel.dll");
    if (plugin != nullptr && reinterpret_cast<HMODULE>(::GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)) == plugin) {
        wchar_t title[256] = {};
        ::GetWindowTextW(hwnd, title, 256);
        *lines += std::wstring(title) + L"\n";
    }
    return TRUE;
}

void writeReport() {
    std::wstring lines;
    ::EnumThreadWindows(::GetCurrentThreadId(), collectPluginWindow, reinterpret_cast<LPARAM>(&lines));
    std::size_t count = 0;
    for (const wchar_t c : lines) count += c == L'\n';
    std::string out = "open: " + std::to_string(count) + "\n";
    for (const wchar_t c : lines) out += c < 0x80 ? static_cast<char>(c) : '?';
    const HANDLE file =
        ::CreateFileW(reportFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    ::CloseHandle(file);
}

// The editor destroys its main window after it has told the plugins it shuts down: what of
// the plugin is still there then outlived that notification.
LRESULT CALLBACK watchDestroy(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_DESTROY && call->hwnd == watchedMain && !reportFile.empty()) {
        writeReport();
        reportFile.clear();
    }
    return ::CallNextHookEx(destroyHook, code, wParam, lParam);
}

// SendMessageW returns only after the driver has handled the message, so the caller's local buffer
// stays valid for as long as it is read. The const_cast is there because lpData is not const; the
// driver only copies from it.
void reply(HWND to, const void* data, std::size_t bytes) {
    COPYDATASTRUCT answer{};
    answer.dwData = 0;
    answer.cbData = static_cast<DWORD>(bytes);
    answer.lpData = const_cast<void*>(data);
    ::SendMessageW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(agentWindow), reinterpret_cast<LPARAM>(&answer));
}

void answer(HWND to, const COPYDATASTRUCT& request) {
    const auto* payload = static_cast<const char*>(request.lpData);
    const std::string bytes(payload, payload + request.cbData);
    switch (request.dwData) {
        case kMenu: {
            std::wstring lines;
            listMenu(::GetMenu(mainWindow()), L"", lines);
            reply(to, lines.data(), lines.size() * sizeof(wchar_t));
            break;
        }
        case kGetText: {
            const HWND v = view(bytes.empty() ? 0 : bytes[0]);
            const auto length = static_cast<std::size_t>(::SendMessageW(v, SCI_GETLENGTH, 0, 0));
            std::string text(length + 1, '\0');
            ::SendMessageW(v, SCI_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
            reply(to, text.data(), length);
            break;
        }
        case kSetText: {
            const std::string text = bytes.empty() ? std::string() : bytes.substr(1);
            ::SendMessageW(view(bytes.empty() ? 0 : bytes[0]), SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
            reply(to, "ok", 2);
            break;
        }
        case kCurrentScintilla: {
            int which = -1;
            ::SendMessageW(mainWindow(), NPPM_GETCURRENTSCINTILLA, 0, reinterpret_cast<LPARAM>(&which));
            const std::string digits = std::to_string(which);
            reply(to, digits.data(), digits.size());
            break;
        }
        case kTimeClick: {
            HWND button = nullptr;
            if (bytes.size() == sizeof button) std::memcpy(&button, bytes.data(), sizeof button);
            const std::string digits =
                std::to_string(microseconds([button] { ::SendMessageW(button, BM_CLICK, 0, 0); }));
            reply(to, digits.data(), digits.size());
            break;
        }
        case kTimeReplaceSel: {
            const std::string text = bytes.empty() ? std::string() : bytes.substr(1);
            const HWND v = view(bytes.empty() ? 0 : bytes[0]);
            const std::string digits = std::to_string(microseconds(
                [v, &text] { ::SendMessageW(v, SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str())); }));
            reply(to, digits.data(), digits.size());
            break;
        }
        case kDestroy: {
            HWND window = nullptr;
            if (bytes.size() == sizeof window) std::memcpy(&window, bytes.data(), sizeof window);
            if (window != nullptr && window != mainWindow()) ::DestroyWindow(window);
            reply(to, ::IsWindow(window) ? "no" : "ok", 2);
            break;
        }
        case kReportAtShutdown: {
            reportFile.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
            reportFile = reportFile.c_str();  // up to its NUL
            watchedMain = mainWindow();
            if (destroyHook == nullptr) {
                HMODULE self = nullptr;
                ::GetModuleHandleExW(
                    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCWSTR>(&watchDestroy), &self);
                destroyHook = ::SetWindowsHookExW(WH_CALLWNDPROC, watchDestroy, self, ::GetCurrentThreadId());
            }
            const bool ok = destroyHook != nullptr && watchedMain != nullptr && !reportFile.empty();
            reply(to, ok ? "ok" : "no", 2);
            break;
        }
        case kSettle: {
            // Wine's X11 driver learns of focus, keyboard and pointer changes from X events
            // that this thread reads only while it waits for messages. Under load they can
            // come late: a KeymapNotify after a change of focus then resets Alt to what the
            // X server holds (it never saw our injected keys) between Alt and F4, and a
            // stale pointer event lands inside a caption button's press. GetCursorPos asks
            // the X server on this thread's connection once the position is over 100 ms
            // old: that round trip brings in every event sent before it, and the wait with
            // no time-out handles them. On Windows both calls are harmless.
            ::Sleep(120);
            POINT at{};
            ::GetCursorPos(&at);
            ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            const bool busy = HIWORD(::GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) != 0;
            const std::string answer = busy ? "busy" : "idle " + std::to_string(pluginTimers);
            if (!busy) pluginTimers = 0;
            reply(to, answer.data(), answer.size());
            break;
        }
        default:
            break;
    }
}

LRESULT CALLBACK agentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        answer(reinterpret_cast<HWND>(wParam), *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return TRUE;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
    if (agentWindow == nullptr) {
        // Kept loaded for the editor's lifetime, whatever becomes of the hook.
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(&hook), &self);
        WNDCLASSW wc{};
        wc.lpfnWndProc = agentProc;
        wc.hInstance = self;
        wc.lpszClassName = kAgentClass;
        ::RegisterClassW(&wc);
        agentWindow = ::CreateWindowExW(0, kAgentClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr);
    }
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER && isPlugins(*msg)) ++pluginTimers;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The hook procedure, for the driver's SetWindowsHookExW (a plain name on every architecture).
extern "C" __declspec(dllexport) HOOKPROC agentHook() { return hook; }
