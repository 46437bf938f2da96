// The plugin inside Notepad++ itself: each suite starts one fresh portable editor with the
// built Quorvel.dll in plugins\Quorvel and drives it from this process, as a user would
// through its menus and the plugin's windows.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "real_editor/driver.h"
#include "wine_support.h"

namespace {

using real_editor::Editor;
using real_editor::kAboutClose;
using real_editor::kAboutDescription;
using real_editor::kAboutVersion;
using real_editor::kColumns;
using real_editor::kCreate;
using real_editor::kRows;
using real_editor::table;
using real_editor::waitFor;
using real_editor::windowText;

// Set by main from the command line: the two editor folders and the architecture's name.
std::wstring lightFolder, darkFolder;
std::string architecture;

constexpr UINT SCI_GETCURRENTPOS = 2008;
constexpr UINT SCI_GETANCHOR = 2009;
constexpr UINT SCI_SETSAVEPOINT = 2014;
constexpr UINT SCI_GETREADONLY = 2140;
constexpr UINT SCI_SETSEL = 2160;
constexpr UINT SCI_SETSELECTIONNCARETVIRTUALSPACE = 2580;
constexpr UINT SCI_SETSELECTIONNANCHORVIRTUALSPACE = 2582;
constexpr UINT SCI_GETVIRTUALSPACEOPTIONS = 2597;
constexpr LRESULT SCVS_USERACCESSIBLE = 2;
constexpr UINT NPPM_ISDARKMODEENABLED = 0x400 + 1000 + 107;
std::string narrow(const std::wstring& s) {
    std::string out;
    for (const wchar_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string readFile(const std::wstring& path) { return testing_support::readBytes(path); }

void writeFile(const std::wstring& path, const std::string& bytes) {
    testing_support::writeBytes(path, bytes);
    ASSERT_TRUE(testing_support::exists(path)) << narrow(path);
}

// One editor for a whole suite: each start costs seconds, and tens of them under emulation.
class RealEditor : public ::testing::Test {
protected:
    static void start(const std::wstring& folder) { editor = std::make_unique<Editor>(folder + L"\\notepad++.exe"); }
    static void TearDownTestSuite() { editor.reset(); }
    void SetUp() override {
        ASSERT_TRUE(editor && editor->ok()) << "the editor is not there: " << (editor ? narrow(editor->error()) : "");
    }
    void TearDown() override {
        // A check that failed halfway may leave a window of ours open: the next starts clean.
        if (!editor || !editor->ok()) return;
        for (const HWND w : windows(L"Table")) ::PostMessageW(w, WM_CLOSE, 0, 0);
        for (const HWND w : windows(L"About")) ::PostMessageW(w, WM_CLOSE, 0, 0);
        waitFor([] { return windows(L"Table").empty() && windows(L"About").empty(); });
    }

    static std::vector<HWND> windows(const wchar_t* title) {
        return real_editor::topWindows(editor->process(), L"#32770", title);
    }
    static int commandAt(const std::wstring& path) { return editor->commandAt(path); }
    // Runs the plugin's command and gives the window it opened.
    static HWND open(const wchar_t* command, const wchar_t* title) {
        return editor->open(std::wstring(L"Plugins>Quorvel>") + command, title);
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

    static std::unique_ptr<Editor> editor;
};
std::unique_ptr<Editor> RealEditor::editor;

class LightEditor : public RealEditor {
protected:
    static void SetUpTestSuite() { start(lightFolder); }
};

TEST_F(LightEditor, LoadsWithoutAQuestionAndListsTheCommands) {
    EXPECT_TRUE(editor->startupBoxes().empty())
        << "the editor asked at start: " << narrow(editor->startupBoxes().front());
    std::vector<std::wstring> ours;
    for (const auto& [path, id] : editor->menu()) {
        if (path.rfind(L"Plugins>Quorvel>", 0) == 0) ours.push_back(path.substr(16));
    }
    EXPECT_EQ(ours, (std::vector<std::wstring>{L"Create Table", L"About"}));
}

TEST_F(LightEditor, TableReplacesTheSelectionAndTheCaretFollowsIt) {
    ASSERT_EQ(editor->currentScintilla(), 0);
    editor->setText(0, "before [selected text] after");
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

TEST_F(LightEditor, TableInTheSecondViewWhenThatIsCurrent) {
    const int newDocument = commandAt(L"File>New");
    const int move = commandAt(L"View>Move/Clone Current Document>Move to Other View");
    ASSERT_NE(newDocument, 0);
    ASSERT_NE(move, 0);
    // A second document, moved to the second view (the editor keeps a view's last one).
    editor->setText(0, "first view");
    editor->command(newDocument);
    editor->command(move);
    ASSERT_EQ(editor->currentScintilla(), 1) << "the new document is in the second view";
    ASSERT_TRUE(::IsWindowVisible(editor->view(1)));
    editor->setText(1, "xy");
    select(1, 1, 1);
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"2", L"1");
    ASSERT_TRUE(gone(t));
    EXPECT_EQ(editor->text(1), "x" + table(2, 1) + "y");
    EXPECT_EQ(editor->text(0), "first view") << "the first view is left alone";
    // The second document closed unchanged (so that nothing asks about saving it), and
    // the first view current again for the checks that follow.
    editor->sendView(1, SCI_SETSAVEPOINT);
    editor->command(commandAt(L"File>Close"));
    ASSERT_EQ(editor->currentScintilla(), 0);
    EXPECT_FALSE(::IsWindowVisible(editor->view(1)));
}

// The window stays with what was typed, explains, and writes nothing.
TEST_F(LightEditor, UnreadableCountIsExplainedAndKept) {
    editor->setText(0, "unchanged");
    select(0, 2, 2);
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"abc", L"2");
    const HWND box = real_editor::waitForMessageBox(editor->process(), t);
    ASSERT_NE(box, nullptr) << "a message about the count";
    EXPECT_EQ(narrow(real_editor::messageBoxText(box)),
              "\"abc\" is not a number of rows.\n\nType digits only, such as 3 (a + or - sign may come first), or pick "
              "a number from the list.");
    EXPECT_TRUE(real_editor::dismiss(box));
    EXPECT_EQ(editor->text(0), "unchanged");
    ASSERT_TRUE(::IsWindow(t)) << "the window stays";
    EXPECT_EQ(windowText(::GetDlgItem(t, kRows)), L"abc");
    EXPECT_EQ(windowText(::GetDlgItem(t, kColumns)), L"2");
}

// Read-only by the editor's own command: told, nothing written, the window kept; writable
// again, the same window writes the table.
TEST_F(LightEditor, ReadOnlyIsExplainedThenTheSameWindowWrites) {
    const int readOnly = commandAt(L"Edit>Read-Only in Notepad++>Read-Only on Current Document");
    ASSERT_NE(readOnly, 0);
    editor->setText(0, "kept as it is");
    select(0, 5, 7);
    editor->command(readOnly);
    ASSERT_EQ(editor->sendView(0, SCI_GETREADONLY), 1);
    // However this check ends, the checks after it find the document writable.
    struct Writable {
        int command;
        ~Writable() {
            if (editor->sendView(0, SCI_GETREADONLY) != 0) editor->command(command);
        }
    } const writable{readOnly};
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    create(t, L"2", L"2");
    const HWND box = real_editor::waitForMessageBox(editor->process(), t);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(narrow(real_editor::messageBoxText(box)), "The document is read-only. Nothing was written.");
    EXPECT_TRUE(real_editor::dismiss(box));
    EXPECT_EQ(editor->text(0), "kept as it is");
    ASSERT_TRUE(::IsWindow(t)) << "the window stays with its counts";
    EXPECT_EQ(windowText(::GetDlgItem(t, kRows)), L"2");
    EXPECT_TRUE(::IsWindowVisible(editor->view(0))) << "the view is left painting";

    editor->command(readOnly);
    ASSERT_EQ(editor->sendView(0, SCI_GETREADONLY), 0);
    click(t, kCreate);
    ASSERT_TRUE(gone(t));
    EXPECT_EQ(editor->text(0), "kept " + table(2, 2) + " it is");
}

// Virtual space as the user turns it on (Preferences, Editing), the caret past a line's end.
TEST_F(LightEditor, VirtualSpaceTheTableLandsWhole) {
    const int preferences = commandAt(L"Settings>Preferences...");
    ASSERT_NE(preferences, 0);
    const auto toggleVirtualSpace = [preferences] {
        ::PostMessageW(editor->main(), WM_COMMAND, static_cast<WPARAM>(preferences), 0);
        HWND dialog = nullptr;
        ASSERT_TRUE(waitFor([&dialog] {
            const auto found = windows(L"Preferences");
            dialog = found.empty() ? nullptr : found.front();
            return dialog != nullptr;
        })) << "the Preferences window";
        const HWND box = real_editor::findDescendant(dialog, 6245);
        ASSERT_NE(box, nullptr) << "Enable virtual space";
        EXPECT_EQ(windowText(box), L"Enable virtual space");
        const LRESULT before = editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS);
        ::PostMessageW(box, BM_CLICK, 0, 0);
        EXPECT_TRUE(waitFor([before] { return editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS) != before; }));
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(waitFor([dialog] { return !::IsWindowVisible(dialog); }));
    };
    toggleVirtualSpace();
    ASSERT_EQ(editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS) & SCVS_USERACCESSIBLE, SCVS_USERACCESSIBLE);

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
        editor->setText(0, c.text);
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
    toggleVirtualSpace();
    EXPECT_EQ(editor->sendView(0, SCI_GETVIRTUALSPACEOPTIONS) & SCVS_USERACCESSIBLE, 0);
}

// View > Always on Top: the plugin's windows join the editor in the topmost band, with no
// owner, and leave it with the editor once the application is switched away from.
TEST_F(LightEditor, WindowsFollowTheEditorAlwaysOnTop) {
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
        editor->command(onTop);
        ::DestroyWindow(anchor);
    }
    ASSERT_TRUE(topmost(editor->main())) << "the editor is on top";
    const HWND t = open(L"Create Table", L"Table");
    const HWND a = open(L"About", L"About");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(a, nullptr);
    for (const HWND w : {t, a}) {
        EXPECT_TRUE(topmost(w)) << narrow(windowText(w)) << " joins the editor on top";
        EXPECT_EQ(::GetWindow(w, GW_OWNER), nullptr) << narrow(windowText(w)) << " has no owner";
    }

    editor->command(onTop);
    ASSERT_FALSE(topmost(editor->main()));
    // The user switches to another application: a window of this process takes the
    // activation, and the editor's windows hear WM_ACTIVATEAPP.
    const HWND other = ::CreateWindowExW(0, L"Static", L"another application", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                         nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(other);
    for (const HWND w : {t, a}) {
        EXPECT_TRUE(waitFor([&] { return !topmost(w); })) << narrow(windowText(w)) << " leaves the topmost band";
    }
    ::DestroyWindow(other);
}

TEST_F(LightEditor, AboutShowsItsTextsAndCloses) {
    const HWND a = open(L"About", L"About");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(windowText(::GetDlgItem(a, kAboutDescription)), L"This is a simple Table Function.  ");
    EXPECT_EQ(windowText(::GetDlgItem(a, kAboutVersion)), L"Version 1.0");
    EXPECT_EQ(windowText(::GetDlgItem(a, kAboutClose)), L"Close");
    click(a, kAboutClose);
    EXPECT_TRUE(gone(a));
}

// What the dark editor's windows are measured against: here they are light.
TEST_F(LightEditor, WindowsAreLight) {
    for (const auto& [command, title] : {std::pair{L"Create Table", L"Table"}, {L"About", L"About"}}) {
        const HWND w = open(command, title);
        ASSERT_NE(w, nullptr);
        EXPECT_LT(real_editor::settledDarkShare(w), 0.2) << narrow(title);
    }
}

// Closed with a Table window open, the editor ends on its own and the setting is written.
TEST_F(LightEditor, ShutdownWithATableWindowOpen) {
    for (int v = 0; v < 2; ++v) editor->sendView(v, SCI_SETSAVEPOINT);  // nothing to ask about saving
    const HWND t = open(L"Create Table", L"Table");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(editor->closeAndWait(), 0) << "the editor ends on its own";
    for (const HWND box : windows(nullptr))
        ADD_FAILURE() << "left asking: " << narrow(real_editor::messageBoxText(box));
    const std::string ini = readFile(lightFolder + L"\\plugins\\Config\\Quorvel.ini");
    EXPECT_NE(ini.find("[SomeSection]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SomeKey=0"), std::string::npos) << ini;
}

// Started dark (its config.xml), with a stored setting of 7.
class DarkEditor : public RealEditor {
protected:
    static void SetUpTestSuite() {
        writeFile(darkFolder + L"\\config.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NotepadPlus>\n    <GUIConfigs>\n"
                  "        <GUIConfig name=\"DarkMode\" enable=\"yes\" />\n    </GUIConfigs>\n</NotepadPlus>\n");
        ::CreateDirectoryW((darkFolder + L"\\plugins\\Config").c_str(), nullptr);
        writeFile(darkFolder + L"\\plugins\\Config\\Quorvel.ini", "[SomeSection]\r\nSomeKey=7\r\n");
        start(darkFolder);
    }
};

TEST_F(DarkEditor, WindowsAreDark) {
    ASSERT_NE(editor->send(editor->main(), NPPM_ISDARKMODEENABLED), 0) << "the editor started dark";
    for (const auto& [command, title] : {std::pair{L"Create Table", L"Table"}, {L"About", L"About"}}) {
        const HWND w = open(command, title);
        ASSERT_NE(w, nullptr);
        EXPECT_GT(real_editor::settledDarkShare(w), 0.6) << narrow(title);
    }
}

TEST_F(DarkEditor, StoredSettingIsReadAndWrittenBack) {
    EXPECT_EQ(editor->closeAndWait(), 0);
    const std::string ini = readFile(darkFolder + L"\\plugins\\Config\\Quorvel.ini");
    EXPECT_NE(ini.find("SomeKey=1"), std::string::npos) << "7 reads as on, and is written back as 1: " << ini;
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
        if (const std::string v = value("--arch"); !v.empty()) architecture = v;
    }
    if (lightFolder.empty() || darkFolder.empty() || architecture.empty()) {
        std::fprintf(stderr, "usage: real_editor_tests --light=DIR --dark=DIR --arch=NAME [gtest flags]\n");
        return 2;
    }
    const int status = RUN_ALL_TESTS();
    const auto& unit = *::testing::UnitTest::GetInstance();
    std::printf("real editor %s: %d passed, %d failed\n", architecture.c_str(), unit.successful_test_count(),
                unit.failed_test_count());
    return status;
}
