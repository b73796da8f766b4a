/*
 * Times repeated NewProject calls for a 4000 x 4000 project after one CreateDrawingObjects call.
 */
#include "OODrawing.h"

#include <benchmark/benchmark.h>

static void BM_NewProject(benchmark::State &state)
{
    CreateDrawingObjects();
    for (auto _ : state)
        NewProject(QStringLiteral("bench"), 4000, 4000, 300.0f);
}
BENCHMARK(BM_NewProject);

BENCHMARK_MAIN();
