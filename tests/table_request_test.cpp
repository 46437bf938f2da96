/*
 * Checks how two typed texts become either a pair of counts or a problem to show the user, and how
 * those messages are worded. readTableRequest returns a variant holding one of the two, and a
 * problem carries both the field to blame and the text. The remaining tests cover digit grouping
 * in large numbers and the message that turns a number of sent fragments into the row where a
 * table stopped.
 */
#include "commands/table_request.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using quorvel::CountField;
using quorvel::readTableRequest;
using quorvel::RequestProblem;
using quorvel::TableRequest;

// Gives one character for each UTF-16 unit, '?' for those from 0x80 up, so a message can be
// searched and printed as ASCII; a '?' in an expected text also matches a non-ASCII sign.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (const char16_t ch : s) out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
}

TEST(TableRequest, ReadableCountsAreUsedUnchanged) {
    const auto r = readTableRequest(u" 60 ", u"3");
    ASSERT_TRUE(std::holds_alternative<TableRequest>(r));
    EXPECT_EQ(std::get<TableRequest>(r).rows, 60);
    EXPECT_EQ(std::get<TableRequest>(r).columns, 3);
    // Without rows there are no cells, so 999999 columns stay within the limit of 20,000 cells.
    const auto negative = readTableRequest(u"-2", u"999999");
    ASSERT_TRUE(std::holds_alternative<TableRequest>(negative));
    EXPECT_EQ(std::get<TableRequest>(negative).rows, -2);
}

TEST(TableRequest, ProblemsNameTheFieldAndWhatItAccepts) {
    struct Case {
        std::u16string rows, columns;
        CountField field;
        std::string mustContain;
    };
    // 20,001 rows break the row limit even with one column, so the rows are blamed; 200 by 200
    // keeps to that limit but makes 40,000 cells, and the columns are blamed.
    const Case cases[] = {
        {u"", u"", CountField::Rows, "enter the number of rows"},
        {u"3", u"  ", CountField::Columns, "enter the number of columns"},
        {u"abc", u"3", CountField::Rows, "\"abc\" is not a number of rows"},
        {u"3", u"1,5", CountField::Columns, "\"1,5\" is not a number of columns"},
        {u"3", u"0x10", CountField::Columns, "digits only"},
        {u"99999999999", u"1", CountField::Rows, "out of range"},
        {u"1", u"-99999999999", CountField::Columns, "at most 20,000 cells"},
        {u"20001", u"1", CountField::Rows, "20,001 rows is too many"},
        {u"200", u"200", CountField::Columns, "200 ? 200 makes 40,000 cells"},
        {u"abc", u"xyz", CountField::Rows, "rows"},  // the first bad field is reported first
    };
    for (const Case& c : cases) {
        const auto r = readTableRequest(c.rows, c.columns);
        ASSERT_TRUE(std::holds_alternative<RequestProblem>(r)) << c.mustContain;
        const auto& problem = std::get<RequestProblem>(r);
        EXPECT_EQ(problem.field, c.field) << c.mustContain;
        EXPECT_NE(narrow(problem.message).find(c.mustContain), std::string::npos) << narrow(problem.message);
    }
}

TEST(TableRequest, EchoOfTheTextIsShortAndPrintable) {
    const auto r = readTableRequest(std::u16string(10000, u'x') + u"\x01\x1f", u"1");
    const auto& message = std::get<RequestProblem>(r).message;
    EXPECT_LT(message.size(), 300u);
    for (const char16_t ch : message) {
        EXPECT_TRUE(ch >= 0x20 || ch == u'\n') << static_cast<int>(ch);
    }
}

TEST(TableRequest, GroupedDecimal) {
    EXPECT_EQ(quorvel::groupedDecimal(0), u"0");
    EXPECT_EQ(quorvel::groupedDecimal(999), u"999");
    EXPECT_EQ(quorvel::groupedDecimal(20000), u"20,000");
    EXPECT_EQ(quorvel::groupedDecimal(-1234567), u"-1,234,567");
    // The smallest 64-bit value has no positive counterpart, so negating it as a signed number
    // before taking its digits would overflow.
    EXPECT_EQ(quorvel::groupedDecimal(INT64_MIN), u"-9,223,372,036,854,775,808");
}

// Where a stopped table got to, in the user's words.
TEST(TableRequest, StoppedTableSaysWhereItStopped) {
    struct Case {
        std::uint64_t sent;
        int rows, columns;
        std::u16string where;
    };
    // After the opening fragment, a row of 4 cells takes 2 + 3 * 4 = 14, so row 2 runs from 16 to
    // 29 and 43 ends row 3. With 141 columns a row takes 425: row 22 runs from 8,927 to 9,351, and
    // 1 + 141 * 425 = 59,926 ends the last row.
    const Case cases[] = {
        {1, 3, 4, u"The table was stopped before its first row: "},
        {2, 3, 4, u"The table was stopped in row 1 of 3: "},
        {15, 3, 4, u"The table was stopped in row 1 of 3: "},  // row 1 is the 2nd to the 15th
        {16, 3, 4, u"The table was stopped in row 2 of 3: "},
        {43, 3, 4, u"The table was stopped in row 3 of 3: "},
        {9000, 141, 141, u"The table was stopped in row 22 of 141: "},
        {59926, 141, 141, u"The table was stopped in row 141 of 141: "},
        {2, 20000, 1, u"The table was stopped in row 1 of 20,000: "},
    };
    for (const Case& c : cases) {
        const std::u16string message = quorvel::stoppedTableMessage(c.sent, c.rows, c.columns);
        EXPECT_EQ(message.substr(0, c.where.size()), c.where) << c.sent;
        EXPECT_NE(message.find(u"nothing more was written"), std::u16string::npos);
    }
}

}  // namespace
