// The stand-in editor loading a plugin DLL the way Notepad++ does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "standin/editor.h"

namespace standin {

class PluginHost : public Editor {
public:
    static constexpr UINT kFirstCommandId = 22000;     // the editor's first plugin command identifier
    static constexpr UINT kDarkModeCommandId = 21000;  // View > Dark mode

    explicit PluginHost(bool visible = false);
    ~PluginHost() override;

    // Loads pluginsDir\name\name.dll: isUnicode, getName, setInfo, getFuncsArray, the
    // menu, the identifiers, NPPN_TBMODIFICATION, NPPN_READY. False with loadError() on refusal.
    bool load(const std::wstring& pluginsDir, const std::wstring& name);
    const std::wstring& loadError() const noexcept { return loadError_; }
    bool loaded() const noexcept { return module_ != nullptr; }

    // The folder beside the program that holds plugins\ and plugins\Config.
    static std::wstring programDir();

    const std::wstring& pluginName() const noexcept { return pluginName_; }
    int commandCount() const noexcept { return count_; }
    void* commandArray() const noexcept { return array_; }
    std::vector<std::wstring> menuItems() const;

    // As if the user chose the plugin's command `index` from the menu.
    void chooseCommand(int index);
    // Sends a notification with the code, in a record as large as the editor's.
    void notify(unsigned code);
    // The user switches the editor between light and dark: its answer changes, and the
    // plugin is told (NPPN_DARKMODECHANGED).
    void switchDarkMode(bool dark);
    // NPPN_SHUTDOWN, then the library is unloaded (the windows stay for tests to look at).
    void shutdownAndUnload();
    // Unloads without a shutdown notification.
    void unload();

protected:
    bool onMenuCommand(UINT id) override;
    void onClose() override;

private:
    template <class F>
    F entry(const char* name) const noexcept {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }
    bool refuse(std::wstring why);

    HMODULE module_ = nullptr;
    std::wstring pluginName_;
    std::wstring loadError_;
    void* array_ = nullptr;
    int count_ = 0;
    HMENU menuBar_ = nullptr;
    HMENU submenu_ = nullptr;
};

}  // namespace standin
