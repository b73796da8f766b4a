// One tick of the tile filler (controllers, world step, overlap test, redraw) at
// 1000 falling tiles and at 2500 settled tiles, with the overlaps found through
// Box2D's broad phase beside the all-pairs scan. Both draw the same colours.
#include "ufRegionFiller.h"

#include "OOBasic2026.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>

namespace {
// A rectangular region of w x h picture pixels at (100, 60).
TGiantPoly rectRegion(float w, float h)
{
    TGiantPoly g = InitGiantPoly();
    const TPointF c[] = {{100, 60}, {100 + w, 60}, {100 + w, 60 + h}, {100, 60 + h}, {100, 60}};
    for (const TPointF &p : c)
        g.P[g.ct++] = p;
    g.bound = GiantPolyBounds(g);
    return g;
}

// cols x rows tiles of 15 cell units on a grid of Pitch world units, the lowest
// row Bottom world units down.
void addGrid(int cols, int rows, float pitch, float bottom)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            AddTiles(0, false, 0.2f + pitch * c, bottom - pitch * r, 15.0f, 15.0f);
}

void tick(QImage &view, TOverlapSearch search)
{
    FillerStep();
    RedrawFiller(view, 1.0f, search);
}

void checkSameColours()
{
    QImage a, b;
    RedrawFiller(a, 1.0f, TOverlapSearch::BroadPhase);
    RedrawFiller(b, 1.0f, TOverlapSearch::AllPairs);
    if (a != b) {
        std::fprintf(stderr, "broad-phase and all-pairs overlap colours differ\n");
        std::abort();
    }
}

// 1000 tiles falling from a 25 x 40 grid into a region 6 x 12 world units; the
// scene is built again every 60 ticks, so every tick measured is in the first
// second of the fall.
void fallingScene()
{
    ResetFillerWorld();
    BuildRegionBoundary(rectRegion(1200, 2400), 0);
    addGrid(25, 40, 0.22f, 9.0f);
}

void BM_TickFalling1000(benchmark::State &state)
{
    const auto search = TOverlapSearch(state.range(0));
    QImage view;
    fallingScene();
    int ticks = 0;
    for (auto _ : state) {
        if (ticks == 60) {
            state.PauseTiming();
            checkSameColours();
            fallingScene();
            ticks = 0;
            state.ResumeTiming();
        }
        tick(view, search);
        ++ticks;
    }
    state.SetLabel(search == TOverlapSearch::BroadPhase ? "broad phase" : "all pairs");
}

// 2500 tiles on a 50 x 50 grid resting on the floor of a region 9.5 world units
// square, stepped until they sleep.
void BM_TickSettled2500(benchmark::State &state)
{
    const auto search = TOverlapSearch(state.range(0));
    ResetFillerWorld();
    BuildRegionBoundary(rectRegion(1900, 1900), 0);
    addGrid(50, 50, 0.18f, 9.5f - 0.085f);
    int awake = 0;
    for (int i = 0; i < 3000; ++i) {
        FillerStep();
        awake = 0;
        for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
            awake += b->GetType() == b2_dynamicBody && b->IsAwake();
        if (awake == 0)
            break;
    }
    checkSameColours();
    QImage view;
    for (auto _ : state)
        tick(view, search);
    state.counters["awake"] = awake;
    state.SetLabel(search == TOverlapSearch::BroadPhase ? "broad phase" : "all pairs");
}
}  // namespace

// Arg: 0 all pairs, 1 broad phase.
BENCHMARK(BM_TickFalling1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickSettled2500)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
