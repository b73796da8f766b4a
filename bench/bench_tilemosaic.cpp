// Tile matching with error spreading and the tile-picture drawing, each
// beside its plain form in the same run: 10,000 cells, a full library.
#include "FastMathTable2022.h"
#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "uTileMosaic2026.h"
#include "TileLibBuilders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A 100 x 100 grid of turned squares, Side cell units apart, coloured like a
// smooth picture with noise.
void MakePlan(float Side)
{
    // A fixed seed gives the same plan on every call, so both forms of each benchmark match the
    // same cells and colours.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> jitter(-0.08f, 0.08f);
    // Cells are appended from the cleared plan: 100 x 100 calls add 10,000 cells.
    ClearCells();
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 100; ++c) {
            TSimpleCell cell = InitCell();
            // Each cell sits in the middle of its grid square, with a half-size of 0.45 of the
            // pitch. With Side 10, cell (0, 0) is centred at (5, 5) with half 4.5.
            const float cx = (float(c) + 0.5f) * Side, cy = (float(r) + 0.5f) * Side, half = Side * 0.45f;
            const float turn = jitter(rng);
            cell.Center = TPointF(cx, cy);
            cell.Radius = half;
            cell.Poly.pct = 4;
            for (int k = 0; k < 4; ++k) {
                // The corners lie at 45° + 90°·k plus a turn of at most ±0.08 rad. At half·√2 from
                // the centre, an unturned square has corners at ±half on each axis.
                const float a = turn + 0.7853982f + 1.5707964f * float(k);
                cell.Poly.p[k] = TPointF(cx + half * 1.4142135f * std::cos(a), cy + half * 1.4142135f * std::sin(a));
            }
            // Red rises 2.5 per column plus noise below 30. At column 99 that can reach 247 + 29 =
            // 276, which the clamp cuts to 255.
            const uint8_t red = uint8_t(std::clamp(int(2.5f * float(c)) + int(rng() % 30), 0, 255));
            const uint8_t green = uint8_t(std::clamp(int(2.5f * float(r)) + int(rng() % 30), 0, 255));
            // The original and dithered colours start out equal, with blue between 128 and 187.
            cell.CellColor_org = cell.CellColor_dithered = TRGBAgs{red, green, uint8_t(128 + rng() % 60), 255, 0};
            CellPlan.Cells[CellPlan.ct++] = cell;
        }
}

// The lookup tables and the pattern library are built once per process, by whichever benchmark
// runs first.
void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    BuildDiffTable();
    BuildClampAddTable();
    BuildSqrDiffTable();
    FillPatternLibrary();
}

[[noreturn]] void Differ(const char *what)
{
    std::fprintf(stderr, "%s: the fast and the plain form differ\n", what);
    std::abort();
}

void BM_AssignTilesWithSpreading(benchmark::State &state)
{
    const bool indexed = state.range(0) != 0;
    Prepare();
    MakePlan(10.0f);
    TileMosaicCfg.render_dither = true;
    TileMosaicCfg.render_ditherRange = 30.0f;
    // The two forms are compared once, before timing. Each assignment starts from reset tiles,
    // just as in the timed loop.
    if (indexed) {
        // Both forms must give the same tiles and colours, or the figures mean nothing.
        AssignTilesToCellsByScan();
        std::vector<TSimpleCell> plain(CellPlan.Cells, CellPlan.Cells + CellPlan.ct);
        ResetCellTiles();
        AssignTilesToCells();
        if (std::memcmp(plain.data(), CellPlan.Cells, plain.size() * sizeof(TSimpleCell)) != 0)
            Differ("matching");
    }
    for (auto _ : state) {
        ResetCellTiles();
        if (indexed)
            AssignTilesToCells();
        else
            AssignTilesToCellsByScan();
    }
    state.SetLabel(indexed ? "grids" : "scans");
}
BENCHMARK(BM_AssignTilesWithSpreading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawTilePictures(benchmark::State &state)
{
    const bool fast = state.range(0) != 0;
    Prepare();
    MakePlan(20.0f);  // 40-pixel cells: 10,000 of them cover 4000 x 4000
    TileMosaicCfg.render_dither = false;
    AssignTilesToCells();
    // The static layer persists across runs. The fast form draws into it, and the result is
    // compared with a fresh plain drawing.
    static QImage layer(4000, 4000, QImage::Format_ARGB32);
    if (fast) {
        QImage plain(4000, 4000, QImage::Format_ARGB32);
        DrawTileMosaicPerCell(plain, TPointF(), 10, 1.0f);
        DrawTileMosaic(layer, TPointF(), 10, 1.0f);
        if (plain != layer)
            Differ("drawing");
    }
    for (auto _ : state) {
        if (fast)
            DrawTileMosaic(layer, TPointF(), 10, 1.0f);
        else
            DrawTileMosaicPerCell(layer, TPointF(), 10, 1.0f);
    }
    state.SetLabel(fast ? "reused buffers" : "bitmaps per cell");
}
// Two iterations per argument; 0 draws bitmaps per cell, 1 reuses buffers.
BENCHMARK(BM_DrawTilePictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
