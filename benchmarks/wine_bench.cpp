// The plugin's own cost under Wine, each figure a ratio measured side by side in one run,
// medians over repeated runs, each beside its A/A noise control: the table text against a
// bare message loop, InsertTable against precomputed fragments, start-up against the same
// work done in C, and the footprint.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/insert_table.h"
#include "commands/table_text.h"
#include "host/host.h"
#include "notification.h"
#include "plugin_host.h"
#include "table_fragments.h"
#include "wine_support.h"

namespace {

constexpr unsigned kSciSetText = 2181;
constexpr unsigned kSciEmptyUndoBuffer = 2175;
constexpr int kCheapRuns = 101;     // figures of a few milliseconds a run
constexpr int kViewRuns = 21;       // a 50 x 50 table into a hidden view: about a second a run on x86
constexpr int kShownRuns = 5;       // a 50 x 50 table painted at every fragment: half a minute
constexpr int kStartupRuns = 1001;  // a load and unload: a few milliseconds, with a wide spread of its own
constexpr int kResamples = 2000;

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

// A run returns the seconds it measured itself, so preparation and clean-up stay untimed.
using Run = std::function<double()>;

Run timedAfter(
    std::function<void()> f, std::function<void()> prepare = [] {}) {
    return [f = std::move(f), prepare = std::move(prepare)] {
        prepare();
        const double t0 = now();
        f();
        return now() - t0;
    };
}

struct Measurement {
    double plugin, limit;  // medians, seconds
    double ratio;          // median over the runs of plugin / limit within the run
    double control;        // the same for the limit against itself (A/A)
    double spread;         // 95 % of resampled A/A ratios lie within 1 +- spread
};

// The plugin, the limit and the limit once more (the A/A noise control) in every run, the
// order of the three rotating through all six so that none keeps a place. Ratios are taken
// within a run, so that a slow stretch of the machine slows both sides alike. The spread
// comes from resampling the runs: how far from 1 the ratio of two identical things lands
// by chance with this many runs.
Measurement measure(int runs, const Run& plugin, const Run& limit) {
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    const Run* const subjects[3] = {&plugin, &limit, &limit};
    std::vector<double> t[3];
    for (int i = 0; i < runs; ++i) {
        for (const int j : kOrders[i % 6]) t[j].push_back((*subjects[j])());
    }
    std::vector<double> ratios, controls;
    for (int i = 0; i < runs; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ratios.push_back(t[0][k] / t[1][k]);
        controls.push_back(t[2][k] / t[1][k]);
    }
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, controls.size() - 1);
    std::vector<double> deviations, resampled(controls.size());
    for (int r = 0; r < kResamples; ++r) {
        for (double& c : resampled) c = controls[pick(random)];
        deviations.push_back(std::abs(median(resampled) - 1));
    }
    std::sort(deviations.begin(), deviations.end());
    return {median(t[0]), median(t[1]), median(ratios), median(controls), deviations[deviations.size() * 95 / 100]};
}

// goal: the ratio plugin / limit must not exceed it; 0: no goal, for information. The
// spread is relative, measured on a ratio near 1: a ratio r carries noise of r * spread. A
// ratio whose distance from 1 is within that shows no cost at all; one as close to the goal
// is not decided either way.
const char* verdict(const Measurement& m, double goal) {
    if (goal == 0) return "info";
    const double noise = m.ratio * m.spread;
    if (std::abs(m.ratio - 1) <= noise) return "within noise";
    if (std::abs(m.ratio - goal) <= noise) return "UNDECIDED";
    return m.ratio <= goal ? "met" : "MISSED";
}

// Prints one figure as soon as it is measured.
void add(const std::string& figure, const Measurement& m, double scale, double goal) {
    std::printf("%-100s %11.2f %11.2f %7.3f %7.3f %7.3f %5.2f %s\n", figure.c_str(), m.plugin * scale, m.limit * scale,
                m.ratio, m.control, m.spread, goal, verdict(m, goal));
    std::fflush(stdout);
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
    for (const auto& f : fragments)
        ::SendMessageW(view, quorvel::SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(f.c_str()));
}

// The same loop once more, compiled apart at another address: two copies of identical code
// differ only by where they sit, which the A/A control (one copy twice) cannot show.
__attribute__((noinline)) void sendAllElsewhere(HWND view, const std::vector<std::string>& fragments) {
    for (const auto& f : fragments)
        ::SendMessageW(view, quorvel::SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(f.c_str()));
    asm volatile("" ::: "memory");
}

// What InsertTable asks a view before its first fragment, for a plain caret in a view not
// on the screen: the read-only state, the main selection, its virtual space, visibility.
void askAsInsertTableDoes(HWND view) {
    ::SendMessageW(view, quorvel::SCI_GETREADONLY, 0, 0);
    const auto main = static_cast<WPARAM>(::SendMessageW(view, quorvel::SCI_GETMAINSELECTION, 0, 0));
    ::SendMessageW(view, quorvel::SCI_GETSELECTIONNSTARTVIRTUALSPACE, main, 0);
    ::IsWindowVisible(view);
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

// plugins\<name>\<name>.dll beside the programs, where the editor looks for a plugin.
std::wstring pluginPath(const wchar_t* name) {
    return standin::PluginHost::programDir() + L"\\plugins\\" + name + L"\\" + name + L".dll";
}

Run loadAndFree(const std::wstring& path, DWORD flags = 0) {
    return timedAfter([path, flags] { ::FreeLibrary(::LoadLibraryExW(path.c_str(), nullptr, flags)); });
}

// Prints what the plugin costs beyond the limit at one stage of loading, in microseconds.
void addStage(const std::string& figure, const Measurement& m) {
    add(figure, m, 1e6, 0);
    std::printf("%-100s %11.1f\n", "    extra over the C DLL (us)", (m.plugin - m.limit) * 1e6);
    std::fflush(stdout);
}

// Start-up against the same work in C, then where the difference goes: loading and
// unloading alone, each on its own, the image mapped and relocated without its imports
// or entry point, and everything but the entry point.
void startupFigures(standin::Editor& editor) {
    const std::wstring quorvel = pluginPath(L"Quorvel");
    const std::wstring minimal = pluginPath(L"startup_limit");
    const std::wstring trivial = pluginPath(L"NoCommands");
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    editor.setConfigDir(std::u16string(reinterpret_cast<const char16_t*>(temp)) + u"quorvel-bench-config");
    const auto startUp = [&](const std::wstring& path) -> Run {
        return [&editor, path] {
            const double t0 = now();
            const Started s = startPlugin(path, editor.nppData());
            const double t = now() - t0;
            stopPlugin(s);
            return t;
        };
    };
    add("start-up: load, getName, setInfo, getFuncsArray, toolbar notification, vs the same work in C (us)",
        measure(kStartupRuns, startUp(quorvel), startUp(minimal)), 1e6, 1.10);
    add("  the same, vs a DLL that does nothing (us)", measure(kStartupRuns, startUp(quorvel), startUp(trivial)), 1e6,
        0);
    addStage("  of which LoadLibrary + FreeLibrary alone, vs the C DLL (us)",
             measure(kStartupRuns, loadAndFree(quorvel), loadAndFree(minimal)));
    const auto loadOnly = [](const std::wstring& path) -> Run {
        return [path] {
            const double t0 = now();
            const HMODULE m = ::LoadLibraryW(path.c_str());
            const double t = now() - t0;
            ::FreeLibrary(m);
            return t;
        };
    };
    const auto freeOnly = [](const std::wstring& path) -> Run {
        return [path] {
            const HMODULE m = ::LoadLibraryW(path.c_str());
            const double t0 = now();
            ::FreeLibrary(m);
            return now() - t0;
        };
    };
    addStage("    LoadLibrary alone (us)", measure(kStartupRuns, loadOnly(quorvel), loadOnly(minimal)));
    addStage("    FreeLibrary alone (us)", measure(kStartupRuns, freeOnly(quorvel), freeOnly(minimal)));
    add("    the version resource: the C DLL with it vs without (us)",
        measure(kStartupRuns, loadAndFree(minimal), loadAndFree(pluginPath(L"startup_limit_bare"))), 1e6, 0);
    addStage("    mapping and relocations: loaded without imports or entry point, and freed (us)",
             measure(kStartupRuns, loadAndFree(quorvel, DONT_RESOLVE_DLL_REFERENCES),
                     loadAndFree(minimal, DONT_RESOLVE_DLL_REFERENCES)));
    addStage("    mapping, relocations, imports, TLS callbacks: an entry point that does nothing (us)",
             measure(kStartupRuns, loadAndFree(pluginPath(L"Quorvel_entryless")),
                     loadAndFree(pluginPath(L"startup_limit_entryless"))));
}

}  // namespace

// With "shown", only the shown-view figures; with "quick", all the others; with "startup",
// only the start-up ones; with "insert", where InsertTable's cost beyond the precomputed
// loop goes, in the recording view, five times over.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const bool onlyShown = only == "shown";
    const bool onlyStartup = only == "startup";
    const bool onlyInsert = only == "insert";
    if (!only.empty() && !onlyShown && !onlyStartup && !onlyInsert && only != "quick") {
        std::printf("usage: wine_bench [shown | quick | startup | insert]\n");
        return 2;
    }
    standin::Editor editor;
    if (!editor.ok()) {
        std::printf("the stand-in editor did not start\n");
        return 1;
    }
    std::printf("%-100s %11s %11s %7s %7s %7s %5s %s\n", "figure", "plugin", "limit", "ratio", "A/A", "spread", "goal",
                "verdict");
    const auto table = testing_support::collectFragments(50, 50);
    const HWND nothing = plainWindow(L"BenchNothing", nothingProc);
    const HWND recorder = plainWindow(L"BenchRecorder", recordingProc);
    // A view never shown, so no drawing and no X11 traffic: the quiet comparison. The
    // editor's own first view is shown, as a user's is.
    const HWND hidden = ::CreateWindowExW(0, L"Scintilla", nullptr, WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(editor.mainWindow(), SW_SHOW);
    const HWND shown = editor.view(0);
    testing_support::settle(editor);
    const auto emptied = [](HWND view) {
        return [view] {
            ::SendMessageW(view, kSciSetText, 0, reinterpret_cast<LPARAM>(""));
            ::SendMessageW(view, kSciEmptyUndoBuffer, 0, 0);
        };
    };

    // The recording view's runs: InsertTable, the precomputed fragments, and those after the
    // questions InsertTable asks first.
    const Run insertIntoRecorder = timedAfter([&] { quorvel::InsertTable(recorder, 50, 50); });
    const Run fragmentsIntoRecorder = timedAfter([&] { sendAll(recorder, table); });
    const Run sameMessagesIntoRecorder = timedAfter([&] {
        askAsInsertTableDoes(recorder);
        sendAll(recorder, table);
    });

    if (onlyStartup) {
        startupFigures(editor);
        return 0;
    }
    if (onlyInsert) {
        for (int round = 1; round <= 5; ++round) {
            std::printf("round %d\n", round);
            add("50x50 InsertTable vs the precomputed fragments alone, recording view (us)",
                measure(kCheapRuns, insertIntoRecorder, fragmentsIntoRecorder), 1e6, 1.02);
            add("  vs the same messages: its four questions first, then the precomputed fragments (us)",
                measure(kCheapRuns, insertIntoRecorder, sameMessagesIntoRecorder), 1e6, 1.02);
            add("  the precomputed loop vs the same loop at another address (us)",
                measure(kCheapRuns, timedAfter([&] { sendAllElsewhere(recorder, table); }), fragmentsIntoRecorder), 1e6,
                0);
        }
        return 0;
    }

    if (only != "quick") {
        // 0. A shown view: InsertTable, which suspends the view's painting around the fragments,
        // against the same fragments sent one by one into a view that redraws its scroll bars
        // at each (what InsertTable did before). Both until the view has painted again.
        for (const int n : {10, 50}) {
            const auto fragments = testing_support::collectFragments(n, n);
            const Measurement m = measure(n == 10 ? kViewRuns : kShownRuns,
                                          timedAfter(
                                              [&] {
                                                  quorvel::InsertTable(shown, n, n);
                                                  ::UpdateWindow(shown);
                                              },
                                              emptied(shown)),
                                          timedAfter(
                                              [&] {
                                                  sendAll(shown, fragments);
                                                  ::UpdateWindow(shown);
                                              },
                                              emptied(shown)));
            add(std::to_string(n) + "x" + std::to_string(n) +
                    " InsertTable vs painting at every fragment, shown Scintilla view (ms)",
                m, 1e3, n == 50 ? 0.2 : 0);
        }
        // The largest tables the window accepts (20,000 cells, or rows), into the shown view.
        for (const auto& shape : {std::pair{200, 100}, std::pair{141, 141}, std::pair{20000, 1}}) {
            const Run once = timedAfter(
                [&] {
                    quorvel::InsertTable(shown, shape.first, shape.second);
                    ::UpdateWindow(shown);
                },
                emptied(shown));
            const std::string figure = std::to_string(shape.first) + "x" + std::to_string(shape.second) +
                                       " InsertTable into the shown view, once (ms)";
            std::printf("%-100s %11.2f\n", figure.c_str(), once() * 1e3);
            std::fflush(stdout);
        }
    }
    if (onlyShown) return 0;

    // 1. The generator alone against a loop of SendMessage to a window that does nothing.
    add("50x50 fragments: generator alone vs SendMessage loop to a do-nothing window (us)",
        measure(kCheapRuns, timedAfter([] {
                    const char* volatile last = nullptr;
                    quorvel::forEachTableFragment(50, 50, [&](const char* f) { last = f; });
                    (void)last;
                }),
                timedAfter([&] { sendAll(nothing, table); })),
        1e6, 0.05);

    // 2. InsertTable against the same messages precomputed: its questions to the view, then
    // the fragments.
    add("50x50 InsertTable vs the same messages precomputed, recording view (us)",
        measure(kCheapRuns, insertIntoRecorder, sameMessagesIntoRecorder), 1e6, 1.02);
    // What a shown view adds: the wait cursor, loaded once, set and set back.
    const HCURSOR waitCursor = ::LoadCursorW(nullptr, IDC_WAIT);
    add("  a shown view's wait cursor: SetCursor to it and back, vs nothing (us)",
        measure(kCheapRuns, timedAfter([waitCursor] { ::SetCursor(::SetCursor(waitCursor)); }), timedAfter([] {})), 1e6,
        0);
    const Measurement inHidden =
        measure(kViewRuns, timedAfter([&] { quorvel::InsertTable(hidden, 50, 50); }, emptied(hidden)),
                timedAfter([&] { sendAll(hidden, table); }, emptied(hidden)));
    add("50x50 InsertTable vs precomputed fragments, hidden Scintilla view (ms)", inHidden, 1e3, 1.02);
    // 3. What the fixed protocol costs a user: fragment by fragment (from the hidden view
    // above) against the same text as one message.
    const std::string whole = testing_support::joined(table);
    Measurement oneMessage = measure(
        kCheapRuns, timedAfter([] {}),
        timedAfter([&] { ::SendMessageW(hidden, quorvel::SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(whole.c_str())); },
                   emptied(hidden)));
    oneMessage.plugin = inHidden.plugin;
    oneMessage.ratio = inHidden.plugin / oneMessage.limit;
    add("50x50 into Scintilla: InsertTable (7,602 messages) vs the same text as one message (ms)", oneMessage, 1e3, 0);

    // 4. Start-up against the least a plugin can do for the same work, and where it goes.
    startupFigures(editor);
    const std::wstring dir = standin::PluginHost::programDir();
    const std::wstring quorvel = pluginPath(L"Quorvel");
    const std::wstring minimal = pluginPath(L"startup_limit");

    // 5. Footprint: file size against the runtime baseline, heap kept after start-up.
    std::printf("\n%-60s %11s %11s %7s\n", "footprint", "plugin", "limit", "ratio");
    const double size = fileSize(quorvel) / 1024;
    const double baseline = fileSize(dir + L"\\footprint_baseline.dll") / 1024;
    std::printf("%-60s %11.1f %11.1f %7.3f goal 1.25 %s\n", "DLL size vs runtime baseline DLL (KB)", size, baseline,
                size / baseline, size / baseline <= 1.25 ? "met" : "MISSED");
    const std::size_t h0 = testing_support::heapBytes();
    const Started q = startPlugin(quorvel, editor.nppData());
    const std::size_t h1 = testing_support::heapBytes();
    stopPlugin(q);
    const std::size_t h2 = testing_support::heapBytes();
    const Started m = startPlugin(minimal, editor.nppData());
    const std::size_t h3 = testing_support::heapBytes();
    stopPlugin(m);
    std::printf("%-60s %11.1f %11.1f         goal under 1 MB %s\n", "heap kept after start-up vs the C DLL (KB)",
                static_cast<double>(h1 - h0) / 1024, static_cast<double>(h3 - h2) / 1024,
                h1 - h0 < 1024 * 1024 ? "met" : "MISSED");
    std::printf("(recording view received %zu bytes)\n", recorded);
    return 0;
}
