// The plugin's one setting, in an ini file in the editor's plugin-configuration directory.
#pragma once

#include <windows.h>

#include <string>

namespace quorvel {

inline constexpr char16_t kSettingsSection[] = u"SomeSection";
inline constexpr char16_t kSettingsKey[] = u"SomeKey";

// Asks the host for its configuration directory, creates it with any missing
// parents, and returns the settings file's path; empty when there is no usable
// directory (no text, or it cannot be created).
std::u16string locateSettingsFile(HWND nppHandle, std::u16string_view fileName);

// The stored value is nonzero; false when the file, section or key is missing.
bool loadSetting(const std::u16string& iniFilePath) noexcept;

// Writes "1" or "0"; the platform creates the file, section or key when missing.
void saveSetting(const std::u16string& iniFilePath, bool value) noexcept;

}  // namespace quorvel
