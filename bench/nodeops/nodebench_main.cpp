// vorntag_nodebench: cost of one call of AddItem, Item by position, by name and by occurrence,
// and of deleting the last child, on nodes with 1,000 to 1,000,000 children. Flat figures
// across the columns mean constant time. Each benchmark iteration times a batch of calls and
// restores the node outside the timed part (manual timing).
#include <vorntag/VornTag.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MarkdownReporter.h"

namespace {

const int kBatch = 256;

CVornTag1* NewRoot() {
    CVornBaseClass* object = nullptr;
    VornTagCreateInstance(CIDTAG_TAG, &object);
    CVornTag1* root = static_cast<CVornTag1*>(object);
    root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    return root;
}

std::string DistinctName(long long i) {
    return "c" + std::to_string(i);
}

struct FixtureCache {
    ~FixtureCache() {
        for (auto& entry : roots) entry.second->Release();
    }
    std::map<std::pair<long long, bool>, CVornTag1*> roots;
};

// One node per (child count, naming), built once and shared by the benchmarks: distinct
// names "c0", "c1", ... or every child named "row".
CVornTag1* Fixture(long long nChildren, bool bSharedName) {
    static FixtureCache cache;
    CVornTag1*& root = cache.roots[{nChildren, bSharedName}];
    if (!root) {
        root = NewRoot();
        for (long long i = 0; i < nChildren; ++i)
            root->AddItem(bSharedName ? "row" : DistinctName(i).c_str(), VORNTAG_TAGMODE_TAG);
    }
    return root;
}

// Positions spread over the whole node, the same for every run.
std::vector<unsigned> Positions(long long nChildren) {
    std::vector<unsigned> positions;
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < kBatch; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        positions.push_back(static_cast<unsigned>(x % static_cast<uint64_t>(nChildren)));
    }
    return positions;
}

typedef std::chrono::steady_clock Clock;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void AddItem(benchmark::State& state) {
    CVornTag1* root = Fixture(state.range(0), false);
    std::vector<std::string> names;
    for (int i = 0; i < kBatch; ++i) names.push_back("added" + std::to_string(i));
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(root->AddItem(name.c_str(), VORNTAG_TAGMODE_TAG));
        state.SetIterationTime(Since(t0));
        for (int i = 0; i < kBatch; ++i) root->DeleteItem(root->GetItemCount() - 1);
    }
}

void ItemByPosition(benchmark::State& state) {
    CVornTag1* root = Fixture(state.range(0), false);
    std::vector<unsigned> positions = Positions(state.range(0));
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (unsigned pos : positions) benchmark::DoNotOptimize(root->Item(pos));
        state.SetIterationTime(Since(t0));
    }
}

void ItemByName(benchmark::State& state) {
    CVornTag1* root = Fixture(state.range(0), false);
    std::vector<std::string> names;
    for (unsigned pos : Positions(state.range(0))) names.push_back(DistinctName(pos));
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const std::string& name : names) benchmark::DoNotOptimize(root->Item(name.c_str(), 0));
        state.SetIterationTime(Since(t0));
    }
}

void ItemByOccurrence(benchmark::State& state) {
    CVornTag1* root = Fixture(state.range(0), true);
    std::vector<unsigned> occurrences = Positions(state.range(0));
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (unsigned occ : occurrences) benchmark::DoNotOptimize(root->Item("row", occ));
        state.SetIterationTime(Since(t0));
    }
}

void DeleteLastByPosition(benchmark::State& state) {
    long long n = state.range(0);
    CVornTag1* root = Fixture(n, false);
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) root->DeleteItem(root->GetItemCount() - 1);
        state.SetIterationTime(Since(t0));
        for (long long i = n - kBatch; i < n; ++i)
            root->AddItem(DistinctName(i).c_str(), VORNTAG_TAGMODE_TAG);
    }
}

void DeleteLastByName(benchmark::State& state) {
    CVornTag1* root = Fixture(state.range(0), true);
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) root->DeleteItem("row", root->GetItemCount() - 1);
        state.SetIterationTime(Since(t0));
        for (int i = 0; i < kBatch; ++i) root->AddItem("row", VORNTAG_TAGMODE_TAG);
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (long long n : {1000LL, 10000LL, 100000LL, 1000000LL}) b->Arg(n);
    b->UseManualTime();
}

BENCHMARK(AddItem)->Apply(Sizes);
BENCHMARK(ItemByPosition)->Apply(Sizes);
BENCHMARK(ItemByName)->Apply(Sizes);
BENCHMARK(ItemByOccurrence)->Apply(Sizes);
BENCHMARK(DeleteLastByPosition)->Apply(Sizes);
BENCHMARK(DeleteLastByName)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    bool bConsole = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--console") == 0) bConsole = true;
    benchmark::Initialize(&argc, argv);
    if (bConsole) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        CMarkdownReporter reporter(kBatch);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
