// The pen tools smooth the working line on every pointer move.
#include "OODrawing.h"

#include "GuiBenchmarkMain.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

// Builds a test line of the given type from a fixed run of control points on a sine wave, so every
// benchmark measures the same shape.
static void FillLine(Tooline &l, TLineType type, int points)
{
    // Clearing first lets the helper refill a line that already holds points.
    l.clear();
    l.LineType = type;
    // X steps by 19 from 20, and Y swings 300 around 500: point 0 is (20, 500), and point 1 is
    // (39, 500 + 300·sin 0.37).
    for (int i = 0; i < points; ++i)
        l.AddCtrlPoint(TPointF(float(20 + i * 19), float(500 + 300 * std::sin(i * 0.37))), 0);
}

static void BM_GetSmoothPoints_Open100(benchmark::State &state)
{
    Tooline l;
    FillLine(l, LTbSPLine, 100);
    // The output buffer is made once and refilled on every iteration, so the loop times only the
    // smoothing.
    Tcp200 s;
    for (auto _ : state) {
        l.GetSmoothPoints(0, 99, 0.0, 0.0, 0.0, s);
        // DoNotOptimize keeps the compiler from dropping the unused result.
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GetSmoothPoints_Open100)->Unit(benchmark::kMicrosecond);

static void BM_GetSmoothPoints_Closed100(benchmark::State &state)
{
    Tooline l;
    // Same points as the open case; only the line type differs, so the two timings compare the two
    // forms.
    FillLine(l, LTSpRegion, 100);
    Tcp200 s;
    for (auto _ : state) {
        l.GetSmoothPoints(0, 99, 0.0, 0.0, 0.0, s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GetSmoothPoints_Closed100)->Unit(benchmark::kMicrosecond);

static void BM_Draw_Open100(benchmark::State &state)
{
    Tooline l;
    FillLine(l, LTbSPLine, 100);
    QImage img(2000, 1000, QImage::Format_ARGB32);
    img.fill(0);
    // The image and painter are set up outside the timed loop, so only Draw is measured.
    QPainter p(&img);
    for (auto _ : state)
        l.Draw(p, TPointF(), true, false, false);
}
BENCHMARK(BM_Draw_Open100)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
