// Each module beside its hand-written baseline, in the same run and through
// the same host: time per change of both, their ratio, and the heap
// allocations per change of both. The baseline is the least C module that does
// the same job, placed as the module is, in a shared library of its own with
// its object on the heap, and entered as the module is: through its record's
// dispatcher entry, by address. The bare call sequence of the baseline, called
// directly, is measured too, as an informative figure.
//
// One benchmark iteration is one round: a batch of changes of each side (the
// order rotates from round to round), each timed on its own by the thread's
// CPU clock, so that time the thread spends waiting for a processor (other
// builds on the machine) counts for no side. The batch is sized once so that
// it lasts a few hundred microseconds. The reported times are the medians over
// the rounds, per change; the ratio is the median of the rounds' own ratios, so
// that a clock change or an interrupt hits all sides of a round alike or is
// outvoted. The counters carry the comparison; Google Benchmark's own time
// columns are those of whole rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_host.h"
#include "dispatcher_opcodes.h"
#include "hand_written_baselines.h"
#include "module_library.h"

namespace {

// Every call of the global operator new in the process. The executable exports
// its replacement, so the module libraries' own allocations land here too.
std::atomic<int64_t> allocationCount{0};

using nwbench::BenchHost;

// One GUI object of a module library, created and closed as the host does.
class GuiObject {
public:
    GuiObject(const char *path, BenchHost &host) {
        std::string error;
        library = nwhost::ModuleLibrary::load(path, error);
        if (!library)
            throw std::runtime_error(error);
        const int64_t allocationsBefore = allocationCount.load(std::memory_order_relaxed);
        record = static_cast<GuiHostRecord *>(
            library->makeModule()(0, PROCESS_GUI, BenchHost::callback, &host));
        if (record == nullptr)
            throw std::runtime_error(std::string("no GUI object from ") + path);
        // The object itself comes from the heap: none counted would mean that
        // the counter misses the library's allocations, not that it makes none.
        if (allocationCount.load(std::memory_order_relaxed) == allocationsBefore)
            throw std::runtime_error("the allocation counter does not see the module library's allocations");
        dispatch(GUI_OP_INITIALISE, 0, 0, nullptr);
    }
    GuiObject(const GuiObject &) = delete;
    GuiObject &operator=(const GuiObject &) = delete;
    ~GuiObject() { dispatch(GUI_OP_CLOSE, 0, 0, nullptr); }

    intptr_t dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr) {
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    }

private:
    std::unique_ptr<nwhost::ModuleLibrary> library; // outlives the object
    GuiHostRecord *record = nullptr;
};

// One baseline module's GUI object, entered through its record as the host
// enters the module's: like the module's object, it lives on the heap, and
// the host holds the address of its record.
class BaselineObject {
public:
    BaselineObject(void (*make)(BaselineGui *, HostCallback, void *), BenchHost &host) {
        make(gui.get(), BenchHost::callback, &host);
        record = &gui->record;
    }
    BaselineObject(const BaselineObject &) = delete;
    BaselineObject &operator=(const BaselineObject &) = delete;
    ~BaselineObject() { baselineGuiFree(gui.get()); }

    intptr_t dispatch(int32_t opcode, int32_t index, int32_t value, void *ptr) {
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    }

private:
    std::unique_ptr<BaselineGui> gui = std::make_unique<BaselineGui>();
    GuiHostRecord *record = nullptr;
};

// What one side did in one batch.
struct Batch {
    double seconds = 0.0;
    int64_t allocations = 0;
    int64_t hostCalls = 0;
};

// The calling thread's CPU time, kernel time included (page faults and the like
// are part of what a change costs).
double threadSeconds() noexcept {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Change>
Batch runBatch(Change &change, int64_t size, const BenchHost &host) {
    const int64_t callsBefore = host.calls;
    const int64_t allocationsBefore = allocationCount.load(std::memory_order_relaxed);
    const double start = threadSeconds();
    for (int64_t i = 0; i < size; ++i)
        change();
    const double stop = threadSeconds();
    return {stop - start,
            allocationCount.load(std::memory_order_relaxed) - allocationsBefore, host.calls - callsBefore};
}

// The smallest power of two of changes that takes at least 200 microseconds.
// Running it also warms the side up: buffers reach their final size.
template <typename Change>
int64_t batchSize(Change &change, const BenchHost &host) {
    constexpr double wanted = 200e-6;
    int64_t size = 1;
    while (runBatch(change, size, host).seconds < wanted && size < (int64_t{1} << 24))
        size *= 2;
    return size;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// How a benchmark puts the host back before a batch and tells whether the
// batch left the result it should have.
struct Expectation {
    std::function<void()> reset;
    std::function<bool()> isMet;
};

// The sides of a comparison, in a fixed order.
enum Side { MODULE, BASELINE, BARE, SIDES };
constexpr const char *sideNames[SIDES] = {"the module", "the baseline", "the bare call sequence"};

struct SideTotals {
    std::vector<double> seconds;
    Batch sum;
};

// Runs the rounds and reports. Every side must make the same number of host
// calls, and each batch must leave the expected result; otherwise the
// benchmark fails rather than compare unlike work.
template <typename ModuleChange, typename BaselineChange, typename BareChange>
void compare(benchmark::State &state, const BenchHost &host, ModuleChange moduleChange,
             BaselineChange baselineChange, BareChange bareChange, const Expectation &expected) {
    batchSize(bareChange, host);
    batchSize(baselineChange, host);
    const int64_t size = batchSize(moduleChange, host);
    const auto run = [&](int side) {
        expected.reset();
        const Batch batch = side == MODULE     ? runBatch(moduleChange, size, host)
                            : side == BASELINE ? runBatch(baselineChange, size, host)
                                               : runBatch(bareChange, size, host);
        if (!expected.isMet())
            state.SkipWithError((std::string(sideNames[side]) + " left a wrong result in the host").c_str());
        return batch;
    };

    SideTotals totals[SIDES];
    std::vector<double> ratios;
    std::vector<double> bareRatios;
    int64_t changes = 0;
    int first = 0;
    for (auto _ : state) {
        Batch batches[SIDES];
        for (int i = 0; i < SIDES && !state.error_occurred(); ++i) {
            const int side = (first + i) % SIDES;
            batches[side] = run(side);
        }
        if (state.error_occurred())
            return;
        if (batches[MODULE].hostCalls != batches[BASELINE].hostCalls ||
            batches[MODULE].hostCalls != batches[BARE].hostCalls) {
            state.SkipWithError("the module and its baselines made different numbers of host calls");
            return;
        }
        first = (first + 1) % SIDES;
        for (int side = 0; side < SIDES; ++side) {
            totals[side].seconds.push_back(batches[side].seconds);
            totals[side].sum.allocations += batches[side].allocations;
            totals[side].sum.hostCalls += batches[side].hostCalls;
        }
        ratios.push_back(batches[MODULE].seconds / batches[BASELINE].seconds);
        bareRatios.push_back(batches[MODULE].seconds / batches[BARE].seconds);
        changes += size;
    }

    const double nsPerBatch = 1e9 / static_cast<double>(size);
    const auto perChange = [&](int64_t count) { return static_cast<double>(count) / static_cast<double>(changes); };
    state.counters["module_ns"] = median(totals[MODULE].seconds) * nsPerBatch;
    state.counters["baseline_ns"] = median(totals[BASELINE].seconds) * nsPerBatch;
    state.counters["bare_ns"] = median(totals[BARE].seconds) * nsPerBatch;
    state.counters["ratio"] = median(ratios);
    state.counters["bare_ratio"] = median(bareRatios);
    state.counters["allocs_per_change"] = perChange(totals[MODULE].sum.allocations);
    state.counters["baseline_allocs_per_change"] = perChange(totals[BASELINE].sum.allocations);
    state.counters["host_calls_per_change"] = perChange(totals[MODULE].sum.hostCalls);
}

void floatDividePlugChange(benchmark::State &state) {
    BenchHost host;
    GuiObject object(FLOAT_DIVIDE_MODULE, host);
    BaselineObject baseline(baselineFloatDivideGui, host);
    for (int32_t plug = 0; plug < 4; ++plug)
        host.setFloat(plug, 0.0f);
    host.setFloat(0, 3.0f);
    host.setFloat(1, 4.0f);
    GuiHostRecord bareRecord = host.baselineRecord();
    const Expectation expected{
        [&] {
            host.setFloat(2, -1.0f);
            host.setFloat(3, -1.0f);
        },
        [&] { return host.getFloat(2) == 0.75f && host.getFloat(3) == 0.75f; }};
    compare(
        state, host, [&] { object.dispatch(GUI_OP_PLUG_CHANGED, 1, 0, nullptr); },
        [&] { baseline.dispatch(GUI_OP_PLUG_CHANGED, 1, 0, nullptr); },
        [&] { baselineFloatDivideChange(BenchHost::callback, &bareRecord); }, expected);
}

void boolToFloatAudioMessage(benchmark::State &state) {
    BenchHost host;
    GuiObject object(BOOL_TO_FLOAT_MODULE, host);
    BaselineObject baseline(baselineBoolToFloatGui, host);
    host.words[0] = 1; // "Bool In" true: "Float Out" follows "Hi Val"
    host.setFloat(1, 0.0f);
    host.setFloat(2, 7.25f);
    host.setFloat(3, 0.0f);
    GuiHostRecord bareRecord = host.baselineRecord();
    static char message[] = "O";
    const Expectation expected{[&] { host.setFloat(3, -1.0f); },
                               [&] { return host.getFloat(3) == 7.25f; }};
    compare(
        state, host, [&] { object.dispatch(GUI_OP_AUDIO_MESSAGE, 2, 0, message); },
        [&] { baseline.dispatch(GUI_OP_AUDIO_MESSAGE, 2, 0, message); },
        [&] { baselineBoolToFloatMessage(BenchHost::callback, &bareRecord); }, expected);
}

// The value of item i of the benchmark lists; not its position, so that a
// search that confused the two would leave a wrong result.
int32_t itemValue(int64_t position) { return static_cast<int32_t>(3 * position + 7); }

// "Item 000000=7,Item 000001=10,...": every item with an explicit value, and
// every item name of one length, so that only the item count varies.
std::u16string makeListText(int64_t itemCount) {
    std::string text;
    for (int64_t i = 0; i < itemCount; ++i) {
        if (i > 0)
            text += ',';
        const std::string number = std::to_string(i);
        text += "Item " + std::string(6 - std::min<size_t>(6, number.size()), '0') + number;
        text += "=" + std::to_string(itemValue(i));
    }
    return {text.begin(), text.end()};
}

void intToListIndexChange(benchmark::State &state) {
    const int64_t itemCount = state.range(0);
    const int64_t wanted = itemCount - 2; // near the end
    BenchHost host;
    GuiObject object(INT_TO_LIST_MODULE, host);
    BaselineObject baseline(baselineIntToListGui, host);
    host.enumList = makeListText(itemCount);
    host.words[0] = static_cast<uint32_t>(wanted); // "In"
    host.words[2] = 0;                             // "Mode": Index
    ListBuffer bareBuffer{};
    GuiHostRecord bareRecord = host.baselineRecord();
    const auto wantedValue = static_cast<uint32_t>(itemValue(wanted));
    const Expectation expected{[&] { host.words[1] = ~wantedValue; },
                               [&] { return host.words[1] == wantedValue; }};
    compare(
        state, host, [&] { object.dispatch(GUI_OP_PLUG_CHANGED, 0, 0, nullptr); },
        [&] { baseline.dispatch(GUI_OP_PLUG_CHANGED, 0, 0, nullptr); },
        [&] { baselineIntToListIndexChange(BenchHost::callback, &bareRecord, &bareBuffer); }, expected);
    listBufferFree(&bareBuffer);
    state.counters["items"] = static_cast<double>(itemCount);
}

// A library that does not load, or makes no GUI object, fails its benchmark
// only.
template <void (*run)(benchmark::State &)>
void guarded(benchmark::State &state) {
    try {
        run(state);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void registerBenchmarks() {
    benchmark::RegisterBenchmark("float_divide/plug_change", guarded<floatDividePlugChange>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("bool_to_float/audio_message", guarded<boolToFloatAudioMessage>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("int_to_list/index_change", guarded<intToListIndexChange>)
        ->ArgName("items")
        ->Arg(10)
        ->Arg(1'000)
        ->Arg(100'000)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

// Counting replacements of the global allocation functions, exported from the
// executable so that the module libraries resolve to them as well. Kept out of
// line so that the compiler does not pair an inlined free with operator new.
[[gnu::noinline]] void *operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }

int main(int argc, char **argv) {
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
