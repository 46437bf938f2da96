// The largest row count, counted through to the end. Built optimised and without
// sanitizers in a program of its own, so four billion fragments take seconds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "commands/table_text.h"

namespace {

TEST(TableCount, LargestRowCountEndsWithoutWrapping) {
    std::uint64_t count = 0;
    const char* volatile last = nullptr;  // volatile: every fragment really passes through
    quorvel::forEachTableFragment(INT_MAX, 0, [&](const char* f) {
        ++count;
        last = f;
    });
    EXPECT_EQ(count, 2ull + 2ull * 2147483647ull);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(static_cast<const char*>(last), "\t</table>");
}

}  // namespace
