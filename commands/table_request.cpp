#include "commands/table_request.h"

#include "commands/count_reader.h"

namespace quorvel {
namespace {

constexpr std::size_t kEchoUnits = 40;

constexpr bool isSpace(char16_t ch) noexcept {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

std::u16string_view trimmed(std::u16string_view text) noexcept {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A sign and digits only: well-formed, so it failed by being out of range.
bool isSignedDigits(std::u16string_view text) noexcept {
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (const char16_t ch : text) {
        if (ch < u'0' || ch > u'9') return false;
    }
    return true;
}

// The user's text as it can be shown in one quoted line.
std::u16string echo(std::u16string_view text) {
    std::u16string shown;
    for (const char16_t ch : text.substr(0, kEchoUnits)) shown += ch < 0x20 || ch == 0x7F ? u' ' : ch;
    if (text.size() > kEchoUnits) shown += u"\u2026";
    return shown;
}

std::u16string limitText(CountField field) {
    return u"A table can have at most " + groupedDecimal(kMaxTableSize) +
           (field == CountField::Rows ? u" rows." : u" cells (rows \u00D7 columns).");
}

std::u16string unreadableMessage(CountField field, std::u16string_view text) {
    const std::u16string what = field == CountField::Rows ? u"rows" : u"columns";
    const std::u16string_view core = trimmed(text);
    if (core.empty()) {
        return u"Please enter the number of " + what +
               u".\n\nType a whole number such as 3, or pick one from the list.";
    }
    if (isSignedDigits(core)) {
        return u"The number of " + what + u" \"" + echo(core) + u"\" is out of range.\n\n" + limitText(field);
    }
    return u"\"" + echo(core) + u"\" is not a number of " + what +
           u".\n\nType digits only, such as 3 (a + or - sign may come first), or pick a number from the list.";
}

}  // namespace

std::u16string groupedDecimal(std::int64_t value) {
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::u16string digits;
    int count = 0;
    do {
        if (count > 0 && count % 3 == 0) digits.insert(digits.begin(), u',');
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++count;
    } while (magnitude > 0);
    return negative ? u"-" + digits : digits;
}

std::variant<TableRequest, RequestProblem> readTableRequest(std::u16string_view rowsText,
                                                            std::u16string_view columnsText) {
    const auto rows = readCount(rowsText);
    if (!rows) return RequestProblem{CountField::Rows, unreadableMessage(CountField::Rows, rowsText)};
    const auto columns = readCount(columnsText);
    if (!columns) return RequestProblem{CountField::Columns, unreadableMessage(CountField::Columns, columnsText)};

    switch (checkTableSize(*rows, *columns)) {
        case TableSizeCheck::TooManyRows:
            return RequestProblem{CountField::Rows,
                                  groupedDecimal(*rows) + u" rows is too many.\n\n" + limitText(CountField::Rows)};
        case TableSizeCheck::TooManyCells:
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
