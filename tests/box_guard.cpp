// Linked into each Wine test program that runs the plugin's windows in its own process.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "wine_support.h"

namespace {

// A box that no test expects holds the test's thread in its modal loop: without this, the
// lane would wait for ctest's time-out and say only "timeout". From a thread of its own, a
// modal dialog of this process (a message box, or one whose owner it disables) that no
// watcher answers fails the running test, by class, title and text, and is closed, so that
// the test goes on and the next one starts from the editor alone.
class UnexpectedBoxGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        thread_ = std::thread([this] {
            while (!stop_) {
                look();
                // Once a test has shown one, the next come as fast as it makes them (a
                // soak makes thousands): each is closed at once.
                ::Sleep(failing_ ? 5 : 100);
            }
        });
    }
    void OnTestStart(const ::testing::TestInfo&) override { failing_ = false; }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    static BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(hwnd, &process);
        wchar_t cls[16] = {};
        ::GetClassNameW(hwnd, cls, 16);
        const HWND owner = ::GetWindow(hwnd, GW_OWNER);
        const bool modal = ::GetDlgItem(hwnd, 0xFFFF) != nullptr || (owner != nullptr && !::IsWindowEnabled(owner));
        if (process == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770" && modal)
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
    }
    static std::string narrow(const std::wstring& s) {
        std::string out;
        for (const wchar_t c : s) out += c == L'\n' ? ' ' : c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    static std::wstring textOf(HWND hwnd) {
        wchar_t text[2048] = {};
        DWORD_PTR copied = 0;
        if (hwnd == nullptr ||
            !::SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 1000, &copied))
            return {};
        return std::wstring(text, copied);
    }
    void look() {
        std::vector<HWND> boxes;
        ::EnumWindows(collect, reinterpret_cast<LPARAM>(&boxes));
        const auto now = std::chrono::steady_clock::now();
        for (auto it = firstSeen_.begin(); it != firstSeen_.end();)
            it = std::find(boxes.begin(), boxes.end(), it->first) == boxes.end() ? firstSeen_.erase(it) : std::next(it);
        for (const HWND box : boxes) {
            if (testing_support::answeredByAWatcher(::GetWindow(box, GW_OWNER))) continue;
            auto& seen = firstSeen_.emplace(box, Seen{now, false}).first->second;
            // A moment to be drawn and filled, so that its text can be read; once told, a
            // box is left to close.
            if (seen.told || (!failing_ && now - seen.at < std::chrono::milliseconds(300))) continue;
            failing_ = true;
            seen.told = true;
            ADD_FAILURE() << "a window no test expects showed: [#32770 | " << narrow(textOf(box)) << " | "
                          << narrow(textOf(::GetDlgItem(box, 0xFFFF))) << "]; it was closed";
            ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
    }
    struct Seen {
        std::chrono::steady_clock::time_point at;
        bool told;
    };
    std::map<HWND, Seen> firstSeen_;
    std::atomic<bool> stop_{false}, failing_{false};
    std::thread thread_;
};

// Installed before main runs: every program that links these helpers has the guard.
const bool guardInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnexpectedBoxGuard);
    return true;
}();

}  // namespace
