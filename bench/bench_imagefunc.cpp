// Whole-bitmap routines on pictures of the sizes the mosaic windows use.
#include "ooImageFunc2026.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <numbers>
#include <random>

namespace {

QImage Noise(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    std::mt19937 gen(3);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | (gen() & 0xFFFFFFu);
    }
    return img;
}

// A cell's sample: the mean colour of a small cut-out (Inner as the cell plan uses it).
void BM_AverageColor(benchmark::State &state)
{
    const QImage img = Noise(int(state.range(0)), int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(AverageColor(img, true));
}
BENCHMARK(BM_AverageColor)->Arg(32)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A photo scaled to a library item, and a whole source picture to a preview.
void BM_CropResizeBitmap(benchmark::State &state)
{
    const int side = int(state.range(0));
    const QImage img = Noise(side * 3 / 2, side);
    QImage dst;
    const int out = int(state.range(1));
    for (auto _ : state)
        CropResizeBitmap(img, dst, out, out);
}
BENCHMARK(BM_CropResizeBitmap)->Args({1000, 100})->Args({4000, 1000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateBitmap(benchmark::State &state)
{
    const int side = int(state.range(0));
    const QImage src = Noise(side, side);
    for (auto _ : state) {
        state.PauseTiming();
        QImage img = src.copy();
        state.ResumeTiming();
        RotateBitmap(img, float(std::numbers::pi / 6));
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_RotateBitmap)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
