// Every allocation of the host-independent operations, failed once each: the operation
// either does its job or throws std::bad_alloc having changed nothing, and leaks nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "alloc_faults.h"
#include "commands/table_request.h"
#include "commands/table_text.h"
#include "host/func_items.h"
#include "settings/settings_path.h"

namespace {

using quorvel::FuncItems;

// Bounds the loop in sweep(), which would otherwise run on if the operation met a failing
// allocation at each k.
constexpr std::int64_t kMaxPoints = 10000;  // a sweep that meets more has lost its way

// Separates the permitted exception from any other, so sweep() can reject the latter by name.
enum class Outcome { Done, BadAlloc, OtherException };

// Runs op() with the k-th allocation failing; `met` says whether it got that far.
template <class Op>
Outcome runFailingAt(std::int64_t k, bool& met, Op&& op) {
    Outcome outcome = Outcome::Done;
    // Armed directly before op(), so that what the caller prepared earlier is not counted.
    quorvelFailAllocation(k);
    try {
        op();
    } catch (const std::bad_alloc&) {
        outcome = Outcome::BadAlloc;
    } catch (...) {
        outcome = Outcome::OtherException;
    }
    // Read before disarming, while the hook still describes this run.
    met = quorvelAllocationFailed() != 0;
    // Disarms on every path, as both handlers fall through to here; otherwise the checks that
    // follow could meet the failure themselves.
    quorvelFailAllocation(0);
    return outcome;
}

// Sweeps k = 1, 2, ... until a run meets no failure. `run(k, met)` does one whole run,
// objects included, and returns its outcome. Returns the allocation points met.
template <class Run>
std::int64_t sweep(const char* what, Run&& run) {
    // An operation with two allocations takes three runs: k = 1 and k = 2 fail, k = 3 meets
    // nothing, and the function returns 2.
    for (std::int64_t k = 1; k <= kMaxPoints; ++k) {
        SCOPED_TRACE(testing::Message() << what << ", allocation " << k << " failing");
        // Counted outside run(), which must create and destroy all its objects inside, or they
        // would show up as leaks.
        const std::int64_t liveBefore = quorvelLiveAllocations();
        bool met = false;
        const Outcome outcome = run(k, met);
        EXPECT_EQ(quorvelLiveAllocations(), liveBefore) << "leaked";
        EXPECT_NE(outcome, Outcome::OtherException) << "only std::bad_alloc is documented";
        // A bad_alloc with no injected failure would mean the operation threw it for some other
        // reason, such as an absurd size.
        if (outcome == Outcome::BadAlloc) EXPECT_TRUE(met) << "threw without a failed allocation";
        // A run can meet the failure and still end in Done, if the operation copes with it. The
        // loop therefore stops on met, not on the outcome.
        if (!met) {
            EXPECT_EQ(outcome, Outcome::Done);
            std::printf("[ sweep    ] %s: %lld allocation points, %lld runs\n", what, static_cast<long long>(k - 1),
                        static_cast<long long>(k));
            return k - 1;
        }
        // Stops after a fatal assertion, since later runs would most likely repeat it; EXPECT
        // failures let the sweep go on.
        if (testing::Test::HasFatalFailure()) return -1;
    }
    ADD_FAILURE() << what << ": more than " << kMaxPoints << " allocations";
    return -1;
}

// Two distinct functions that are never called here; they only give the earlier and the added
// items different pointers.
void commandA() {}
void commandB() {}

std::vector<unsigned char> nativeBytes(const FuncItems& items) {
    const auto* p = static_cast<const unsigned char*>(items.NativePointer());
    // An empty table has no array, which becomes an empty vector. Otherwise the length is the item
    // count times the native record size, so the comparison covers each byte of each record.
    return p == nullptr ? std::vector<unsigned char>{}
                        : std::vector<unsigned char>(p, p + items.Items().size() * quorvel::kNativeLayout.size);
}

// The compared part of an item: name, identifier and shortcut key. The modifier keys and the check
// mark are not looked at here.
struct ItemView {
    std::u16string name;
    std::int32_t id;
    std::uint8_t key;
    bool operator==(const ItemView& o) const { return name == o.name && id == o.id && key == o.key; }
};

// Copies the values out, so the snapshot stays the same whatever happens to the table later.
std::vector<ItemView> itemsOf(const FuncItems& items) {
    std::vector<ItemView> out;
    for (const auto& i : items.Items()) out.push_back({i._itemName, i._cmdID, i._pShKey._key});
    return out;
}

TEST(AllocationSweep, AddLeavesTheTableAsItWasOrAppends) {
    // Into an empty table and into one that holds a command with a shortcut block.
    for (const int already : {0, 1, 2}) {
        // The table is built anew for each k, so an earlier failed run cannot influence the next
        // one.
        const std::int64_t points = sweep("FuncItems::Add", [&](std::int64_t k, bool& met) {
            FuncItems table;
            for (int i = 0; i < already; ++i) {
                table.Add(quorvel::makeFuncItem(i, u"Earlier command", commandA,
                                                quorvel::ShortcutKey(true, false, true, 'E'), false));
            }
            const auto itemsBefore = itemsOf(table);
            const auto bytesBefore = nativeBytes(table);
            const void* const arrayBefore = table.NativePointer();
            // Made before arming, so the sweep counts only the allocations of Add itself,
            // including any copy of the item it makes.
            const auto item = quorvel::makeFuncItem(already, u"Added command", commandB,
                                                    quorvel::ShortcutKey(false, true, false, 'A'), true);
            const Outcome outcome = runFailingAt(k, met, [&] { table.Add(item); });
            if (outcome == Outcome::Done) {
                EXPECT_EQ(table.Items().size(), static_cast<std::size_t>(already + 1));
                EXPECT_EQ(table.Items().back()._itemName, u"Added command");
                // On success the array may have moved, so its address is not compared. The old
                // records must still be an exact prefix of the new bytes, including any pointers
                // stored in them.
                const auto bytes = nativeBytes(table);
                EXPECT_EQ(std::vector<unsigned char>(bytes.begin(),
                                                     bytes.begin() + static_cast<std::ptrdiff_t>(bytesBefore.size())),
                          bytesBefore);
            } else {
                EXPECT_EQ(itemsOf(table), itemsBefore);
                // After a failure even the address must be the same: whoever was given the array
                // earlier may still be holding it.
                EXPECT_EQ(table.NativePointer(), arrayBefore);
                EXPECT_EQ(nativeBytes(table), bytesBefore);
            }
            return outcome;
        });
        // Guards against a sweep that passes because the hook saw nothing.
        EXPECT_GE(points, 2) << "at least the array and the shortcut block";
    }
}

TEST(AllocationSweep, MakeFuncItemOnlyThrowsBadAlloc) {
    sweep("makeFuncItem", [](std::int64_t k, bool& met) {
        // Starts empty, so a throw before the assignment can be told from a finished item.
        std::optional<quorvel::FuncItem> made;
        const Outcome outcome = runFailingAt(k, met, [&] {
            // The long name forces a heap allocation; a short one would fit inside the string
            // object and leave less to fail.
            made = quorvel::makeFuncItem(7, u"A command name too long to be held in the string itself", commandA,
                                         quorvel::ShortcutKey{}, false);
        });
        if (outcome == Outcome::Done) {
            EXPECT_EQ(made->_cmdID, 7);
        } else {
            EXPECT_FALSE(made.has_value());
        }
        return outcome;
    });
}

TEST(AllocationSweep, RefreshItemsClearAndDisposeNeverAllocate) {
    FuncItems table;
    table.Add(quorvel::makeFuncItem(0, u"Create Table", commandA, quorvel::ShortcutKey(true, true, false, 'T'), false));
    table.Add(quorvel::makeFuncItem(1, u"About", commandB, quorvel::ShortcutKey{}, false));
    // With the first allocation set to fail, any attempt would be both refused and counted.
    quorvelFailAllocation(1);
    table.RefreshItems();
    table.Clear();
    // Checked before disarming, so that the count still belongs to the two calls above.
    EXPECT_EQ(quorvelAllocationAttempts(), 0);
    quorvelFailAllocation(0);
    EXPECT_TRUE(table.Items().empty());
    EXPECT_EQ(table.NativePointer(), nullptr);

    table.Add(quorvel::makeFuncItem(0, u"Again", commandA, quorvel::ShortcutKey(false, false, true, 'G'), false));
    // Taken after Add, so the difference below is what Dispose alone gives back.
    const std::int64_t live = quorvelLiveAllocations();
    quorvelFailAllocation(1);
    table.Dispose();
    EXPECT_EQ(quorvelAllocationAttempts(), 0);
    quorvelFailAllocation(0);
    // Exactly two blocks fewer: a smaller drop would be a leak, a larger one would mean that
    // Dispose freed something else too.
    EXPECT_EQ(quorvelLiveAllocations(), live - 2) << "the array and the shortcut block";
}

TEST(AllocationSweep, TableRequestGivesItsResultOrBadAlloc) {
    struct Case {
        std::u16string rows, columns;
    };
    // Covers plain numbers, empty and blank fields, letters, a value beyond 32 bits, large counts,
    // and a 60-character text that does not fit inside a string object.
    const Case cases[] = {
        {u"3", u"4"},           {u"", u"4"},      {u"3", u"  "},    {u"abc", u"3"},
        {u"99999999999", u"1"}, {u"30000", u"1"}, {u"200", u"200"}, {u"3", std::u16string(60, u'x')},
    };
    for (const Case& c : cases) {
        // The reference answer comes from the function itself with no failure armed, so this test
        // checks consistency under failure, not which answer is right.
        const auto expected = quorvel::readTableRequest(c.rows, c.columns);
        sweep("readTableRequest", [&](std::int64_t k, bool& met) {
            // The optional stays empty if the call throws, and spares the variant a default value
            // that could pass for an answer.
            std::optional<std::variant<quorvel::TableRequest, quorvel::RequestProblem>> got;
            const Outcome outcome = runFailingAt(k, met, [&] { got = quorvel::readTableRequest(c.rows, c.columns); });
            if (outcome == Outcome::Done) {
                EXPECT_EQ(got->index(), expected.index());
                // A problem must carry its full message and field. A text shortened for lack of
                // memory would fail here, although the function had returned normally.
                if (const auto* p = std::get_if<quorvel::RequestProblem>(&*got)) {
                    EXPECT_EQ(p->message, std::get<quorvel::RequestProblem>(expected).message);
                    EXPECT_EQ(p->field, std::get<quorvel::RequestProblem>(expected).field);
                }
            }
            return outcome;
        });
    }
}

TEST(AllocationSweep, SettingsPathGivesItsResultOrBadAlloc) {
    // 3 + 256 = 259 characters, so the directory alone is just below the Windows MAX_PATH of 260,
    // and adding the file name passes it.
    const std::u16string longDir = u"C:\\" + std::u16string(256, u'd');
    for (const std::u16string& dir :
         {std::u16string(u"C:\\npp\\plugins\\Config"), std::u16string(u"C:\\npp\\plugins\\Config\\"),
          std::u16string(u"C:"), std::u16string(), longDir}) {
        const auto expectedPath = quorvel::settingsFilePath(dir, u"Quorvel.ini");
        const auto expectedPrefixes = quorvel::directoryPrefixLengths(dir);
        sweep("settingsFilePath", [&](std::int64_t k, bool& met) {
            // Two layers: the outer optional says whether the call returned, the inner one is the
            // function's own answer, which may be that there is no path.
            std::optional<std::optional<std::u16string>> got;
            const Outcome outcome = runFailingAt(k, met, [&] { got = quorvel::settingsFilePath(dir, u"Quorvel.ini"); });
            if (outcome == Outcome::Done) EXPECT_EQ(*got, expectedPath);
            return outcome;
        });
        sweep("directoryPrefixLengths", [&](std::int64_t k, bool& met) {
            std::vector<std::size_t> got;
            const Outcome outcome = runFailingAt(k, met, [&] { got = quorvel::directoryPrefixLengths(dir); });
            if (outcome == Outcome::Done) EXPECT_EQ(got, expectedPrefixes);
            return outcome;
        });
    }
}

TEST(AllocationSweep, FragmentGeneratorNeverAllocates) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    struct Shape {
        std::int32_t rows, columns;
    };
    // Includes zero and negative rows, and one row of 2147483647 / 1024 = 2097151 columns, where
    // any per-cell memory would show.
    for (const Shape s : {Shape{1, 2}, Shape{50, 50}, Shape{0, 5}, Shape{-3, 4}, Shape{1, kMax / 1024}}) {
        std::uint64_t fragments = 0;
        std::size_t bytes = 0;
        quorvelFailAllocation(1);
        // The callback only counts, so an allocation seen here can come only from the generator.
        quorvel::forEachTableFragment(s.rows, s.columns, [&](const char* f) noexcept {
            ++fragments;
            bytes += std::strlen(f);
        });
        EXPECT_EQ(quorvelAllocationAttempts(), 0) << s.rows << " x " << s.columns;
        quorvelFailAllocation(0);
        // Ties the generator to its separate count function, which has to agree for the degenerate
        // shapes as well.
        EXPECT_EQ(fragments, quorvel::tableFragmentCount(s.rows, s.columns));
        // Holds for 0 and -3 rows too: some text is produced even then.
        EXPECT_GT(bytes, 0u);
    }
}

// The hook itself: a check that cannot see a failure would make every sweep above pass.
TEST(AllocationSweep, HookFailsExactlyTheChosenAllocation) {
    // The nothrow form returns null on failure, so the four calls can be examined one by one
    // without exceptions.
    quorvelFailAllocation(3);
    void* const first = ::operator new(8, std::nothrow);
    void* const second = ::operator new(8, std::nothrow);
    EXPECT_EQ(quorvelAllocationFailed(), 0);
    void* const third = ::operator new(8, std::nothrow);
    void* const fourth = ::operator new(8, std::nothrow);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr) << "fails once";
    EXPECT_EQ(quorvelAllocationFailed(), 1);
    // Attempts go on being counted after the failure, and the failed one is included.
    EXPECT_EQ(quorvelAllocationAttempts(), 4);
    // Arming again restarts the count: the next allocation is number 1, although four came before
    // it.
    quorvelFailAllocation(1);
    // 100 characters do not fit inside the string object, so the constructor has to allocate, and
    // this time through the throwing form.
    EXPECT_THROW(static_cast<void>(std::u16string(100, u'x')), std::bad_alloc);
    quorvelFailAllocation(0);
    const std::int64_t live = quorvelLiveAllocations();
    ::operator delete(first);
    ::operator delete(second);
    ::operator delete(fourth);
    // Three, not four: the third call returned null and never owned a block.
    EXPECT_EQ(quorvelLiveAllocations(), live - 3);
}

}  // namespace
