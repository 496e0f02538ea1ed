// vorntag_nodebench: cost of one call of AddItem, Item by position, by name and by occurrence,
// and of deleting the last child, on nodes with 1,000 to 1,000,000 children. Flat figures
// across the columns mean constant time. Each benchmark iteration times a batch of calls and
// restores the node outside the timed part (manual timing).
//
// Then the costs under churn: memory of a wide tree whose children are deleted and added
// again cycle after cycle, and of repeated large builds that keep a few nodes each; whole
// sequences of n calls (clearing a node from the front, attributes added, read and removed
// by name), whose time per call stays flat when the sequence is linear in n.
#include <vorntag/VornTag.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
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

// Resident and peak resident memory of the process, in MB.
double StatusMb(const char* pszField) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char szLine[256];
    double dKb = 0;
    size_t nField = strlen(pszField);
    while (fgets(szLine, sizeof szLine, f)) {
        if (strncmp(szLine, pszField, nField) == 0) dKb = atof(szLine + nField + 1);
    }
    fclose(f);
    return dKb / 1024;
}

// A wide node whose children are 10 % deleted at random positions and as many added again,
// cycle after cycle: memory after the first and the last cycle should stay close.
void ChurnCycles(benchmark::State& state) {
    const unsigned int nChildren = static_cast<unsigned int>(state.range(0));
    const int kCycles = 30;
    double dFirst = 0, dLast = 0;
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        for (unsigned int i = 0; i < nChildren; ++i)
            root->AddItem(DistinctName(i).c_str(), VORNTAG_TAGMODE_TAG)->SetItemValue(0u, "v");
        uint64_t x = 88172645463325252ull;
        auto t0 = Clock::now();
        for (int c = 0; c < kCycles; ++c) {
            for (unsigned int k = 0; k < nChildren / 10; ++k) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                root->DeleteItem(static_cast<unsigned int>(x % root->GetItemCount()));
            }
            for (unsigned int k = 0; k < nChildren / 10; ++k)
                root->AddItem(DistinctName(c * 1000000LL + k).c_str(), VORNTAG_TAGMODE_TAG);
            if (c == 0) dFirst = StatusMb("VmRSS:");
        }
        state.SetIterationTime(Since(t0));
        dLast = StatusMb("VmRSS:");
        root->Release();
    }
    state.counters["rss_first_MB"] = dFirst;
    state.counters["rss_last_MB"] = dLast;
    state.counters["peak_MB"] = StatusMb("VmHWM:");
}

// Builds of 1,000,000 leaves, each keeping one node in 400 alive past the build: memory should
// follow one build, not the number of builds.
void KeepOneIn400(benchmark::State& state) {
    const long long nNodes = state.range(0);
    const int kBuilds = 6;
    double dAfterFirst = 0, dAfterLast = 0;
    for (auto _ : state) {
        std::vector<CVornTag1*> kept;
        auto t0 = Clock::now();
        for (int b = 0; b < kBuilds; ++b) {
            CVornTag1* root = NewRoot();
            for (long long i = 0; i < nNodes; ++i) {
                CVornTag1* c = root->AddItem("row", VORNTAG_TAGMODE_TAG);
                if (i % 400 == 0) {
                    c->AddRef();
                    kept.push_back(c);
                }
            }
            root->Release();
            if (b == 0) dAfterFirst = StatusMb("VmRSS:");
        }
        state.SetIterationTime(Since(t0));
        dAfterLast = StatusMb("VmRSS:");
        for (CVornTag1* c : kept) c->Release();
    }
    state.counters["rss_first_MB"] = dAfterFirst;
    state.counters["rss_last_MB"] = dAfterLast;
    state.counters["peak_MB"] = StatusMb("VmHWM:");
}

// A sequence of n calls, timed whole; the time per call is the sequence's over n.
void SetSequence(benchmark::State& state, double dSeconds) {
    state.SetIterationTime(dSeconds);
    state.SetComplexityN(state.range(0));
    state.counters["calls"] = static_cast<double>(state.range(0));
}

void ClearFromFrontByPosition(benchmark::State& state) {
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        for (long long i = 0; i < state.range(0); ++i)
            root->AddItem(DistinctName(i).c_str(), VORNTAG_TAGMODE_TAG);
        auto t0 = Clock::now();
        while (root->GetItemCount()) root->DeleteItem(0u);
        SetSequence(state, Since(t0));
        root->Release();
    }
}

void ClearFromFrontByName(benchmark::State& state) {
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        for (long long i = 0; i < state.range(0); ++i) root->AddItem("row", VORNTAG_TAGMODE_TAG);
        auto t0 = Clock::now();
        while (root->GetItemCount()) root->DeleteItem("row", 0);
        SetSequence(state, Since(t0));
        root->Release();
    }
}

// Children of a few names in turn, each deleted by its name and occurrence 0 from the front.
void ClearFromFrontByMixedNames(benchmark::State& state) {
    const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    const long long nNames = static_cast<long long>(sizeof(kNames) / sizeof(kNames[0]));
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        for (long long i = 0; i < state.range(0); ++i)
            root->AddItem(kNames[i % nNames], VORNTAG_TAGMODE_TAG);
        auto t0 = Clock::now();
        for (long long i = 0; root->GetItemCount(); ++i) root->DeleteItem(kNames[i % nNames], 0);
        SetSequence(state, Since(t0));
        root->Release();
    }
}

std::vector<std::string> AttrNames(long long n) {
    std::vector<std::string> names;
    for (long long i = 0; i < n; ++i) names.push_back("attr" + std::to_string(i));
    return names;
}

void FillAttrs(CVornTag1* node, const std::vector<std::string>& names) {
    for (const std::string& name : names) node->AddAttr(name.c_str(), "value");
}

void AttrAddByName(benchmark::State& state) {
    std::vector<std::string> names = AttrNames(state.range(0));
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        auto t0 = Clock::now();
        FillAttrs(root, names);
        SetSequence(state, Since(t0));
        root->Release();
    }
}

void AttrGetByName(benchmark::State& state) {
    std::vector<std::string> names = AttrNames(state.range(0));
    CVornTag1* root = NewRoot();
    FillAttrs(root, names);
    CString strValue;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(root->GetAttr(name.c_str(), strValue));
        SetSequence(state, Since(t0));
    }
    root->Release();
}

// In the order added: each removal takes the first attribute, and the ones behind it move up.
void AttrRemoveByName(benchmark::State& state) {
    std::vector<std::string> names = AttrNames(state.range(0));
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        FillAttrs(root, names);
        auto t0 = Clock::now();
        for (const std::string& name : names) root->RemoveAttr(name.c_str());
        SetSequence(state, Since(t0));
        root->Release();
    }
}

// In the reverse order: each removal takes the last attribute, so only the lookup grows.
void AttrRemoveLastByName(benchmark::State& state) {
    std::vector<std::string> names = AttrNames(state.range(0));
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        FillAttrs(root, names);
        auto t0 = Clock::now();
        for (size_t i = names.size(); i-- > 0;) root->RemoveAttr(names[i].c_str());
        SetSequence(state, Since(t0));
        root->Release();
    }
}

// In an order shuffled once: the lookup finds each name where the removals before it left it,
// and the shorter side of each list moves.
void AttrRemoveRandomByName(benchmark::State& state) {
    std::vector<std::string> names = AttrNames(state.range(0));
    std::vector<std::string> order = names;
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (auto _ : state) {
        CVornTag1* root = NewRoot();
        FillAttrs(root, names);
        auto t0 = Clock::now();
        for (const std::string& name : order) root->RemoveAttr(name.c_str());
        SetSequence(state, Since(t0));
        root->Release();
    }
}

void Sequences(benchmark::internal::Benchmark* b, std::initializer_list<long long> sizes) {
    for (long long n : sizes) b->Arg(n);
    b->UseManualTime()->Complexity()->Unit(benchmark::kMillisecond);
}

// First, while the process is small, so that its memory figures are its own.
BENCHMARK(ChurnCycles)->Arg(200000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeepOneIn400)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClearFromFrontByPosition)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
BENCHMARK(ClearFromFrontByName)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
BENCHMARK(ClearFromFrontByMixedNames)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
BENCHMARK(AttrAddByName)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
BENCHMARK(AttrGetByName)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
BENCHMARK(AttrRemoveByName)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
BENCHMARK(AttrRemoveLastByName)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000, 100000});
});
// Each removal moves the shorter side of the lists, a quarter of them on average: kept short.
BENCHMARK(AttrRemoveRandomByName)->Apply([](benchmark::internal::Benchmark* b) {
    Sequences(b, {1000, 10000, 30000});
});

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
