// The table's fragments collected, and joined into the text a view ends up with.
#pragma once

#include <string>
#include <vector>

#include "commands/table_text.h"

namespace testing_support {

inline std::vector<std::string> collectFragments(int rows, int columns) {
    std::vector<std::string> out;
    quorvel::forEachTableFragment(rows, columns, [&out](const char* f) { out.emplace_back(f); });
    return out;
}

inline std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts) text += p;
    return text;
}

}  // namespace testing_support
