// The command table the host builds its menu from: plugin-side records and the
// native array in the host's layout. Host-independent: the pointer size comes from the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

using CommandFunction = void (*)();

struct ShortcutKey {
    std::uint8_t _isCtrl = 0;
    std::uint8_t _isAlt = 0;
    std::uint8_t _isShift = 0;
    std::uint8_t _key = 0;  // virtual-key code; 0: no shortcut

    constexpr ShortcutKey() = default;
    // Throws std::overflow_error when key is outside 0-255.
    ShortcutKey(bool ctrl, bool alt, bool shift, int key);
};
static_assert(sizeof(ShortcutKey) == 4);

struct FuncItem {
    std::u16string _itemName;
    CommandFunction _pFunc = nullptr;
    std::int32_t _cmdID = 0;
    bool _init2Check = false;
    ShortcutKey _pShKey;
};

// Offsets of one native record for a pointer size P.
struct RecordLayout {
    std::size_t pointerSize;
    std::size_t itemName;
    std::size_t pFunc;
    std::size_t cmdID;
    std::size_t init2Check;
    std::size_t pShKey;
    std::size_t size;
};

constexpr RecordLayout recordLayout(std::size_t p) noexcept {
    return {p, 0, 128, 128 + p, 132 + p, 136 + p, 136 + 2 * p};
}

inline constexpr std::size_t kItemNameUnits = 64;  // terminator included

// The record as the host declares it, for this build.
struct NativeFuncItem {
    char16_t _itemName[kItemNameUnits];
    CommandFunction _pFunc;
    std::int32_t _cmdID;
    std::int32_t _init2Check;
    ShortcutKey* _pShKey;
};

inline constexpr RecordLayout kNativeLayout = recordLayout(sizeof(void*));
static_assert(offsetof(NativeFuncItem, _itemName) == kNativeLayout.itemName);
static_assert(offsetof(NativeFuncItem, _pFunc) == kNativeLayout.pFunc);
static_assert(offsetof(NativeFuncItem, _cmdID) == kNativeLayout.cmdID);
static_assert(offsetof(NativeFuncItem, _init2Check) == kNativeLayout.init2Check);
static_assert(offsetof(NativeFuncItem, _pShKey) == kNativeLayout.pShKey);
static_assert(sizeof(NativeFuncItem) == kNativeLayout.size);
static_assert(sizeof(void*) != 4 || sizeof(NativeFuncItem) == 144);
static_assert(sizeof(void*) != 8 || sizeof(NativeFuncItem) == 152);

// The part of a name that fits the record: at most 63 units, never half a surrogate pair.
std::u16string_view fitItemName(std::u16string_view name) noexcept;

// Writes one record at `dst` in `layout`; addresses are written little-endian in P bytes.
void writeRecord(unsigned char* dst, const RecordLayout& layout, std::u16string_view name, std::uint64_t function,
                 std::int32_t cmdID, bool init2Check, std::uint64_t shortcut) noexcept;

class FuncItems {
public:
    FuncItems() = default;
    ~FuncItems() { Dispose(); }
    FuncItems(const FuncItems&) = delete;
    FuncItems& operator=(const FuncItems&) = delete;

    // Appends one command; the native array moves. On std::bad_alloc (memory ran out)
    // the table is exactly as it was.
    void Add(const FuncItem& funcItem);
    // Copies the identifiers the host wrote into the array back into Items().
    void RefreshItems() noexcept;
    // Releases the native memory, once.
    void Dispose() noexcept;
    // Drops every command and its native memory: the table as before the first Add.
    // Only before the host has the array, to take back a registration that half failed.
    void Clear() noexcept;

    void* NativePointer() const noexcept { return _nativePointer; }
    const std::vector<FuncItem>& Items() const noexcept { return _funcItems; }

private:
    void releaseAll() noexcept;

    std::vector<FuncItem> _funcItems;
    std::int32_t _sizeFuncItem = static_cast<std::int32_t>(kNativeLayout.size);
    std::vector<void*> _shortCutKeys;
    void* _nativePointer = nullptr;
    bool _disposed = false;
};

// The record SetCommand builds: the shortcut is kept only when its key is set.
// std::bad_alloc when memory runs out.
FuncItem makeFuncItem(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                      ShortcutKey shortcut, bool checkOnInit);

}  // namespace quorvel
