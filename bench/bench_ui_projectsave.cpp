// The main window's project "Save" of a full project: two 4000 x 4000
// pictures, 10,000 paths of 200 nodes and 10,000 cells, into a folder on the
// disk. Arg 0 = the plain form (the five files written one after the other,
// each through a save file, the pictures at the encoder's default level);
// 1 = "Save" into another folder each time (both pictures encoded, side by
// side, at the project's level); 2 = "Save" again into the same folder with
// the pictures unchanged. CPU is the whole process's, all threads.
#include "AppHandler.h"
#include "CellBuilders.h"
#include "DialogSeam.h"
#include "PictureFile.h"
#include "PhotoLikePictures.h"
#include "Startup.h"
#include "Unit1.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

QTemporaryDir &Temp()
{
    static QTemporaryDir dir;
    return dir;
}

TScriptedDialogs &Answers()
{
    static TScriptedDialogs d;
    return d;
}

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The full project, made once.
void FullProject()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    NewProject(QStringLiteral("bench"), 4000, 4000, 50.8f);
    Form1->SetupLayers();
    BmpSrcOrg = PhotoLikePicture(4000, 4000, 11);
    BmpSrcReady = PhotoLikePicture(4000, 4000, 12);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(60.0f, 3940.0f), step(-8.0f, 8.0f);
    while (CrackPaths.ct < MaxCrackPaths) {
        TcrackPathA p = InitCrackPath();
        TPointF q(at(rng), at(rng));
        while (p.ct < MaxPathNodes) {
            p.pn[p.ct++].Pos = q;
            q = TPointF(q.X + step(rng), q.Y + step(rng));
        }
        if (!AddCrackPath(p))
            Fail("the drawing is full");
    }
    for (int32_t i = 0; i < CellPlanCapacity; ++i)
        CellPlan.Cells[i] = SquareCell(float(20 + (i % 100) * 19), float(20 + (i / 100) * 19), 8.0f, i % 50);
    CellPlan.ct = CellPlanCapacity;
}

QString Folder(int i)
{
    const QString path = QDir(Temp().path()).filePath(QStringLiteral("project%1").arg(i));
    QDir().mkpath(path);
    return path;
}

// Today's order and files, each replaced on its own.
void PlainSave(const QString &Folder)
{
    const QDir dir(Folder);
    WritePrjcfgFile(Prjcfg, dir.filePath(QStringLiteral("Prjcfg.dat")));
    SavePictureByExtension(BmpSrcOrg, dir.filePath(QStringLiteral("mainsource_org.png")));
    SavePictureByExtension(BmpSrcReady, dir.filePath(QStringLiteral("mainsource_Ready.png")));
    SaveCrackPaths(CrackPaths, dir.filePath(QStringLiteral("vector.VLdata")));
    SaveCells(dir.filePath(QStringLiteral("cellplan.Celldata")));
}

qint64 FolderBytes(const QString &Folder)
{
    qint64 n = 0;
    for (const QFileInfo &f : QDir(Folder).entryInfoList(QDir::Files))
        n += f.size();
    return n;
}

void BM_ProjectSave(benchmark::State &state)
{
    FullProject();
    const int form = int(state.range(0));
    int turn = 0;
    if (form == 2) {
        ProjectPath = Folder(10);
        Form1->SaveProject();
    }
    for (auto _ : state) {
        if (form == 0) {
            PlainSave(Folder(turn++ % 2));
        } else {
            ProjectPath = form == 1 ? Folder(3 + turn++ % 2) : Folder(10);
            if (!Form1->SaveProject())
                Fail("not saved");
        }
    }
    state.counters["MB"] = double(FolderBytes(form == 0 ? Folder(0) : form == 1 ? Folder(3) : Folder(10))) / 1e6;
}

BENCHMARK(BM_ProjectSave)
    ->Arg(0)->Arg(1)->Arg(2)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (!Temp().isValid())
        Fail("no temporary folder");
    SetDocumentsFolderOverride(Temp().path());
    SetDialogs(&Answers());
    CreateAllWindows();
    Form1->show();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
