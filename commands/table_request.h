// What the table window asks for: both counts read and checked, or what to tell the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

struct TableRequest {
    std::int32_t rows;
    std::int32_t columns;
};

enum class CountField { Rows, Columns };

struct RequestProblem {
    CountField field;  // the field to put the user back into
    std::u16string message;
};

// Reads both texts as counts and checks the table's size; std::bad_alloc when memory
// runs out for the texts.
std::variant<TableRequest, RequestProblem> readTableRequest(std::u16string_view rowsText,
                                                            std::u16string_view columnsText);

// What the user is told when a table stopped after `sent` of its fragments, because the
// view was changed while it went in; std::bad_alloc when memory runs out.
std::u16string stoppedTableMessage(std::uint64_t sent, std::int32_t rows, std::int32_t columns);

// 20000 -> "20,000"; std::bad_alloc when memory runs out.
std::u16string groupedDecimal(std::int64_t value);

}  // namespace quorvel
