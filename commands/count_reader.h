// Reading a row or column count from what the user typed or picked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// The whole text must be: optional white space, an optional sign, one or more ASCII
// digits, optional white space; and the value must fit a signed 32-bit integer.
std::optional<std::int32_t> readCount(std::u16string_view text) noexcept;

// Why a text is not a count: nothing but white space; not of the form above; of that form,
// but outside the signed 32-bit range.
enum class CountProblem { Empty, NotANumber, OutOfRange };

struct CountReading {
    std::optional<std::int32_t> value;  // the count, when the text is one
    CountProblem problem;               // otherwise why not
    std::u16string_view core;           // the text without its surrounding white space
};

// The same rule as readCount, with the reason when the text is not a count.
CountReading readCountExplained(std::u16string_view text) noexcept;

// Largest table the window accepts: rows, and cells (rows x columns, counts below 1
// counting as 0). One message per fragment makes bigger ones freeze the editor.
inline constexpr std::int64_t kMaxTableSize = 20000;

enum class TableSizeCheck { Ok, TooManyRows, TooManyCells };

constexpr TableSizeCheck checkTableSize(std::int32_t rows, std::int32_t columns) noexcept {
    const std::int64_t r = rows > 0 ? rows : 0;
    const std::int64_t c = columns > 0 ? columns : 0;
    if (r > kMaxTableSize) return TableSizeCheck::TooManyRows;
    if (r * c > kMaxTableSize) return TableSizeCheck::TooManyCells;
    return TableSizeCheck::Ok;
}

}  // namespace quorvel
