// The photo-mosaic window's commands as the user waits for them, each beside
// the plain form (the whole brick square and photo square built, turned and
// masked, one region after the other) in the same run:
// - "Render One" of a 2000 x 1400 region with a library of 58 photos;
// - "Render All" of 100 regions of about 180 x 130 against 1001 photos;
// - one region over a whole 8000 x 8000 picture, with the peak memory.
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
    QImage source;
    QImage target;
    std::unique_ptr<TGiantPolyGroup> regions = std::make_unique<TGiantPolyGroup>();
    std::vector<TPhotoMatch> plainWinners, fastWinners;
};

Scene *OneSceneMade = nullptr;

Scene &OneScene()
{
    static Scene &s = *(OneSceneMade = new Scene([] {
        Scene out;
        out.source = PhotoLikePicture(2400, 1800, 7);
        out.target = QImage(2400, 1800, QImage::Format_ARGB32);
        out.target.fill(0xFFFFFFFFu);
        out.regions->GP[0] = BentIn(200, 200, 2200, 1600, 120);
        out.regions->CT = 1;
        return out;
    }()));
    return s;
}

Scene *AllSceneMade = nullptr;

Scene &AllScene()
{
    static Scene &s = *(AllSceneMade = new Scene([] {
        Scene out;
        out.source = PhotoLikePicture(2000, 1400, 8);
        out.target = QImage(2000, 1400, QImage::Format_ARGB32);
        out.target.fill(0xFFFFFFFFu);
        for (int i = 0; i < 100; ++i) {
            const double x = (i % 10) * 200.0, y = (i / 10) * 140.0;
            out.regions->GP[i] = BentIn(x + 10, y + 5, x + 190, y + 135, 60);
        }
        out.regions->CT = 100;
        return out;
    }()));
    return s;
}

Scene *LargestSceneMade = nullptr;

Scene &LargestScene()
{
    static Scene &s = *(LargestSceneMade = new Scene([] {
        Scene out;
        out.source = PhotoLikePicture(8000, 8000, 9);
        out.target = QImage(8000, 8000, QImage::Format_ARGB32);
        out.target.fill(0xFFFFFFFFu);
        TGiantPoly &g = out.regions->GP[0];
        for (TPointF p : {TPointF(0, 0), TPointF(8000, 0), TPointF(8000, 8000), TPointF(0, 8000)})
            g.P[g.ct++] = p;
        out.regions->CT = 1;
        return out;
    }()));
    return s;
}

// The command of today: each region prepared and rendered at full size.
void RenderPlain(Scene &s, const PhotoLibrary &l)
{
    auto brick = std::make_unique<Tbrick>();
    s.plainWinners.clear();
    for (int id = 0; id < s.regions->CT; ++id) {
        PrepareBrickPlain(*brick, id, s.regions->GP[id], s.source, 30, nullptr);
        if (!brick->ShapeSizeOK)
            continue;
        s.plainWinners.push_back(SearchBrick(*brick, *l.lib));
        RenderBrickPlain(s.target, *brick, *l.lib, l.photos, 0.3f);
    }
}

// The command as the window runs it now.
void RenderFast(Scene &s, const PhotoLibrary &l)
{
    auto brick = std::make_unique<Tbrick>();
    s.fastWinners.clear();
    TRegionsAhead ahead(*s.regions, s.source, 30, *l.lib, l.photos, 0.3f);
    for (int id = 0; id < s.regions->CT; ++id) {
        TBrickPiece piece;
        if (ahead.Take(id, s.regions->CT - 1, *brick, nullptr, piece)) {
            s.fastWinners.push_back(piece.Winner);
            DrawBrickPiece(s.target, *brick, piece);
            continue;
        }
        PrepareBrick(*brick, id, s.regions->GP[id], s.source, 30, nullptr);
        if (!brick->ShapeSizeOK)
            continue;
        const TPhotoMatch m = SearchBrick(*brick, *l.lib);
        s.fastWinners.push_back(m);
        RenderBrickWith(s.target, *brick, m, *l.lib, l.photos, 0.3f);
    }
}

void Run(benchmark::State &state, Scene &s, const PhotoLibrary &l, bool fast)
{
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before = double(StatusBytes("VmRSS"));
        ResetPeakMemory();
        state.ResumeTiming();
        if (fast)
            RenderFast(s, l);
        else
            RenderPlain(s, l);
        state.PauseTiming();
        peak = std::max(peak, double(StatusBytes("VmHWM")));
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak / 1048576.0;
    state.counters["peak_above_MB"] = (peak - before) / 1048576.0;
}

void BM_RenderOne_Plain(benchmark::State &st) { Run(st, OneScene(), Library(58), false); }
void BM_RenderOne_Fast(benchmark::State &st) { Run(st, OneScene(), Library(58), true); }
void BM_RenderAll_Plain(benchmark::State &st) { Run(st, AllScene(), Library(1001), false); }
void BM_RenderAll_Fast(benchmark::State &st) { Run(st, AllScene(), Library(1001), true); }
void BM_Largest_Plain(benchmark::State &st) { Run(st, LargestScene(), Library(58), false); }
void BM_Largest_Fast(benchmark::State &st) { Run(st, LargestScene(), Library(58), true); }

#define PHOTO_BENCH(name, reps) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Repetitions(reps)
PHOTO_BENCH(BM_RenderOne_Plain, 3);
PHOTO_BENCH(BM_RenderOne_Fast, 5);
PHOTO_BENCH(BM_RenderAll_Plain, 1);
PHOTO_BENCH(BM_RenderAll_Fast, 5);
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
        const char *suffix = "/iterations:1/repeats:";  // then the count and "/process_time/real_time"
        reporter.PrintRatios(std::string("BM_RenderOne_Plain") + suffix + "3/process_time/real_time", "BM_RenderOne_Fast");
        reporter.PrintRatios(std::string("BM_RenderAll_Plain") + suffix + "1/process_time/real_time", "BM_RenderAll_Fast");
        reporter.PrintRatios(std::string("BM_Largest_Plain") + suffix + "1/process_time/real_time", "BM_Largest_Fast");
        for (auto [name, sc] : {std::pair{"Render One", OneSceneMade}, {"Render All", AllSceneMade},
                                {"Largest (reduced brick)", LargestSceneMade}})
            if (sc && !sc->plainWinners.empty() && !sc->fastWinners.empty())
                std::printf("%s: %zu winners, %s\n", name, sc->fastWinners.size(),
                            SameWinners(sc->plainWinners, sc->fastWinners) ? "the same in both forms"
                                                                           : "different between the forms");
        std::printf("load average after: %s\n", LoadAverage().c_str());
    });
}
