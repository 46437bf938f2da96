// The plugin's own side: start-up, shutdown and the menu commands.
#pragma once

#include <string>

namespace quorvel {

class Main {
public:
    Main() = delete;

    static constexpr char16_t PluginName[] = u"Quorvel";
    static std::u16string iniFilePath;  // empty while there is no usable settings file
    static bool someSetting;

    // Runs from setInfo: settings first, then the two commands.
    static void CommandMenuInit() noexcept;
    static void SetToolBarIcon() noexcept;
    static void PluginCleanUp() noexcept;
    // Closes every window of ours still open.
    static void PluginCleanUpWindows() noexcept;
    // The user switched the editor between light and dark: open windows follow.
    static void DarkModeChanged() noexcept;

    static void myMenuFunction() noexcept;
    static void myMenuFunctionabout() noexcept;
};

}  // namespace quorvel
