// The photo-mosaic window's commands as the user waits for them, each beside
// the plain form (the whole brick square and photo square built, turned and
// masked, one region after the other) in the same run:
// - "Render One" of a 2000 x 1400 region with a library of 58 photos;
// - "Render All" of 100 regions of about 180 x 130 against 1001 photos;
// - one region over a whole 8000 x 8000 picture, with the peak memory;
// - the library search alone, 20 regions against 1001 photos on one thread,
//   every placement summed beside placements first bounded by block sums.
// Each command is timed whole: the preparation, the search, reading the
// winner's photo file and drawing its piece. Winners of both forms are
// compared after the run; the load average is printed before and after.
#include "GuiBenchmarkMain.h"
#include "PeakMemory.h"
#include "PhotoLikePictures.h"
#include "RatioReporter.h"

#include "ooImageFunc2026.h"
#include "ooPhotoLib.h"
#include "ooPhotoRender.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

struct PhotoLibrary {
    std::unique_ptr<Timagelib2026> lib = std::make_unique<Timagelib2026>();
    QStringList photos;
};

// Count JPEG photos of 800 x 600 on disk and their library.
const PhotoLibrary &Library(int Count)
{
    static std::map<int, std::unique_ptr<PhotoLibrary>> made;
    auto &slot = made[Count];
    if (!slot) {
        slot = std::make_unique<PhotoLibrary>();
        BuildSqrDiffTable2();
        PatternMarchConfig.ImgLibPatsize = 50;
        PatternMarchConfig.MosaicRegionPatsizeL1 = 30;
        for (int i = 0; i < Count; ++i) {
            const QString name = QDir(Folder().path()).filePath(QStringLiteral("p%1_%2.jpg").arg(Count).arg(i));
            PhotoLikePicture(800, 600, uint32_t(1000 + i)).save(name, "JPEG", 90);
            slot->photos << name;
        }
        std::vector<tSSData> samples;
        SamplePhotoFiles(slot->photos, 50, samples);
        for (int i = 0; i < Count && i < int(samples.size()); ++i)
            slot->lib->items[i].Sdata = samples[size_t(i)];
        slot->lib->ct = Count;
    }
    return *slot;
}

// A bent outline of n points filling the box (l, t, r, b).
TGiantPoly BentIn(double l, double t, double r, double b, int n)
{
    std::vector<QPointF> p;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * 3.14159265358979 * k / n;
        const double f = 1.0 + 0.18 * std::sin(3 * a);
        p.emplace_back(f * std::cos(a), f * std::sin(a));
        x0 = std::min(x0, p.back().x());
        x1 = std::max(x1, p.back().x());
        y0 = std::min(y0, p.back().y());
        y1 = std::max(y1, p.back().y());
    }
    TGiantPoly g;
    for (const QPointF &q : p)
        g.P[g.ct++] = TPointF(float(l + (q.x() - x0) / (x1 - x0) * (r - l)), float(t + (q.y() - y0) / (y1 - y0) * (b - t)));
    return g;
}

struct Scene {
    const char *name;
    QImage source;
    QImage target;
    std::unique_ptr<TGiantPolyGroup> regions = std::make_unique<TGiantPolyGroup>();
    std::vector<TPhotoMatch> winners[2];  // plain, fast
};

enum SceneId { RenderOneScene, RenderAllScene, LargestScene, SceneCount };

Scene *Scenes[SceneCount] = {};

// Made once, on first use: a source picture and its regions.
Scene &SceneOf(SceneId Id)
{
    if (Scenes[Id])
        return *Scenes[Id];
    auto *s = new Scene;
    auto picture = [s](int w, int h, uint32_t seed) {
        s->source = PhotoLikePicture(w, h, seed);
        s->target = QImage(w, h, QImage::Format_ARGB32);
        s->target.fill(0xFFFFFFFFu);
    };
    TGiantPolyGroup &r = *s->regions;
    switch (Id) {
    case RenderOneScene:
        s->name = "Render One";
        picture(2400, 1800, 7);
        r.GP[r.CT++] = BentIn(200, 200, 2200, 1600, 120);
        break;
    case RenderAllScene:
        s->name = "Render All";
        picture(2000, 1400, 8);
        for (int i = 0; i < 100; ++i) {
            const double x = (i % 10) * 200.0, y = (i / 10) * 140.0;
            r.GP[r.CT++] = BentIn(x + 10, y + 5, x + 190, y + 135, 60);
        }
        break;
    default:
        s->name = "Largest (reduced brick)";
        picture(8000, 8000, 9);
        for (TPointF p : {TPointF(0, 0), TPointF(8000, 0), TPointF(8000, 8000), TPointF(0, 8000)})
            r.GP[0].P[r.GP[0].ct++] = p;
        r.CT = 1;
        break;
    }
    return *(Scenes[Id] = s);
}

// The command over every region of the scene: the plain form prepares and
// renders each region at full size, one after the other; the fast form as the
// window runs it now (regions made ahead on threads, the rest in tiles).
void RenderRegions(Scene &s, const PhotoLibrary &l, bool fast)
{
    auto brick = std::make_unique<Tbrick>();
    std::vector<TPhotoMatch> &winners = s.winners[fast];
    winners.clear();
    std::optional<TRegionsAhead> ahead;
    if (fast)
        ahead.emplace(*s.regions, s.source, 30, *l.lib, l.photos, 0.3f);
    for (int id = 0; id < s.regions->CT; ++id) {
        TBrickPiece piece;
        if (ahead && ahead->Take(id, s.regions->CT - 1, *brick, nullptr, piece)) {
            winners.push_back(piece.Winner);
            DrawBrickPiece(s.target, *brick, piece);
            continue;
        }
        if (fast)
            PrepareBrick(*brick, id, s.regions->GP[id], s.source, 30, nullptr);
        else
            PrepareBrickPlain(*brick, id, s.regions->GP[id], s.source, 30, nullptr);
        if (!brick->ShapeSizeOK)
            continue;
        const TPhotoMatch m = SearchBrick(*brick, *l.lib);
        winners.push_back(m);
        if (fast)
            RenderBrickWith(s.target, *brick, m, *l.lib, l.photos, 0.3f);
        else
            RenderBrickPlain(s.target, *brick, *l.lib, l.photos, 0.3f);
    }
}

void Run(benchmark::State &state, SceneId Id, int Photos, bool fast)
{
    Scene &s = SceneOf(Id);
    const PhotoLibrary &l = Library(Photos);
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before = double(StatusBytes("VmRSS"));
        ResetPeakMemory();
        state.ResumeTiming();
        RenderRegions(s, l, fast);
        state.PauseTiming();
        peak = std::max(peak, double(StatusBytes("VmHWM")));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak / 1048576.0;
    state.counters["peak_above_MB"] = (peak - before) / 1048576.0;
}

// The library search alone, as "Render All" runs it for each region (one
// thread a region): every placement summed (plain) against placements first
// looked at through their block sums (fast).
constexpr int SearchRegions = 20;
std::vector<TPhotoMatch> SearchWinners[2];

void RunSearch(benchmark::State &state, bool fast)
{
    static std::vector<std::unique_ptr<Tbrick>> bricks = [] {
        Scene &s = SceneOf(RenderAllScene);
        std::vector<std::unique_ptr<Tbrick>> out;
        for (int id = 0; id < SearchRegions; ++id) {
            out.push_back(std::make_unique<Tbrick>());
            PrepareBrick(*out.back(), id, s.regions->GP[id], s.source, 30, nullptr);
        }
        return out;
    }();
    const PhotoLibrary &l = Library(1001);
    for (auto _ : state) {
        SearchWinners[fast].clear();
        for (const auto &b : bricks)
            SearchWinners[fast].push_back(SearchImageLib(b->PatData6, *l.lib, 1, TMatchKernel::Auto, fast));
    }
}

void BM_RenderOne_Plain(benchmark::State &st) { Run(st, RenderOneScene, 58, false); }
void BM_RenderOne_Fast(benchmark::State &st) { Run(st, RenderOneScene, 58, true); }
void BM_RenderAll_Plain(benchmark::State &st) { Run(st, RenderAllScene, 1001, false); }
void BM_RenderAll_Fast(benchmark::State &st) { Run(st, RenderAllScene, 1001, true); }
void BM_Search_Plain(benchmark::State &st) { RunSearch(st, false); }
void BM_Search_Fast(benchmark::State &st) { RunSearch(st, true); }
void BM_Largest_Plain(benchmark::State &st) { Run(st, LargestScene, 58, false); }
void BM_Largest_Fast(benchmark::State &st) { Run(st, LargestScene, 58, true); }

#define PHOTO_BENCH(name, reps) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Repetitions(reps)
PHOTO_BENCH(BM_RenderOne_Plain, 3);
PHOTO_BENCH(BM_RenderOne_Fast, 5);
PHOTO_BENCH(BM_RenderAll_Plain, 1);
PHOTO_BENCH(BM_RenderAll_Fast, 5);
PHOTO_BENCH(BM_Search_Plain, 3);
PHOTO_BENCH(BM_Search_Fast, 3);
// The fast form first: the peak of the plain one stays with the process.
PHOTO_BENCH(BM_Largest_Fast, 3);
PHOTO_BENCH(BM_Largest_Plain, 1);

bool SameWinners(const std::vector<TPhotoMatch> &a, const std::vector<TPhotoMatch> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Found != b[i].Found || a[i].Item != b[i].Item || a[i].Rotation != b[i].Rotation ||
            a[i].Match.Diff != b[i].Match.Diff || a[i].Match.MarchRect.Left != b[i].Match.MarchRect.Left ||
            a[i].Match.MarchRect.Top != b[i].Match.MarchRect.Top)
            return false;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::printf("load average before: %s\n", LoadAverage().c_str());
    RatioReporter reporter;
    return RunGuiBenchmarks(argc, argv, &reporter, [&reporter] {
        // Names as the runs are reported: then "<repetitions>/process_time/real_time".
        for (auto [name, reps] : {std::pair{"BM_RenderOne", 3}, {"BM_RenderAll", 1}, {"BM_Search", 3}, {"BM_Largest", 1}})
            reporter.PrintRatios(std::string(name) + "_Plain/iterations:1/repeats:" + std::to_string(reps) +
                                     "/process_time/real_time",
                                 std::string(name) + "_Fast");
        auto compare = [](const char *name, const std::vector<TPhotoMatch> (&w)[2]) {
            if (!w[0].empty() && !w[1].empty())
                std::printf("%s: %zu winners, %s\n", name, w[1].size(),
                            SameWinners(w[0], w[1]) ? "the same in both forms" : "different between the forms");
        };
        for (Scene *s : Scenes)
            if (s)
                compare(s->name, s->winners);
        compare("Search", SearchWinners);
        std::printf("load average after: %s\n", LoadAverage().c_str());
    });
}
