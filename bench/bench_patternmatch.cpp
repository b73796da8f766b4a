// The search of one region (six turned 30 x 30 samples) against a full library
// of 1001 photo samples: the plain table look-up loop beside the fast search on
// one core and on all cores, in the same run; the fast results are checked
// against the plain loop's first.
#include "GuiBenchmarkMain.h"
#include "PhotoLikePictures.h"
#include "RatioReporter.h"

#include "ooImageFunc2026.h"
#include "ooPatternMatching2026.h"
#include "ooPhotoRender.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// The library, the prepared brick, and the plain loop's match that every fast form must reproduce.
struct Scene {
    std::unique_ptr<Timagelib2026> lib = std::make_unique<Timagelib2026>();
    std::unique_ptr<Tbrick> brick = std::make_unique<Tbrick>();
    TPhotoMatch reference;
};

Scene &TheScene()
{
    // Built once into a heap object that is never freed, so it is still there when main's closing
    // lambda reads the reference. The difference table and the two pattern sizes are set before
    // any sampling or brick preparation.
    static Scene *s = [] {
        auto *scene = new Scene;
        BuildSqrDiffTable2();
        PatternMarchConfig.ImgLibPatsize = 50;
        PatternMarchConfig.MosaicRegionPatsizeL1 = 30;
        // All ImageLibCapacity slots are filled, each from its own seed 1000 + i, and each 160 x
        // 120 picture is cut to 50 x 50, the library pattern size.
        for (int i = 0; i < ImageLibCapacity; ++i) {
            QImage photo = PhotoLikePicture(160, 120, uint32_t(1000 + i));
            CropResizeBitmap(photo, photo, 50, 50);
            scene->lib->items[i].Sdata = BitmapToSSData(photo);
        }
        scene->lib->ct = ImageLibCapacity;
        // A region of about 180 x 130 pixels with a bent outline, on a picture of its own.
        const QImage source = PhotoLikePicture(400, 300, 7);
        TGiantPoly region;
        // The radius factor r = 1 + 0.18 sin(3a) gives three lobes and stays between 0.82 and
        // 1.18. So x spans 200 ± 106.2 and y spans 150 ± 76.7, inside the 400 x 300 source.
        const int n = 90;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * 3.14159265358979 * k / n;
            const double r = 1.0 + 0.18 * std::sin(3 * a);
            region.P[k] = TPointF(float(200 + 90 * r * std::cos(a)), float(150 + 65 * r * std::sin(a)));
        }
        region.ct = n;
        // Region id 0 is prepared at size 30, the same as MosaicRegionPatsizeL1. Its six turned
        // samples then go through the plain loop for the reference.
        PrepareBrick(*scene->brick, 0, region, source, 30, nullptr);
        scene->reference = SearchImageLibReference(scene->brick->PatData6, *scene->lib);
        return scene;
    }();
    return *s;
}

// A match is the same only if found, item, rotation, both difference values and all four edges of
// the match rectangle agree.
bool SameAsReference(const TPhotoMatch &m)
{
    const TPhotoMatch &r = TheScene().reference;
    return m.Found == r.Found && m.Item == r.Item && m.Rotation == r.Rotation && m.Match.Diff == r.Match.Diff &&
           m.Match.DiffAvg == r.Match.DiffAvg && m.Match.MarchRect.Left == r.Match.MarchRect.Left &&
           m.Match.MarchRect.Top == r.Match.MarchRect.Top && m.Match.MarchRect.Right == r.Match.MarchRect.Right &&
           m.Match.MarchRect.Bottom == r.Match.MarchRect.Bottom;
}

void BM_SearchRegion_PlainLoop(benchmark::State &state)
{
    Scene &s = TheScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchImageLibReference(s.brick->PatData6, *s.lib));
}
// The plain loop is slow, so it is timed for a single iteration. That gives the
// "/iterations:1/real_time" name main looks up.
BENCHMARK(BM_SearchRegion_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The range argument is the thread count. A kernel the processor lacks is skipped, and so is a
// fast result that differs from the reference; the check runs once, untimed.
void SearchFast(benchmark::State &state, TMatchKernel kernel)
{
    Scene &s = TheScene();
    const int threads = int(state.range(0));
    if (!MatchKernelAvailable(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    if (!SameAsReference(SearchImageLib(s.brick->PatData6, *s.lib, threads, kernel))) {
        state.SkipWithError("fast search differs from the plain loop");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SearchImageLib(s.brick->PatData6, *s.lib, threads, kernel));
}

void BM_SearchRegion_Avx2(benchmark::State &state) { SearchFast(state, TMatchKernel::Avx2); }
void BM_SearchRegion_Sse2(benchmark::State &state) { SearchFast(state, TMatchKernel::Sse2); }
// CPU time is the whole process's: the work of all threads together.
BENCHMARK(BM_SearchRegion_Avx2)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// Each kernel runs with 1 thread and with 8.
BENCHMARK(BM_SearchRegion_Sse2)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

// The lambda prints the plain-to-fast ratios for the runs named with the BM_SearchRegion_ prefix,
// then the reference winner.
int main(int argc, char **argv)
{
    RatioReporter reporter;
    return RunGuiBenchmarks(argc, argv, &reporter, [&reporter] {
        reporter.PrintRatios("BM_SearchRegion_PlainLoop/iterations:1/real_time", "BM_SearchRegion_");
        const TPhotoMatch &r = TheScene().reference;
        std::printf("winner: item %d, rotation %d, DiffAvg %d (all fast forms checked equal first)\n", r.Item,
                    r.Rotation, r.Match.DiffAvg);
    });
}
