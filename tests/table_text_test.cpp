/*
 * Checks the table generator fragment by fragment: the exact pieces, their number, their order,
 * and which row a piece belongs to. Small shapes are compared with written-out lists and larger
 * ones with reference(), which builds the same list with plain loops and strings. The arithmetic
 * helpers are held against the fragments really sent, so generator, count and row formula have to
 * change together. Extreme counts are tried where few fragments result, or through the formulas
 * alone.
 */
#include "commands/table_text.h"
#include "table_fragments.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using quorvel::forEachTableFragment;

using testing_support::joined;

std::vector<std::string> fragments(int rows, int columns) { return testing_support::collectFragments(rows, columns); }

// Built the plain way, to compare against.
std::vector<std::string> reference(int rows, int columns) {
    std::vector<std::string> out{"<table border=\"1\">\n"};
    for (int r = 1; r <= rows; ++r) {
        out.emplace_back("\t<tr>\n\t\t");
        for (int c = 1; c <= columns; ++c) {
            out.emplace_back("<td>");
            out.push_back("Row " + std::to_string(r) + ", Cell " + std::to_string(c));
            out.emplace_back("</td>");
        }
        out.emplace_back("\n\t</tr>\n");
    }
    out.emplace_back("\t</table>");
    return out;
}

TEST(TableText, OneByTwoIsTheDocumentedText) {
    EXPECT_EQ(joined(fragments(1, 2)),
              "<table border=\"1\">\n\t<tr>\n\t\t<td>Row 1, Cell 1</td><td>Row 1, Cell 2</td>\n\t</tr>\n\t</table>");
}

TEST(TableText, ExactFragmentsForSmallShapes) {
    struct Case {
        int rows, columns;
        std::vector<std::string> expected;
    };
    // Lists are compared, not joined text, so a change in where the text is cut fails too. Counts
    // below zero act like zero: no rows leaves the two outer pieces, no columns leaves empty rows.
    const Case cases[] = {
        {0, 5, {"<table border=\"1\">\n", "\t</table>"}},
        {-3, 4, {"<table border=\"1\">\n", "\t</table>"}},
        {INT_MIN, INT_MAX, {"<table border=\"1\">\n", "\t</table>"}},
        {2, 0, {"<table border=\"1\">\n", "\t<tr>\n\t\t", "\n\t</tr>\n", "\t<tr>\n\t\t", "\n\t</tr>\n", "\t</table>"}},
        {1, -7, {"<table border=\"1\">\n", "\t<tr>\n\t\t", "\n\t</tr>\n", "\t</table>"}},
        {1,
         1,
         {"<table border=\"1\">\n", "\t<tr>\n\t\t", "<td>", "Row 1, Cell 1", "</td>", "\n\t</tr>\n", "\t</table>"}},
        {1,
         2,
         {"<table border=\"1\">\n", "\t<tr>\n\t\t", "<td>", "Row 1, Cell 1", "</td>", "<td>", "Row 1, Cell 2", "</td>",
          "\n\t</tr>\n", "\t</table>"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fragments(c.rows, c.columns), c.expected) << c.rows << " x " << c.columns;
    }
}

TEST(TableText, MatchesThePlainConstructionForManyShapes) {
    // The shapes pass from 9 to 10 and from 99 to 100 in both rows and columns, where the numbers
    // grow by a digit. Naming std::pair once gives the whole list its element type.
    for (const auto& [rows, columns] : {std::pair{10, 12}, {50, 50}, {3, 101}, {120, 1}, {9, 10}}) {
        const auto got = fragments(rows, columns);
        EXPECT_EQ(got, reference(rows, columns)) << rows << " x " << columns;
        EXPECT_EQ(got.size(), quorvel::tableFragmentCount(rows, columns));
    }
}

TEST(TableText, FiftyByFiftyIs7602Fragments) {
    const auto got = fragments(50, 50);
    ASSERT_EQ(got.size(), 7602u);
    // The last four pieces are the cell's text, its closing tag, the row's end and the table's
    // end. The total is 2 + 50 * (2 + 3 * 50) = 7602.
    EXPECT_EQ(got[got.size() - 4], "Row 50, Cell 50");
}

TEST(TableText, MultiDigitNumbersAreWrittenInFull) {
    const auto got = fragments(10, 12);
    // Row 10 starts after 9 rows of (2 + 3 * 12) fragments and the opening one.
    const std::size_t row10 = 1 + 9 * (2 + 3 * 12);
    EXPECT_EQ(got[row10], "\t<tr>\n\t\t");
    // From index 343, where row 10 opens, one step passes the row's opening, 3 * 11 pass eleven
    // cells and one more passes the opening tag of cell 12, which gives 378.
    EXPECT_EQ(got[row10 + 1 + 3 * 11 + 1], "Row 10, Cell 12");
}

TEST(TableText, LargestColumnCountWithNoRowsSendsTwo) {
    std::uint64_t count = 0;
    forEachTableFragment(0, INT_MAX, [&](const char*) { ++count; });
    EXPECT_EQ(count, 2u);
}

TEST(TableText, LargestCellFragmentFits) {
    char buffer[quorvel::kCellFragmentCapacity];
    char* end = quorvel::detail::copyText(buffer, "Row ");
    end = quorvel::detail::writeDecimal(end, INT_MAX);
    end = quorvel::detail::copyText(end, ", Cell ");
    end = quorvel::detail::writeDecimal(end, INT_MAX);
    *end = '\0';
    EXPECT_STREQ(buffer, "Row 2147483647, Cell 2147483647");
    // The text has 4 + 10 + 7 + 10 = 31 characters; strictly less than the capacity leaves room
    // for the terminating zero.
    EXPECT_LT(end - buffer, quorvel::kCellFragmentCapacity);
}

TEST(TableText, FragmentCountFormula) {
    // About 1.38e19, which is beyond a signed 64-bit integer but still fits the unsigned one.
    EXPECT_EQ(quorvel::tableFragmentCount(INT_MAX, INT_MAX), 2u + 2147483647ull * (2u + 3ull * 2147483647ull));
    EXPECT_EQ(quorvel::tableFragmentCount(-1, 5), 2u);
    EXPECT_EQ(quorvel::tableFragmentCount(3, -1), 8u);
}

// A sink that answers false ends the table right after that fragment, wherever it falls.
TEST(TableText, ASinkThatAnswersFalseStopsAtThatFragment) {
    const auto whole = fragments(3, 4);
    // Of the 44 fragments, 1 is the table's opening, 2 opens row 1, 17 is the first cell tag of
    // row 2 and 43 ends the last row. The sink keeps a fragment before it answers, so the one that
    // gets false is still in the list.
    for (const std::size_t stopAt : {std::size_t{1}, std::size_t{2}, std::size_t{17}, whole.size() - 1}) {
        std::vector<std::string> got;
        const bool finished = forEachTableFragment(3, 4, [&](const char* f) {
            got.emplace_back(f);
            return got.size() < stopAt;
        });
        EXPECT_FALSE(finished) << stopAt;
        EXPECT_EQ(got, std::vector<std::string>(whole.begin(), whole.begin() + static_cast<long>(stopAt))) << stopAt;
    }
    std::size_t count = 0;
    EXPECT_TRUE(forEachTableFragment(3, 4, [&](const char*) { return ++count > 0; }));
    EXPECT_EQ(count, whole.size());
}

// Which row the n-th fragment belongs to, checked against the fragments themselves.
TEST(TableText, RowOfEachFragment) {
    for (const auto& [rows, columns] : {std::pair{3, 4}, {2, 0}, {12, 1}, {0, 5}}) {
        const auto got = fragments(rows, columns);
        std::uint64_t row = 0;
        for (std::size_t n = 1; n <= got.size(); ++n) {
            // The expected row goes up at each row's opening and once more at the table's end. So
            // the opening fragment is in row 0 and the closing one in row rows + 1; n counts from
            // 1.
            if (got[n - 1] == "\t<tr>\n\t\t" || got[n - 1] == "\t</table>") ++row;
            EXPECT_EQ(quorvel::tableRowOfFragment(n, rows, columns), row) << rows << " x " << columns << " #" << n;
        }
        EXPECT_EQ(row, static_cast<std::uint64_t>(rows > 0 ? rows : 0) + 1);
    }
    EXPECT_EQ(quorvel::tableRowOfFragment(0, 3, 3), 0u);
    EXPECT_EQ(quorvel::tableRowOfFragment(quorvel::tableFragmentCount(INT_MAX, INT_MAX) - 1, INT_MAX, INT_MAX),
              static_cast<std::uint64_t>(INT_MAX));
}

}  // namespace
