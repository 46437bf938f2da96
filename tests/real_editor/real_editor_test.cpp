// The plugin inside Notepad++ itself: each suite starts one fresh portable editor with the
// built Quorvel.dll in plugins\Quorvel and drives it from this process, as a user would
// through its menus, the keyboard and the plugin's windows. Every window the editor shows
// is watched from its start to its end: one that no check expects fails the check during
// which it showed.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "real_editor/driver.h"
#include "screenshot.h"
#include "wine_support.h"

namespace {

using real_editor::Editor;
using real_editor::HungWatch;
using real_editor::kAboutClose;
using real_editor::kAboutDescription;
using real_editor::kAboutVersion;
using real_editor::kColumns;
using real_editor::kCreate;
using real_editor::kProgressBar;
using real_editor::kRows;
using real_editor::table;
using real_editor::waitFor;
using real_editor::windowText;

// Set by main from the command line: the editor folders, the architecture, the editor's
// release and the README whose menu paths are checked.
std::wstring lightFolder, darkFolder, readmePath;
std::string architecture, release;

// What the release under test has, from what each release tested here lacks.
int releaseNumber() {
    int major = 0, minor = 0, patch = 0;
    std::sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &patch);
    return major * 10000 + minor * 100 + patch;
}
bool hasDarkMode() { return releaseNumber() >= 80000; }          // first in 8.0
bool themesPluginWindows() { return releaseNumber() >= 80504; }  // NPPM_DARKMODESUBCLASSANDTHEME, 8.5.4
// 8.4.9, which leaves plugins' windows light when it starts dark, themes the ones they
// registered with it (NPPM_MODELESSDIALOG) when its dark mode is switched: seen here.
bool themesPluginWindowsWhenSwitched() { return themesPluginWindows() || release == "8.4.9"; }
bool hasVirtualSpaceOption() { return releaseNumber() >= 80000; }  // not in 7.9.5's Preferences
// The menu path of the document's read-only command (42028 in every release), where known.
const wchar_t* readOnlyPath() {
    if (release == "8.9.7") return L"Edit>Read-Only in Notepad++>Read-Only on Current Document";
    if (release == "8.6.9" || release == "8.4.9" || release == "7.9.5") return L"Edit>Set Read-Only";
    return nullptr;
}
constexpr int kReadOnlyCommand = 42028;

constexpr UINT SCI_GETCURRENTPOS = 2008;
constexpr UINT SCI_GETANCHOR = 2009;
constexpr UINT SCI_SETSAVEPOINT = 2014;
constexpr UINT SCI_GETREADONLY = 2140;
constexpr UINT SCI_SETSEL = 2160;
constexpr UINT SCI_SETSELECTIONNCARETVIRTUALSPACE = 2580;
constexpr UINT SCI_SETSELECTIONNANCHORVIRTUALSPACE = 2582;
constexpr UINT SCI_SETVIRTUALSPACEOPTIONS = 2596;
constexpr UINT SCI_GETVIRTUALSPACEOPTIONS = 2597;
constexpr LRESULT SCVS_USERACCESSIBLE = 2;
constexpr UINT NPPM_ISDARKMODEENABLED = 0x400 + 1000 + 107;
std::string narrow(const std::wstring& s) {
    std::string out;
    for (const wchar_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string readFile(const std::wstring& path) { return testing_support::readBytes(path); }

// One editor for a whole suite: each start costs seconds, and tens of them under emulation.
class RealEditor : public ::testing::Test {
protected:
    static void start(const std::wstring& folder) {
        editor = std::make_unique<Editor>(folder + L"\\notepad++.exe");
        seenUpTo = 0;
    }
    static void TearDownTestSuite() { editor.reset(); }
    void SetUp() override {
        expected.clear();
        anticipated.clear();
        ASSERT_TRUE(editor && editor->ok()) << "the editor is not there: " << (editor ? narrow(editor->error()) : "");
        // Every check ends with the editor idle (see TearDown); the first starts so too.
        if (seenUpTo == 0) {
            ASSERT_GE(editor->settle(), 0) << "wait 'the editor is idle once started' ran out";
        }
        // From now on a window that nothing accounts for ends every wait at once.
        real_editor::interruption = unaccountedWindowShown;
    }
    void TearDown() override {
        real_editor::interruption = nullptr;
        if (!editor || !editor->ok() || !editor->running()) return;
        // Nothing of the check's goes on after it: once the editor has handled all it was
        // sent, the documents are as the check left them, and the plugin ran no timer.
        const std::string before[2] = {editor->text(0), editor->text(1)};
        const int timers = editor->settle();
        if (timers < 0) ADD_FAILURE() << "wait 'the editor is idle at the check's end' ran out";
        if (timers > 0) ADD_FAILURE() << timers << " timer message(s) of the plugin's came during the check";
        for (int v = 0; v < 2; ++v) {
            const std::string after = editor->text(v);
            if (after != before[v])
                ADD_FAILURE() << "view " << v << " changed after the check: " << before[v].size() << " bytes, then "
                              << after.size();
        }
        // Every window that showed during the check, up to now, must be one the check
        // expected (or the editor's main window).
        const std::size_t upTo = editor->watch().settled();
        if (upTo == static_cast<std::size_t>(-1)) ADD_FAILURE() << "wait 'the window watch looks again' ran out";
        for (const auto& s : editor->watch().since(seenUpTo)) {
            // The editor's own: its main window, and the hints its toolbar and tabs show
            // where the pointer rests (the plugin has none).
            const bool editors = s.window == editor->main() || s.windowClass == L"tooltips_class32";
            if (!editors && expected.count(s.window) == 0)
                ADD_FAILURE() << "a window no check expects showed: " << s.describe();
        }
        // Whatever is still open is closed, so that the next check starts from the editor
        // alone; a window that does not close when asked fails here.
        const auto open = [] {
            std::vector<HWND> left;
            for (const HWND w : real_editor::topWindows(editor->process(), nullptr))
                if (w != editor->main()) left.push_back(w);
            return left;
        };
        for (const HWND w : open()) ::PostMessageW(w, WM_CLOSE, 0, 0);
        if (!waitFor([&open] { return open().empty(); })) {
            std::string left;
            for (const HWND w : open()) {
                left += " [" + narrow(windowText(w)) + "]";
                // So that the next check still starts from the editor alone.
                if (!editor->destroy(w)) left += " (not destroyed either)";
            }
            ADD_FAILURE() << "wait 'the windows left open close when asked' ran out; still open:" << left;
        }
        if (editor->settle() < 0) ADD_FAILURE() << "wait 'the editor is idle once the windows are closed' ran out";
        // What showed while this check's windows closed is the next check's to account for.
        seenUpTo = upTo == static_cast<std::size_t>(-1) ? editor->watch().count() : upTo;
    }

    // A window the check opened, or one it is about to look for (a dialog with that title,
    // or a dialog owned by that window), or one of the editor's own.
    struct Anticipated {
        std::wstring title;
        HWND owner;
    };
    static bool accountedFor(const real_editor::Sighting& s) {
        if (s.window == editor->main() || s.windowClass == L"tooltips_class32" || expected.count(s.window) != 0)
            return true;
        return s.windowClass == L"#32770" && std::any_of(anticipated.begin(), anticipated.end(), [&s](const auto& a) {
                   return (a.title.empty() || a.title == s.title) && (a.owner == nullptr || a.owner == s.owner);
               });
    }
    static bool unaccountedWindowShown() {
        const auto seen = editor->watch().since(seenUpTo);
        return !std::all_of(seen.begin(), seen.end(), accountedFor);
    }
    static void anticipate(const wchar_t* title, HWND owner = nullptr) { anticipated.push_back({title, owner}); }

    static void setText(int view, const std::string& text) {
        EXPECT_TRUE(editor->setText(view, text)) << "the agent did not set view " << view << "'s text";
    }
    static void run(int command) {
        EXPECT_TRUE(editor->command(command)) << "wait 'command " << command << "' ran out";
    }
    // Brought to the front with the keyboard focus in it, and the editor done with what that
    // told it (see the agent's settle), so that the keys sent next meet the window as it is.
    static bool toFront(HWND window) {
        return real_editor::bringToFront(window) && waitFor([window] { return focusIsIn(window); }) &&
               editor->settle() >= 0;
    }

    static std::vector<HWND> windows(const wchar_t* title) {
        return real_editor::topWindows(editor->process(), L"#32770", title);
    }
    static int commandAt(const std::wstring& path) { return editor->commandAt(path); }
    static std::wstring pathOf(int id) {
        for (const auto& [path, item] : editor->menu())
            if (item == id) return path;
        return {};
    }
    // Runs the plugin's command and gives the window it opened, expected from now on.
    static HWND open(const wchar_t* command, const wchar_t* title) {
        anticipate(title);
        const HWND w = editor->open(std::wstring(L"Plugins>Quorvel>") + command, title);
        if (w != nullptr) expected.insert(w);
        return w;
    }
    // The message box a window shows, expected.
    static HWND messageBox(HWND owner) {
        anticipate(L"", owner);
        const HWND box = real_editor::waitForMessageBox(editor->process(), owner);
        if (box != nullptr) expected.insert(box);
        return box;
    }
    // Settings > Preferences..., expected from now on; nullptr when it did not show.
    static HWND openPreferences(int command) {
        anticipate(L"Preferences");
        ::PostMessageW(editor->main(), WM_COMMAND, static_cast<WPARAM>(command), 0);
        HWND dialog = nullptr;
        waitFor([&dialog] {
            const auto found = windows(L"Preferences");
            dialog = found.empty() ? nullptr : found.front();
            return dialog != nullptr;
        });
        if (dialog != nullptr) expected.insert(dialog);
        return dialog;
    }
    static void closePreferences(HWND dialog) {
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(waitFor([dialog] { return !::IsWindowVisible(dialog); })) << "wait 'Preferences closes' ran out";
    }
    // The window as the screen shows it: dark, or light.
    static void expectShade(HWND window, bool dark, const std::string& what) {
        const double share = real_editor::settledDarkShare(window);
        ASSERT_GE(share, 0.0) << "the screen could not be read for " << what;
        if (dark) {
            EXPECT_GT(share, 0.6) << what << " is dark";
        } else {
            EXPECT_LT(share, 0.2) << what << " is light";
        }
    }
    static void click(HWND window, int button) { ::PostMessageW(::GetDlgItem(window, button), BM_CLICK, 0, 0); }
    static bool gone(HWND window) {
        return waitFor([window] { return !::IsWindow(window); });
    }
    // Counts typed in, Create pressed.
    static void create(HWND tableWindow, const wchar_t* rows, const wchar_t* columns) {
        real_editor::setWindowText(::GetDlgItem(tableWindow, kRows), rows);
        real_editor::setWindowText(::GetDlgItem(tableWindow, kColumns), columns);
        click(tableWindow, kCreate);
    }
    static void select(int view, WPARAM anchor, LPARAM caret) { editor->sendView(view, SCI_SETSEL, anchor, caret); }
    // The control of the window that has the keyboard focus: a combo box for its edit field.
    static int focusedControl(HWND window) {
        HWND focus = real_editor::focusOf(window);
        if (focus != nullptr && ::GetParent(focus) != window) focus = ::GetParent(focus);
        return focus == nullptr ? 0 : ::GetDlgCtrlID(focus);
    }

    static bool focusIsIn(HWND window) {
        const HWND focus = real_editor::focusOf(window);
        return focus == window || ::IsChild(window, focus);
    }

    // The theme check: dark where the editor is dark and themes plugins' windows.
    static void checkTheme(bool startedDark) {
        const bool dark = editor->send(editor->main(), NPPM_ISDARKMODEENABLED) != 0;
        EXPECT_EQ(dark, startedDark && hasDarkMode()) << "the editor's dark mode, release " << release;
        const bool windowsDark = dark && themesPluginWindows();
        for (const auto& [command, title] : {std::pair{L"Create Table", L"Table"}, {L"About", L"About"}}) {
            const HWND w = open(command, title);
            ASSERT_NE(w, nullptr);
            ASSERT_NO_FATAL_FAILURE(expectShade(w, windowsDark, narrow(title)));
            // The progress bar, which the editor does not theme, as a long table shows it: a
            // tenth filled, the rest its track, in the window's theme.
            if (const HWND bar = real_editor::findDescendant(w, kProgressBar)) {
                editor->send(bar, PBM_SETPOS, 100);
                ::ShowWindow(bar, SW_SHOWNA);
                const double barShare = real_editor::settledDarkShare(bar);
                if (windowsDark) {
                    EXPECT_GT(barShare, 0.6) << "the bar is dark";
                } else {
                    EXPECT_LT(barShare, 0.2) << "the bar is light";
                }
            }
            ::PostMessageW(w, WM_CLOSE, 0, 0);
            EXPECT_TRUE(gone(w)) << "wait '" << narrow(title) << " closes' ran out";
        }
    }
    // Closed with a Table window open, the editor ends on its own; no window of the plugin
    // outlives the shutdown notification, and the setting is written as `written`.
    static void checkShutdown(const std::wstring& folder, const char* written) {
        for (int v = 0; v < 2; ++v) editor->sendView(v, SCI_SETSAVEPOINT);  // nothing to ask about saving
        const std::wstring report = folder + L"\\quorvel-shutdown-report.txt";
        ::DeleteFileW(report.c_str());
        ASSERT_TRUE(editor->reportPluginWindowsAtShutdown(report)) << "the agent watches the shutdown";
        const HWND t = open(L"Create Table", L"Table");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(editor->closeAndWait(), 0) << "the editor ends on its own";
        ASSERT_TRUE(testing_support::exists(report)) << "the agent saw no main window destroyed";
        EXPECT_EQ(readFile(report), "open: 0\n") << "windows of the plugin outlived the shutdown notification";
        const std::string ini = readFile(folder + L"\\plugins\\Config\\Quorvel.ini");
        EXPECT_NE(ini.find("[SomeSection]"), std::string::npos) << ini;
        EXPECT_NE(ini.find(written), std::string::npos) << ini;
    }

public:
    static DWORD editorProcess() { return editor->process(); }
    static HWND editorMain() { return editor->main(); }

protected:
    static std::unique_ptr<Editor> editor;
    static std::size_t seenUpTo;     // the watch's sightings that earlier checks accounted for
    static std::set<HWND> expected;  // windows the running check opened or waits for
    static std::vector<Anticipated> anticipated;
};
std::unique_ptr<Editor> RealEditor::editor;
std::size_t RealEditor::seenUpTo = 0;
std::set<HWND> RealEditor::expected;
std::vector<RealEditor::Anticipated> RealEditor::anticipated;

// The editor under test: light in the lane of the current release; in the lanes of the
// older releases the only one, started dark with a stored setting of 7.
class FirstEditor : public RealEditor {
protected:
    static void SetUpTestSuite() { start(folder()); }
    static bool startedDark() { return lightFolder.empty(); }
    static const std::wstring& folder() { return startedDark() ? darkFolder : lightFolder; }
};

TEST_F(FirstEditor, LoadsWithoutAQuestionAndListsTheCommands) {
    EXPECT_TRUE(editor->startupBoxes().empty())
        << "the editor asked at start: " << narrow(editor->startupBoxes().front());
    std::vector<std::wstring> ours;
    for (const auto& [path, id] : editor->menu()) {
        if (path.rfind(L"Plugins>Quorvel>", 0) == 0) ours.push_back(path.substr(16));
    }
    EXPECT_EQ(ours, (std::vector<std::wstring>{L"Create Table", L"About"}));
}

// Every menu path the README names (**Edit** > **...**) is the editor's own.
TEST_F(FirstEditor, MenuPathsTheReadmeNamesAreTheEditors) {
    const std::string readme = readFile(readmePath);
    ASSERT_FALSE(readme.empty()) << "no README at " << narrow(readmePath);
    std::vector<std::wstring> items;
    for (const auto& [path, id] : editor->menu()) items.push_back(path);
    int named = 0;
    const auto skipSpace = [&readme](std::size_t i) {
        while (i < readme.size() && (readme[i] == ' ' || readme[i] == '\n')) ++i;
        return i;
    };
    for (std::size_t at = readme.find("**"); at != std::string::npos; at = readme.find("**", at)) {
        // A run of **A** > **B** > ..., its parts apart by " > " and line ends.
        std::wstring path;
        std::size_t end = at;
        int parts = 0;
        while (readme.compare(end, 2, "**") == 0) {
            const std::size_t close = readme.find("**", end + 2);
            if (close == std::string::npos) break;
            const std::string part = readme.substr(end + 2, close - end - 2);
            path += (parts++ > 0 ? L">" : L"") + std::wstring(part.begin(), part.end());
            end = close + 2;
            const std::size_t next = skipSpace(end);
            if (next >= readme.size() || readme[next] != '>') break;
            end = skipSpace(next + 1);
        }
        at = std::max(end, at + 2);
        if (parts < 2) continue;
        ++named;
        bool found = std::any_of(items.begin(), items.end(), [&path](const std::wstring& item) {
            return item == path || item.rfind(path + L">", 0) == 0;
        });
        // The editor adds Plugins Admin... to its Plugins menu only when it has the plugin
        // list and the updater, which these builds lack: there the item's text is looked
        // for among the editor's own, beside a Plugins menu that is there.
        if (!found && path == L"Plugins>Plugins Admin...") {
            const std::string exe = readFile(folder() + L"\\notepad++.exe");
            std::string text;
            for (const char c : std::string("Plugins Admin...")) text += std::string{c, '\0'};
            found = exe.find(text) != std::string::npos &&
                    std::any_of(items.begin(), items.end(),
                                [](const std::wstring& i) { return i.rfind(L"Plugins>", 0) == 0; });
        }
        EXPECT_TRUE(found) << "the README names " << narrow(path) << ", which the menu of Notepad++ " << release
                           << " does not hold";
    }
    EXPECT_GE(named, 5) << "the README's menu paths were not found in it";
}

TEST_F(FirstEditor, TableReplacesTheSelectionAndTheCaretFollowsIt) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "before [selected text] after");
    select(0, 7, 22);
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"3", L"4");
    ASSERT_TRUE(gone(t)) << "the window closes once the table is in";
    EXPECT_EQ(editor->text(0), "before " + table(3, 4) + " after");
    const auto caret = static_cast<LRESULT>(7 + table(3, 4).size());
    EXPECT_EQ(editor->sendView(0, SCI_GETCURRENTPOS), caret);
    EXPECT_EQ(editor->sendView(0, SCI_GETANCHOR), caret);
}

TEST_F(FirstEditor, TableInTheSecondViewWhenThatIsCurrent) {
    const int newDocument = commandAt(L"File>New");
    const int move = commandAt(L"View>Move/Clone Current Document>Move to Other View");
    const int closeDocument = commandAt(L"File>Close");
    ASSERT_NE(newDocument, 0);
    ASSERT_NE(move, 0);
    ASSERT_NE(closeDocument, 0);
    // A second document, moved to the second view (the editor keeps a view's last one);
    // however this check ends, it is closed unchanged and the first view is current again.
    setText(0, "first view");
    run(newDocument);
    run(move);
    struct BackToOneView {
        int closeDocument;
        ~BackToOneView() {
            if (editor->currentScintilla() != 1) return;
            editor->sendView(1, SCI_SETSAVEPOINT);
            run(closeDocument);
        }
    } const backToOneView{closeDocument};
    ASSERT_EQ(editor->currentScintilla(), 1) << "the new document is in the second view";
    ASSERT_TRUE(::IsWindowVisible(editor->view(1)));
    setText(1, "xy");
    select(1, 1, 1);
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"2", L"1");
    ASSERT_TRUE(gone(t));
    EXPECT_EQ(editor->text(1), "x" + table(2, 1) + "y");
    EXPECT_EQ(editor->text(0), "first view") << "the first view is left alone";
}

// The window stays with what was typed, explains, and writes nothing.
TEST_F(FirstEditor, UnreadableCountIsExplainedAndKept) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "unchanged");
    select(0, 2, 2);
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"abc", L"2");
    const HWND box = messageBox(t);
    ASSERT_NE(box, nullptr) << "a message about the count";
    EXPECT_EQ(narrow(real_editor::messageBoxText(box)),
              "\"abc\" is not a number of rows.\n\nType digits only, such as 3 (a + or - sign may come first), or pick "
              "a number from the list.");
    EXPECT_TRUE(real_editor::dismiss(box)) << "wait 'the message closes' ran out";
    EXPECT_EQ(editor->text(0), "unchanged");
    ASSERT_TRUE(::IsWindow(t)) << "the window stays";
    EXPECT_EQ(windowText(::GetDlgItem(t, kRows)), L"abc");
    EXPECT_EQ(windowText(::GetDlgItem(t, kColumns)), L"2");
}

// Read-only by the editor's own command: told, nothing written, the window kept; writable
// again, the same window writes the table.
TEST_F(FirstEditor, ReadOnlyIsExplainedThenTheSameWindowWrites) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    // The command's id is the same in every release; its name is not.
    if (const wchar_t* path = readOnlyPath()) {
        EXPECT_EQ(pathOf(kReadOnlyCommand), path) << "the read-only command's place in " << release;
    }
    ASSERT_NE(pathOf(kReadOnlyCommand), L"") << "no read-only command in the menu";
    setText(0, "kept as it is");
    select(0, 5, 7);
    run(kReadOnlyCommand);
    ASSERT_EQ(editor->sendView(0, SCI_GETREADONLY), 1);
    // However this check ends, the checks after it find the document writable.
    struct Writable {
        ~Writable() {
            if (editor->sendView(0, SCI_GETREADONLY) != 0) run(kReadOnlyCommand);
        }
    } const writable;
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"2", L"2");
    const HWND box = messageBox(t);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(real_editor::messageBoxText(box)), "The document is read-only. Nothing was written.");
    EXPECT_TRUE(real_editor::dismiss(box)) << "wait 'the message closes' ran out";
    EXPECT_EQ(editor->text(0), "kept as it is");
    ASSERT_TRUE(::IsWindow(t)) << "the window stays with its counts";
    EXPECT_EQ(windowText(::GetDlgItem(t, kRows)), L"2");
    EXPECT_TRUE(::IsWindowVisible(editor->view(0))) << "the view is left painting";

    run(kReadOnlyCommand);
    ASSERT_EQ(editor->sendView(0, SCI_GETREADONLY), 0);
    click(t, kCreate);
    ASSERT_TRUE(gone(t));
    EXPECT_EQ(editor->text(0), "kept " + table(2, 2) + " it is");
}

// Virtual space as the user turns it on (Preferences, Editing), the caret past a line's end.
// 7.9.5's Preferences have no such box: there it is set on the view, as the option would.
TEST_F(FirstEditor, VirtualSpaceTheTableLandsWhole) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    const int preferences = commandAt(L"Settings>Preferences...");
    ASSERT_NE(preferences, 0);
    const LRESULT plain = editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS);
    const auto toggleVirtualSpace = [preferences, plain](bool on) {
        if (!hasVirtualSpaceOption()) {
            editor->sendView(0, SCI_SETVIRTUALSPACEOPTIONS, on ? (plain | SCVS_USERACCESSIBLE) : plain);
            return;
        }
        const HWND dialog = openPreferences(preferences);
        ASSERT_NE(dialog, nullptr) << "wait 'the Preferences window' ran out";
        const HWND box = real_editor::findDescendant(dialog, 6245);
        ASSERT_NE(box, nullptr) << "Enable virtual space";
        EXPECT_EQ(windowText(box), L"Enable virtual space");
        const LRESULT before = editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS);
        ::PostMessageW(box, BM_CLICK, 0, 0);
        EXPECT_TRUE(waitFor([before] { return editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS) != before; }))
            << "wait 'the option reaches the view' ran out";
        closePreferences(dialog);
    };
    const auto on = [] { return (editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS) & SCVS_USERACCESSIBLE) != 0; };
    ASSERT_FALSE(on()) << "virtual space is off to begin with";
    toggleVirtualSpace(true);
    // However this check ends, the checks after it find virtual space off.
    struct Off {
        decltype(toggleVirtualSpace)& toggle;
        decltype(on)& isOn;
        ~Off() {
            if (isOn()) toggle(false);
        }
    } const off{toggleVirtualSpace, on};
    ASSERT_TRUE(on());

    struct Case {
        const char* name;
        const char* text;
        WPARAM anchor;
        LPARAM caret;
        LPARAM anchorSpace, caretSpace;
        int columns;
        std::string expected;
        LRESULT caretAfter;
    };
    const Case cases[] = {
        {"caret four columns past the end of its line", "ab\nclosing line", 2, 2, 4, 4, 1,
         "ab    " + table(1, 1) + "\nclosing line", static_cast<LRESULT>(6 + table(1, 1).size())},
        {"selection from virtual space to the next line's text", "ab\ncdef", 2, 4, 4, 0, 2, "ab" + table(1, 2) + "def",
         static_cast<LRESULT>(2 + table(1, 2).size())},
        {"the same selection made backwards", "ab\ncdef", 4, 2, 0, 4, 2, "ab" + table(1, 2) + "def",
         static_cast<LRESULT>(2 + table(1, 2).size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setText(0, c.text);
        select(0, c.anchor, c.caret);
        editor->sendView(0, SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, c.anchorSpace);
        editor->sendView(0, SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, c.caretSpace);
        const HWND t = open(L"Create Table", L"Table");
        ASSERT_NE(t, nullptr);
        create(t, L"1", c.columns == 1 ? L"1" : L"2");
        ASSERT_TRUE(gone(t));
        EXPECT_EQ(editor->text(0), c.expected);
        EXPECT_EQ(editor->sendView(0, SCI_GETCURRENTPOS), c.caretAfter) << "right after the table";
    }
}

// View > Always on Top: the plugin's windows join the editor in the topmost band, with no
// owner, and leave it with the editor once the application is switched away from.
TEST_F(FirstEditor, WindowsFollowTheEditorAlwaysOnTop) {
    const int onTop = commandAt(L"View>Always on Top");
    ASSERT_NE(onTop, 0);
    const auto topmost = [](HWND w) { return (::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    {
        // Wine without a window manager keeps a window topmost only if the window after it in
        // the z-order is: the editor's hidden topmost tooltip usually is not, and the editor's
        // SetWindowPos(HWND_TOPMOST) then leaves it where it was. A topmost window of ours at
        // the top while the command runs gives the editor a topmost neighbour. On Windows the
        // command alone does it.
        const HWND anchor = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP, 0, 0, 1, 1,
                                              nullptr, nullptr, nullptr, nullptr);
        ::SetWindowPos(anchor, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        run(onTop);
        ::DestroyWindow(anchor);
    }
    // However this check ends, the editor is not left on top.
    struct NotOnTop {
        int command;
        ~NotOnTop() {
            if ((::GetWindowLongW(editor->main(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) run(command);
        }
    } const notOnTop{onTop};
    ASSERT_TRUE(topmost(editor->main())) << "the editor is on top";
    const HWND t = open(L"Create Table", L"Table");
    const HWND a = open(L"About", L"About");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(a, nullptr);
    for (const HWND w : {t, a}) {
        EXPECT_TRUE(topmost(w)) << narrow(windowText(w)) << " joins the editor on top";
        EXPECT_EQ(::GetWindow(w, GW_OWNER), nullptr) << narrow(windowText(w)) << " has no owner";
    }

    run(onTop);
    ASSERT_FALSE(topmost(editor->main()));
    // The user switches to another application: a window of this process takes the
    // activation, and the editor's windows hear WM_ACTIVATEAPP.
    const HWND other = ::CreateWindowExW(0, L"Static", L"another application", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                         nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(other);
    for (const HWND w : {t, a}) {
        EXPECT_TRUE(waitFor([&] { return !topmost(w); }))
            << "wait '" << narrow(windowText(w)) << " leaves the topmost band' ran out";
    }
    ::DestroyWindow(other);
}

TEST_F(FirstEditor, AboutShowsItsTextsAndCloses) {
    const HWND a = open(L"About", L"About");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(windowText(::GetDlgItem(a, kAboutDescription)), L"This is a simple Table Function.  ");
    EXPECT_EQ(windowText(::GetDlgItem(a, kAboutVersion)), L"Version 1.0");
    EXPECT_EQ(windowText(::GetDlgItem(a, kAboutClose)), L"Close");
    click(a, kAboutClose);
    EXPECT_TRUE(gone(a)) << "wait 'About closes' ran out";
}

// The Table window by keyboard, with real key presses into the foreground window: Create
// holds the focus first, Tab goes Create, rows, columns and round again, typed digits land
// in the boxes, Escape does nothing (the window has no cancel button), and Space on the
// focused Create writes the table.
TEST_F(FirstEditor, TableWindowByKeyboard) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "<>");
    select(0, 1, 1);
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(toFront(t)) << "wait 'the Table window comes to the front' ran out";
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; })) << "Create holds the focus when it opens";
    const int order[] = {kRows, kColumns, kCreate, kRows};
    for (const int next : order) {
        real_editor::pressKey(VK_TAB);
        EXPECT_TRUE(waitFor([t, next] { return focusedControl(t) == next; }))
            << "wait 'Tab moves the focus to control " << next << "' ran out; it is on " << focusedControl(t);
    }
    real_editor::pressKey(VK_TAB, false, true);  // Shift+Tab: back to Create
    EXPECT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; })) << "Shift+Tab goes back";
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kRows; }));
    const HWND rows = ::GetDlgItem(t, kRows);
    ASSERT_TRUE(real_editor::inputHandled(rows, L"3")) << "wait 'the typed 3 reaches the rows box' ran out";
    // Escape, then a key whose effect shows once Escape has been handled: the window stays.
    real_editor::pressKey(VK_ESCAPE);
    ASSERT_TRUE(real_editor::inputHandled(rows, L"0")) << "wait 'the keys after Escape are handled' ran out";
    EXPECT_TRUE(::IsWindow(t) && ::IsWindowVisible(t)) << "Escape leaves the window open";
    real_editor::pressKey(VK_BACK);
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kColumns; }));
    ASSERT_TRUE(real_editor::inputHandled(::GetDlgItem(t, kColumns), L"2")) << "wait 'the typed 2' ran out";
    EXPECT_EQ(windowText(rows), L"3");
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; }));
    real_editor::pressKey(VK_SPACE);
    ASSERT_TRUE(gone(t)) << "wait 'Space on Create writes the table and closes the window' ran out";
    EXPECT_EQ(editor->text(0), "<" + table(3, 2) + ">");
}

// Enter: in a box it does nothing (the window has no default button, and Enter there asks
// the dialog for IDOK, which the window ignores); on the focused Create it presses Create,
// since the dialog manager makes a focused push button the one Enter presses.
TEST_F(FirstEditor, EnterPressesOnlyTheFocusedCreate) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "");
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(toFront(t)) << "wait 'the Table window comes to the front' ran out";
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; }));
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kRows; }));
    const HWND rows = ::GetDlgItem(t, kRows);
    ASSERT_TRUE(real_editor::inputHandled(rows, L"1"));
    real_editor::pressKey(VK_RETURN);
    ASSERT_TRUE(real_editor::inputHandled(rows, L"2")) << "wait 'the keys after Enter are handled' ran out";
    EXPECT_TRUE(::IsWindow(t)) << "Enter in the rows box leaves the window open";
    EXPECT_EQ(editor->text(0), "") << "and writes nothing";
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kColumns; }));
    ASSERT_TRUE(real_editor::inputHandled(::GetDlgItem(t, kColumns), L"1"));
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; }));
    real_editor::pressKey(VK_RETURN);
    ASSERT_TRUE(gone(t)) << "wait 'Enter on the focused Create writes the table' ran out";
    EXPECT_EQ(editor->text(0), table(12, 1));
}

// As a user does it: working in the document, the command, and the keys typed at once, the
// test never bringing the window to the front. The window must take the keyboard focus as
// it opens, or the keys go into the document. Only keys without a modifier: under Wine a
// change of focus can reset a held modifier late (see the agent's settle); Windows would not.
TEST_F(FirstEditor, KeysTypedAsTheWindowOpensGoIntoIt) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "");
    ASSERT_TRUE(toFront(editor->main())) << "wait 'the editor comes to the front' ran out";
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    // Tab to the rows, 60 (more than the lists offer), Tab, 2, Tab to Create, Space.
    real_editor::pressKey(VK_TAB);
    real_editor::type(L"60");
    real_editor::pressKey(VK_TAB);
    real_editor::type(L"2");
    real_editor::pressKey(VK_TAB);
    real_editor::pressKey(VK_SPACE);
    ASSERT_TRUE(gone(t)) << "wait 'the keys typed as it opened write the table' ran out; the document holds "
                         << editor->text(0).substr(0, 40);
    EXPECT_EQ(editor->text(0), table(60, 2));
}

// A count refused, its message dismissed by the keyboard as a user does (Enter): the focus is
// back in the field that was refused, its text selected, so that typing replaces it. The
// editor's dialog routing (NPPM_MODELESSDIALOG) stands between the window and the keys.
TEST_F(FirstEditor, ARefusalDismissedByKeyboardGivesTheFieldBack) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "unchanged");
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(toFront(t)) << "wait 'the Table window comes to the front' ran out";
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; }));
    const HWND rows = ::GetDlgItem(t, kRows), columns = ::GetDlgItem(t, kColumns);
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kRows; }));
    ASSERT_TRUE(real_editor::inputHandled(rows, L"x9")) << "wait 'x9 in the rows box' ran out";
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kColumns; }));
    ASSERT_TRUE(real_editor::inputHandled(columns, L"2"));
    real_editor::pressKey(VK_TAB);
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; }));
    real_editor::pressKey(VK_SPACE);
    const HWND box = messageBox(t);
    ASSERT_NE(box, nullptr) << "a message about the count";
    EXPECT_NE(real_editor::messageBoxText(box).find(L"\"x9\" is not a number of rows."), std::wstring::npos)
        << narrow(real_editor::messageBoxText(box));
    ASSERT_TRUE(waitFor([box] { return focusIsIn(box); })) << "wait 'the message takes the keyboard focus' ran out";
    real_editor::pressKey(VK_RETURN);
    ASSERT_TRUE(gone(box)) << "wait 'Enter dismisses the message' ran out";
    EXPECT_TRUE(waitFor([t] { return focusedControl(t) == kRows; }))
        << "wait 'the focus is back in the rows box' ran out; it is on " << focusedControl(t);
    const auto selection = static_cast<DWORD>(editor->send(rows, CB_GETEDITSEL));
    EXPECT_EQ(LOWORD(selection), 0) << "the refused text is selected from its start";
    EXPECT_EQ(HIWORD(selection), 2) << "to its end";
    ASSERT_TRUE(real_editor::inputHandled(rows, L"4")) << "wait 'a digit typed now' ran out";
    EXPECT_EQ(windowText(rows), L"4") << "typing replaced the refused text";
    EXPECT_EQ(editor->text(0), "unchanged");
}

// The editor's dark mode switched in its own Preferences (Dark Mode: "Dark mode", "Light
// mode") while a Table and an About window are open: they follow it, there and back, where
// the editor themes plugins' windows then, and stay light where it does not.
TEST_F(FirstEditor, WindowsFollowADarkModeSwitchedWhileTheyAreOpen) {
    if (!hasDarkMode()) GTEST_SKIP() << "Notepad++ " << release << " has no dark mode";
    constexpr int kLightMode = 7131, kDarkMode = 7132;  // the Dark Mode page's radio buttons
    const int preferences = commandAt(L"Settings>Preferences...");
    ASSERT_NE(preferences, 0);
    const HWND t = open(L"Create Table", L"Table");
    const HWND a = open(L"About", L"About");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(a, nullptr);
    const HWND dialog = openPreferences(preferences);
    ASSERT_NE(dialog, nullptr) << "wait 'the Preferences window' ran out";
    const auto isDark = [] { return editor->send(editor->main(), NPPM_ISDARKMODEENABLED) != 0; };
    const bool startedDark = isDark();
    const auto switchTo = [&](bool dark) {
        const HWND radio = real_editor::findDescendant(dialog, dark ? kDarkMode : kLightMode);
        ASSERT_NE(radio, nullptr) << "the Dark Mode page's radio button";
        ASSERT_EQ(windowText(radio), dark ? L"Dark mode" : L"Light mode");
        ::PostMessageW(radio, BM_CLICK, 0, 0);
        ASSERT_TRUE(waitFor([&isDark, dark] { return isDark() == dark; })) << "wait 'the editor switches' ran out";
        ASSERT_GE(editor->settle(), 0) << "wait 'the editor is done switching' ran out";
        for (const HWND w : {t, a}) {
            ASSERT_NO_FATAL_FAILURE(expectShade(w, dark && themesPluginWindowsWhenSwitched(), narrow(windowText(w))));
        }
    };
    for (const bool dark : {!startedDark, startedDark}) {
        SCOPED_TRACE(dark ? "switched to dark" : "switched to light");
        switchTo(dark);
    }
    EXPECT_EQ(isDark(), startedDark) << "the editor is left as it started";
    closePreferences(dialog);
}

// Alt+F4 and the close box close each window, and write nothing.
TEST_F(FirstEditor, AltF4AndTheCloseBoxCloseEachWindow) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "untouched");
    for (const auto& [command, title] : {std::pair{L"Create Table", L"Table"}, {L"About", L"About"}}) {
        SCOPED_TRACE(narrow(title));
        const HWND byKeys = open(command, title);
        ASSERT_NE(byKeys, nullptr);
        ASSERT_TRUE(toFront(byKeys)) << "wait 'the window comes to the front with the keyboard focus' ran out";
        real_editor::pressKey(VK_F4, true);
        EXPECT_TRUE(gone(byKeys)) << "wait 'Alt+F4 closes it' ran out";

        const HWND byMouse = open(command, title);
        ASSERT_NE(byMouse, nullptr);
        // Activated all the way, as a window a user clicks on is: its focus set.
        ASSERT_TRUE(toFront(byMouse)) << "wait 'the window comes to the front with the keyboard focus' ran out";
        POINT box{};
        ASSERT_TRUE(real_editor::closeBoxOf(byMouse, box)) << "the window's hit test finds its close box";
        // Without a window manager Wine draws the frame and the window's own hit test finds
        // the close box, as Windows' does.
        EXPECT_TRUE(real_editor::clickOnCaption(*editor, byMouse, box)) << "the close box takes the press";
        EXPECT_TRUE(gone(byMouse)) << "wait 'the close box closes it' ran out";
    }
    EXPECT_EQ(editor->text(0), "untouched");
}

// How many colours the screen shows inside the window's rectangle: one for a plain
// background, more where a control is drawn.
std::size_t coloursShown(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    HDC screen = ::GetDC(nullptr);
    std::set<COLORREF> colours;
    for (LONG y = r.top; y < r.bottom; y += 2)
        for (LONG x = r.left; x < r.right; x += 2) colours.insert(::GetPixel(screen, x, y));
    ::ReleaseDC(nullptr, screen);
    return colours.size();
}

// Has the editor open `file` by its NPPM_DOOPEN, sent from this process with the path written
// into the editor's memory; false when the editor did not answer in time.
bool openFromElsewhere(const std::wstring& file) {
    constexpr UINT NPPM_DOOPEN = 0x400 + 1000 + 77;
    const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, RealEditor::editorProcess());
    if (process == nullptr) return false;
    const SIZE_T bytes = (file.size() + 1) * sizeof(wchar_t);
    void* const remote = ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD_PTR opened = 0;
    const bool answered =
        remote != nullptr && ::WriteProcessMemory(process, remote, file.c_str(), bytes, nullptr) &&
        ::SendMessageTimeoutW(RealEditor::editorMain(), NPPM_DOOPEN, 0, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL,
                              real_editor::kPatience, &opened) != 0;
    if (remote != nullptr) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    ::CloseHandle(process);
    return answered && opened != 0;
}

// The biggest tables take seconds in the editor, a fragment being a round trip through the
// editor and Wine: 100 x 100 is 30,202 of them. 75 x 75 once took only 5.4 s here, too short
// to show that the editor never goes 5 s without retrieving a message.
constexpr int kLongSide = 100;
bool longTablesHere() { return architecture != "arm64" && release == "8.9.7"; }
constexpr const char* kLongTablesElsewhere =
    "tables of seconds run in the current release on x86 and x64: emulated ARM64 would take minutes for one, and "
    "the older releases' lanes run one after the other";

// Through a table of seconds the editor never looks hung, keys typed meanwhile wait for the
// table, and the Table window shows how far it has come.
TEST_F(FirstEditor, ALongTableKeepsTheEditorAnsweringAndShowsItsProgress) {
    if (!longTablesHere()) GTEST_SKIP() << kLongTablesElsewhere;
    ASSERT_EQ(editor->currentScintilla(), 0);
    setText(0, "");
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(toFront(t)) << "wait 'the Table window comes to the front' ran out";
    ASSERT_TRUE(waitFor([t] { return focusedControl(t) == kCreate; })) << "Create holds the focus";
    const HWND bar = real_editor::findDescendant(t, kProgressBar);
    ASSERT_NE(bar, nullptr) << "the window has its progress bar";
    HungWatch watch(editor->main());
    const auto began = std::chrono::steady_clock::now();
    real_editor::setWindowText(::GetDlgItem(t, kRows), std::to_wstring(kLongSide));
    real_editor::setWindowText(::GetDlgItem(t, kColumns), std::to_wstring(kLongSide));
    real_editor::pressKey(VK_SPACE);  // on the focused Create
    ASSERT_TRUE(waitFor([bar] { return ::IsWindowVisible(bar) != FALSE; }))
        << "wait 'the bar shows while the table goes in' ran out";
    // The screen shows it: mid-table, the bar is drawn (its frame, track and fill).
    real_editor::pump(400);
    EXPECT_GE(coloursShown(bar), 2u) << "the screen shows the bar";
    const std::wstring shot = folder() + L"\\table-mid-way.bmp";
    EXPECT_TRUE(standin::saveWindowImage(t, shot)) << "the screenshot is kept beside the editor";
    // Keys typed now wait for the table: Space on the focused Create would start another.
    real_editor::pressKey(VK_SPACE);
    EXPECT_TRUE(::IsWindow(t) && ::IsWindowVisible(bar)) << "the table is still going in";
    // However long the table takes on a busy machine, the bar moves on within seconds.
    for (LRESULT shown = -1; ::IsWindow(t);) {
        ASSERT_TRUE(waitFor([t, bar, shown] { return !::IsWindow(t) || editor->send(bar, PBM_GETPOS) > shown; }))
            << "wait 'the bar moves on from " << shown << "' ran out";
        if (::IsWindow(t)) shown = editor->send(bar, PBM_GETPOS);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    watch.finish();
    std::printf("a %d x %d table took %lld ms; IsHungAppWindow TRUE in %d of %d samples\n", kLongSide, kLongSide,
                static_cast<long long>(took.count()), watch.hung(), watch.samples());
    ASSERT_GT(took.count(), 5500) << "the table must take longer than Windows waits before it calls a thread hung";
    EXPECT_EQ(watch.hung(), 0) << "IsHungAppWindow said TRUE in " << watch.hung() << " of " << watch.samples();
    // The key waited in the queue: nothing pressed Create again. It is taken once the table
    // is whole and the window gone, by the focus then, the view, as Windows too gives a
    // queued key to the focus at the time it is taken: a space after the table.
    const std::string whole = table(kLongSide, kLongSide) + " ";
    ASSERT_TRUE(waitFor([&whole] { return editor->text(0).size() >= whole.size(); }))
        << "wait 'the key typed meanwhile is taken after the table' ran out";
    const std::string text = editor->text(0);
    EXPECT_TRUE(text == whole) << "the table exact, then the key: " << text.size() << " bytes, not " << whole.size();
    EXPECT_EQ(editor->sendView(0, SCI_GETCURRENTPOS), static_cast<LRESULT>(whole.size()));
    setText(0, "");
}

// A file opened from another process while a table goes in, as a second editor started on
// it does, stops the table: the user is told where, the file gets none of it, and what was
// written stays where it was.
TEST_F(FirstEditor, AFileOpenedMeanwhileStopsTheTable) {
    if (!longTablesHere()) GTEST_SKIP() << kLongTablesElsewhere;
    const int closeDocument = commandAt(L"File>Close");
    ASSERT_NE(closeDocument, 0);
    ASSERT_EQ(editor->currentScintilla(), 0);
    const std::wstring file = folder() + L"\\opened-meanwhile.txt";
    testing_support::writeBytes(file, "opened from elsewhere\n");
    setText(0, "");
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, std::to_wstring(kLongSide).c_str(), std::to_wstring(kLongSide).c_str());
    const HWND bar = real_editor::findDescendant(t, kProgressBar);
    ASSERT_TRUE(waitFor([bar] { return ::IsWindowVisible(bar) != FALSE; })) << "wait 'the table is going in' ran out";
    // The editor's own message for opening a file, sent from this process, as another
    // program would: the path in memory of the editor's.
    ASSERT_TRUE(openFromElsewhere(file)) << "wait 'the editor opens the file while the table goes in' ran out";
    ASSERT_TRUE(::IsWindow(t)) << "the file opened while the table went in";
    const HWND box = messageBox(t);
    ASSERT_NE(box, nullptr) << "the user is told the table stopped";
    const std::string told = narrow(real_editor::messageBoxText(box));
    EXPECT_EQ(told.rfind("The table was stopped in row ", 0), 0u) << told;
    EXPECT_TRUE(real_editor::dismiss(box)) << "wait 'the message closes' ran out";
    EXPECT_EQ(editor->text(0), "opened from elsewhere\n") << "the opened file holds none of the table";
    run(closeDocument);
    const std::string written = editor->text(0);
    const std::string whole = table(kLongSide, kLongSide);
    EXPECT_FALSE(written.empty());
    EXPECT_LT(written.size(), whole.size()) << "stopped";
    EXPECT_EQ(whole.compare(0, written.size(), written), 0) << "what was written is the table's beginning";
    ASSERT_TRUE(::IsWindow(t)) << "the window stays, with its counts";
    EXPECT_EQ(windowText(::GetDlgItem(t, kRows)), std::to_wstring(kLongSide));
    setText(0, "");
    editor->sendView(0, SCI_SETSAVEPOINT);
    ::DeleteFileW(file.c_str());
}

TEST_F(FirstEditor, WindowsFollowTheEditorsTheme) { checkTheme(startedDark()); }

TEST_F(FirstEditor, ShutdownWithATableWindowOpen) {
    checkShutdown(folder(), startedDark() ? "SomeKey=1" : "SomeKey=0");
}

// Started dark (its config.xml), with a stored setting of 7.
class DarkEditor : public RealEditor {
protected:
    static void SetUpTestSuite() { start(darkFolder); }
};

TEST_F(DarkEditor, WindowsFollowTheEditorsTheme) { checkTheme(true); }

// 7 reads as on, and is written back as 1.
TEST_F(DarkEditor, StoredSettingIsReadAndWrittenBack) { checkShutdown(darkFolder, "SomeKey=1"); }

// The dark copy's config.xml and stored setting, before any editor starts; false when they
// cannot be written.
bool prepareDark(const std::wstring& folder) {
    testing_support::writeBytes(
        folder + L"\\config.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NotepadPlus>\n    <GUIConfigs>\n"
        "        <GUIConfig name=\"DarkMode\" enable=\"yes\" />\n    </GUIConfigs>\n</NotepadPlus>\n");
    ::CreateDirectoryW((folder + L"\\plugins\\Config").c_str(), nullptr);
    const std::wstring ini = folder + L"\\plugins\\Config\\Quorvel.ini";
    testing_support::writeBytes(ini, "[SomeSection]\r\nSomeKey=7\r\n");
    return testing_support::exists(folder + L"\\config.xml") && testing_support::exists(ini);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&a](const char* name) {
            const std::string prefix = std::string(name) + "=";
            return a.rfind(prefix, 0) == 0 ? a.substr(prefix.size()) : std::string();
        };
        const auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
        if (const std::string v = value("--light"); !v.empty()) lightFolder = wide(v);
        if (const std::string v = value("--dark"); !v.empty()) darkFolder = wide(v);
        if (const std::string v = value("--readme"); !v.empty()) readmePath = wide(v);
        if (const std::string v = value("--arch"); !v.empty()) architecture = v;
        if (const std::string v = value("--release"); !v.empty()) release = v;
    }
    if (darkFolder.empty() || architecture.empty() || release.empty()) {
        std::fprintf(
            stderr,
            "usage: real_editor_tests [--light=DIR] --dark=DIR --arch=NAME --release=X.Y.Z [--readme=FILE] "
            "[--narrowed --gtest_filter=...] [gtest flags]\n"
            "  with --light, the checks run in the light copy and the dark one; without, all in the dark one\n");
        return 2;
    }
    // With one copy (an older release), it is the editor under test, started dark; the
    // README names the menus of the current release only.
    // The lane runs every check of a release, and says how many; only its own option may
    // narrow a run (--narrowed), which it then reports as narrowed.
    const std::string& filter = ::testing::GTEST_FLAG(filter);
    const bool narrowed =
        std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--narrowed"; });
    if (filter != "*" && !narrowed) {
        std::printf(
            "real editor %s %s: narrowed by --gtest_filter=%s, which only the lane's QUORVEL_REAL_EDITOR_ONLY "
            "may ask for\n",
            release.c_str(), architecture.c_str(), filter.c_str());
        return 1;
    }
    std::string excluded;
    if (lightFolder.empty()) excluded += "DarkEditor.*:";
    if (readmePath.empty()) excluded += "FirstEditor.MenuPathsTheReadmeNamesAreTheEditors:";
    if (!excluded.empty()) {
        std::string& all = ::testing::GTEST_FLAG(filter);
        all += (all.find('-') == std::string::npos ? "-" : ":") + excluded;
    }
    if (!prepareDark(darkFolder)) {
        std::fprintf(stderr, "the dark copy's config.xml and Quorvel.ini cannot be written in %s\n",
                     narrow(darkFolder).c_str());
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    const auto& unit = *::testing::UnitTest::GetInstance();
    std::printf("real editor %s %s: %d passed, %d skipped, %d failed%s\n", release.c_str(), architecture.c_str(),
                unit.successful_test_count(), unit.skipped_test_count(), unit.failed_test_count(),
                narrowed ? " (narrowed)" : "");
    return status;
}
