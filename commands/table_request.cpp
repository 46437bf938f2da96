/*
 * Turns the two typed counts into a table size, or into a message plus the field to put the user
 * back into, and words the notice for a table that stopped part way. Rows are read before columns
 * and the size is checked only once both are readable, so the user hears of one problem at a time.
 * Unreadable input is quoted through echo, while counts and limits pass through groupedDecimal.
 */
#include "commands/table_request.h"

#include "commands/count_reader.h"
#include "commands/table_text.h"

namespace quorvel {
namespace {

constexpr std::size_t kEchoUnits = 40;

// The user's text as it can be shown in one quoted line.
std::u16string echo(std::u16string_view text) {
    // Line breaks and other control characters become spaces, so the quote stays on one line. A
    // text of 41 units shows 40 and an ellipsis; one of exactly 40 is shown whole.
    std::u16string shown;
    for (const char16_t ch : text.substr(0, kEchoUnits)) shown += ch < 0x20 || ch == 0x7F ? u' ' : ch;
    if (text.size() > kEchoUnits) shown += u"\u2026";
    return shown;
}

// The same maximum bounds rows and cells; a Columns problem is explained by the cell limit.
std::u16string limitText(CountField field) {
    return u"A table can have at most " + groupedDecimal(kMaxTableSize) +
           (field == CountField::Rows ? u" rows." : u" cells (rows \u00D7 columns).");
}

std::u16string unreadableMessage(CountField field, const CountReading& reading) {
    const std::u16string what = field == CountField::Rows ? u"rows" : u"columns";
    switch (reading.problem) {
        case CountProblem::Empty:
            return u"Please enter the number of " + what +
                   u".\n\nType a whole number such as 3, or pick one from the list.";
        case CountProblem::OutOfRange:
            return u"The number of " + what + u" \"" + echo(reading.core) + u"\" is out of range.\n\n" +
                   limitText(field);
        case CountProblem::NotANumber:
            // Leaves the switch for the general wording below.
            break;
    }
    return u"\"" + echo(reading.core) + u"\" is not a number of " + what +
           u".\n\nType digits only, such as 3 (a + or - sign may come first), or pick a number from the list.";
}

}  // namespace

std::u16string groupedDecimal(std::int64_t value) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude, 2^63, does not fit a
    // signed 64-bit value.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::u16string digits;
    int count = 0;
    do {
        // Digits are built from the right: for 20000, the comma goes in once "000" stands, before
        // the next 0. The loop ends before a comma could lead, so 100 stays "100".
        if (count > 0 && count % 3 == 0) digits.insert(digits.begin(), u',');
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++count;
    } while (magnitude > 0);
    return negative ? u"-" + digits : digits;
}

std::u16string stoppedTableMessage(std::uint64_t sent, std::int32_t rows, std::int32_t columns) {
    // With 2 rows of 2 columns a row takes 8 fragments, so 9 sent is still row 1 and 10 is row 2;
    // 0 or 1 sent gives row 0.
    const std::uint64_t row = tableRowOfFragment(sent, rows, columns);
    const std::u16string where =
        row == 0 ? u"before its first row"
                 : u"in row " + groupedDecimal(static_cast<std::int64_t>(row)) + u" of " + groupedDecimal(rows);
    return u"The table was stopped " + where +
           u": the document was changed or switched while the table was going in.\n\n"
           u"What was written so far stays where it is; nothing more was written.";
}

std::variant<TableRequest, RequestProblem> readTableRequest(std::u16string_view rowsText,
                                                            std::u16string_view columnsText) {
    const CountReading rowsRead = readCountExplained(rowsText);
    if (!rowsRead.value) return RequestProblem{CountField::Rows, unreadableMessage(CountField::Rows, rowsRead)};
    const CountReading columnsRead = readCountExplained(columnsText);
    if (!columnsRead.value) {
        return RequestProblem{CountField::Columns, unreadableMessage(CountField::Columns, columnsRead)};
    }
    const auto& rows = rowsRead.value;
    const auto& columns = columnsRead.value;

    switch (checkTableSize(*rows, *columns)) {
        case TableSizeCheck::TooManyRows:
            return RequestProblem{CountField::Rows,
                                  groupedDecimal(*rows) + u" rows is too many.\n\n" + limitText(CountField::Rows)};
        case TableSizeCheck::TooManyCells:
            // The product needs 64 bits: 50,000 × 50,000 is 2,500,000,000, past INT32_MAX.
            return RequestProblem{CountField::Columns, groupedDecimal(*rows) + u" \u00D7 " + groupedDecimal(*columns) +
                                                           u" makes " + groupedDecimal(std::int64_t{*rows} * *columns) +
                                                           u" cells, which is too many.\n\n" +
                                                           limitText(CountField::Columns)};
        case TableSizeCheck::Ok:
            break;
    }
    return TableRequest{*rows, *columns};
}

}  // namespace quorvel
