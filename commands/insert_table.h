#pragma once

#include <windows.h>

#include <cstdint>

namespace quorvel {

enum class InsertOutcome {
    Written,
    ReadOnly,  // the view's document refuses changes: nothing was sent
    Stopped,   // the view was changed by another hand meanwhile: the rest was not sent
};

struct InsertResult {
    InsertOutcome outcome;
    std::uint64_t sent;  // fragments the view received
};

// Told how far a long table has come, every so often while it goes in.
class InsertProgress {
public:
    virtual void show(std::uint64_t sent, std::uint64_t total) noexcept = 0;

protected:
    ~InsertProgress() = default;
};

// Writes the table into `view` at the caret, one SCI_REPLACESEL per fragment. A caret in
// virtual space has that space filled first, as a paste there does. While it goes in, the
// thread takes the messages other threads send it, and stops if they changed the view.
InsertResult InsertTable(HWND view, std::int32_t rows, std::int32_t columns,
                         InsertProgress* progress = nullptr) noexcept;

}  // namespace quorvel
