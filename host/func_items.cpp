/*
 * Keeps the command table in two forms: FuncItem values for the plugin and one contiguous native
 * array for the host. Add extends both together, and RefreshItems carries identifiers from the
 * array back into the values. Shortcuts live in blocks of their own that the native records point
 * to, so those blocks must last as long as the array. Since Add replaces the array, a pointer
 * taken from NativePointer earlier is stale afterwards.
 */
#include "host/func_items.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace quorvel {
namespace {

// Lowest byte first: 0x1234 in 2 bytes becomes 34 12. Writing bytewise puts no alignment demand on
// dst.
void writeLittleEndian(unsigned char* dst, std::uint64_t value, std::size_t bytes) noexcept {
    for (std::size_t i = 0; i < bytes; ++i) dst[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t addressOf(const void* p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }

// Raw blocks come from the global allocation functions, like every other allocation of
// the plugin, so there is one allocator to reason about (and to replace in tests).
void releaseBlock(void* p) noexcept { ::operator delete(p); }

// unique_ptr's default deleter cannot delete a void pointer, hence this one.
struct FreeBlock {
    void operator()(void* p) const noexcept { releaseBlock(p); }
};
using Block = std::unique_ptr<void, FreeBlock>;

Block allocate(std::size_t bytes) {
    Block block(::operator new(bytes, std::nothrow));
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

ShortcutKey::ShortcutKey(bool ctrl, bool alt, bool shift, int key)
    : _isCtrl(ctrl ? 1 : 0), _isAlt(alt ? 1 : 0), _isShift(shift ? 1 : 0) {
    // Checked before narrowing: 256 would otherwise become 0, which means no shortcut.
    if (key < 0 || key > 255) throw std::overflow_error("shortcut key code outside 0-255");
    _key = static_cast<std::uint8_t>(key);
}

std::u16string_view fitItemName(std::u16string_view name) noexcept {
    constexpr std::size_t maxUnits = kItemNameUnits - 1;
    if (name.size() <= maxUnits) return name;
    // When a pair straddles units 62 and 63, counted from 0, only 62 units are kept.
    std::size_t n = maxUnits;
    const char16_t last = name[n - 1];
    if (last >= 0xD800 && last <= 0xDBFF) --n;  // keep the pair whole or drop it
    return name.substr(0, n);
}

// dst needs room for layout.size bytes. The fitted name has at most 63 units, so its terminator
// still lands inside the 128-byte name field.
void writeRecord(unsigned char* dst, const RecordLayout& layout, std::u16string_view name, std::uint64_t function,
                 std::int32_t cmdID, bool init2Check, std::uint64_t shortcut) noexcept {
    const std::u16string_view fitted = fitItemName(name);
    unsigned char* out = dst + layout.itemName;
    for (const char16_t unit : fitted) {
        writeLittleEndian(out, unit, 2);
        out += 2;
    }
    writeLittleEndian(out, 0, 2);
    writeLittleEndian(dst + layout.pFunc, function, layout.pointerSize);
    writeLittleEndian(dst + layout.cmdID, static_cast<std::uint32_t>(cmdID), 4);
    writeLittleEndian(dst + layout.init2Check, init2Check ? 1 : 0, 4);
    writeLittleEndian(dst + layout.pShKey, shortcut, layout.pointerSize);
}

void FuncItems::Add(const FuncItem& funcItem) {
    const auto size = static_cast<std::size_t>(_sizeFuncItem);
    // With 152-byte records, a third command has 304 old bytes, allocates 456 and is written at
    // offset 304.
    const std::size_t oldBytes = _funcItems.size() * size;
    // Everything that can fail comes before anything changes.
    Block fresh = allocate(oldBytes + size);
    Block shortcut;
    if (funcItem._pShKey._key != 0) {
        shortcut = allocate(sizeof(ShortcutKey));
        std::memcpy(shortcut.get(), &funcItem._pShKey, sizeof(ShortcutKey));
    }
    // Reserving now means the push_back after the array has been replaced cannot throw.
    _shortCutKeys.reserve(_shortCutKeys.size() + 1);
    _funcItems.push_back(funcItem);

    auto* const bytes = static_cast<unsigned char*>(fresh.get());
    if (_nativePointer != nullptr) {
        // The copied records keep their shortcut addresses, which stay valid because those blocks
        // do not move.
        std::memcpy(bytes, _nativePointer, oldBytes);
        releaseBlock(_nativePointer);
    }
    writeRecord(bytes + oldBytes, kNativeLayout, funcItem._itemName,
                addressOf(reinterpret_cast<const void*>(funcItem._pFunc)), funcItem._cmdID, funcItem._init2Check,
                addressOf(shortcut.get()));
    // Ownership passes to the list here; until then the local Block would free the shortcut if a
    // step threw.
    if (shortcut) _shortCutKeys.push_back(shortcut.release());
    _nativePointer = fresh.release();
}

void FuncItems::RefreshItems() noexcept {
    // After Dispose the values remain but the array is gone, so there is nothing to read.
    if (_nativePointer == nullptr) return;
    const auto* const bytes = static_cast<const unsigned char*>(_nativePointer);
    for (std::size_t i = 0; i < _funcItems.size(); ++i) {
        std::int32_t id = 0;
        std::memcpy(&id, bytes + i * static_cast<std::size_t>(_sizeFuncItem) + kNativeLayout.cmdID, sizeof id);
        _funcItems[i]._cmdID = id;
    }
}

void FuncItems::Dispose() noexcept {
    if (_disposed) return;
    releaseAll();
    _disposed = true;
}

// Leaves _disposed unset, so the table can be filled again and Dispose will still free it.
void FuncItems::Clear() noexcept {
    releaseAll();
    _funcItems.clear();
}

void FuncItems::releaseAll() noexcept {
    for (void* block : _shortCutKeys) releaseBlock(block);
    _shortCutKeys.clear();
    releaseBlock(_nativePointer);
    _nativePointer = nullptr;
}

FuncItem makeFuncItem(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                      ShortcutKey shortcut, bool checkOnInit) {
    FuncItem item;
    item._cmdID = index;
    item._itemName = std::u16string(commandName);
    item._pFunc = functionPointer;
    // Modifiers without a key are dropped, so Ctrl with key 0 is stored as no shortcut.
    item._pShKey = shortcut._key != 0 ? shortcut : ShortcutKey{};
    item._init2Check = checkOnInit;
    return item;
}

}  // namespace quorvel
