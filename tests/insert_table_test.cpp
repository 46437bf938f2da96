// The table written into a real Scintilla view, fragment by fragment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/insert_table.h"
#include "commands/table_text.h"
#include "editor.h"
#include "frame/host_messages.h"
#include "table_fragments.h"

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

}  // namespace
