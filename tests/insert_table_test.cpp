// The table written into a real Scintilla view, fragment by fragment.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/insert_table.h"
#include "commands/table_text.h"
#include "editor.h"
#include "host/host_messages.h"
#include "scintilla_messages.h"
#include "table_fragments.h"
#include "wine_support.h"

namespace {

class InsertTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(editor.ok()); }
    standin::Editor editor;
};

using testing_support::joined;

std::vector<std::string> expectedFragments(int rows, int columns) {
    return testing_support::collectFragments(rows, columns);
}

// What the view is asked before anything is written: whether its document is read-only,
// which selection is the main one, and whether that one starts in virtual space.
const std::vector<UINT> kQuestions = {quorvel::SCI_GETREADONLY, quorvel::SCI_GETMAINSELECTION,
                                      quorvel::SCI_GETSELECTIONNSTARTVIRTUALSPACE};
// What fills the virtual space at the caret.
const std::vector<UINT> kFill = {quorvel::SCI_TARGETFROMSELECTION, quorvel::SCI_REPLACETARGET,
                                 quorvel::SCI_SETSELECTIONNCARETVIRTUALSPACE,
                                 quorvel::SCI_SETSELECTIONNANCHORVIRTUALSPACE};

// What a pause for the thread's messages asks the view, before and after: its document,
// caret and length, then whether it still takes text. A table that takes 100 ms pauses.
const std::vector<UINT> kPause = {quorvel::SCI_GETDOCPOINTER, quorvel::SCI_GETCURRENTPOS, quorvel::SCI_GETLENGTH,
                                  quorvel::SCI_GETDOCPOINTER, quorvel::SCI_GETCURRENTPOS, quorvel::SCI_GETLENGTH,
                                  quorvel::SCI_GETREADONLY};

// The Scintilla messages a view received, in order, without the pauses' whole groups: on a
// loaded machine even a small table may pause once.
std::vector<UINT> scintillaMessages(const standin::Editor& editor, int view) {
    std::vector<UINT> found;
    for (const auto& m : editor.messages(view)) {
        if (m.message < 2000 || m.message >= 3000) continue;
        found.push_back(m.message);
        if (found.size() >= kPause.size() && std::equal(kPause.begin(), kPause.end(), found.end() - kPause.size())) {
            found.resize(found.size() - kPause.size());
        }
    }
    return found;
}

// A selection that starts in virtual space is asked whether it holds text as well.
const std::vector<UINT> kTextQuestions = {quorvel::SCI_GETSELECTIONNSTART, quorvel::SCI_GETSELECTIONNEND};

enum class Space {
    None,      // the selection starts in the line's text or at its end
    Selected,  // starts in virtual space, but holds text: nothing to fill
    Filled,    // starts in virtual space and holds no text: the space is filled
};

// The questions, the fill when there is one, then one SCI_REPLACESEL per fragment.
std::vector<UINT> expectedMessages(std::size_t fragments, Space space = Space::None) {
    std::vector<UINT> all = kQuestions;
    if (space != Space::None) all.insert(all.end(), kTextQuestions.begin(), kTextQuestions.end());
    if (space == Space::Filled) all.insert(all.end(), kFill.begin(), kFill.end());
    all.insert(all.end(), fragments, quorvel::SCI_REPLACESEL);
    return all;
}

TEST_F(InsertTableTest, OneByTwoGivesTheDocumentedDocument) {
    quorvel::InsertTable(editor.view(0), 1, 2);
    const std::string expected =
        "<table border=\"1\">\n\t<tr>\n\t\t<td>Row 1, Cell 1</td><td>Row 1, Cell 2</td>\n\t</tr>\n\t</table>";
    EXPECT_EQ(editor.text(0), expected);
    EXPECT_EQ(editor.caret(0), static_cast<std::intptr_t>(expected.size()));
}

TEST_F(InsertTableTest, ExactMessagesForEachShape) {
    struct Case {
        int rows, columns;
        std::size_t messages;
    };
    for (const Case c : {Case{1, 2, 10}, {2, 0, 6}, {0, 5, 2}, {-3, 4, 2}, {1, 1, 7}, {10, 12, 382}, {50, 50, 7602}}) {
        editor.clearMessages();
        editor.setText(0, "");
        quorvel::InsertTable(editor.view(0), c.rows, c.columns);
        const auto sent = editor.replaceSelTexts(0);
        EXPECT_EQ(sent.size(), c.messages) << c.rows << " x " << c.columns;
        EXPECT_EQ(sent, expectedFragments(c.rows, c.columns)) << c.rows << " x " << c.columns;
        // The three questions, then nothing but SCI_REPLACESEL, always with wParam 0, and the
        // text lands as sent.
        EXPECT_EQ(scintillaMessages(editor, 0), expectedMessages(c.messages)) << c.rows << " x " << c.columns;
        for (const auto& m : editor.messages(0)) {
            if (m.message == quorvel::SCI_REPLACESEL) {
                EXPECT_EQ(m.wParam, 0u);
            }
        }
        EXPECT_EQ(editor.text(0), joined(sent));
        EXPECT_EQ(editor.scintillaMessageCount(1), 0u) << "the other view gets nothing";
    }
}

TEST_F(InsertTableTest, TwoByZeroAndZeroRowsInFull) {
    quorvel::InsertTable(editor.view(0), 2, 0);
    EXPECT_EQ(editor.text(0), "<table border=\"1\">\n\t<tr>\n\t\t\n\t</tr>\n\t<tr>\n\t\t\n\t</tr>\n\t</table>");
    editor.setText(0, "");
    quorvel::InsertTable(editor.view(0), 0, 5);
    EXPECT_EQ(editor.text(0), "<table border=\"1\">\n\t</table>");
}

TEST_F(InsertTableTest, SelectionIsReplacedAndCaretEndsAfterTheTable) {
    editor.setText(0, "before [selected text] after");
    editor.select(0, 7, 22);  // "[selected text]"
    quorvel::InsertTable(editor.view(0), 1, 1);
    const std::string table = "<table border=\"1\">\n\t<tr>\n\t\t<td>Row 1, Cell 1</td>\n\t</tr>\n\t</table>";
    EXPECT_EQ(editor.text(0), "before " + table + " after");
    EXPECT_EQ(editor.caret(0), static_cast<std::intptr_t>(7 + table.size()));
    EXPECT_EQ(editor.anchor(0), editor.caret(0)) << "nothing stays selected";
}

TEST_F(InsertTableTest, BackwardSelectionAndCaretInTheMiddle) {
    editor.setText(0, "abcdef");
    editor.select(0, 4, 2);  // caret before anchor
    quorvel::InsertTable(editor.view(0), 0, 0);
    EXPECT_EQ(editor.text(0), "ab<table border=\"1\">\n\t</table>ef");
    editor.setText(1, "xy");
    editor.select(1, 1, 1);
    quorvel::InsertTable(editor.view(1), 0, 0);
    EXPECT_EQ(editor.text(1), "x<table border=\"1\">\n\t</table>y");
}

TEST_F(InsertTableTest, LineFeedsEvenInACrLfDocument) {
    quorvel::InsertTable(editor.view(1), 2, 2);
    EXPECT_EQ(editor.text(1).find('\r'), std::string::npos);
}

// An empty selection at `position`, with its anchor and its caret that many columns past it.
void selectInVirtualSpace(standin::Editor& e, std::intptr_t position, LPARAM anchorSpace, LPARAM caretSpace) {
    e.select(0, position, position);
    e.send(0, standin::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, anchorSpace);
    e.send(0, standin::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, caretSpace);
}

// A caret or a selection that starts in virtual space, past a line's end: the space is
// filled first, as a paste there fills it, and the table lands whole right after it.
TEST_F(InsertTableTest, VirtualSpaceIsFilledAndTheTableLandsWhole) {
    const std::string table = joined(expectedFragments(1, 1));
    struct Case {
        const char* name;
        const char* text;
        void (*select)(standin::Editor&);
        const char* before;  // the document is before + table + after
        const char* after;
        Space space;
    };
    using standin::SCI_SETRECTANGULARSELECTIONANCHOR;
    using standin::SCI_SETRECTANGULARSELECTIONCARET;
    using standin::SCI_SETRECTANGULARSELECTIONCARETVIRTUALSPACE;
    const Case cases[] = {
        {"caret four columns past the end of its line", "ab\nclosing line of text",
         [](standin::Editor& e) { selectInVirtualSpace(e, 2, 4, 4); }, "ab    ", "\nclosing line of text",
         Space::Filled},
        {"caret in an empty line: the view indents it with a tab", "x\n\nz",
         [](standin::Editor& e) {
             e.send(0, standin::SCI_SETUSETABS, 1);
             e.send(0, standin::SCI_SETTABWIDTH, 4);
             selectInVirtualSpace(e, 2, 4, 4);
         },
         "x\n\t", "\nz", Space::Filled},
        {"a selection all in virtual space goes in at its start", "ab\ncd",
         [](standin::Editor& e) { selectInVirtualSpace(e, 2, 1, 5); }, "ab ", "\ncd", Space::Filled},
        {"rectangular selection past the ends of its lines", "ab\nab\nxyz",
         [](standin::Editor& e) {
             // From two columns past the first line's end to four past the second's.
             e.send(0, SCI_SETRECTANGULARSELECTIONANCHOR, 2);
             e.send(0, standin::SCI_SETRECTANGULARSELECTIONANCHORVIRTUALSPACE, 2);
             e.send(0, SCI_SETRECTANGULARSELECTIONCARET, 5);
             e.send(0, SCI_SETRECTANGULARSELECTIONCARETVIRTUALSPACE, 4);
             EXPECT_EQ(e.send(0, standin::SCI_SELECTIONISRECTANGLE), 1);
         },
         "ab\nab  ", "\nxyz", Space::Filled},
        {"rectangular selection with text on every line", "abcdef\nabcdef",
         [](standin::Editor& e) {
             e.send(0, SCI_SETRECTANGULARSELECTIONANCHOR, 1);
             e.send(0, SCI_SETRECTANGULARSELECTIONCARET, 11);
             EXPECT_EQ(e.send(0, standin::SCI_SELECTIONISRECTANGLE), 1);
         },
         "aef\na", "ef", Space::None},
        {"caret at the end of its line, not past it", "ab\ncd", [](standin::Editor& e) { e.select(0, 2, 2); }, "ab",
         "\ncd", Space::None},
        // As the view's paste: the text goes, and the virtual space with it.
        {"selection from virtual space to the next line's text", "ab\ncdef",
         [](standin::Editor& e) {
             e.select(0, 2, 4);  // anchor past the end of "ab", caret right after "c"
             e.send(0, standin::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, 4);
         },
         "ab", "def", Space::Selected},
        {"the same selection made backwards", "ab\ncdef",
         [](standin::Editor& e) {
             e.select(0, 4, 2);
             e.send(0, standin::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, 4);
         },
         "ab", "def", Space::Selected},
    };
    editor.send(0, standin::SCI_SETVIRTUALSPACEOPTIONS,
                standin::SCVS_RECTANGULARSELECTION | standin::SCVS_USERACCESSIBLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setText(0, c.text);
        c.select(editor);
        editor.clearMessages();
        EXPECT_EQ(quorvel::InsertTable(editor.view(0), 1, 1).outcome, quorvel::InsertOutcome::Written);
        const std::string before = c.before;
        EXPECT_EQ(editor.text(0), before + table + c.after);
        EXPECT_EQ(editor.caret(0), static_cast<std::intptr_t>(before.size() + table.size())) << "right after the table";
        EXPECT_EQ(editor.anchor(0), editor.caret(0));
        EXPECT_EQ(editor.send(0, standin::SCI_GETSELECTIONS), 1);
        EXPECT_EQ(editor.replaceSelTexts(0), expectedFragments(1, 1)) << "the fragments as ever";
        EXPECT_EQ(scintillaMessages(editor, 0), expectedMessages(expectedFragments(1, 1).size(), c.space));
    }
}

// A read-only document would refuse every fragment: none is sent, and the caller hears why.
TEST_F(InsertTableTest, ReadOnlyDocumentIsAskedAndNotWritten) {
    editor.setText(0, "kept as it is");
    editor.select(0, 5, 7);
    editor.send(0, standin::SCI_SETREADONLY, 1);
    editor.clearMessages();
    EXPECT_EQ(quorvel::InsertTable(editor.view(0), 2, 2).outcome, quorvel::InsertOutcome::ReadOnly);
    EXPECT_EQ(scintillaMessages(editor, 0), std::vector<UINT>{quorvel::SCI_GETREADONLY}) << "nothing but the question";
    EXPECT_EQ(editor.text(0), "kept as it is");
    EXPECT_EQ(editor.anchor(0), 5);
    EXPECT_EQ(editor.caret(0), 7);

    editor.send(0, standin::SCI_SETREADONLY, 0);
    EXPECT_EQ(quorvel::InsertTable(editor.view(0), 0, 0).outcome, quorvel::InsertOutcome::Written);
    EXPECT_EQ(editor.text(0), "kept <table border=\"1\">\n\t</table> it is");
}

// In a view on the screen: the same fragments, with its painting suspended around them.
class InsertTableShownViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(editor.ok());
        testing_support::settle(editor);
        ASSERT_TRUE(::IsWindowVisible(editor.view(0)));
    }
    standin::Editor editor{true};
};

// What the view received besides Scintilla's own messages: WM_SETREDRAW with its flag, and
// where in the fragments it came.
struct Redraw {
    WPARAM on;
    std::size_t fragmentsBefore;
};

std::vector<Redraw> redraws(const standin::Editor& editor, int view) {
    std::vector<Redraw> found;
    std::size_t fragments = 0;
    for (const auto& m : editor.messages(view)) {
        if (m.message == WM_SETREDRAW) found.push_back({m.wParam, fragments});
        if (m.message == quorvel::SCI_REPLACESEL) ++fragments;
    }
    return found;
}

TEST_F(InsertTableShownViewTest, SameFragmentsPaintingSuspendedAndTheCaretLineOnScreen) {
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{0, 0}, {1, 1}, {10, 10}, {50, 50}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        editor.setText(0, "");
        testing_support::settle(editor);
        editor.clearMessages();
        quorvel::InsertTable(editor.view(0), c.rows, c.columns);

        const auto expected = expectedFragments(c.rows, c.columns);
        EXPECT_EQ(editor.replaceSelTexts(0), expected);
        EXPECT_EQ(scintillaMessages(editor, 0), expectedMessages(expected.size()))
            << "no Scintilla message but the questions and the fragments";
        EXPECT_EQ(editor.text(0), joined(expected));
        // Off before the first fragment, on again right before the closing one.
        const auto seen = redraws(editor, 0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].on, 0u);
        EXPECT_EQ(seen[0].fragmentsBefore, 0u);
        EXPECT_EQ(seen[1].on, 1u);
        EXPECT_EQ(seen[1].fragmentsBefore, expected.size() - 1);

        EXPECT_TRUE(::IsWindowVisible(editor.view(0)));
        RECT pending{};
        EXPECT_TRUE(::GetUpdateRect(editor.view(0), &pending, FALSE)) << "the view is to be repainted";
        testing_support::settle(editor);
        const auto& after = editor.messages(0);
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& m) { return m.message == WM_PAINT; }));

        const auto line = editor.caretLine(0);
        const auto first = editor.firstVisibleLine(0);
        EXPECT_GE(line, first);
        EXPECT_LT(line, first + editor.linesOnScreen(0)) << "the caret's line is in view";
    }
}

// The read-only way out comes before painting is suspended: a view left with its painting
// off would look frozen, and stop being drawn.
TEST_F(InsertTableShownViewTest, ReadOnlyLeavesTheViewPainted) {
    editor.setText(0, "kept as it is");
    editor.send(0, standin::SCI_SETREADONLY, 1);
    testing_support::settle(editor);
    editor.clearMessages();
    EXPECT_EQ(quorvel::InsertTable(editor.view(0), 3, 3).outcome, quorvel::InsertOutcome::ReadOnly);
    const auto seen = redraws(editor, 0);
    EXPECT_TRUE(seen.empty() || (seen.size() == 2 && seen[0].on == 0 && seen[1].on == 1))
        << "no WM_SETREDRAW, or a balanced pair";
    EXPECT_TRUE(::IsWindowVisible(editor.view(0)));
    EXPECT_NE(::GetWindowLongW(editor.view(0), GWL_STYLE) & WS_VISIBLE, 0);
    editor.clearMessages();
    ::InvalidateRect(editor.view(0), nullptr, TRUE);
    testing_support::settle(editor);
    const auto& after = editor.messages(0);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& m) { return m.message == WM_PAINT; }))
        << "the view is still painted";
    EXPECT_EQ(editor.text(0), "kept as it is");
}

using Cursors = std::vector<HCURSOR>;

LRESULT CALLBACK recordCursor(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref) {
    if (message == quorvel::SCI_REPLACESEL) reinterpret_cast<Cursors*>(ref)->push_back(::GetCursor());
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

// The cursor each fragment arrives under.
Cursors cursorsDuringInsert(HWND view, int rows, int columns) {
    Cursors seen;
    if (!::SetWindowSubclass(view, recordCursor, 7, reinterpret_cast<DWORD_PTR>(&seen))) return {};
    quorvel::InsertTable(view, rows, columns);
    ::RemoveWindowSubclass(view, recordCursor, 7);
    return seen;
}

TEST_F(InsertTableShownViewTest, AViewNotShownStaysHiddenAndIsNotTouched) {
    ::ShowWindow(editor.view(1), SW_HIDE);
    editor.clearMessages();
    const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(arrow);
    const Cursors seen = cursorsDuringInsert(editor.view(1), 3, 2);
    ASSERT_EQ(seen.size(), quorvel::tableFragmentCount(3, 2));
    for (const HCURSOR c : seen) EXPECT_EQ(c, arrow) << "no wait cursor for a view nobody sees";
    EXPECT_EQ(editor.text(1), joined(expectedFragments(3, 2)));
    EXPECT_FALSE(::IsWindowVisible(editor.view(1)));
    EXPECT_EQ(::GetWindowLongW(editor.view(1), GWL_STYLE) & WS_VISIBLE, 0) << "WM_SETREDRAW TRUE would have shown it";
    EXPECT_TRUE(redraws(editor, 1).empty());
}

TEST(InsertTableHiddenEditorTest, ViewsOfAnEditorNotShownAreNotTouched) {
    standin::Editor hidden;  // not shown: its views carry WS_VISIBLE, but are not on the screen
    ASSERT_TRUE(hidden.ok());
    quorvel::InsertTable(hidden.view(0), 2, 2);
    EXPECT_TRUE(redraws(hidden, 0).empty());
    EXPECT_FALSE(::IsWindowVisible(hidden.mainWindow()));
    EXPECT_EQ(hidden.text(0), joined(expectedFragments(2, 2)));
}

// The pointer shows the wait cursor while the fragments go in, and what it was afterwards,
// at every table (the cursor is loaded once).
TEST_F(InsertTableShownViewTest, WaitCursorDuringTheInsertOnly) {
    const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
    for (const LPCWSTR before : {IDC_ARROW, IDC_IBEAM}) {
        const HCURSOR previous = ::LoadCursorW(nullptr, before);
        ASSERT_NE(previous, wait);
        ::SetCursor(previous);
        const Cursors seen = cursorsDuringInsert(editor.view(0), 2, 3);
        ASSERT_EQ(seen.size(), quorvel::tableFragmentCount(2, 3));
        for (const HCURSOR c : seen) EXPECT_EQ(c, wait);
        EXPECT_EQ(::GetCursor(), previous);
    }
}

}  // namespace
