/*
 * Holds the host's window handles and the command table, and funnels the shorter SetCommand forms
 * into the one that adds a record.
 */
#include "host/plugin_base.h"

namespace quorvel {

NppData PluginBase::nppData{};
FuncItems PluginBase::_funcItems;

HWND PluginBase::GetCurrentScintilla() noexcept {
    // Starts at 0, so the main view is chosen if the message leaves it unwritten.
    std::int32_t which = 0;
    ::SendMessageW(nppData._nppHandle, NPPM_GETCURRENTSCINTILLA, 0, reinterpret_cast<LPARAM>(&which));
    return which != 0 ? nppData._scintillaSecondHandle : nppData._scintillaMainHandle;
}

void PluginBase::SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer) {
    SetCommand(index, commandName, functionPointer, ShortcutKey{}, false);
}

void PluginBase::SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                            ShortcutKey shortcut) {
    SetCommand(index, commandName, functionPointer, shortcut, false);
}

void PluginBase::SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                            bool checkOnInit) {
    SetCommand(index, commandName, functionPointer, ShortcutKey{}, checkOnInit);
}

void PluginBase::SetCommand(std::int32_t index, std::u16string_view commandName, CommandFunction functionPointer,
                            ShortcutKey shortcut, bool checkOnInit) {
    // Records are stored in call order; index only becomes the initial _cmdID, which RefreshItems
    // later overwrites. std::bad_alloc passes through to the caller.
    _funcItems.Add(makeFuncItem(index, commandName, functionPointer, shortcut, checkOnInit));
}

}  // namespace quorvel
