/*
 * Checks how typed text becomes a row or column count, and which pairs of counts are accepted as a
 * table size. The two functions are tested apart: readCount gives an optional 32-bit value, empty
 * when the text is refused, and checkTableSize takes counts that are already numbers. The cases
 * share no state, and a failing one doesn't stop those after it.
 */
#include "commands/count_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

using quorvel::checkTableSize;
using quorvel::readCount;
using quorvel::TableSizeCheck;

TEST(CountReader, AcceptsAndRejectsByTheRule) {
    struct Case {
        std::u16string text;
        std::optional<std::int32_t> expected;
    };
    // The range is judged by value, not by length: "+0002147483647" has 13 digits and is still
    // INT_MAX, while 2147483648 is one too many and gives no value instead of wrapping.
    const Case cases[] = {
        {u"3", 3},
        {u"50", 50},
        {u" 3 ", 3},
        {u"\t\n\v\f\r 7 \r\n", 7},
        {u"+12", 12},
        {u"-4", -4},
        {u"0", 0},
        {u"-0", 0},
        {u"007", 7},
        {u"2147483647", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"+0002147483647", INT_MAX},
        {u"2147483648", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"99999999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u"+-3", std::nullopt},
        {u"- 3", std::nullopt},
        {u"3 4", std::nullopt},
        {u"1,000", std::nullopt},
        {u"1.0", std::nullopt},
        {u"3.", std::nullopt},
        {u"1e3", std::nullopt},
        {u"0x10", std::nullopt},
        {u"abc", std::nullopt},
        {u"3a", std::nullopt},
        {u"\u00A03", std::nullopt},                 // no-break space is not white space here
        {u"\u0663", std::nullopt},                  // Arabic-Indic three
        {u"\uFF13", std::nullopt},                  // full-width three
        {u"\u00B2", std::nullopt},                  // superscript two
        {std::u16string(u"3\0", 2), std::nullopt},  // a NUL is not white space
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readCount(c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(CountReader, VeryLongInputsEndQuickly) {
    EXPECT_EQ(readCount(std::u16string(10000, u' ') + u"5" + std::u16string(10000, u' ')), 5);
    EXPECT_EQ(readCount(std::u16string(10000, u'0') + u"5"), 5);
    // Ten thousand nines must be refused as out of range, whereas the zeros above add length but
    // no value.
    EXPECT_EQ(readCount(std::u16string(10000, u'9')), std::nullopt);
}

TEST(TableSize, LimitsRowsAndCells) {
    struct Case {
        std::int32_t rows, columns;
        TableSizeCheck expected;
    };
    // Rows are judged before cells, so INT_MAX by INT_MAX reports rows. 141 x 141 is 19881 cells
    // and passes; 2 x 10001 is 20002 and doesn't. Counts below 1 give no cells, so INT_MIN by
    // INT_MIN must not be multiplied as it stands.
    const Case cases[] = {
        {50, 50, TableSizeCheck::Ok},
        {60, 3, TableSizeCheck::Ok},
        {20000, 1, TableSizeCheck::Ok},
        {1, 20000, TableSizeCheck::Ok},
        {20000, 0, TableSizeCheck::Ok},
        {20000, -5, TableSizeCheck::Ok},
        {141, 141, TableSizeCheck::Ok},
        {0, INT_MAX, TableSizeCheck::Ok},
        {-1, INT_MAX, TableSizeCheck::Ok},
        {INT_MIN, INT_MIN, TableSizeCheck::Ok},
        {20001, 0, TableSizeCheck::TooManyRows},
        {INT_MAX, 0, TableSizeCheck::TooManyRows},
        {INT_MAX, INT_MAX, TableSizeCheck::TooManyRows},
        {200, 200, TableSizeCheck::TooManyCells},
        {1, 20001, TableSizeCheck::TooManyCells},
        {2, 10001, TableSizeCheck::TooManyCells},
        {1, INT_MAX, TableSizeCheck::TooManyCells},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkTableSize(c.rows, c.columns), c.expected) << c.rows << " x " << c.columns;
    }
}

}  // namespace
