// Drawing cell plans into a 2000 x 1500 mosaic layer: normal plans (turned
// squares side by side) beside crafted ones: 20-corner stars of radius 1200
// cell units centred in the picture, reaching up to 1200 units past its edges
// (kind 1), and the same stars of thin spikes alone, which hide nothing of
// each other (kind 2); 2,000 and 10,000 cells each. "load": reading the plan
// file and drawing it flat, as "Load" does; "render": drawing it with tile
// pictures, as "Render Mosaic >>" does after matching. peak_MB: the most
// memory the process held during the command (the library's srcmap, the plan
// and the layer included); extra_MB: how much of that came on top of what it
// held before. bands: 0 draws as the program does (bands of the picture on
// threads of their own, one per core up to 8), 1 on the calling thread alone;
// CPU time is the whole process's, so CPU above wall shows the threads at
// work. The plain form (every cell whole, with its own bitmaps) runs on a few
// crafted cells: its time per cell is what a whole plan would take.
#include "CellBuilders.h"
#include "PeakMemory.h"
#include "TileLibBuilders.h"

#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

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

// Kind 0: normal; 1: crafted stars; 2: crafted stars of thin spikes alone.
void MakePlan(int Kind, int Count, bool Tiled)
{
    if (Kind > 0)
        CraftedStarPlan(CellPlan, Count, PicW, PicH, Reach, Tiled, Kind == 2);
    else
        NormalPlan(CellPlan, Count, PicW, PicH, Tiled);
}

const char *KindName(int Kind)
{
    static const char *const names[] = {"normal", "crafted stars", "crafted thin stars"};
    return names[std::clamp(Kind, 0, 2)];
}

// The plan as a "*.Celldata" file.
QString PlanFile(int Kind, int Count)
{
    static QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("%1-%2.Celldata").arg(Kind).arg(Count));
    if (!QFile::exists(file)) {
        MakePlan(Kind, Count, false);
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

// The drawing as the program does it (Bands 0) or in Bands bands.
void Draw(int32_t Mode, int64_t Bands)
{
    if (Bands == 0)
        DrawTileMosaic(Layer(), TPointF(), Mode, 1.0f);
    else
        DrawTileMosaicInBands(Layer(), Mode, int32_t(Bands));
}

std::string Label(int Kind, int64_t Bands)
{
    return std::string(KindName(Kind)) + (Bands == 1 ? ", one thread" : Bands == 0 ? ", threads" : ", bands");
}

// Arguments: the kind of plan (MakePlan), cell count, bands.
void BM_Load(benchmark::State &state)
{
    Prepare();
    const int kind = int(state.range(0));
    const QString file = PlanFile(kind, int(state.range(1)));
    Measure(state, [&] {
        LoadCells(file);
        Draw(0, state.range(2));
    });
    state.SetLabel(Label(kind, state.range(2)));
}

void BM_Render(benchmark::State &state)
{
    Prepare();
    const int kind = int(state.range(0));
    MakePlan(kind, int(state.range(1)), true);
    Measure(state, [&] { Draw(10, state.range(2)); });
    state.SetLabel(Label(kind, state.range(2)));
}

// The plain form: arguments mode, cell count (crafted stars).
void BM_PlainCraftedPerCell(benchmark::State &state)
{
    Prepare();
    const int32_t mode = int32_t(state.range(0));
    MakePlan(1, int(state.range(1)), mode == 10);
    Measure(state, [&] { DrawTileMosaicPerCell(Layer(), TPointF(), mode, 1.0f); });
    state.SetLabel("plain, crafted stars");
}

#define CELLPLAN_ARGS                                                                                                  \
    ArgNames({"kind", "cells", "bands"})                                                                               \
        ->ArgsProduct({{0, 1, 2}, {2000, 10000}, {0, 1}})                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->MeasureProcessCPUTime()                                                                                      \
        ->UseRealTime()                                                                                                \
        ->Iterations(1)                                                                                                \
        ->Repetitions(3)

BENCHMARK(BM_Load)->CELLPLAN_ARGS;
BENCHMARK(BM_Render)->CELLPLAN_ARGS;
BENCHMARK(BM_PlainCraftedPerCell)
    ->ArgNames({"mode", "cells"})
    ->Args({0, 100})
    ->Args({10, 10})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
