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
#include "frame/host_messages.h"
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
        // Nothing but SCI_REPLACESEL, always with wParam 0, and the text lands as sent.
        EXPECT_EQ(editor.scintillaMessageCount(0), c.messages);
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
        EXPECT_EQ(editor.scintillaMessageCount(0), expected.size()) << "no Scintilla message but the fragments";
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
