// A 50 x 50 table in Notepad++ itself: Create pressed in the Table window (the plugin's
// 7,602 fragments), against the same text sent to the view as one SCI_REPLACESEL. Both
// are timed on the editor's own thread by the driver's agent, into an empty document of
// the shown main view. Then the largest square table once, watched for the editor looking
// hung. Prints figures; never a pass or fail.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "real_editor/driver.h"

namespace {

constexpr UINT SCI_CLEARALL = 2004;
constexpr UINT SCI_SETSAVEPOINT = 2014;

double medianMs(std::vector<long long> us) {
    std::sort(us.begin(), us.end());
    return static_cast<double>(us[us.size() / 2]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: real_editor_bench EDITOR-FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    real_editor::Editor editor(std::wstring(folder.begin(), folder.end()) + L"\\notepad++.exe");
    if (!editor.ok()) {
        std::fprintf(stderr, "real_editor_bench: the editor is not there\n");
        return 1;
    }
    const std::string text = real_editor::table(50, 50);
    constexpr int kRuns = 7;
    std::vector<long long> plugin, once;
    for (int i = 0; i < kRuns; ++i) {
        editor.sendView(0, SCI_CLEARALL);
        const HWND window = editor.open(L"Plugins>Quorvel>Create Table", L"Table");
        if (window == nullptr) {
            std::fprintf(stderr, "real_editor_bench: Plugins>Quorvel>Create Table opened no window\n");
            return 1;
        }
        real_editor::setWindowText(::GetDlgItem(window, real_editor::kRows), L"50");
        real_editor::setWindowText(::GetDlgItem(window, real_editor::kColumns), L"50");
        plugin.push_back(editor.timeClick(::GetDlgItem(window, real_editor::kCreate)));
        if (editor.text(0) != text) {
            std::fprintf(stderr, "real_editor_bench: the plugin's table is not the expected text: %zu bytes, %.80s\n",
                         editor.text(0).size(), editor.text(0).c_str());
            return 1;
        }
        editor.sendView(0, SCI_CLEARALL);
        once.push_back(editor.timeReplaceSel(0, text));
        if (editor.text(0) != text) return 1;
    }
    // The largest square table the window takes, once, with what Windows asks of the main
    // window to call it hung asked every 200 ms meanwhile.
    editor.sendView(0, SCI_CLEARALL);
    const HWND largest = editor.open(L"Plugins>Quorvel>Create Table", L"Table");
    if (largest == nullptr) return 1;
    real_editor::setWindowText(::GetDlgItem(largest, real_editor::kRows), L"141");
    real_editor::setWindowText(::GetDlgItem(largest, real_editor::kColumns), L"141");
    real_editor::HungWatch watch(editor.main());
    const long long largestUs = editor.timeClick(::GetDlgItem(largest, real_editor::kCreate));
    watch.finish();
    const bool exact = editor.text(0) == real_editor::table(141, 141);
    editor.sendView(0, SCI_CLEARALL);
    editor.sendView(0, SCI_SETSAVEPOINT);
    std::printf("141 x 141 table (59,927 fragments), once: %.1f s; IsHungAppWindow TRUE in %d of %d samples; text %s\n",
                static_cast<double>(largestUs) / 1e6, watch.hung(), watch.samples(), exact ? "exact" : "NOT EXACT");
    std::printf("50 x 50 table in Notepad++, shown main view, medians of %d on the editor's thread:\n", kRuns);
    std::printf("  Create (7,602 fragments)   %8.1f ms\n", medianMs(plugin));
    std::printf("  one SCI_REPLACESEL         %8.1f ms\n", medianMs(once));
    std::printf("  exit code at close         %ld\n", editor.closeAndWait());
    return 0;
}
