#pragma once

#include <windows.h>

#include <cstdint>

namespace quorvel {

enum class InsertOutcome {
    Written,
    ReadOnly,  // the view's document refuses changes: nothing was sent
};

// Writes the table into `view` at the caret, one SCI_REPLACESEL per fragment. A caret in
// virtual space has that space filled first, as a paste there does.
InsertOutcome InsertTable(HWND view, std::int32_t rows, std::int32_t columns) noexcept;

}  // namespace quorvel
