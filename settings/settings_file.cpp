#include "settings/settings_file.h"

#include "host/host.h"
#include "settings/settings_path.h"

namespace quorvel {
namespace {

bool isDirectory(const std::u16string& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(wide(path.c_str()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the directory and its missing parents; true when it exists afterwards.
bool ensureDirectory(std::u16string_view directory) {
    const std::u16string whole(directory);
    if (isDirectory(whole)) return true;
    for (const std::size_t length : directoryPrefixLengths(directory)) {
        const std::u16string prefix(directory.substr(0, length));
        // Drive roots and existing parents fail here harmlessly; only the end result counts.
        if (!isDirectory(prefix)) ::CreateDirectoryW(wide(prefix.c_str()), nullptr);
    }
    return isDirectory(whole);
}

}  // namespace

std::u16string locateSettingsFile(HWND nppHandle, std::u16string_view fileName) {
    char16_t buffer[kPluginsConfigDirUnits] = {};
    ::SendMessageW(nppHandle, NPPM_GETPLUGINSCONFIGDIR, kPluginsConfigDirUnits, reinterpret_cast<LPARAM>(buffer));
    buffer[kPluginsConfigDirUnits - 1] = u'\0';  // whatever the host did, the text ends here
    const std::u16string_view directory(buffer);
    const auto path = settingsFilePath(directory, fileName);
    if (!path || !ensureDirectory(directory)) return {};
    return *path;
}

bool loadSetting(const std::u16string& iniFilePath) noexcept {
    return ::GetPrivateProfileIntW(wide(kSettingsSection), wide(kSettingsKey), 0, wide(iniFilePath.c_str())) != 0;
}

void saveSetting(const std::u16string& iniFilePath, bool value) noexcept {
    ::WritePrivateProfileStringW(wide(kSettingsSection), wide(kSettingsKey), value ? L"1" : L"0",
                                 wide(iniFilePath.c_str()));
}

}  // namespace quorvel
