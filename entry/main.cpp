#include "entry/main.h"

#include "commands/frmAbout.h"
#include "commands/frmtable.h"
#include "commands/modeless_window.h"
#include "host/plugin_base.h"
#include "settings/settings_file.h"

namespace quorvel {

std::u16string Main::iniFilePath;
bool Main::someSetting = false;

void Main::CommandMenuInit() noexcept {
    // A settings failure must not cost the menu: the editor refuses a plugin with no commands.
    try {
        iniFilePath = locateSettingsFile(PluginBase::nppData._nppHandle, std::u16string(PluginName) + u".ini");
        someSetting = !iniFilePath.empty() && loadSetting(iniFilePath);
    } catch (...) {
        iniFilePath.clear();
        someSetting = false;
    }
    try {
        PluginBase::SetCommand(0, u"Create Table", myMenuFunction, ShortcutKey{});
        PluginBase::SetCommand(1, u"About", myMenuFunctionabout, ShortcutKey{});
    } catch (...) {
        // Out of memory. Half a menu would be a broken plugin; with none, the editor
        // tells the user that it could not load it.
        PluginBase::_funcItems.Clear();
    }
}

void Main::SetToolBarIcon() noexcept {}

void Main::PluginCleanUp() noexcept {
    if (!iniFilePath.empty()) saveSetting(iniFilePath, someSetting);
    // The library is unloaded after this; no window of ours may outlive its code.
    PluginCleanUpWindows();
}

void Main::PluginCleanUpWindows() noexcept { ModelessWindow::closeAll(); }

void Main::DarkModeChanged() noexcept { ModelessWindow::rethemeAll(); }

void Main::myMenuFunction() noexcept { frmtable::Show(); }

void Main::myMenuFunctionabout() noexcept { frmAbout::Show(); }

}  // namespace quorvel
