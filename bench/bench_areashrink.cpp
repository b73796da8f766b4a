// A layer of the largest project shown at Display Scale 0.3: the streaming
// area average against the plain per-pixel sum, in one run.
#include "AreaShrink.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int Side = 4000;
constexpr double Scale = 0.3;

// A vector layer: transparent, with lines of the drawing's widths.
const QImage &Layer()
{
    static const QImage img = [] {
        QImage p(Side, Side, QImage::Format_ARGB32);
        p.fill(0x00FFFFFFu);
        QPainter c(&p);
        c.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 200; ++i) {
            c.setPen(QPen(QColor::fromRgba(i % 5 ? 0xFF000000u : 0xFF191970u), 1.0 + i % 3));
            c.drawLine(QPointF((i * 397) % Side, (i * 211) % Side), QPointF((i * 131) % Side, (i * 89 + 500) % Side));
        }
        return p;
    }();
    return img;
}

const int Out = int(Side * Scale);

void CheckIdentity()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (ShrinkByAreaAverage(Layer(), Out, Out) != ShrinkByAreaAverageDirect(Layer(), Out, Out)) {
        std::fprintf(stderr, "streaming and plain area averages differ\n");
        std::exit(1);
    }
}

void BM_ShrinkPlain(benchmark::State &state)
{
    CheckIdentity();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShrinkByAreaAverageDirect(Layer(), Out, Out));
}
BENCHMARK(BM_ShrinkPlain)->Unit(benchmark::kMillisecond);

void BM_ShrinkStreaming(benchmark::State &state)
{
    CheckIdentity();
    for (auto _ : state)
        benchmark::DoNotOptimize(ShrinkByAreaAverage(Layer(), Out, Out));
}
BENCHMARK(BM_ShrinkStreaming)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
