/*
 * Checks the command table at two levels: the bytes of a single record for 4- and 8-byte pointers,
 * and the FuncItems object that keeps a native array of such records beside its own list of items.
 * Entries are built with makeFuncItem and added, then read back as raw bytes at the kNativeLayout
 * offsets, so that a mistake in the class cannot hide behind its own accessors. RefreshItems is
 * tested in the other direction, from bytes changed in the array to the items. Adding an entry may
 * replace the array, so record pointers are fetched again after each Add.
 */
#include "host/func_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using quorvel::FuncItem;
using quorvel::FuncItems;
using quorvel::kNativeLayout;
using quorvel::makeFuncItem;
using quorvel::recordLayout;
using quorvel::ShortcutKey;

// Two functions, so that a record holding the wrong one can be noticed; only their addresses are
// used.
void commandA() {}
void commandB() {}

// Puts the value together from its lowest byte up, so one helper reads names, 32-bit fields and
// pointers at any alignment. It takes at most 8 bytes, as a larger count would shift by 64 or
// more. The bytes F9 FF FF FF give 0xFFFFFFF9, which a cast to a signed 32-bit integer turns into
// -7.
std::uint64_t readLE(const unsigned char* p, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * i);
    return v;
}

// Has no length limit: it reads until a zero unit, so the record must hold a terminated name.
std::u16string nameAt(const unsigned char* record) {
    std::u16string name;
    for (std::size_t i = 0;; i += 2) {
        const auto unit = static_cast<char16_t>(readLE(record + i, 2));
        if (unit == 0) return name;
        name += unit;
    }
}

// The index is not checked, and the result is good only until the array is replaced or released.
const unsigned char* record(const FuncItems& items, std::size_t i) {
    return static_cast<const unsigned char*>(items.NativePointer()) + i * kNativeLayout.size;
}

TEST(RecordLayout, BothPointerSizes) {
    struct Case {
        std::size_t p, func, cmdID, check, shortcut, size;
    };
    // The pointer size is an argument, so both layouts are checked in whichever build runs. With
    // 8-byte pointers the function ends at 128 + 8 = 136, the two 32-bit fields take it to 144,
    // and the shortcut pointer ends the record at 152 with no padding.
    for (const Case c : {Case{4, 128, 132, 136, 140, 144}, Case{8, 128, 136, 140, 144, 152}}) {
        const auto layout = recordLayout(c.p);
        EXPECT_EQ(layout.itemName, 0u);
        EXPECT_EQ(layout.pFunc, c.func);
        EXPECT_EQ(layout.cmdID, c.cmdID);
        EXPECT_EQ(layout.init2Check, c.check);
        EXPECT_EQ(layout.pShKey, c.shortcut);
        EXPECT_EQ(layout.size, c.size);

        // The filler shows up in any field left unwritten, and the 8 extra bytes catch a write
        // beyond the record.
        std::vector<unsigned char> bytes(layout.size + 8, 0xCC);
        // For 4-byte pointers the shift is 64 - 32 = 32 and leaves 0x11223344; for 8-byte ones it
        // is 0 and keeps the whole value. As the bytes all differ, a swapped or shortened write is
        // seen.
        quorvel::writeRecord(bytes.data(), layout, u"About", 0x1122334455667788ull >> (64 - 8 * c.p), -7, true,
                             0x0102030405060708ull >> (64 - 8 * c.p));
        EXPECT_EQ(nameAt(bytes.data()), u"About");
        EXPECT_EQ(readLE(&bytes[c.func], c.p), 0x1122334455667788ull >> (64 - 8 * c.p));
        EXPECT_EQ(static_cast<std::int32_t>(readLE(&bytes[c.cmdID], 4)), -7);
        EXPECT_EQ(readLE(&bytes[c.check], 4), 1u);
        EXPECT_EQ(readLE(&bytes[c.shortcut], c.p), 0x0102030405060708ull >> (64 - 8 * c.p));
        for (std::size_t i = layout.size; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0xCC) << "written past " << i;
    }
}

TEST(RecordLayout, LongNamesAreCutInsideTheField) {
    const auto layout = recordLayout(sizeof(void*));
    std::vector<unsigned char> bytes(layout.size, 0xCC);
    const std::u16string longName(200, u'x');
    quorvel::writeRecord(bytes.data(), layout, longName, 0, 0, false, 0);
    // The field's 128 bytes hold 64 units, one of them the terminator, so 63 of the 200 letters
    // stay.
    EXPECT_EQ(nameAt(bytes.data()), std::u16string(63, u'x'));
    EXPECT_EQ(readLE(&bytes[126], 2), 0u);  // terminator in the last unit of the field

    // A surrogate pair straddling the cut is dropped whole.
    const std::u16string pairAtCut = std::u16string(62, u'a') + u"\U0001F600" + u"b";
    // 62 letters and the pair make 64 units, one too many, and the limit falls between the two
    // halves.
    EXPECT_EQ(quorvel::fitItemName(pairAtCut), std::u16string(62, u'a'));
    const std::u16string pairInside = std::u16string(61, u'a') + u"\U0001F600" + u"b";
    // 61 + 2 is exactly 63, so the pair stays and only the last letter goes.
    EXPECT_EQ(quorvel::fitItemName(pairInside), std::u16string(61, u'a') + u"\U0001F600");
    EXPECT_EQ(quorvel::fitItemName(u"Create Table"), u"Create Table");
}

TEST(ShortcutKeyTest, KeyCodeMustFitAByte) {
    EXPECT_EQ(ShortcutKey(true, false, true, 255)._key, 255);
    EXPECT_EQ(ShortcutKey(false, false, false, 0)._key, 0);
    // Cut to a byte, 256 would become 0, which stands for no shortcut, and -1 would become 255, a
    // valid code; both have to throw instead.
    EXPECT_THROW(ShortcutKey(false, false, false, 256), std::overflow_error);
    EXPECT_THROW(ShortcutKey(false, false, false, -1), std::overflow_error);
}

TEST(FuncItemsTest, EmptyTableHasNoArray) {
    const FuncItems items;
    EXPECT_EQ(items.NativePointer(), nullptr);
    EXPECT_TRUE(items.Items().empty());
}

TEST(FuncItemsTest, AddMovesTheArrayAndKeepsEarlierRecords) {
    FuncItems items;
    items.Add(makeFuncItem(0, u"Create Table", commandA, ShortcutKey(true, false, false, 'T'), false));
    const unsigned char* const first = record(items, 0);
    // Kept as a number while the first array is still valid, because the pointer above must not be
    // read after the next Add.
    const auto shortcutAddress = readLE(first + kNativeLayout.pShKey, sizeof(void*));
    ASSERT_NE(shortcutAddress, 0u);

    items.Add(makeFuncItem(1, u"About", commandB, ShortcutKey{}, true));
    ASSERT_EQ(items.Items().size(), 2u);

    const unsigned char* r0 = record(items, 0);
    EXPECT_EQ(nameAt(r0), u"Create Table");
    EXPECT_EQ(readLE(r0 + kNativeLayout.pFunc, sizeof(void*)), reinterpret_cast<std::uintptr_t>(&commandA));
    EXPECT_EQ(readLE(r0 + kNativeLayout.cmdID, 4), 0u);
    EXPECT_EQ(readLE(r0 + kNativeLayout.init2Check, 4), 0u);
    // The record only points to its key bytes, so the array can grow without moving them: the
    // address and the content behind it must stay as they were.
    EXPECT_EQ(readLE(r0 + kNativeLayout.pShKey, sizeof(void*)), shortcutAddress);
    const auto* key = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(shortcutAddress));
    EXPECT_EQ(key[0], 1);
    EXPECT_EQ(key[1], 0);
    EXPECT_EQ(key[2], 0);
    EXPECT_EQ(key[3], 'T');

    const unsigned char* r1 = record(items, 1);
    EXPECT_EQ(nameAt(r1), u"About");
    EXPECT_EQ(readLE(r1 + kNativeLayout.pFunc, sizeof(void*)), reinterpret_cast<std::uintptr_t>(&commandB));
    EXPECT_EQ(readLE(r1 + kNativeLayout.cmdID, 4), 1u);
    EXPECT_EQ(readLE(r1 + kNativeLayout.init2Check, 4), 1u);
    EXPECT_EQ(readLE(r1 + kNativeLayout.pShKey, sizeof(void*)), 0u);
}

TEST(FuncItemsTest, ShortcutRules) {
    FuncItems items;
    // Key code 0 means no shortcut whatever the modifiers say, so three set flags still give a
    // null pointer, and the item's own copy is cleared too.
    items.Add(makeFuncItem(0, u"none", nullptr, ShortcutKey(true, true, true, 0), false));
    EXPECT_EQ(readLE(record(items, 0) + kNativeLayout.pShKey, sizeof(void*)), 0u) << "key 0 stores null";
    EXPECT_EQ(readLE(record(items, 0) + kNativeLayout.pFunc, sizeof(void*)), 0u) << "no function stores null";
    EXPECT_EQ(items.Items()[0]._pShKey._isCtrl, 0) << "a key-less shortcut is all zero";
}

TEST(FuncItemsTest, RefreshReadsTheHostsIdentifiers) {
    FuncItems items;
    items.Add(makeFuncItem(0, u"a", commandA, ShortcutKey{}, false));
    items.Add(makeFuncItem(1, u"b", commandB, ShortcutKey{}, false));
    items.RefreshItems();
    EXPECT_EQ(items.Items()[0]._cmdID, 0);
    EXPECT_EQ(items.Items()[1]._cmdID, 1);

    // Plays the host's part by overwriting the identifiers in place. The negative one shows that
    // the field is read as signed.
    auto* base = static_cast<unsigned char*>(items.NativePointer());
    const std::int32_t ids[] = {22001, -5};
    for (std::size_t i = 0; i < 2; ++i) std::memcpy(base + i * kNativeLayout.size + kNativeLayout.cmdID, &ids[i], 4);
    // Taken after the identifiers are written, so a difference later can only come from the
    // refresh itself.
    const std::vector<unsigned char> before(base, base + 2 * kNativeLayout.size);
    items.RefreshItems();
    EXPECT_EQ(items.Items()[0]._cmdID, 22001);
    EXPECT_EQ(items.Items()[1]._cmdID, -5);
    EXPECT_EQ(items.Items()[1]._itemName, u"b");
    EXPECT_EQ(std::vector<unsigned char>(base, base + 2 * kNativeLayout.size), before) << "refresh writes nothing";
}

TEST(FuncItemsTest, DisposeTwiceReleasesOnce) {
    // Under AddressSanitizer a second release or a leak fails this test.
    FuncItems items;
    // Both entries have a real key code, so the release has to deal with the key bytes as well as
    // the array.
    items.Add(makeFuncItem(0, u"a", commandA, ShortcutKey(false, true, false, 'A'), false));
    items.Add(makeFuncItem(1, u"b", commandB, ShortcutKey(false, false, true, 'B'), false));
    items.Dispose();
    EXPECT_EQ(items.NativePointer(), nullptr);
    items.Dispose();
    items.RefreshItems();  // harmless after release
}

TEST(FuncItemsTest, SetCommandFormsFillTheRest) {
    // Looks at the item alone, before any table or native record is involved.
    const FuncItem item = makeFuncItem(3, u"X", commandA, ShortcutKey(true, false, false, 'X'), true);
    EXPECT_EQ(item._cmdID, 3);
    EXPECT_EQ(item._itemName, u"X");
    EXPECT_EQ(item._pFunc, &commandA);
    EXPECT_EQ(item._pShKey._key, 'X');
    EXPECT_TRUE(item._init2Check);
}

}  // namespace
