#pragma once

#include <windows.h>

#include <cstdint>

namespace quorvel {

// Writes the table into `view` at the caret, one SCI_REPLACESEL per fragment.
void InsertTable(HWND view, std::int32_t rows, std::int32_t columns) noexcept;

}  // namespace quorvel
