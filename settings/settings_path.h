// Where the settings file lives, from the directory text the host gives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// directory + fileName, with a backslash between unless the directory already ends
// with '\', '/' or ':'. No path for an empty directory: never a file relative to
// whatever the current directory happens to be. std::bad_alloc when memory runs out.
std::optional<std::u16string> settingsFilePath(std::u16string_view directory, std::u16string_view fileName);

// Lengths of the directory's ancestors and of itself, shortest first: the
// directories to create, in order, so that missing parents come first.
// std::bad_alloc when memory runs out.
std::vector<std::size_t> directoryPrefixLengths(std::u16string_view directory);

}  // namespace quorvel
