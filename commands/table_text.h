// The HTML table skeleton, produced as the exact fragments the editing view receives.
// Host-independent: fragments go to a callback, one NUL-terminated ASCII text at a time.
#pragma once

#include <cstdint>
#include <type_traits>

namespace quorvel {

// The closing fragment, the last one sent: the sink receives this very array, so a sink
// can tell it by its address.
inline constexpr char kTableClose[] = "\t</table>";

// Longest cell fragment: "Row " + 10 digits + ", Cell " + 10 digits + NUL.
inline constexpr int kCellFragmentCapacity = 32;

namespace detail {

// Writes the decimal digits of a value at `out`; returns the end. A row or column number
// is at most INT32_MAX, so 32-bit arithmetic holds it: on x86, dividing a 64-bit value is a
// call into the runtime, at every digit of every cell.
inline char* writeDecimal(char* out, std::uint32_t value) noexcept {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

inline char* copyText(char* out, const char* text) noexcept {
    while (*text != '\0') *out++ = *text++;
    return out;
}

// A sink that returns bool can end the table early: false sends nothing more.
template <class Sink>
bool emit(Sink& sink, const char* fragment) {
    if constexpr (std::is_same_v<decltype(sink(fragment)), bool>) {
        return sink(fragment);
    } else {
        sink(fragment);
        return true;
    }
}

}  // namespace detail

// Calls sink(const char*) once per fragment, in sending order; true when every fragment
// went out. The counters are 64-bit so that a count of INT32_MAX ends without wrapping.
template <class Sink>
bool forEachTableFragment(std::int32_t rows, std::int32_t columns, Sink&& sink) {
    if (!detail::emit(sink, "<table border=\"1\">\n")) return false;
    char cell[kCellFragmentCapacity];
    for (std::int64_t r = 1; r <= rows; ++r) {
        if (!detail::emit(sink, "\t<tr>\n\t\t")) return false;
        if (columns > 0) {
            char* const rowEnd = detail::copyText(
                detail::writeDecimal(detail::copyText(cell, "Row "), static_cast<std::uint32_t>(r)), ", Cell ");
            for (std::int64_t c = 1; c <= columns; ++c) {
                if (!detail::emit(sink, "<td>")) return false;
                *detail::writeDecimal(rowEnd, static_cast<std::uint32_t>(c)) = '\0';
                if (!detail::emit(sink, static_cast<const char*>(cell))) return false;
                if (!detail::emit(sink, "</td>")) return false;
            }
        }
        if (!detail::emit(sink, "\n\t</tr>\n")) return false;
    }
    return detail::emit(sink, kTableClose);
}

// How many fragments forEachTableFragment produces: 2 + R * (2 + 3 * C).
constexpr std::uint64_t tableFragmentCount(std::int32_t rows, std::int32_t columns) noexcept {
    const std::uint64_t r = rows > 0 ? static_cast<std::uint64_t>(rows) : 0;
    const std::uint64_t c = columns > 0 ? static_cast<std::uint64_t>(columns) : 0;
    return 2 + r * (2 + 3 * c);
}

// The row that the n-th fragment (counted from 1) belongs to: 0 for the opening line,
// rows + 1 for the closing one.
constexpr std::uint64_t tableRowOfFragment(std::uint64_t n, std::int32_t rows, std::int32_t columns) noexcept {
    const std::uint64_t r = rows > 0 ? static_cast<std::uint64_t>(rows) : 0;
    const std::uint64_t c = columns > 0 ? static_cast<std::uint64_t>(columns) : 0;
    if (n <= 1) return 0;
    const std::uint64_t row = (n - 2) / (2 + 3 * c) + 1;
    return row < r + 1 ? row : r + 1;
}

}  // namespace quorvel
