/*
 * Gives the tests scratch directories, file access, leak measures and automatic answers to modal
 * message boxes. A message box blocks the thread that opened it, so the watcher sets a thread
 * timer whose callback the box's own loop dispatches; the callback finds the box, records its
 * words and posts OK. What it records sits in one file-wide state that the constructor resets, so
 * keep one watcher alive at a time. The file helpers report no errors: a failed call leaves
 * nothing done or returns an empty result.
 */
#include "wine_support.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace testing_support {
namespace {

struct WatchState {
    HWND owner = nullptr;
    UINT_PTR timer = 0;
    int count = 0;
    std::wstring text;
    std::wstring title;
};
WatchState watch;

BOOL CALLBACK answerBox(HWND hwnd, LPARAM) {
    wchar_t cls[32] = {};
    ::GetClassNameW(hwnd, cls, 32);
    // Dialogs share this window class, so owner and visibility narrow the match; TRUE moves on to
    // the next window.
    if (std::wstring(cls) != L"#32770" || ::GetWindow(hwnd, GW_OWNER) != watch.owner || !::IsWindowVisible(hwnd)) {
        return TRUE;
    }
    wchar_t text[2048] = {};
    ::GetDlgItemTextW(hwnd, 0xFFFF, text, 2048);  // the message box's text control
    wchar_t title[256] = {};
    ::GetWindowTextW(hwnd, title, 256);
    watch.text = text;
    watch.title = title;
    ++watch.count;
    ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
    // Ends the enumeration, so one tick answers at most one box.
    return FALSE;
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) { ::EnumThreadWindows(::GetCurrentThreadId(), answerBox, 0); }

// The owners whose boxes a MessageBoxWatcher answers.
std::mutex watchedMutex;
// Kept apart from the watch state and under a mutex, so other threads can ask about an owner.
std::set<HWND> watchedOwners;

}  // namespace

TempDir::TempDir() {
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    static int serial = 0;
    path_ = std::wstring(base) + L"quorvel-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    // Process ids are reused, so an earlier run may have left a directory of this name.
    removeTree(path_);
    ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempDir::~TempDir() { removeTree(path_); }

void removeTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Ends quietly when nothing is there, which lets TempDir call this before the directory
    // exists.
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two entries would recurse without end.
            if (name != L"." && name != L"..") removeTree(path + L"\\" + name);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void makeDirectories(const std::wstring& path) {
    // Starts past the drive root: "C:\a\b" creates "C:\a" at i = 4, then the whole path at i = 6.
    // Existing directories just make the call fail.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
}

std::string readBytes(const std::wstring& path) {
    std::string bytes;
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    // An unopenable file reads like an empty one; exists() tells them apart.
    if (f == nullptr) return bytes;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void writeBytes(const std::wstring& path, const std::string& bytes) {
    std::FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::u16string to16(const std::wstring& s) { return {s.begin(), s.end()}; }

DWORD lowestFreeTlsSlot() {
    const DWORD slot = ::TlsAlloc();
    ::TlsFree(slot);
    return slot;
}

std::size_t heapBytes() {
    // Spare room for heaps created between the two calls.
    std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    std::size_t busy = 0;
    for (HANDLE heap : heaps) {
        if (!::HeapLock(heap)) continue;
        // A zeroed entry starts the walk at the heap's first block.
        PROCESS_HEAP_ENTRY entry{};
        while (::HeapWalk(heap, &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
        }
        ::HeapUnlock(heap);
    }
    return busy;
}

bool answeredByAWatcher(HWND owner) {
    const std::lock_guard<std::mutex> lock(watchedMutex);
    return watchedOwners.count(owner) != 0;
}

MessageBoxWatcher::MessageBoxWatcher(HWND owner) {
    watch = WatchState{};
    watch.owner = owner;
    // With no window, the system picks the timer id, which the destructor needs to stop it.
    watch.timer = ::SetTimer(nullptr, 0, 30, onTimer);
    const std::lock_guard<std::mutex> lock(watchedMutex);
    watchedOwners.insert(owner);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    ::KillTimer(nullptr, watch.timer);
    const std::lock_guard<std::mutex> lock(watchedMutex);
    watchedOwners.erase(watch.owner);
    watch.owner = nullptr;
}

int MessageBoxWatcher::count() const noexcept { return watch.count; }
const std::wstring& MessageBoxWatcher::lastText() const noexcept { return watch.text; }
const std::wstring& MessageBoxWatcher::lastTitle() const noexcept { return watch.title; }

}  // namespace testing_support
