// The plugin's own cost under Wine, each figure a ratio measured side by side in one run,
// medians over repeated runs: the table text against a bare message loop, InsertTable
// against precomputed fragments, start-up against a trivial plugin, and the footprint.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/insert_table.h"
#include "commands/table_text.h"
#include "frame/host.h"
#include "notification.h"
#include "plugin_host.h"
#include "table_fragments.h"
#include "wine_support.h"

namespace {

constexpr int kRuns = 21;
constexpr unsigned kSciSetText = 2181;
constexpr unsigned kSciEmptyUndoBuffer = 2175;

double now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timed(const std::function<void()>& f, const std::function<void()>& prepare) {
    prepare();
    const double t0 = now();
    f();
    return now() - t0;
}

// Runs a and b alternately, each after its own untimed preparation, the order swapped
// every run so neither always goes first; medians in seconds.
std::pair<double, double> sideBySide(const std::function<void()>& a, const std::function<void()>& b,
                                     const std::function<void()>& prepare = [] {}) {
    std::vector<double> ta, tb;
    for (int i = 0; i < kRuns; ++i) {
        if (i % 2 == 0) {
            ta.push_back(timed(a, prepare));
            tb.push_back(timed(b, prepare));
        } else {
            tb.push_back(timed(b, prepare));
            ta.push_back(timed(a, prepare));
        }
    }
    return {median(ta), median(tb)};
}

struct Row {
    std::string figure;
    double plugin, limit;
    std::string unit;
    double goal;  // ratio plugin / limit must not exceed it; 0: no goal, for information
};
std::vector<Row> rows;

void add(const std::string& figure, std::pair<double, double> t, const std::string& unit, double scale, double goal) {
    rows.push_back({figure, t.first * scale, t.second * scale, unit, goal});
}

LRESULT CALLBACK nothingProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

std::size_t recorded = 0;
LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == quorvel::SCI_REPLACESEL) {
        recorded += std::strlen(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND plainWindow(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    ::RegisterClassW(&wc);
    return ::CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

void sendAll(HWND view, const std::vector<std::string>& fragments) {
    for (const auto& f : fragments) ::SendMessageW(view, quorvel::SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

double fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<double>(data.nFileSizeLow);
}

// What the editor does at start-up with a plugin, up to its toolbar notification.
struct Started {
    HMODULE module;
    void (*beNotified)(quorvel::SCNotification*);
};
Started startPlugin(const std::wstring& path, const quorvel::NppData& npp) {
    Started s{::LoadLibraryW(path.c_str()), nullptr};
    const auto get = [&](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(s.module, name)); };
    reinterpret_cast<BOOL (*)()>(get("isUnicode"))();
    reinterpret_cast<const wchar_t* (*)()>(get("getName"))();
    reinterpret_cast<void (*)(quorvel::NppData)>(get("setInfo"))(npp);
    int count = 0;
    reinterpret_cast<void* (*)(int*)>(get("getFuncsArray"))(&count);
    s.beNotified = reinterpret_cast<void (*)(quorvel::SCNotification*)>(get("beNotified"));
    standin::Notification toolbar(npp._nppHandle, quorvel::NPPN_TBMODIFICATION);
    s.beNotified(toolbar.get());
    return s;
}
void stopPlugin(const Started& s) {
    standin::Notification shutdown(nullptr, quorvel::NPPN_SHUTDOWN);
    s.beNotified(shutdown.get());
    ::FreeLibrary(s.module);
}

}  // namespace

int main() {
    standin::Editor editor;
    if (!editor.ok()) {
        std::printf("the stand-in editor did not start\n");
        return 1;
    }
    const auto table = testing_support::collectFragments(50, 50);
    const HWND nothing = plainWindow(L"BenchNothing", nothingProc);
    const HWND recorder = plainWindow(L"BenchRecorder", recordingProc);
    const HWND scintilla = ::CreateWindowExW(0, L"Scintilla", nullptr, WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                             ::GetModuleHandleW(nullptr), nullptr);
    const auto resetScintilla = [scintilla] {
        ::SendMessageW(scintilla, kSciSetText, 0, reinterpret_cast<LPARAM>(""));
        ::SendMessageW(scintilla, kSciEmptyUndoBuffer, 0, 0);
    };

    // 1. The generator alone against a loop of SendMessage to a window that does nothing.
    add("50x50 fragments: generator alone vs SendMessage loop to a do-nothing window (us)",
        sideBySide([] { const char* volatile last = nullptr;
                        quorvel::forEachTableFragment(50, 50, [&](const char* f) { last = f; }); (void)last; },
                   [&] { sendAll(nothing, table); }),
        "us", 1e6, 0.05);

    // 2. InsertTable against the precomputed-fragment loop.
    add("50x50 InsertTable vs precomputed fragments, recording view (us)",
        sideBySide([&] { quorvel::InsertTable(recorder, 50, 50); }, [&] { sendAll(recorder, table); }), "us", 1e6, 1.02);
    add("50x50 InsertTable vs precomputed fragments, real Scintilla view (ms)",
        sideBySide([&] { quorvel::InsertTable(scintilla, 50, 50); }, [&] { sendAll(scintilla, table); }, resetScintilla),
        "ms", 1e3, 1.02);

    // 5. What the fixed protocol costs a user: fragment by fragment against one message.
    const std::string whole = testing_support::joined(table);
    add("50x50 into Scintilla: InsertTable (7,602 messages) vs the same text as one message (ms)",
        sideBySide([&] { quorvel::InsertTable(scintilla, 50, 50); },
                   [&] { ::SendMessageW(scintilla, quorvel::SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(whole.c_str())); },
                   resetScintilla),
        "ms", 1e3, 0);

    // 3. Start-up against a trivial DLL with the six exports.
    const std::wstring dir = standin::PluginHost::programDir();
    const std::wstring quorvel = dir + L"\\plugins\\Quorvel\\Quorvel.dll";
    const std::wstring trivial = dir + L"\\plugins\\NoCommands\\NoCommands.dll";
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    editor.setConfigDir(std::u16string(reinterpret_cast<const char16_t*>(temp)) + u"quorvel-bench-config");
    std::vector<double> tq, tt;
    for (int i = 0; i < kRuns; ++i) {
        double t0 = now();
        const Started q = startPlugin(quorvel, editor.nppData());
        tq.push_back(now() - t0);
        stopPlugin(q);
        t0 = now();
        const Started t = startPlugin(trivial, editor.nppData());
        tt.push_back(now() - t0);
        stopPlugin(t);
    }
    add("start-up: load, setInfo, getName, getFuncsArray, toolbar notification (us)", {median(tq), median(tt)}, "us", 1e6,
        1.10);
    // Where start-up goes: loading the larger image with its runtime, before any call.
    add("  of which LoadLibrary alone (us)",
        sideBySide([&] { ::FreeLibrary(::LoadLibraryW(quorvel.c_str())); }, [&] { ::FreeLibrary(::LoadLibraryW(trivial.c_str())); }),
        "us", 1e6, 0);

    // 4. Footprint: file size against the runtime baseline, heap kept after start-up.
    rows.push_back({"DLL size vs runtime baseline DLL (KB)", fileSize(quorvel) / 1024,
                    fileSize(dir + L"\\footprint_baseline.dll") / 1024, "KB", 1.25});
    const std::size_t h0 = testing_support::heapBytes();
    const Started q = startPlugin(quorvel, editor.nppData());
    const std::size_t h1 = testing_support::heapBytes();
    stopPlugin(q);
    const std::size_t h2 = testing_support::heapBytes();
    const Started t = startPlugin(trivial, editor.nppData());
    const std::size_t h3 = testing_support::heapBytes();
    stopPlugin(t);
    rows.push_back({"heap kept after start-up vs trivial plugin (KB; goal: under 1 MB)",
                    static_cast<double>(h1 - h0) / 1024, static_cast<double>(h3 - h2) / 1024, "KB", 0});

    std::printf("%-92s %12s %12s %8s %6s %s\n", "figure", "plugin", "limit", "ratio", "goal", "");
    for (const Row& r : rows) {
        const double ratio = r.limit > 0 ? r.plugin / r.limit : 0;
        const char* verdict = r.goal == 0 ? "info" : (ratio <= r.goal ? "met" : "MISSED");
        std::printf("%-92s %12.2f %12.2f %8.3f %6.2f %s\n", r.figure.c_str(), r.plugin, r.limit, ratio, r.goal, verdict);
    }
    if (h1 - h0 >= 1024 * 1024) std::printf("heap after start-up exceeds 1 MB: MISSED\n");
    std::printf("(recording view received %zu bytes)\n", recorded);
    return 0;
}
