// Region build on a grid of crossing lines: junction queries through the end
// index against the scan of every path, in the same run.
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
    const float lo = 50, hi = 3950;
    const float step = (hi - lo) / float(n + 1);
    for (int i = 1; i <= n; ++i) {
        const float v = lo + float(i) * step;
        CommitCrackPath(Straight({10, v}, {3990, v}));
    }
    std::vector<TcrackPathA> parts;
    for (int i = 1; i <= n; ++i) {
        // Off the grid's spacing, so that no joint falls on a crossing.
        const float v = lo + float(i) * step + 0.37f * step;
        parts.clear();
        for (int k = 0; k < segments; ++k) {
            const float y0 = 10 + 3980.0f * float(k) / float(segments);
            const float y1 = k == segments - 1 ? 3990.0f : 10 + 3980.0f * float(k + 1) / float(segments);
            parts.push_back(Straight({v, y0}, {v, y1}));
        }
        CommitCrackPathSequence(parts.data(), int32_t(parts.size()));
    }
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

void BM_BuildRegions(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int segments = int(state.range(1));
    const bool indexed = state.range(2) != 0;
    static bool made = false;
    if (!made) {
        CreateDrawingObjects();
        made = true;
    }
    MakeGrid(n, segments);
    if (indexed)
        CheckSameResults();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildRegionsFromCrackPaths(nullptr, indexed));
    state.counters["paths"] = CrackPaths.ct;
    state.counters["regions"] = Regions.CT;
    state.SetLabel(indexed ? "end index" : "scan");
}

// Args: lines each way, segments per vertical line, index on/off.
// 22 x 1: ~1200 paths; 48 x 1: ~5000 paths, more faces than the 1001 regions that
// the group holds; 22 x 190: ~5300 paths whose 529 faces all fit.
BENCHMARK(BM_BuildRegions)
    ->Args({22, 1, 0})->Args({22, 1, 1})
    ->Args({48, 1, 0})->Args({48, 1, 1})
    ->Args({22, 190, 0})->Args({22, 190, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
