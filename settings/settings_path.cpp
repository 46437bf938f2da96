/*
 * Works on path text alone, without touching the disk: one function joins a directory and a file
 * name, the other finds where to cut a path so that each cut names a directory.
 */
#include "settings/settings_path.h"

namespace quorvel {
namespace {

constexpr bool isSeparator(char16_t ch) noexcept { return ch == u'\\' || ch == u'/'; }

}  // namespace

std::optional<std::u16string> settingsFilePath(std::u16string_view directory, std::u16string_view fileName) {
    if (directory.empty()) return std::nullopt;
    std::u16string path(directory);
    const char16_t last = directory.back();
    if (!isSeparator(last) && last != u':') path += u'\\';
    path += fileName;
    return path;
}

std::vector<std::size_t> directoryPrefixLengths(std::u16string_view directory) {
    std::vector<std::size_t> lengths;
    for (std::size_t i = 1; i < directory.size(); ++i) {
        // A prefix ends before each separator that follows a name.
        if (isSeparator(directory[i]) && !isSeparator(directory[i - 1])) lengths.push_back(i);
    }
    std::size_t whole = directory.size();
    while (whole > 0 && isSeparator(directory[whole - 1])) --whole;
    // With "C:\a\b\" the loop already found 2, 4 and 6, so 6 is not added again; with "C:\a\b" it
    // found 2 and 4, and 6 is added here.
    if (whole > 0 && (lengths.empty() || lengths.back() != whole)) lengths.push_back(whole);
    return lengths;
}

}  // namespace quorvel
