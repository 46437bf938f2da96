// When a table that is going in pauses for the editor's thread to look at its messages,
// and when the Table window starts to show how far the table has come. Host-independent:
// times are milliseconds from any fixed start, as the caller's clock gives them.
#pragma once

#include <cstdint>

namespace quorvel {

class InsertPacing {
public:
    // Windows calls a thread hung when it has not asked for a message for 5 s; asking at
    // least every 100 ms of work keeps well clear of that, whatever a fragment costs.
    static constexpr std::uint64_t kRetrieveEvery = 100;
    // A table done sooner than this shows no bar: it would only flash.
    static constexpr std::uint64_t kProgressAfter = 500;

    explicit InsertPacing(std::uint64_t start) noexcept : start_(start), last_(start) {}

    bool due(std::uint64_t now) const noexcept { return now - last_ >= kRetrieveEvery; }
    void retrieved(std::uint64_t now) noexcept { last_ = now; }
    bool showsProgress(std::uint64_t now) const noexcept { return now - start_ >= kProgressAfter; }

private:
    std::uint64_t start_;
    std::uint64_t last_;
};

// The bar's position for `sent` of `total` fragments, from 0 to kProgressRange.
inline constexpr int kProgressRange = 1000;
constexpr int progressPosition(std::uint64_t sent, std::uint64_t total) noexcept {
    if (total == 0 || sent >= total) return kProgressRange;
    // The counts are unbounded here: a product that could overflow divides first.
    const std::uint64_t position =
        total > UINT64_MAX / kProgressRange ? sent / (total / kProgressRange) : sent * kProgressRange / total;
    // Full only when the table is whole.
    return position < kProgressRange ? static_cast<int>(position) : kProgressRange - 1;
}

}  // namespace quorvel
