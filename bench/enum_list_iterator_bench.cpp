// Searches near the end of long enumeration lists, with a count of heap
// allocations per search to show that it does not grow with the item count.

#include "enum_list_iterator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::int64_t> allocationCount{0};

// "item0,item1,...", every tenth item with an explicit value equal to its
// position (or, with `withValues` false, none), so item i has the value i
// throughout.
std::u16string makeListText(std::int64_t itemCount, bool withValues = true) {
    std::string text;
    for (std::int64_t i = 0; i < itemCount; ++i) {
        if (i > 0)
            text += ',';
        text += "item" + std::to_string(i);
        if (withValues && i % 10 == 0)
            text += "=" + std::to_string(i);
    }
    return {text.begin(), text.end()};
}

std::u16string makeRangeText(std::int64_t itemCount) {
    const std::string text = "range 0," + std::to_string(itemCount - 1);
    return {text.begin(), text.end()};
}

template <typename Search>
void runSearches(benchmark::State &state, const std::u16string &text, Search search) {
    const auto itemCount = state.range(0);
    const auto target = static_cast<std::int32_t>(itemCount - 1);
    nw::EnumListIterator it(text);
    search(it, target); // lets the item text reach its final capacity
    const std::int64_t allocationsBefore = allocationCount.load();
    for (auto _ : state) {
        const bool found = search(it, target);
        benchmark::DoNotOptimize(found);
        if (!found)
            state.SkipWithError("item not found");
    }
    const auto searches = static_cast<double>(state.iterations());
    state.counters["allocs_per_search"] =
        static_cast<double>(allocationCount.load() - allocationsBefore) / searches;
    state.SetItemsProcessed(state.iterations() * itemCount);
}

bool byValue(nw::EnumListIterator &it, std::int32_t target) {
    return it.findValue(target);
}
bool byIndex(nw::EnumListIterator &it, std::int32_t target) {
    return it.findIndex(target);
}

void BM_ListFindValue(benchmark::State &state) {
    runSearches(state, makeListText(state.range(0)), byValue);
}
void BM_ListFindIndex(benchmark::State &state) {
    runSearches(state, makeListText(state.range(0)), byIndex);
}
// No item carries a value: the item found takes its value from its position.
void BM_ListFindIndexWithoutValues(benchmark::State &state) {
    runSearches(state, makeListText(state.range(0), false), byIndex);
}
void BM_RangeFindValue(benchmark::State &state) {
    runSearches(state, makeRangeText(state.range(0)), byValue);
}
void BM_RangeFindIndex(benchmark::State &state) {
    runSearches(state, makeRangeText(state.range(0)), byIndex);
}

// The free function builds a fresh iterator per call: a fixed number of
// allocations (the text copy and the item text), whatever the list length.
void BM_ListHasValue(benchmark::State &state) {
    const std::u16string text = makeListText(state.range(0));
    const auto target = static_cast<std::int32_t>(state.range(0) - 1);
    const std::int64_t allocationsBefore = allocationCount.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(nw::enumListHasValue(text, target));
    state.counters["allocs_per_search"] = static_cast<double>(allocationCount.load() - allocationsBefore) /
                                          static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ListFindValue)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_ListFindIndex)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_ListFindIndexWithoutValues)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_RangeFindValue)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_RangeFindIndex)->Arg(10)->Arg(1'000)->Arg(100'000);
BENCHMARK(BM_ListHasValue)->Arg(10)->Arg(1'000)->Arg(100'000);

} // namespace

// Counting replacements of the global allocation functions. Kept out of line
// so that the compiler does not pair an inlined free with operator new.
[[gnu::noinline]] void *operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void *p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
