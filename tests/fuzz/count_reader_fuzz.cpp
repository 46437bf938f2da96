// libFuzzer target: the count reader and the size rule against a reference written
// from the rule itself, and the request messages for whatever the user might type.
// Input bytes are text units; a leading 0xFF byte means the rest is UTF-16LE.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/count_reader.h"
#include "commands/table_request.h"

namespace {

std::u16string unitsOf(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size > 0 && data[0] == 0xFF) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    } else {
        for (std::size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
    }
    return text;
}

// Optional white space, optional sign, ASCII digits, optional white space, in range.
std::optional<std::int32_t> referenceCount(const std::u16string& text) {
    const std::u16string spaces = u" \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::u16string::npos) return std::nullopt;
    const std::size_t last = text.find_last_not_of(spaces);
    std::u16string core = text.substr(first, last - first + 1);
    bool negative = false;
    if (core[0] == u'+' || core[0] == u'-') {
        negative = core[0] == u'-';
        core.erase(0, 1);
    }
    if (core.empty() || core.find_first_not_of(u"0123456789") != std::u16string::npos) return std::nullopt;
    const std::size_t significant = core.find_first_not_of(u'0');
    const std::u16string digits = significant == std::u16string::npos ? u"0" : core.substr(significant);
    if (digits.size() > 10) return std::nullopt;
    long long value = std::strtoll(std::string(digits.begin(), digits.end()).c_str(), nullptr, 10);
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

quorvel::TableSizeCheck referenceSize(std::int32_t rows, std::int32_t columns) {
    const __int128 r = rows < 1 ? 0 : rows;
    const __int128 c = columns < 1 ? 0 : columns;
    if (r > 20000) return quorvel::TableSizeCheck::TooManyRows;
    if (r * c > 20000) return quorvel::TableSizeCheck::TooManyCells;
    return quorvel::TableSizeCheck::Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = unitsOf(data, size);
    const auto got = quorvel::readCount(text);
    if (got != referenceCount(text)) std::abort();

    // Split the text in two fields at its middle and check the whole request.
    const std::u16string rows = text.substr(0, text.size() / 2);
    const std::u16string columns = text.substr(text.size() / 2);
    const auto r = quorvel::readCount(rows);
    const auto c = quorvel::readCount(columns);
    if (r && c && quorvel::checkTableSize(*r, *c) != referenceSize(*r, *c)) std::abort();
    const auto request = quorvel::readTableRequest(rows, columns);
    const bool accepted = std::holds_alternative<quorvel::TableRequest>(request);
    if (accepted != (r && c && referenceSize(*r, *c) == quorvel::TableSizeCheck::Ok)) std::abort();
    if (!accepted && std::get<quorvel::RequestProblem>(request).message.size() > 400) std::abort();
    return 0;
}
