// Reading a row or column count from what the user typed or picked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// The whole text must be: optional white space, an optional sign, one or more ASCII
// digits, optional white space; and the value must fit a signed 32-bit integer.
std::optional<std::int32_t> readCount(std::u16string_view text) noexcept;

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
