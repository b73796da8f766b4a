// Region build on a grid of crossing lines: junction queries through the end
// index against the scan of every path, in the same run.
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void AddPath(const std::vector<TPointF> &pts, bool border)
{
    TcrackPathA p = InitCrackPath();
    p.ct = int32_t(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        p.pn[i].Pos = pts[i];
    p.IsBorder = border;
    p.Level = border ? 101 : 1;
    AddCrackPath(p);
}

// n horizontal and n vertical lines inside the 4000 x 4000 border, split at every
// crossing so that pieces meet at shared ends; the border is split where the
// lines end on it. Each piece between two crossings is cut into Chain paths.
void MakeGrid(int n, int chain)
{
    CrackPaths.ct = 0;
    const float lo = 50, hi = 3950;
    const float step = (hi - lo) / float(n + 1);
    auto at = [&](int i) { return i == n + 1 ? hi : lo + float(i) * step; };
    auto piece = [&](TPointF a, TPointF b, bool border) {
        const int parts = border ? 1 : chain;
        for (int k = 0; k < parts; ++k) {
            const float t0 = float(k) / float(parts), t1 = float(k + 1) / float(parts);
            const TPointF p0 = k == 0 ? a : TPointF(a.X + (b.X - a.X) * t0, a.Y + (b.Y - a.Y) * t0);
            const TPointF p1 = k == parts - 1 ? b : TPointF(a.X + (b.X - a.X) * t1, a.Y + (b.Y - a.Y) * t1);
            AddPath({p0, p1}, border);
        }
    };
    // Border pieces clockwise, then the lines.
    for (int j = 0; j <= n; ++j)
        piece({at(j), lo}, {at(j + 1), lo}, true);
    for (int j = 0; j <= n; ++j)
        piece({hi, at(j)}, {hi, at(j + 1)}, true);
    for (int j = n + 1; j > 0; --j)
        piece({at(j), hi}, {at(j - 1), hi}, true);
    for (int j = n + 1; j > 0; --j)
        piece({lo, at(j)}, {lo, at(j - 1)}, true);
    for (int i = 1; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            piece({at(j), at(i)}, {at(j + 1), at(i)}, false);
            piece({at(i), at(j)}, {at(i), at(j + 1)}, false);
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
    const int chain = int(state.range(1));
    const bool indexed = state.range(2) != 0;
    MakeGrid(n, chain);
    if (indexed)
        CheckSameResults();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildRegionsFromCrackPaths(nullptr, indexed));
    state.counters["paths"] = CrackPaths.ct;
    state.counters["regions"] = Regions.CT;
    state.SetLabel(indexed ? "end index" : "scan");
}

// Args: lines each way, paths per piece between crossings, index on/off.
// 22 x 1 ~ 1100 paths; 49 x 1 ~ 5100 paths (more faces than the 1001 regions
// that the group holds); 22 x 5 ~ 5200 paths whose 529 faces all fit.
BENCHMARK(BM_BuildRegions)
    ->Args({22, 1, 0})->Args({22, 1, 1})
    ->Args({49, 1, 0})->Args({49, 1, 1})
    ->Args({22, 5, 0})->Args({22, 5, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
