// The stand-in editor as a program: interactive on a display, or scripted for the demo.
//   standin.exe                  loads plugins\Quorvel\Quorvel.dll and waits for the user
//   standin.exe --demo OUTDIR    chooses Create Table, enters 3 and 4, switches to dark mode
//                                and back, presses Create, opens About, and writes
//                                document.txt and screenshots to OUTDIR
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "standin/controls.h"
#include "standin/plugin_host.h"
#include "standin/screenshot.h"

namespace {

constexpr wchar_t kPlugin[] = L"Quorvel";

void settle(standin::Editor& editor) {
    for (int i = 0; i < 5; ++i) {
        editor.pump();
        ::Sleep(60);
    }
    editor.pump();
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    std::FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int demo(const std::wstring& out) {
    standin::PluginHost host(true);
    if (!host.ok()) return writeFile(out + L"\\error.txt", "the stand-in editor could not start"), 2;
    if (!host.load(standin::PluginHost::programDir() + L"\\plugins", kPlugin)) {
        const std::wstring& why = host.loadError();
        writeFile(out + L"\\error.txt", std::string(why.begin(), why.end()));
        return 2;
    }
    host.setText(0, "<p>Stand-in editor</p>\r\n");
    host.select(0, 24, 24);
    settle(host);

    host.chooseCommand(0);  // Create Table
    settle(host);
    const HWND table = host.modelessDialogs().empty() ? nullptr : host.modelessDialogs().back();
    if (table == nullptr) return writeFile(out + L"\\error.txt", "no table window opened"), 3;
    if (!standin::enterCounts(table, L"3", L"4")) {
        return writeFile(out + L"\\error.txt", "the table window has no two combo boxes"), 3;
    }
    settle(host);
    standin::saveWindowImage(table, out + L"\\table.bmp");
    // The user switches the editor to dark and back with the window open.
    host.switchDarkMode(true);
    settle(host);
    standin::saveWindowImage(table, out + L"\\table-dark.bmp");
    host.switchDarkMode(false);
    settle(host);
    standin::click(table, L"Create");
    settle(host);
    writeFile(out + L"\\document.txt", host.text(0));

    host.chooseCommand(1);  // About
    settle(host);
    const HWND about = host.modelessDialogs().empty() ? nullptr : host.modelessDialogs().back();
    if (about != nullptr) {
        standin::saveWindowImage(about, out + L"\\about.bmp");
        standin::click(about, L"Close");
    }
    // The picture of the document: the first view alone, wide enough for a 3 x 4 table's rows.
    ::ShowWindow(host.view(1), SW_HIDE);
    ::SetWindowPos(host.mainWindow(), nullptr, 0, 0, 680, 250, SWP_NOMOVE | SWP_NOZORDER);
    settle(host);
    standin::saveWindowImage(host.mainWindow(), out + L"\\editor.bmp");
    ::SendMessageW(host.mainWindow(), WM_CLOSE, 0, 0);
    return about != nullptr ? 0 : 4;
}

int interactive() {
    standin::PluginHost host(true);
    if (!host.ok()) {
        ::MessageBoxW(nullptr, host.error().c_str(), L"Stand-in editor", MB_ICONERROR);
        return 2;
    }
    if (!host.load(standin::PluginHost::programDir() + L"\\plugins", kPlugin)) {
        ::MessageBoxW(host.mainWindow(), host.loadError().c_str(), L"Stand-in editor", MB_ICONERROR);
    }
    return host.run();
}

}  // namespace

// The narrow entry point: every compiler knows it, and the arguments are read wide below.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc),
                                                               &::LocalFree);
    if (argc >= 3 && std::wstring(argv.get()[1]) == L"--demo") return demo(argv.get()[2]);
    return interactive();
}
