#include "commands/count_reader.h"

namespace quorvel {
namespace {

constexpr bool isSpace(char16_t ch) noexcept {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

constexpr bool isDigit(char16_t ch) noexcept { return ch >= u'0' && ch <= u'9'; }

}  // namespace

std::optional<std::int32_t> readCount(std::u16string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const std::size_t firstDigit = i;
    // Accumulate as a magnitude; INT32_MIN's magnitude is one more than INT32_MAX.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : std::int64_t{INT32_MAX};
    std::int64_t magnitude = 0;
    while (i < n && isDigit(text[i])) {
        magnitude = magnitude * 10 + (text[i] - u'0');
        if (magnitude > limit) return std::nullopt;
        ++i;
    }
    if (i == firstDigit) return std::nullopt;
    while (i < n && isSpace(text[i])) ++i;
    if (i != n) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace quorvel
