// One tick of the tile filler (controllers, world step, overlap test, redraw) at
// 1000 falling tiles and at 2500 settled tiles: the fast redraw (broad-phase
// overlap search, premultiplied picture kept while nothing in it changes) beside
// the plain one (every pair tested, every body drawn anew). Both must give the
// same pixels; the program aborts when they do not.
#include "ufRegionFiller.h"

#include "GuiBenchmarkMain.h"
#include "OOBasic2026.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>

namespace {
// A rectangular region of w x h picture pixels at (100, 60): w / 200 x h / 200
// world units.
TGiantPoly rectRegion(float w, float h)
{
    TGiantPoly g = InitGiantPoly();
    const TPointF c[] = {{100, 60}, {100 + w, 60}, {100 + w, 60 + h}, {100, 60 + h}, {100, 60}};
    for (const TPointF &p : c)
        g.P[g.ct++] = p;
    g.bound = GiantPolyBounds(g);
    return g;
}

// cols x rows tiles of 15 cell units (0.15 world units) on a grid of pitch x
// pitchY world units, the lowest row Bottom world units down; with Stagger every
// other row is shifted by half a pitch, so the rows fall into each other's gaps.
void addGrid(int cols, int rows, float pitch, float pitchY, float bottom, bool stagger = false)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            AddTiles(0, false, 0.2f + pitch * c + (stagger && r % 2 ? pitch / 2 : 0.0f), bottom - pitchY * r, 15.0f,
                     15.0f);
}

const char *formName(TOverlapSearch search)
{
    return search == TOverlapSearch::BroadPhase ? "fast" : "plain";
}

void tick(QImage &view, TOverlapSearch search)
{
    FillerStep();
    RedrawFiller(view, 1.0f, search);
}

// The picture the fast redraw keeps or draws, against the plain redraw of the
// world as it is now.
void checkSamePixels(const QImage &fastView)
{
    QImage plain;
    RedrawFiller(plain, 1.0f, TOverlapSearch::AllPairs);
    if (fastView.convertToFormat(QImage::Format_ARGB32) != plain) {
        std::fprintf(stderr, "the fast and the plain redraw give different pixels\n");
        std::abort();
    }
}

bool SettledSceneBuilt = false;

// 1000 tiles falling from a 25 x 40 grid into a region 6 x 12 world units; the
// scene is built again every 60 ticks, so every tick measured is in the first
// second of the fall.
void fallingScene()
{
    SettledSceneBuilt = false;
    ResetFillerWorld();
    BuildRegionBoundary(rectRegion(1200, 2400), 0);
    addGrid(25, 40, 0.22f, 0.22f, 9.0f);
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
            checkSamePixels(view);
            fallingScene();
            ticks = 0;
            state.ResumeTiming();
        }
        tick(view, search);
        ++ticks;
    }
    state.SetLabel(formName(search));
}

// 2500 tiles in 25 staggered rows of 100 dropped into a region 18.5 x 6 world
// units: they fall into a pile that rests on the floor and against the walls,
// and the world is stepped until Box2D puts every tile to sleep (about 2900
// steps). A 50 x 50 stack in a region 9.5 units wide never sleeps: its columns
// keep rocking above Box2D's sleep tolerance. Built once for every run.
bool settledScene()
{
    if (SettledSceneBuilt)
        return true;
    ResetFillerWorld();
    BuildRegionBoundary(rectRegion(3700, 1200), 0);
    addGrid(100, 25, 0.18f, 0.2f, 6.0f - 0.085f, true);
    for (int i = 0; i < 10000; ++i) {
        FillerStep();
        int awake = 0;
        for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
            awake += b->GetType() == b2_dynamicBody && b->IsAwake();
        if (awake == 0)
            return SettledSceneBuilt = true;
    }
    return false;
}

// Arg 1: the fast redraw into one picture, as the window does; 2: the fast
// redraw into a picture written to before every tick, so it must draw it in
// full (the cost when anything in it changes); 0: the plain redraw.
void BM_TickSettled2500(benchmark::State &state)
{
    const auto search = state.range(0) == 0 ? TOverlapSearch::AllPairs : TOverlapSearch::BroadPhase;
    const bool drawnOver = state.range(0) == 2;
    if (!settledScene()) {
        state.SkipWithError("the tiles never fell asleep");
        return;
    }
    QImage view;
    RedrawFiller(view, 1.0f, search);
    for (auto _ : state) {
        if (drawnOver)
            view.bits();  // a write access: the picture can no longer be trusted
        tick(view, search);
    }
    checkSamePixels(view);
    state.SetLabel(drawnOver ? "fast, drawn in full" : formName(search));
}
}  // namespace

BENCHMARK(BM_TickFalling1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickSettled2500)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_TickSettled2500)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
