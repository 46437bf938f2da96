/*
 * Loads a plugin DLL into the editor window, builds its menu from the command records the DLL
 * returns, and passes commands and notifications to it. A successful load() leaves module_, array_
 * and count_ set, and the later calls depend on them. chooseCommand() sends WM_COMMAND with an
 * identifier, and onMenuCommand() turns such an identifier back into a record index and calls the
 * function stored there. unload() clears the record pointer together with the module, because the
 * array came from the DLL. The shutdown notification has to go out while the library is still
 * loaded.
 */
#include "standin/plugin_host.h"

#include <cstring>

#include "host/func_items.h"
#include "host/host.h"
#include "host/host_messages.h"
#include "standin/notification.h"

namespace standin {
namespace {

using IsUnicode = BOOL (*)();
using SetInfo = void (*)(quorvel::NppData);
using GetFuncsArray = void* (*)(int*);
using MessageProc = LRESULT (*)(UINT, WPARAM, LPARAM);
using GetName = const wchar_t* (*)();
using BeNotified = void (*)(quorvel::SCNotification*);

// The array is untyped here, so the stride comes from kNativeLayout: record 2 starts 2 * size
// bytes in.
const unsigned char* recordAt(void* array, int index) {
    return static_cast<const unsigned char*>(array) + static_cast<std::size_t>(index) * quorvel::kNativeLayout.size;
}

}  // namespace

PluginHost::PluginHost(bool visible) : Editor(visible) {
    // The cast works because wchar_t is 16 bits wide on Windows, and the temporary path lives
    // until the full expression ends, after the copy is made.
    setConfigDir(std::u16string(reinterpret_cast<const char16_t*>((programDir() + L"\\plugins\\Config").c_str())));
}

PluginHost::~PluginHost() {
    // After onClose() or unload() module_ is null, so the plugin does not get a second shutdown
    // notification.
    if (module_ != nullptr) shutdownAndUnload();
}

std::wstring PluginHost::programDir() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    // Cuts at the last separator of either kind: C:\npp\tests.exe gives C:\npp. A path without a
    // separator comes back whole.
    const auto slash = dir.find_last_of(L"\\/");
    return slash == std::wstring::npos ? dir : dir.substr(0, slash);
}

// Always returns false, so load() can record the reason, drop the library and leave in one
// statement.
bool PluginHost::refuse(std::wstring why) {
    loadError_ = std::move(why);
    if (module_ != nullptr) ::FreeLibrary(module_);
    module_ = nullptr;
    return false;
}

bool PluginHost::load(const std::wstring& pluginsDir, const std::wstring& name) {
    loadError_.clear();
    const std::wstring path = pluginsDir + L"\\" + name + L"\\" + name + L".dll";
    // With this flag and a full path, Windows looks for the DLL's own dependencies in the DLL's
    // folder instead of the program's.
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ == nullptr)
        return refuse(L"Cannot load " + path + L" (error " + std::to_wstring(::GetLastError()) + L").");

    const auto isUnicode = entry<IsUnicode>("isUnicode");
    if (isUnicode == nullptr) return refuse(name + L".dll is not a plugin: it has no isUnicode.");
    if (!isUnicode()) return refuse(name + L".dll is an ANSI plugin, which this editor does not load.");
    const auto getName = entry<GetName>("getName");
    const auto setInfo = entry<SetInfo>("setInfo");
    const auto getFuncsArray = entry<GetFuncsArray>("getFuncsArray");
    const auto messageProc = entry<MessageProc>("messageProc");
    const auto beNotified = entry<BeNotified>("beNotified");
    // Checks all five entry points before calling any of them, so a refusal here names the first
    // missing one and the plugin has not been given the editor's handles.
    for (const auto& [present, what] : {std::pair{getName != nullptr, L"getName"},
                                        {setInfo != nullptr, L"setInfo"},
                                        {getFuncsArray != nullptr, L"getFuncsArray"},
                                        {messageProc != nullptr, L"messageProc"},
                                        {beNotified != nullptr, L"beNotified"}}) {
        if (!present) return refuse(name + L".dll is not a plugin: it has no " + what + L".");
    }
    const wchar_t* const shownName = getName();
    pluginName_ = shownName != nullptr ? shownName : L"";

    setInfo(nppData());
    count_ = 0;
    array_ = getFuncsArray(&count_);
    // This precedes all menu work, so a plugin refused here leaves no half-built menu behind.
    if (array_ == nullptr || count_ <= 0) {
        return refuse(name + L".dll answers no commands, so it is not loaded. The editor would offer to delete it.");
    }

    // Plugins > name > commands; the editor writes its own identifiers into the records.
    menuBar_ = ::GetMenu(mainWindow());
    if (menuBar_ == nullptr) {
        menuBar_ = ::CreateMenu();
        ::SetMenu(mainWindow(), menuBar_);
    }
    HMENU plugins = ::CreatePopupMenu();
    submenu_ = ::CreatePopupMenu();
    for (int i = 0; i < count_; ++i) {
        const unsigned char* record = recordAt(array_, i);
        const auto* itemName = reinterpret_cast<const wchar_t*>(record + quorvel::kNativeLayout.itemName);
        std::int32_t check = 0;
        // Fields are copied by byte offset, which needs neither a matching struct declaration nor
        // an aligned record.
        std::memcpy(&check, record + quorvel::kNativeLayout.init2Check, sizeof check);
        // Identifiers are consecutive from kFirstCommandId, so record 1 gets 22001 and the index
        // can be recovered by subtraction.
        const UINT id = kFirstCommandId + static_cast<UINT>(i);
        ::AppendMenuW(submenu_, MF_STRING | (check != 0 ? MF_CHECKED : 0), id, itemName);
        const std::int32_t assigned = static_cast<std::int32_t>(id);
        std::memcpy(static_cast<unsigned char*>(array_) + static_cast<std::size_t>(i) * quorvel::kNativeLayout.size +
                        quorvel::kNativeLayout.cmdID,
                    &assigned, sizeof assigned);
    }
    ::AppendMenuW(plugins, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu_), pluginName_.c_str());
    ::AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(plugins), L"Plugins");
    // The editor's own switch between light and dark, as in its preferences.
    const HMENU view = ::CreatePopupMenu();
    ::AppendMenuW(view, MF_STRING | (darkMode() ? MF_CHECKED : 0), kDarkModeCommandId, L"Dark mode");
    ::AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"View");
    ::DrawMenuBar(mainWindow());

    // Sent last, when the menu exists and each record already holds its assigned identifier.
    notify(quorvel::NPPN_TBMODIFICATION);
    notify(quorvel::NPPN_READY);
    return true;
}

std::vector<std::wstring> PluginHost::menuItems() const {
    std::vector<std::wstring> items;
    if (submenu_ == nullptr) return items;
    const int n = ::GetMenuItemCount(submenu_);
    for (int i = 0; i < n; ++i) {
        // Holds 127 characters and the terminator; longer item texts are cut.
        wchar_t text[128] = {};
        ::GetMenuStringW(submenu_, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.emplace_back(text);
    }
    return items;
}

void PluginHost::chooseCommand(int index) {
    ::SendMessageW(mainWindow(), WM_COMMAND, MAKEWPARAM(kFirstCommandId + static_cast<UINT>(index), 0), 0);
}

bool PluginHost::onMenuCommand(UINT id) {
    if (id == kDarkModeCommandId) {
        switchDarkMode(!darkMode());
        ::CheckMenuItem(menuBar_, kDarkModeCommandId, MF_BYCOMMAND | (darkMode() ? MF_CHECKED : MF_UNCHECKED));
        return true;
    }
    // With two commands, 22000 and 22001 are accepted and 22002 is left to the caller. The module
    // test comes first because the records are gone once the library is unloaded.
    if (module_ == nullptr || id < kFirstCommandId || id >= kFirstCommandId + static_cast<UINT>(count_)) return false;
    quorvel::CommandFunction function = nullptr;
    std::memcpy(&function, recordAt(array_, static_cast<int>(id - kFirstCommandId)) + quorvel::kNativeLayout.pFunc,
                sizeof function);
    // A record without a function still counts as handled; it just does nothing.
    if (function != nullptr) function();
    return true;
}

void PluginHost::notify(unsigned code) {
    const auto beNotified = entry<BeNotified>("beNotified");
    if (module_ == nullptr || beNotified == nullptr) return;
    // The record lives on this stack frame, so it is valid only until beNotified returns.
    Notification notification(mainWindow(), code);
    beNotified(notification.get());
}

void PluginHost::shutdownAndUnload() {
    notify(quorvel::NPPN_SHUTDOWN);
    unload();
}

void PluginHost::unload() {
    // Makes a repeated call harmless, for example when the window closes after the plugin was
    // already unloaded.
    if (module_ == nullptr) return;
    ::FreeLibrary(module_);
    module_ = nullptr;
    array_ = nullptr;
    count_ = 0;
    if (menuBar_ != nullptr && mainWindow() != nullptr) {
        while (::GetMenuItemCount(menuBar_) > 0) ::DeleteMenu(menuBar_, 0, MF_BYPOSITION);
        ::DrawMenuBar(mainWindow());
    }
    menuBar_ = nullptr;  // gone with the main window otherwise
    // DeleteMenu destroys the popups below a deleted item, so this handle must not be used again;
    // menuItems() answers with an empty list from here on.
    submenu_ = nullptr;
}

void PluginHost::onClose() {
    // As the editor: shutdown notification, its windows go, then the library.
    notify(quorvel::NPPN_SHUTDOWN);
    Editor::onClose();
    // Only now, since windows that go in the previous call may still run plugin code.
    unload();
}

}  // namespace standin

namespace standin {

void PluginHost::switchDarkMode(bool dark) {
    setDarkMode(dark);
    notify(quorvel::NPPN_DARKMODECHANGED);
}

}  // namespace standin
