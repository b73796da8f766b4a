// The main window's project "Save" of a full project: two 4000 x 4000
// pictures, 10,000 paths of 200 nodes and 10,000 cells, into a folder on the
// disk. Arg 0 = the plain form (the five files written one after the other,
// each through a save file, the pictures at the encoder's default level);
// 1 = "Save" into an empty folder each time (both pictures encoded, side by
// side, at the project's level); 2 = "Save" again into the same folder with
// nothing changed (no file written again). CPU is the whole process's, all
// threads.
#include "CellBuilders.h"
#include "PhotoLikePictures.h"
#include "PictureFile.h"
#include "UiBenchmarkSupport.h"

#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <QDir>

#include <random>

namespace {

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
    state.SetLabel(form == 0 ? "plain" : form == 1 ? "into an empty folder" : "again, nothing changed");
    int turn = 0;
    if (form == 2) {
        ProjectPath = Folder(10);
        Form1->SaveProject();
    }
    for (auto _ : state) {
        if (form == 0) {
            PlainSave(Folder(turn++ % 2));
            continue;
        }
        if (form == 1) {
            state.PauseTiming();
            QDir(Folder(3)).removeRecursively();
            ProjectPath = Folder(3);
            state.ResumeTiming();
        }
        if (!Form1->SaveProject())
            Fail("not saved");
    }
    state.counters["MB"] = double(FolderBytes(form == 0 ? Folder(0) : form == 1 ? Folder(3) : Folder(10))) / 1e6;
    state.counters["load avg"] = LoadAverage();
}

BENCHMARK(BM_ProjectSave)
    ->Arg(0)->Arg(1)->Arg(2)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char **argv) { return RunUiBenchmarks(argc, argv); }
