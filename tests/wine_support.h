// Helpers for the tests that run under Wine against the stand-in editor.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const noexcept { return path_; }
    std::u16string path16() const { return {path_.begin(), path_.end()}; }

private:
    std::wstring path_;
};

void removeTree(const std::wstring& path);
bool exists(const std::wstring& path);
bool isDirectory(const std::wstring& path);
// Creates a directory with its missing parents (a path with a drive).
void makeDirectories(const std::wstring& path);
std::string readBytes(const std::wstring& path);
void writeBytes(const std::wstring& path, const std::string& bytes);
std::u16string to16(const std::wstring& s);

// Busy bytes over every heap of the process: what a leak shows in, under Wine too.
std::size_t heapBytes();
// The lowest thread-local slot free now: one that grows shows slots kept.
DWORD lowestFreeTlsSlot();

// Answers the next message box owned by `owner` with OK, keeping its text.
// Runs from a timer inside the message box's own loop.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(HWND owner);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    int count() const noexcept;
    const std::wstring& lastText() const noexcept;
    const std::wstring& lastTitle() const noexcept;
};

// Whether a MessageBoxWatcher answers the boxes of that owner now.
bool answeredByAWatcher(HWND owner);

// Handles waiting messages a few times with short pauses, so X11 events arrive too.
template <class Editor>
void settle(Editor& editor, int rounds = 3) {
    for (int i = 0; i < rounds; ++i) {
        editor.pump();
        ::Sleep(10);
    }
    editor.pump();
}

}  // namespace testing_support
