// What a user waits for on a large drawing, driven on the real windows
// (offscreen): a press on the canvas, a right-click commit across the drawing,
// loading and saving a drawing, "Rebuild", "Trim All" and "Use Crop". Each is
// timed as the whole command with its redraw and the repaint it asks for,
// beside the plain form (the whole vector layer drawn anew and the whole
// canvas repainted, paths deleted one at a time, fields written one by one, a
// fresh preview picture, a fresh cropped picture painted by one painter and a
// copied edge picture) in the same run. Arg 1 = the kept form, 0 = the plain
// form.
#include "AppHandler.h"
#include "CrackPathBuilders.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "MemoSink.h"
#include "PictureFile.h"
#include "Startup.h"
#include "UiBenchmarkSupport.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "ufMainCrop.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "Random.h"
#include "Uoosobel.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using TSnapshot = std::shared_ptr<TCrackPathGroup>;

TSnapshot Snapshot()
{
    auto s = std::make_shared<TCrackPathGroup>();
    *s = CrackPaths;
    return s;
}

// A project of the largest size with the drawing put back, the layer up to date.
void Restore(const TSnapshot &s)
{
    if (Prjcfg.WidthPx != 4000) {
        NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
        Form1->SetupLayers();
    }
    CrackPaths = *s;
    CrackPathsChanged();
    Form1->RedrawVectorLayer();
    Settle();
}

// N random walks of 2..MaxNodes nodes, 8 pixels a step, over a 4000 x 4000 project.
TSnapshot RandomDrawing(int N, int MinNodes, int MaxNodes)
{
    static std::map<std::tuple<int, int, int>, TSnapshot> made;
    TSnapshot &s = made[{N, MinNodes, MaxNodes}];
    if (s)
        return s;
    NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
    Form1->SetupLayers();
    std::mt19937 rng(uint32_t(N * 7 + MaxNodes));
    std::uniform_real_distribution<float> at(60.0f, 3940.0f), step(-8.0f, 8.0f);
    std::uniform_int_distribution<int> nodes(MinNodes, MaxNodes);
    while (CrackPaths.ct < N) {
        TcrackPathA p = InitCrackPath();
        TPointF q(at(rng), at(rng));
        for (int k = nodes(rng); k > 0; --k) {
            p.pn[p.ct++].Pos = q;
            q = TPointF(q.X + step(rng), q.Y + step(rng) + 4.0f);
        }
        if (!AddCrackPath(p))
            Fail("the drawing is full");
    }
    s = Snapshot();
    return s;
}

// n lines each way across the picture, committed like drawn ones; every
// vertical line in `segments` straight pieces. The lines run past the border,
// so their ends dangle: (n + 1)^2 regions and 4n dangling stubs.
TSnapshot GridDrawing(int n, int segments)
{
    static std::map<std::pair<int, int>, TSnapshot> made;
    TSnapshot &s = made[{n, segments}];
    if (s)
        return s;
    NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
    Form1->SetupLayers();
    CommitGridLines(n, segments);
    s = Snapshot();
    return s;
}

// The kept layer must show what a full redraw draws, or the figures mean nothing.
void CheckLayer()
{
    QImage full(Form1->Image_vector->Bitmap.size(), QImage::Format_ARGB32);
    DrawCrackPaths(full, TPointF(0, 0), 1.0f);
    if (full != Form1->Image_vector->Bitmap)
        Fail("the kept vector layer differs from a full redraw");
}

void Report(benchmark::State &state, bool kept)
{
    state.counters["paths"] = CrackPaths.ct;
    state.SetLabel(kept ? "kept" : "plain");
}

TShiftState Buttons(bool left)
{
    TShiftState s;
    (left ? s.Left : s.Right) = true;
    return s;
}

// ---- Presses of the spline pen: one control point, at A and B in turn ----

void PressInTurn(benchmark::State &state, TPointF A, TPointF B)
{
    const bool kept = state.range(1) != 0;
    const TSnapshot s = RandomDrawing(int(state.range(0)), 2, 60);
    Form1->KeepVectorLayer = kept;
    Restore(s);
    Form1->SpeedButton_splineClick();
    bool atA = false;
    for (auto _ : state) {
        WorkLine->clear();
        atA = !atA;
        const TPointF p = atA ? A : B;
        Form1->PaintBox1MouseDown(mbLeft, Buttons(true), p.X, p.Y);
        Settle();
    }
    if (kept)
        CheckLayer();
    Report(state, kept);
}

// A press that changes nothing shown (out of view, where the last one was).
void BM_Press(benchmark::State &state) { PressInTurn(state, TPointF(2000, 2000), TPointF(2000, 2000)); }

// A press in view that moves the one control point.
void BM_PressInView(benchmark::State &state) { PressInTurn(state, TPointF(400, 400), TPointF(440, 420)); }

// ---- A right click committing a polyline across the whole drawing ----

void BM_CommitAcross(benchmark::State &state)
{
    const bool kept = state.range(1) != 0;
    const TSnapshot s = RandomDrawing(int(state.range(0)), 2, 60);
    Form1->KeepVectorLayer = kept;
    Form1->SpeedButton_polylineClick();
    int pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Restore(s);
        WorkLine->AddCtrlPoint(TPointF(70.0f, 1210.0f), 0);
        WorkLine->AddCtrlPoint(TPointF(3930.0f, 2790.0f), 0);
        state.ResumeTiming();
        Form1->PaintBox1MouseDown(mbRight, Buttons(false), 3930.0f, 2790.0f);
        Settle();
        pieces = CrackPaths.ct - s->ct;
    }
    if (pieces <= 0)
        Fail("the commit across the drawing was refused");
    if (kept)
        CheckLayer();
    Report(state, kept);
    state.counters["new paths"] = pieces;
}

// ---- Loading a drawing of 200-node paths, and its redraw ----

QString DrawingFile(int n)
{
    const QString name = Temp().filePath(QStringLiteral("d%1.VLdata").arg(n));
    if (!QFile::exists(name)) {
        CrackPaths = *RandomDrawing(n, 200, 200);
        CrackPathsChanged();
        SaveCrackPaths(CrackPaths, name);
    }
    return name;
}

void BM_LoadAndRedraw(benchmark::State &state)
{
    const bool kept = state.range(1) != 0;
    const int n = int(state.range(0));
    const QString name = DrawingFile(n);
    const TSnapshot empty = RandomDrawing(0, 2, 2);
    Form1->KeepVectorLayer = kept;
    for (auto _ : state) {
        state.PauseTiming();
        Restore(empty);
        state.ResumeTiming();
        // "Load" as far as the drawing and its layer: the region build that
        // follows is the tracer's own work.
        LoadCrackPaths(CrackPaths, name);
        Form1->RedrawVectorLayer();
        Settle();
    }
    if (kept)
        CheckLayer();
    Report(state, kept);
}

// ---- Saving a drawing of 200-node paths ----

void BM_SaveDrawing(benchmark::State &state)
{
    // Form 2 is the floor that no encoding can go below: the very bytes,
    // made before the timing, written and flushed through QSaveFile.
    const int form = int(state.range(1));
    const bool kept = form == 1;
    Restore(RandomDrawing(int(state.range(0)), 200, 200));
    const QString name = Temp().filePath(QStringLiteral("saved.VLdata"));
    const QByteArray ready = form == 2 ? CrackPathsToBytes(CrackPaths) : QByteArray();
    for (auto _ : state) {
        if (kept) {
            Answers().FileAnswers = QStringList{name};
            Form1->Button_SaveRegionClick();
        } else {
            const QByteArray bytes = form == 2 ? ready : CrackPathsToBytesByField(CrackPaths);
            QSaveFile f(name);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                Fail("cannot write the drawing");
        }
    }
    Report(state, kept);
    if (form == 2)
        state.SetLabel("bytes made beforehand, written and flushed");
}

// ---- "Rebuild" ----

// The preview as it was made before: a fresh picture each time.
void PlainRegionPreview(QImage &Bmp)
{
    QImage fresh = NewFilledPicture(Prjcfg.WidthPx, Prjcfg.HeightPx, 0xFFFFFFFFu);
    {
        QPainter canvas(&fresh);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(Qt::NoPen);
        for (int32_t i = 0; i < Regions.CT; ++i) {
            const TGiantPoly &poly = Regions.GP[i];
            QPolygonF points;
            for (int32_t k = 0; k < poly.ct; ++k)
                points.append(poly.P[k].toQt());
            canvas.setBrush(QColor::fromRgba(0xFF000000u + QRgb(Random(0xFFFFFF))));
            canvas.drawPolygon(points, Qt::OddEvenFill);
        }
    }
    Bmp = std::move(fresh);
}

void BM_Rebuild(benchmark::State &state)
{
    const bool kept = state.range(1) != 0;
    const int n = int(state.range(0));
    Restore(GridDrawing(n, 1));
    Form1->Button_regionbuildClick();  // the preview window shown once before
    Settle();
    for (auto _ : state) {
        state.PauseTiming();
        Form1->Memo1->clear();
        state.ResumeTiming();
        if (kept) {
            Form1->Button_regionbuildClick();
        } else {
            {
                TMemoSink memo(Form1->Memo1);
                BuildRegionsFromCrackPaths(&memo);
            }
            PlainRegionPreview(FormRegionPreview->Image_regionpv->Bitmap);
            FormRegionPreview->Image_regionpv->update();
        }
        Settle();
    }
    if (Regions.CT != (n + 1) * (n + 1))
        Fail("the grid does not give the regions it should");
    Report(state, kept);
    state.counters["regions"] = Regions.CT;
}

// ---- "Trim All" ----

void PlainTrimAll()
{
    BuildSimplePaths(SimplePaths);
    {
        const TSimplePathEnds ends(SimplePaths);
        MarkSingleHeads(&ends);
    }
    const int32_t n = std::min(SimplePaths.ct, CrackPaths.ct);
    for (int32_t i = 0; i < n; ++i)
        CrackPaths.cp[i].IsSingle = SimplePaths.sp[i].IsSingleHead;
    CrackPathsChanged();
    DisableSingleHeads();
    for (int32_t i = n - 1; i >= 0; --i)
        if (!SimplePaths.sp[i].enabled)
            DeleteCrackPath(i);
    BuildSimplePaths(SimplePaths);
    const TSimplePathEnds ends(SimplePaths);
    MarkSingleHeads(&ends);
    Form1->RedrawVectorLayer();
}

void BM_TrimAll(benchmark::State &state)
{
    const bool kept = state.range(2) != 0;
    const TSnapshot s = GridDrawing(int(state.range(0)), int(state.range(1)));
    // Both forms must leave the same drawing.
    static std::map<std::pair<int64_t, int64_t>, bool> checked;
    if (!checked[{state.range(0), state.range(1)}]) {
        Form1->KeepVectorLayer = true;
        Restore(s);
        Form1->Button1Click();
        const QByteArray one = CrackPathsToBytes(CrackPaths);
        Restore(s);
        PlainTrimAll();
        if (one != CrackPathsToBytes(CrackPaths))
            Fail("Trim All in one pass and one at a time differ");
        checked[{state.range(0), state.range(1)}] = true;
    }
    Form1->KeepVectorLayer = kept;
    for (auto _ : state) {
        state.PauseTiming();
        Restore(s);
        state.ResumeTiming();
        if (kept)
            Form1->Button1Click();
        else
            PlainTrimAll();
        Settle();
    }
    if (kept)
        CheckLayer();
    Report(state, kept);
    state.counters["paths before"] = s->ct;
}

// ---- "Use Crop" on a 4000 x 4000 project ----

// Photo 3000: a 4000 x 3000 photo under the frame the loader fits, so the
// crop is enlarged about 1.34 times. Photo 4000: a 4000 x 4000 photo with
// the frame over all of it, a crop that maps pixel for pixel.
void LoadCropPhoto(int photoHeight)
{
    static int loaded = 0;
    if (loaded == photoHeight)
        return;
    if (Prjcfg.WidthPx != 4000 || Prjcfg.HeightPx != 4000) {
        NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
        Form1->SetupLayers();
    }
    QImage photo(4000, photoHeight, QImage::Format_ARGB32);
    for (int y = 0; y < photo.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
    }
    const QString name = Temp().filePath(QStringLiteral("photo%1.bmp").arg(photoHeight));
    photo.save(name);
    ShowChildOf(fmaincrop, Form1);
    Settle();
    LoadSourcePicture(name);
    if (photoHeight == 4000) {
        const float ss = ScreenScale;
        CropRect = TRectF(0.0f, 0.0f, float(BmpCropSrc.width()) / ss, float(BmpCropSrc.height()) / ss);
    }
    fmaincrop->Button_applycropClick();
    loaded = photoHeight;
}

void BM_UseCrop(benchmark::State &state)
{
    const bool kept = state.range(1) != 0;
    LoadCropPhoto(int(state.range(0)));
    for (auto _ : state) {
        if (kept) {
            fmaincrop->Button_applycropClick();
        } else {
            // A fresh picture painted by one painter, a copied edge picture.
            BmpSrcReady = QImage();
            Form1->Image_Ref->Bitmap = QImage();
            ApplyCrop(1);
            Form1->Image_cropsrc->Bitmap = CropThumbnail();
            Form1->Image_cropsrc->update();
            QImage edge = BmpSrcReady.copy();
            edge.fill(0x01010101u);
            SobelEdges(Form1->Image_Ref->Bitmap, edge, 100);
            Form1->Image_Edge->Bitmap = std::move(edge);
            Form1->Image_Edge->update();
        }
        Settle();
    }
    if (kept) {
        // The picture painted in bands must be the one painter's, or the figures mean nothing.
        const QImage banded = BmpSrcReady.copy();
        ApplyCrop(1);
        if (BmpSrcReady != banded)
            Fail("the crop painted in bands differs from one painter's");
    }
    state.SetLabel(kept ? "in place" : "copied");
}

BENCHMARK(BM_Press)->ArgsProduct({{2000, 5000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PressInView)->ArgsProduct({{2000, 5000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
// The largest leaves room for the pieces that the commit cuts off.
BENCHMARK(BM_CommitAcross)->ArgsProduct({{2000, 5000, 9000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndRedraw)->ArgsProduct({{2000, 5000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveDrawing)->ArgsProduct({{2000, 5000, 10000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
// 10, 20, 30 lines each way: 121, 441, 961 regions.
BENCHMARK(BM_Rebuild)->ArgsProduct({{10, 20, 30}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
// About 810, 2988 and 7245 paths.
BENCHMARK(BM_TrimAll)
    ->Args({10, 50, 0})->Args({10, 50, 1})
    ->Args({20, 100, 0})->Args({20, 100, 1})
    ->Args({30, 170, 0})->Args({30, 170, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UseCrop)->ArgsProduct({{3000, 4000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunUiBenchmarks(argc, argv); }
