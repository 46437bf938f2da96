/*
 * Checks when an insertion should pause and when it should show progress, with clock values passed
 * in as plain numbers, so nothing here waits. Pauses are counted from the last retrieval, progress
 * from the construction time alone.
 */
#include "commands/insert_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using quorvel::InsertPacing;

// A pause falls due a set time after the last one, from any clock start, across a wrap of
// the clock too.
TEST(InsertPacing, DueEveryRetrievalPeriodFromTheLastOne) {
    // The last start lies 50 below the clock's maximum, so start + 130 wraps round to 79. Elapsed
    // time must therefore come from an unsigned difference, not from comparing the two times.
    for (const std::uint64_t start : {std::uint64_t{0}, std::uint64_t{123456789}, UINT64_MAX - 50}) {
        InsertPacing pacing(start);
        EXPECT_FALSE(pacing.due(start));
        EXPECT_FALSE(pacing.due(start + InsertPacing::kRetrieveEvery - 1));
        EXPECT_TRUE(pacing.due(start + InsertPacing::kRetrieveEvery));
        pacing.retrieved(start + 130);
        EXPECT_FALSE(pacing.due(start + 130 + InsertPacing::kRetrieveEvery - 1));
        EXPECT_TRUE(pacing.due(start + 130 + InsertPacing::kRetrieveEvery));
    }
    static_assert(InsertPacing::kRetrieveEvery <= 250, "the thread asks for messages at least every 250 ms");
}

TEST(InsertPacing, ProgressOnlyAfterHalfASecondFromTheStart) {
    InsertPacing pacing(1000);
    EXPECT_FALSE(pacing.showsProgress(1000 + InsertPacing::kProgressAfter - 1));
    pacing.retrieved(1400);  // pauses do not move the start
    // Had the pause at 1400 moved the start, this moment would come 400 too early.
    EXPECT_TRUE(pacing.showsProgress(1000 + InsertPacing::kProgressAfter));
}

TEST(InsertPacing, ProgressPositionFillsWithoutOverflow) {
    struct Case {
        std::uint64_t sent, total;
        int position;
    };
    // Rounding is downwards, so the bar is full only when everything is sent: 7601 of 7602 is
    // 999.87 thousandths and gives 999. A total of 0 counts as full, and the huge values would
    // overflow 64 bits if simply multiplied by the range first.
    const Case cases[] = {
        {0, 7602, 0},
        {3801, 7602, 500},
        {7601, 7602, 999},
        {7602, 7602, quorvel::kProgressRange},
        {9, 0, quorvel::kProgressRange},
        {UINT64_MAX / 2, UINT64_MAX, 500},
        {UINT64_MAX - 1, UINT64_MAX, quorvel::kProgressRange - 1},
        {(UINT64_MAX / 1000) * 999, UINT64_MAX, 999},
    };
    for (const Case& c : cases) EXPECT_EQ(quorvel::progressPosition(c.sent, c.total), c.position) << c.sent;
}

}  // namespace
