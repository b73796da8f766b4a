// Whole-project commands on a full project, driven on the real windows
// (offscreen): 4000 x 4000 pictures through "Use Crop", 10,000 paths of 200
// nodes, 10,000 cells. "Load" of the saved folder with its redraw, regions and
// region preview; "New" 4000 x 4000 over it; a press that changes nothing,
// on the full drawing and with the border paths only. Each beside its plain
// form in the same run (arg 0: plain, 1: the kept form): the pictures read
// one after the other and the drawing after them, the edges made in a picture
// of their own, fresh layer pictures at every set-up and a fingerprint that
// reads the whole drawing; for the press, the vector layer reading every
// path to learn that nothing changed. Wall time is the measure; the CPU time
// is the whole process's.
#include "AppHandler.h"
#include "CellBuilders.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "PhotoLikePictures.h"
#include "Startup.h"
#include "UiBenchmarkSupport.h"
#include "Unit1.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "Random.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// 10,000 random walks of 200 nodes, 8 pixels a step, over the picture.
void FullDrawing()
{
    std::mt19937 rng(10000 * 7 + 200);
    std::uniform_real_distribution<float> at(60.0f, 3940.0f), step(-8.0f, 8.0f);
    while (CrackPaths.ct < MaxCrackPaths) {
        TcrackPathA p = InitCrackPath();
        TPointF q(at(rng), at(rng));
        for (int k = 0; k < MaxPathNodes; ++k) {
            p.pn[p.ct++].Pos = q;
            q = TPointF(q.X + step(rng), q.Y + step(rng) + 4.0f);
        }
        if (!AddCrackPath(p))
            Fail("the drawing is full");
    }
}

// 100 x 100 square cells over the picture (a cell unit is two pixels).
void FullCellPlan()
{
    ClearCells();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            TSimpleCell c = SquareCell(10.0f + 20.0f * float(x), 10.0f + 20.0f * float(y), 9.0f, y * 100 + x);
            c.CellColor_AC = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | 0x80u;
            CellPlan.Cells[CellPlan.ct++] = c;
        }
}

// The full project made once and saved into its folder.
const QString &ProjectFolder()
{
    static const QString folder = [] {
        const QString dir = Temp().filePath(QStringLiteral("project"));
        QDir().mkpath(dir);
        NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
        Form1->SetupLayers();
        const QString photo = Temp().filePath(QStringLiteral("photo.png"));
        if (!PhotoLikePicture(4000, 4000, 24).save(photo))
            Fail("cannot write the photo");
        ShowChildOf(fmaincrop, Form1);
        Settle();
        LoadSourcePicture(photo);
        const float ss = ScreenScale;
        CropRect = TRectF(0.0f, 0.0f, float(BmpCropSrc.width()) / ss, float(BmpCropSrc.height()) / ss);
        fmaincrop->Button_applycropClick();
        if (BmpSrcReady.size() != QSize(4000, 4000))
            Fail("the crop did not give a 4000 x 4000 picture");
        FullDrawing();
        FullCellPlan();
        ProjectPath = dir;
        if (!Form1->SaveProject())
            Fail("the project was not saved");
        return dir;
    }();
    return folder;
}

void LoadFullProject()
{
    Answers().Messages.clear();
    Answers().FileAnswers = QStringList{ProjectFolder()};
    Form1->BT_LoadClick();
    Settle();
    if (CrackPaths.ct != MaxCrackPaths || CellPlan.ct != 10000 || BmpSrcReady.size() != QSize(4000, 4000) ||
        !Answers().Messages.isEmpty())
        Fail("the project did not load whole");
}

// "New" 4000 x 4000, as the new-project window makes it.
void NewFullSize()
{
    Answers().Messages.clear();
    Fnewproject->SpinBox_PRJwidth->setValue(4000);
    Fnewproject->SpinBox_PRJheight->setValue(4000);
    Fnewproject->SpinBox_PPI->setValue(50.8);
    Fnewproject->Button2Click();
    Settle();
    if (CrackPaths.ct != 4 || Form1->Image_vector->Bitmap.size() != QSize(4000, 4000) || !Answers().Messages.isEmpty())
        Fail("the new project was not made");
}

void UseForm(benchmark::State &state)
{
    const bool kept = state.range(0) != 0;
    Form1->PlainProjectSetup = !kept;
    state.SetLabel(kept ? "kept" : "plain");
}

// ---- "Load" ----

void BM_ProjectLoad(benchmark::State &state)
{
    ProjectFolder();
    UseForm(state);
    LoadFullProject();
    for (auto _ : state)
        LoadFullProject();
    state.counters["load avg"] = LoadAverage();
}

// ---- "New" 4000 x 4000 over the loaded project ----

void BM_ProjectNew(benchmark::State &state)
{
    ProjectFolder();
    UseForm(state);
    for (auto _ : state) {
        state.PauseTiming();
        LoadFullProject();
        state.ResumeTiming();
        NewFullSize();
    }
    state.counters["load avg"] = LoadAverage();
}

// ---- A press of the spline pen that changes nothing shown ----

void BM_Press(benchmark::State &state)
{
    const bool full = state.range(1) != 0;
    ProjectFolder();
    Form1->PlainProjectSetup = false;
    if (full)
        LoadFullProject();
    else
        NewFullSize();
    Form1->RedrawVectorLayer();
    Settle();
    const bool kept = state.range(0) != 0;
    // The plain form: the layer reads every path to learn that nothing changed.
    CrackPathsStampCheck.On = !kept;
    state.SetLabel(std::string(kept ? "kept" : "plain") + (full ? ", 10,000 paths" : ", border paths only"));
    Form1->SpeedButton_splineClick();
    TShiftState left;
    left.Left = true;
    for (auto _ : state) {
        WorkLine->clear();
        Form1->PaintBox1MouseDown(mbLeft, left, 2000.0f, 2000.0f);
        Settle();
    }
    CrackPathsStampCheck.On = false;
    if (CrackPathsStampCheck.Missed != 0)
        Fail("the drawing changed without a new stamp");
    state.counters["paths"] = CrackPaths.ct;
    state.counters["load avg"] = LoadAverage();
}

BENCHMARK(BM_ProjectLoad)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_ProjectNew)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Press)->ArgsProduct({{0, 1}, {0, 1}})->Repetitions(5)->Unit(benchmark::kMicrosecond)
    ->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char **argv) { return RunUiBenchmarks(argc, argv); }
