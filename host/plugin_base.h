// Plugin-wide state: the host's window handles and the one command table.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/func_items.h"
#include "host/host.h"

namespace quorvel {

class PluginBase {
public:
    PluginBase() = delete;

    static NppData nppData;
    static FuncItems _funcItems;

    // The editing view that is current now.
    static HWND GetCurrentScintilla() noexcept;

    static void SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer);
    static void SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                           ShortcutKey shortcut);
    static void SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                           bool checkOnInit);
    static void SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                           ShortcutKey shortcut, bool checkOnInit);
};

}  // namespace quorvel
