#pragma once

#include <atomic>

namespace bench {
// Every allocation through operator new in the program.
extern std::atomic<long> allocations;
}  // namespace bench
