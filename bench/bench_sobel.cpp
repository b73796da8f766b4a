// Edge filter on the largest project picture: the plain loop against the
// planar row loop on one thread and on every core, in one run.
#include "Uoosobel.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <thread>

namespace {

constexpr int Side = 4000;

// Smooth shading with blocks and noise, so that there are edges and flats.
const QImage &Picture()
{
    static const QImage img = [] {
        QImage p(Side, Side, QImage::Format_ARGB32);
        std::mt19937 gen(1);
        for (int y = 0; y < Side; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(p.scanLine(y));
            for (int x = 0; x < Side; ++x) {
                const uint32_t block = ((x / 97) ^ (y / 61)) & 1 ? 0x402010u : 0u;
                const uint32_t r = (x * 255 / Side + (gen() & 15)) & 0xFF;
                const uint32_t g = (y * 255 / Side + (gen() & 15)) & 0xFF;
                const uint32_t b = ((x + y) * 127 / Side) & 0xFF;
                row[x] = 0xFF000000u | ((r << 16 | g << 8 | b) ^ block);
            }
        }
        return p;
    }();
    return img;
}

QImage Cleared()
{
    QImage d(Side, Side, QImage::Format_ARGB32);
    d.fill(0x01010101u);
    return d;
}

int AllCores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// The fast filter must give the plain loop's picture; checked once per run.
void CheckIdentity()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QImage want = Cleared(), one = Cleared(), all = Cleared(), narrow = Cleared();
    SobelEdgesReference(Picture(), want, 100);
    SobelEdgesThreads(Picture(), one, 100, 1);
    SobelEdgesThreads(Picture(), all, 100, AllCores());
    SobelEdgesThreads(Picture(), narrow, 100, 1, TSobelKernel::Sse2);
    if (one != want || all != want || narrow != want) {
        std::fprintf(stderr, "fast edge filter differs from the plain loop\n");
        std::abort();
    }
}

void BM_SobelReference(benchmark::State &state)
{
    CheckIdentity();
    QImage dst = Cleared();
    for (auto _ : state)
        SobelEdgesReference(Picture(), dst, 100);
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_SobelReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SobelFast(benchmark::State &state)
{
    CheckIdentity();
    const int threads = state.range(0) == 0 ? AllCores() : int(state.range(0));
    QImage dst = Cleared();
    for (auto _ : state)
        SobelEdgesThreads(Picture(), dst, 100, threads);
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}
// 0 = every core of the machine
BENCHMARK(BM_SobelFast)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline 128-bit kernel, for machines without AVX2.
void BM_SobelFastSse2(benchmark::State &state)
{
    CheckIdentity();
    QImage dst = Cleared();
    for (auto _ : state)
        SobelEdgesThreads(Picture(), dst, 100, 1, TSobelKernel::Sse2);
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_SobelFastSse2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
