// Drawing cell plans into a 2000 x 1500 mosaic layer: normal plans (turned
// squares side by side) beside crafted ones (20-corner stars of radius 1200
// cell units centred in the picture, reaching up to 1200 units past its
// edges), 2,000 and 10,000 cells each. "load": reading the plan file and
// drawing it flat, as "Load" does; "render": drawing it with tile pictures,
// as "Render Mosaic >>" does after matching. peak_MB: the most memory the
// process held during the command (the library's srcmap, the plan and the
// layer included); extra_MB: how much of that came on top of what it held
// before. The plain form (every cell
// whole, with its own bitmaps) runs on a few crafted cells, per cell as far
// as it goes.
#include "CellBuilders.h"
#include "PeakMemory.h"
#include "TileLibBuilders.h"

#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int PicW = 2000, PicH = 1500;
constexpr float Reach = 1200.0f;

QImage &Layer()
{
    static QImage layer(PicW, PicH, QImage::Format_ARGB32);
    return layer;
}

void Prepare()
{
    static bool done = false;
    if (!done) {
        FillPatternLibrary();
        done = true;
    }
}

void MakePlan(bool Crafted, int Count, bool Tiled)
{
    if (Crafted)
        CraftedStarPlan(CellPlan, Count, PicW, PicH, Reach, Tiled);
    else
        NormalPlan(CellPlan, Count, PicW, PicH, Tiled);
}

// The plan as a "*.Celldata" file.
QString PlanFile(bool Crafted, int Count)
{
    static QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("%1-%2.Celldata").arg(Crafted).arg(Count));
    if (!QFile::exists(file)) {
        MakePlan(Crafted, Count, false);
        SaveCells(file);
    }
    return file;
}

// Times Command once per iteration, with the peak memory above what was held before it.
template <class F>
void Measure(benchmark::State &state, F &&Command)
{
    double peak = 0.0, extra = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = StatusBytes("VmRSS");
        ResetPeakMemory();
        state.ResumeTiming();
        Command();
        state.PauseTiming();
        const qint64 top = StatusBytes("VmHWM");
        peak = std::max(peak, double(top) / (1024.0 * 1024.0));
        extra = std::max(extra, double(top - before) / (1024.0 * 1024.0));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["extra_MB"] = extra;
}

// Arguments: crafted (0/1), cell count.
void BM_Load(benchmark::State &state)
{
    Prepare();
    const bool crafted = state.range(0) != 0;
    const QString file = PlanFile(crafted, int(state.range(1)));
    Measure(state, [&] {
        LoadCells(file);
        DrawTileMosaic(Layer(), TPointF(), 0, 1.0f);
    });
    state.SetLabel(crafted ? "crafted stars" : "normal");
}

void BM_Render(benchmark::State &state)
{
    Prepare();
    const bool crafted = state.range(0) != 0;
    MakePlan(crafted, int(state.range(1)), true);
    Measure(state, [&] { DrawTileMosaic(Layer(), TPointF(), 10, 1.0f); });
    state.SetLabel(crafted ? "crafted stars" : "normal");
}

// The plain form: arguments mode, cell count (crafted stars).
void BM_PlainCraftedPerCell(benchmark::State &state)
{
    Prepare();
    const int32_t mode = int32_t(state.range(0));
    MakePlan(true, int(state.range(1)), mode == 10);
    Measure(state, [&] { DrawTileMosaicPerCell(Layer(), TPointF(), mode, 1.0f); });
    state.SetLabel("plain, crafted stars");
}

#define CELLPLAN_ARGS                                                                                                  \
    ArgNames({"crafted", "cells"})                                                                                     \
        ->Args({0, 2000})                                                                                              \
        ->Args({1, 2000})                                                                                              \
        ->Args({0, 10000})                                                                                             \
        ->Args({1, 10000})                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(1)                                                                                                \
        ->Repetitions(3)

BENCHMARK(BM_Load)->CELLPLAN_ARGS;
BENCHMARK(BM_Render)->CELLPLAN_ARGS;
BENCHMARK(BM_PlainCraftedPerCell)
    ->ArgNames({"mode", "cells"})
    ->Args({0, 100})
    ->Args({10, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
