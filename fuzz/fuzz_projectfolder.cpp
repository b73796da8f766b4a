// A project folder made of the input, then the main window's "Load" of it.
// The input starts with five 16-bit little-endian lengths, one for each file
// ("Prjcfg.dat", the two pictures, the drawing, the cell plan; 0xFFFF leaves
// the file out); the files' bytes follow in that order, cut at the input's end.
// A configuration larger than 256 pixels a side is skipped: its layers only
// cost memory and time, and their allocation has its own tests.
#include "AppHandler.h"
#include "DialogSeam.h"
#include "Startup.h"
#include "Unit1.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "PlatformException.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
const char *const Names[] = {"Prjcfg.dat", "mainsource_org.png", "mainsource_Ready.png", "vector.VLdata",
                             "cellplan.Celldata"};

QTemporaryDir *Scratch = nullptr;

void StartProgram()
{
    static int argc = 1;
    static char name[] = "fuzz_projectfolder";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static TApplication app(argc, argv);
    Scratch = new QTemporaryDir;
    SetDocumentsFolderOverride(Scratch->path());
    static TScriptedDialogs answers;
    SetDialogs(&answers);
    CreateAllWindows();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = (StartProgram(), true);
    (void)started;
    if (size < 10)
        return 0;
    uint16_t lengths[5];
    std::memcpy(lengths, data, sizeof lengths);
    const QString folder = QDir(Scratch->path()).filePath(QStringLiteral("project"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    size_t at = 10;
    for (int i = 0; i < 5; ++i) {
        if (lengths[i] == 0xFFFF)
            continue;
        const size_t n = std::min<size_t>(lengths[i], size - at);
        if (i == 0 && n >= 260) {
            int32_t w, h;
            std::memcpy(&w, data + at + 252, 4);
            std::memcpy(&h, data + at + 256, 4);
            if (w > 256 || h > 256)
                return 0;
        }
        QFile f(QDir(folder).filePath(QString::fromLatin1(Names[i])));
        if (!f.open(QIODevice::WriteOnly))
            __builtin_trap();
        f.write(reinterpret_cast<const char *>(data + at), qint64(n));
        at += n;
    }
    ProjectPath = folder;
    try {
        Form1->LoadProject();
        // What was loaded is whole: a usable configuration and counts within bounds.
        if (Prjcfg.WidthPx < 1 || Prjcfg.WidthPx > 256 || Prjcfg.HeightPx < 1 || Prjcfg.HeightPx > 256 ||
            CrackPaths.ct < 0 || CrackPaths.ct > MaxCrackPaths || CellPlan.ct < 0 || CellPlan.ct > CellPlanCapacity)
            __builtin_trap();
        if (!BmpSrcReady.isNull() && BmpSrcReady.size() != QSize(Prjcfg.WidthPx, Prjcfg.HeightPx))
            __builtin_trap();
    } catch (const Exception &) {
    }
    return 0;
}
