/*
 * Parses a signed decimal count from UTF-16 text. The text is trimmed, an optional sign is taken
 * and the digits are accumulated; the outcome comes back with the trimmed text, a view into the
 * caller's characters that must not outlive them.
 */
#include "commands/count_reader.h"

namespace quorvel {
namespace {

constexpr bool isSpace(char16_t ch) noexcept {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

constexpr bool isDigit(char16_t ch) noexcept { return ch >= u'0' && ch <= u'9'; }

}  // namespace

CountReading readCountExplained(std::u16string_view text) noexcept {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    const std::u16string_view core = text.substr(begin, end - begin);
    if (core.empty()) return {std::nullopt, CountProblem::Empty, core};

    std::size_t i = 0;
    bool negative = false;
    if (core[0] == u'+' || core[0] == u'-') {
        negative = core[0] == u'-';
        ++i;
    }
    const std::size_t firstDigit = i;
    // Accumulate as a magnitude; INT32_MIN's magnitude is one more than INT32_MAX. Past
    // the limit the digits are still read, to tell a number too large from no number.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : std::int64_t{INT32_MAX};
    std::int64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < core.size() && isDigit(core[i]); ++i) {
        // Stops growing once past the limit, so any number of digits fits in 64 bits: 99999999999
        // stops at 9999999999.
        if (!tooLarge) magnitude = magnitude * 10 + (core[i] - u'0');
        tooLarge = tooLarge || magnitude > limit;
    }
    // A lone sign has no digits, and 12a stops before the end. This test comes first, so
    // 99999999999x is reported as NotANumber, not OutOfRange.
    if (i == firstDigit || i != core.size()) return {std::nullopt, CountProblem::NotANumber, core};
    if (tooLarge) return {std::nullopt, CountProblem::OutOfRange, core};
    // On success problem also holds Empty, so callers must test value first.
    return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), CountProblem::Empty, core};
}

std::optional<std::int32_t> readCount(std::u16string_view text) noexcept { return readCountExplained(text).value; }

}  // namespace quorvel
