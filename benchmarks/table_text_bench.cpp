// Fragment generation, natively: ns per fragment and heap allocations per table, against
// a loop that hands out the same fragments precomputed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "commands/table_text.h"

namespace {

using bench::allocations;

// Times whole tables; the counter is read before and after each one, so only allocations made
// during generation are added up. DoNotOptimize keeps the compiler from dropping the otherwise
// unused pointers.
void generate(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    const auto columns = static_cast<std::int32_t>(state.range(1));
    long allocated = 0;
    for (auto _ : state) {
        const long before = allocations.load();
        quorvel::forEachTableFragment(rows, columns, [](const char* f) { benchmark::DoNotOptimize(f); });
        allocated += allocations.load() - before;
    }
    const auto fragments = static_cast<double>(quorvel::tableFragmentCount(rows, columns));
    state.counters["fragments"] = fragments;
    // A rate divides by the elapsed time and kInvert turns that over, giving seconds per fragment:
    // 1,000 fragments in 2 microseconds come out as 2e-9, which is 2 ns.
    state.counters["ns_per_fragment"] = benchmark::Counter(fragments * static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_table"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

// The limit: the same fragments, already made, handed to the same sink.
void precomputed(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    const auto columns = static_cast<std::int32_t>(state.range(1));
    std::vector<std::string> texts;
    quorvel::forEachTableFragment(rows, columns, [&](const char* f) { texts.emplace_back(f); });
    std::vector<const char*> fragments;
    // Pointers are taken only once texts is complete: growth moves the strings, and a short one
    // may store its characters inside the object, so an earlier c_str() could dangle.
    for (const auto& t : texts) fragments.push_back(t.c_str());
    for (auto _ : state) {
        for (const char* f : fragments) benchmark::DoNotOptimize(f);
    }
    state.counters["ns_per_fragment"] =
        benchmark::Counter(static_cast<double>(fragments.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Arguments are rows, then columns, the same shapes for both functions so their results pair up.
// Only the statistics over five repetitions are reported.
BENCHMARK(generate)->Args({1, 1})->Args({50, 50})->Args({500, 500})->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(precomputed)->Args({1, 1})->Args({50, 50})->Args({500, 500})->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
