// Region build on a grid of crossing lines, and on crowded chains of tiny paths
// whose walks never close: junction queries through the end index with cached
// continuations against the scan of every path, in the same run.
#include "CrackPathBuilders.h"
#include "OODrawing.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A fresh 4000 x 4000 drawing with n horizontal and n vertical lines drawn across
// the whole picture and committed one by one, so that every crossing splits both
// paths and the border is split where the lines cross it. Each vertical line is
// drawn as Segments straight segments in a row, which leaves chains of paths
// between the crossings.
void MakeGrid(int n, int segments)
{
    NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
    CommitGridLines(n, segments);
}

// A fresh drawing plus Paths 2-node paths chained end to start through the points
// of a raster 0.02 px apart (about 2 x 2 px): every end is linked on one side
// only, so every walk runs along the chain without closing.
void MakeCrowdedChain(int Paths)
{
    NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
    constexpr int Row = 101;
    const auto at = [](int i) {
        const int r = i / Row, c = i % Row;
        return TPointF(1000.0f + 0.02f * float(r % 2 ? Row - 1 - c : c), 1000.0f + 0.02f * float(r));
    };
    for (int i = 0; i < Paths && CrackPaths.ct < MaxCrackPaths; ++i)
        AddCrackPath(Straight(at(i), at(i + 1)));
}

// Both forms must give the same simple paths and regions, or the figures mean nothing.
void CheckSameResults()
{
    BuildRegionsFromCrackPaths(nullptr, false);
    std::vector<Tsimplepath> sp(SimplePaths.sp, SimplePaths.sp + SimplePaths.ct);
    std::vector<std::vector<TPointF>> polys;
    for (int i = 0; i < Regions.CT; ++i)
        polys.emplace_back(Regions.GP[i].P, Regions.GP[i].P + Regions.GP[i].ct);
    BuildRegionsFromCrackPaths(nullptr, true);
    bool same = int(sp.size()) == SimplePaths.ct && int(polys.size()) == Regions.CT;
    for (size_t i = 0; same && i < sp.size(); ++i) {
        const Tsimplepath &a = sp[i], &b = SimplePaths.sp[i];
        same = a.enabled == b.enabled && a.IsSingleHead == b.IsSingleHead &&
               a.forwarduseable == b.forwarduseable && a.backwarduseable == b.backwarduseable;
    }
    for (size_t i = 0; same && i < polys.size(); ++i)
        same = int(polys[i].size()) == Regions.GP[i].ct &&
               std::memcmp(polys[i].data(), Regions.GP[i].P, polys[i].size() * sizeof(TPointF)) == 0;
    if (!same) {
        std::fprintf(stderr, "indexed and plain region builds differ\n");
        std::abort();
    }
}

void EnsureDrawingObjects()
{
    static bool made = false;
    if (!made) {
        CreateDrawingObjects();
        made = true;
    }
}

void Run(benchmark::State &state, bool indexed)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildRegionsFromCrackPaths(nullptr, indexed));
    state.counters["paths"] = CrackPaths.ct;
    state.counters["regions"] = Regions.CT;
    state.SetLabel(indexed ? "end index" : "scan");
}

void BM_BuildRegions(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int segments = int(state.range(1));
    const bool indexed = state.range(2) != 0;
    EnsureDrawingObjects();
    MakeGrid(n, segments);
    if (indexed)
        CheckSameResults();
    Run(state, indexed);
}

// Args: lines each way, segments per vertical line, index on/off.
// 22 x 1: ~1200 paths; 48 x 1: ~5000 paths, more faces than the 1001 regions that
// the group holds; 22 x 190: ~5300 paths whose 529 faces all fit; the others
// stand beside the crowded chains of 1000, 3000 and 10000 paths.
BENCHMARK(BM_BuildRegions)
    ->Args({22, 1, 0})->Args({22, 1, 1})
    ->Args({48, 1, 0})->Args({48, 1, 1})
    ->Args({22, 190, 0})->Args({22, 190, 1})
    ->Args({15, 20, 0})->Args({15, 20, 1})
    ->Args({30, 40, 0})->Args({30, 40, 1})
    ->Args({40, 200, 0})->Args({40, 200, 1})
    ->Unit(benchmark::kMillisecond);

// Args: paths in the chain, index on/off. The plain scan visits every path at
// every step of every walk (cubic): it runs only at 1000 paths, where it takes
// tens of seconds per build; the two forms are compared there first.
void BM_BuildRegionsCrowded(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool indexed = state.range(1) != 0;
    EnsureDrawingObjects();
    MakeCrowdedChain(n);
    if (indexed && n <= 1000)
        CheckSameResults();
    Run(state, indexed);
}

BENCHMARK(BM_BuildRegionsCrowded)
    ->Args({1000, 0})->Args({1000, 1})
    ->Args({3000, 1})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
