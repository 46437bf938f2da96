#include "commands/insert_table.h"

#include "commands/table_text.h"
#include "frame/host_messages.h"

namespace quorvel {

void InsertTable(HWND view, std::int32_t rows, std::int32_t columns) noexcept {
    forEachTableFragment(rows, columns, [view](const char* fragment) noexcept {
        ::SendMessageW(view, SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>(fragment));
    });
}

}  // namespace quorvel
