// Registration through PluginBase.SetCommand in its four forms, into the native array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/plugin_base.h"

namespace {

using quorvel::kNativeLayout;
using quorvel::PluginBase;
using quorvel::ShortcutKey;

// Never called here: the checks only ask whether a function pointer was stored, so an empty body
// is enough.
void command() {}

TEST(CommandTable, SetCommandFormsIntoTheNativeArray) {
    quorvel::FuncItems& table = PluginBase::_funcItems;
    // The table is a static member shared by the whole process, so entries may already be in it.
    // Counting from the size found here keeps the record indexes below right whatever ran earlier.
    const std::size_t first = table.Items().size();
    PluginBase::SetCommand(10, u"plain", command);
    PluginBase::SetCommand(11, u"with key", command, ShortcutKey(true, false, true, 'K'));
    PluginBase::SetCommand(12, u"checked", command, true);
    // No function and key code 0: the record must hold null for both pointers, even though one
    // modifier flag is set.
    PluginBase::SetCommand(13, u"both", nullptr, ShortcutKey(false, true, false, 0), true);
    // Fatal on purpose: the loop below reads four records from raw memory and would run past the
    // array if fewer had been added.
    ASSERT_EQ(table.Items().size(), first + 4);

    struct Expected {
        const char16_t* name;
        std::int32_t id;
        bool check;
        bool shortcut;
        bool function;
    };
    const Expected expected[] = {{u"plain", 10, false, false, true},
                                 {u"with key", 11, false, true, true},
                                 {u"checked", 12, true, false, true},
                                 {u"both", 13, true, false, false}};
    const auto* base = static_cast<const unsigned char*>(table.NativePointer());
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned char* record = base + (first + i) * kNativeLayout.size;
        std::int32_t id = 0, check = 0;
        void* shortcut = nullptr;
        void* function = nullptr;
        // Copying bytes out avoids any assumption about the alignment or type of the native
        // memory.
        std::memcpy(&id, record + kNativeLayout.cmdID, 4);
        std::memcpy(&check, record + kNativeLayout.init2Check, 4);
        std::memcpy(&shortcut, record + kNativeLayout.pShKey, sizeof shortcut);
        std::memcpy(&function, record + kNativeLayout.pFunc, sizeof function);
        // The name where the host reads it: UTF-16 from the record's first byte, then a NUL unit.
        std::u16string name;
        // The offsets run from 0 to 126, which is 64 units, so a name without a terminator stops
        // at the end of its field and is not read on into the function pointer.
        for (std::size_t at = 0; at + 1 < 128; at += 2) {
            char16_t unit = 0;
            std::memcpy(&unit, record + at, 2);
            if (unit == u'\0') break;
            name += unit;
        }
        EXPECT_EQ(name, expected[i].name) << i;
        EXPECT_EQ(id, expected[i].id);
        EXPECT_EQ(check, expected[i].check ? 1 : 0) << i;
        EXPECT_EQ(shortcut != nullptr, expected[i].shortcut) << i;
        EXPECT_EQ(function != nullptr, expected[i].function) << i;
        if (expected[i].shortcut) {
            // The pointer leads to four bytes, the three flags as 0 or 1 in argument order and
            // then the key code: (true, false, true, 'K') becomes 1, 0, 1, 'K'.
            const auto* key = static_cast<const unsigned char*>(shortcut);
            EXPECT_EQ(key[0], 1);
            EXPECT_EQ(key[1], 0);
            EXPECT_EQ(key[2], 1);
            EXPECT_EQ(key[3], 'K');
        }
    }
}

}  // namespace
