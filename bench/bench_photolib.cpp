// The photo library's build from 200 generated 1920 x 1080 JPEG photos (one
// core beside all cores; the samples are checked equal first), and "Render
// All >>" over the 100 regions of a 10 x 10 grid with a 1001-item library.
#include "CrackPathBuilders.h"
#include "GuiBenchmarkMain.h"
#include "PhotoLikePictures.h"

#include "OODrawing.h"
#include "ooImageFunc2026.h"
#include "ooPatternMatching2026.h"
#include "ooPhotoLib.h"
#include "ooPhotoRender.h"
#include "ooRegionTrace.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Number of generated 1920 x 1080 photos; the sampling counter and the library cycling both use
// it.
constexpr int PhotoCount = 200;

// The photo files in a temporary folder, and the samples made with one thread, which every other
// build must equal byte for byte.
struct Photos {
    QTemporaryDir dir;
    QStringList files;
    std::vector<tSSData> oneByOne;
};

Photos &ThePhotos()
{
    // Built once. The whole file list is filled before the writers start, so the threads only read
    // it. Thread t writes photos t, t + 4, t + 8 and so on (thread 1: 1, 5, 9 ...), so each file
    // has exactly one writer.
    static Photos *p = [] {
        auto *photos = new Photos;
        for (int i = 0; i < PhotoCount; ++i)
            photos->files << QDir(photos->dir.path()).filePath(QStringLiteral("photo%1.jpg").arg(i));
        std::vector<std::thread> makers;
        for (int t = 0; t < 4; ++t)
            makers.emplace_back([photos, t] {
                for (int i = t; i < PhotoCount; i += 4)
                    PhotoLikePicture(1920, 1080, uint32_t(i)).save(photos->files[i], "JPEG", 88);
            });
        for (std::thread &m : makers)
            m.join();
        // The reference sampling at size 50 on one thread. An error is printed, but set-up goes
        // on.
        const QString error = SamplePhotoFiles(photos->files, 50, photos->oneByOne, 1);
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return photos;
    }();
    return *p;
}

// Before timing, the threaded build must report no error and give as many samples as the
// reference, with identical bytes; otherwise the benchmark is skipped.
void BM_BuildLibrary(benchmark::State &state)
{
    Photos &p = ThePhotos();
    const int threads = int(state.range(0));
    std::vector<tSSData> samples;
    if (!SamplePhotoFiles(p.files, 50, samples, threads).isEmpty() || samples.size() != p.oneByOne.size() ||
        std::memcmp(samples.data(), p.oneByOne.data(), samples.size() * sizeof(tSSData)) != 0) {
        state.SkipWithError("samples differ from the one-by-one build");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SamplePhotoFiles(p.files, 50, samples, threads));
    // As an invariant rate the value is multiplied by the iterations and divided by the measured
    // seconds, then inverted. At 2 s an iteration that gives 2 / (200 / 1000) = 10 ms per photo.
    state.counters["ms_per_photo"] =
        benchmark::Counter(double(PhotoCount) / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    // Each iteration samples all PhotoCount photos.
    state.SetItemsProcessed(int64_t(state.iterations()) * PhotoCount);
}
BENCHMARK(BM_BuildLibrary)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The full library, the photo file name behind each item (kept parallel to the items), and the
// source picture.
struct Grid {
    std::unique_ptr<Timagelib2026> lib = std::make_unique<Timagelib2026>();
    QStringList names;
    QImage source;
};

// A 2000 x 2000 drawing cut by 9 + 9 lines into 100 regions, a photo-like
// source picture, and a full library whose items cycle through the photos.
Grid &TheGrid()
{
    // Needs ThePhotos first, since the items reuse its one-by-one samples. Nine lines at v = 207,
    // 407 ... 1807 in each direction cut the 2000 x 2000 drawing into 10 x 10 = 100 regions.
    static Grid *g = [] {
        auto *grid = new Grid;
        Photos &p = ThePhotos();
        BuildSqrDiffTable2();
        PatternMarchConfig.ImgLibPatsize = 50;
        PatternMarchConfig.MosaicRegionPatsizeL1 = 30;
        CreateDrawingObjects();
        NewProject(QStringLiteral("bench"), 2000, 2000, 50.8f);
        for (int i = 1; i <= 9; ++i) {
            const float v = 200.0f * float(i) + 7.0f;
            CommitCrackPath(Straight({0, v}, {2000, v}));
            CommitCrackPath(Straight({v, 0}, {v, 2000}));
        }
        BuildRegionsFromCrackPaths(nullptr);
        grid->source = PhotoLikePicture(2000, 2000, 4242);
        // Item i uses photo i % 200, so the 1001 items go round the photos five times, and item
        // 1000 uses photo 0 again.
        for (int i = 0; i < ImageLibCapacity; ++i) {
            grid->lib->items[i].Sdata = p.oneByOne[size_t(i % PhotoCount)];
            grid->names << p.files[i % PhotoCount];
        }
        grid->lib->ct = ImageLibCapacity;
        return grid;
    }();
    return *g;
}

// One brick is reused for every region. Each iteration clears the mosaic first, then renders each
// region of the global Regions that passes the size check.
void BM_RenderAll100Regions(benchmark::State &state)
{
    Grid &g = TheGrid();
    auto brick = std::make_unique<Tbrick>();
    QImage mosaic(2000, 2000, QImage::Format_ARGB32);
    for (auto _ : state) {
        mosaic.fill(0u);
        for (int id = 0; id < Regions.CT; ++id) {
            PrepareBrick(*brick, id, Regions.GP[id], g.source, 30, nullptr);
            if (brick->ShapeSizeOK)
                RenderBrick(mosaic, *brick, *g.lib, g.names, 0.0f);
        }
    }
    // The number of regions the drawing produced, reported beside the time.
    state.counters["regions"] = Regions.CT;
}
BENCHMARK(BM_RenderAll100Regions)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

// All set-up and running is handed to RunGuiBenchmarks.
int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
