// Replaces the global allocation functions to count them; in a file of its own so the
// compiler does not pair them with the standard ones it inlines elsewhere.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

std::atomic<long> bench::allocations{0};

void* operator new(std::size_t size) {
    bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
