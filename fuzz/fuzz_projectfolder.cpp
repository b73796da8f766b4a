// A project folder made of the input, then its load: either the read and check
// of the folder alone (ReadProjectFolder) or the main window's whole "Load".
// The window is made once and kept; its open project is whatever the last
// accepted load left, and a refused load must leave it exactly as it was.
//
// Input: a 20-byte head, then the chunks in order, each cut at the input's end.
//   0      flags: bit 0 the window's "Load" (else the read alone); bits 1-2 the
//          save journal: 0 none, 1 whole, 2 torn (no "end" line), 3 the journal
//          chunk as it is; bit 3 a file that an interrupted QSaveFile left
//          ("Prjcfg.dat.AbC123"); bit 4 a new file without a journal; bit 5
//          the read alone takes one file after the other (the plain form)
//   1, 2   the project's width and height, 1 + byte % 48 (small, so that
//          pictures decode in no time)
//   3, 4   the journal's files to write, and to remove (a bit per file)
//   5-14   six 16-bit little-endian chunk lengths: the five files
//          ("Prjcfg.dat", the two pictures, the drawing, the cell plan) and the
//          journal; 0xFFFF leaves the file out
//   15-19  a mode for each of the five files (below)
// A file named in a whole or torn journal's writes is written as the save
// writes it (".<name>.quorvani-new"); an older "Prjcfg.dat" (its last name byte
// changed) stays beside it, so the load shows which one the recovery kept.
#include "AppHandler.h"
#include "DialogSeam.h"
#include "ProjectFolder.h"
#include "Startup.h"
#include "Unit1.h"

#include "Digest.h"
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "PlatformException.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

constexpr int MaxSide = 48;
constexpr unsigned LeakCheckEvery = 2000;
constexpr size_t HeadBytes = 20;
enum { Cfg, Org, Ready, Drawing, Cells, FileCount };

QTemporaryDir *Scratch = nullptr;
QString Folder;

void StartProgram()
{
    static int argc = 1;
    static char name[] = "fuzz_projectfolder";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static TApplication app(argc, argv);
    // In memory where there is a memory file system: the journal's folder syncs cost nothing there.
    Scratch = QDir(QStringLiteral("/dev/shm")).exists()
                  ? new QTemporaryDir(QStringLiteral("/dev/shm/fuzz_projectfolder-XXXXXX"))
                  : new QTemporaryDir;
    SetDocumentsFolderOverride(Scratch->path());
    static TScriptedDialogs answers;
    SetDialogs(&answers);
    CreateAllWindows();
    Folder = QDir(Scratch->path()).filePath(QStringLiteral("project"));
    QDir().mkpath(Folder);
}

// The folder is kept from run to run; only what is in it goes.
void EmptyFolder()
{
    QDir dir(Folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!dir.remove(name))
            __builtin_trap();
}

void WriteFile(const QString &Name, const QByteArray &Bytes)
{
    QFile f(QDir(Folder).filePath(Name));
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size())
        __builtin_trap();
}

struct TChunk {
    QByteArray Bytes;
    bool Present = false;
    uint8_t at(qsizetype i) const { return Bytes.isEmpty() ? 0 : uint8_t(Bytes[i % Bytes.size()]); }
};

// Mode 0: a usable configuration with the chunk's bytes xored in; 1: the chunk
// as it is. Either way a side the chunk holds becomes the project's.
QByteArray MakeConfig(const TChunk &C, uint8_t Mode, int W, int H)
{
    QByteArray b = C.Bytes;
    if (!(Mode & 1)) {
        Tprjcfg cfg;
        cfg.name.assign(QStringLiteral("fuzz"));
        cfg.Centerpx = TPointF(W * 0.5f, H * 0.5f);
        cfg.RulerSpacepx = 10;
        cfg.ppi = 96.0f;
        cfg.WidthMM = cfg.HeightMM = 10.0f;
        b = PrjcfgToBytes(cfg);
        for (qsizetype i = 0; i < std::min(b.size(), C.Bytes.size()); ++i)
            b[i] = char(b[i] ^ C.Bytes[i]);
    }
    const int32_t sides[] = {W, H};
    for (int k = 0; k < 2; ++k)
        if (b.size() >= 256 + 4 * k)
            std::memcpy(b.data() + 252 + 4 * k, &sides[k], 4);
    return b;
}

// Mode % 6: 0 the chunk as it is; 1 a PNG of the project's size, its pixels
// from the chunk; 2 the same a pixel wider; 3 the PNG cut short; 4 a BMP; 5 a JPEG.
std::optional<QByteArray> MakePicture(const TChunk &C, uint8_t Mode, int W, int H)
{
    const int mode = Mode % 6;
    if (mode == 0) {
        // A header that announces a large picture would only cost time: the
        // picture readers have their own target.
        QByteArray bytes = C.Bytes;
        QBuffer in(&bytes);
        const QSize size = QImageReader(&in).size();
        if (size.isValid() && qint64(size.width()) * size.height() > 4 * MaxSide * MaxSide)
            return std::nullopt;
        return bytes;
    }
    QImage img(mode == 2 ? W + 1 : W, H, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const qsizetype k = 3 * (qsizetype(y) * img.width() + x);
            line[x] = qRgb(C.at(k), C.at(k + 1), C.at(k + 2));
        }
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const char *format = mode == 4 ? "bmp" : mode == 5 ? "jpg" : "png";
    if (!QImageWriter(&out, format).write(img))
        return std::nullopt;
    if (mode == 3)
        bytes.truncate(C.at(0) % std::max<qsizetype>(1, bytes.size()));
    return bytes;
}

float Coordinate(uint8_t B, int Side) { return float(int8_t(B)) / 100.0f * float(Side) + 0.5f * float(Side); }

// Mode 0: the chunk as it is; else a drawing made of it: up to 15 paths of 2
// to 25 nodes, spread over the picture and a little past it.
QByteArray MakeDrawing(const TChunk &C, uint8_t Mode, int W, int H)
{
    if (Mode % 2 == 0)
        return C.Bytes;
    QByteArray b;
    const auto put = [&](auto v) { b.append(reinterpret_cast<const char *>(&v), qsizetype(sizeof v)); };
    const int32_t n = C.at(0) % 16;
    put(n);
    qsizetype k = 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ct = 2 + C.at(k++) % 24;
        const uint8_t kind = C.at(k++);
        put(ct);
        put(int32_t(kind % 4));  // Level
        put(int32_t(i));         // cpid
        put(uint8_t(kind >> 2 & 1));
        put(uint8_t(kind >> 3 & 1));
        for (int32_t j = 0; j <= ct; ++j) {
            const bool used = j < ct;
            put(used ? Coordinate(C.at(k++), W) : 0.0f);
            put(used ? Coordinate(C.at(k++), H) : 0.0f);
            put(used ? float(C.at(k++)) / 40.0f : 0.0f);  // Dir
            put(used ? float(C.at(k++)) / 255.0f : 0.0f);  // Energy
        }
    }
    return b;
}

// Mode 0: the chunk as it is; else the count made to fit the whole cells the
// chunk holds and each outline's corner count brought into range.
QByteArray MakeCellPlan(const TChunk &C, uint8_t Mode)
{
    if (Mode % 2 == 0 || C.Bytes.size() < 4)
        return C.Bytes;
    QByteArray b = C.Bytes;
    const int32_t n = int32_t((b.size() - 4) / qsizetype(sizeof(TSimpleCell)));
    std::memcpy(b.data(), &n, 4);
    for (int32_t i = 0; i < n; ++i) {
        char *cell = b.data() + 4 + qsizetype(i) * qsizetype(sizeof(TSimpleCell));
        for (size_t at : {offsetof(TSimpleCell, Poly), offsetof(TSimpleCell, PEShape)}) {
            int32_t pct;
            std::memcpy(&pct, cell + at + offsetof(TCellPoly, pct), 4);
            pct = int32_t(uint32_t(pct) % uint32_t(CellPolyCapacity + 1));
            std::memcpy(cell + at + offsetof(TCellPoly, pct), &pct, 4);
        }
    }
    return b;
}

QString NewFileName(const QString &Name) { return QLatin1Char('.') + Name + QStringLiteral(".quorvani-new"); }

// Everything of the open project that a load replaces.
struct TOpenProject {
    QByteArray Cfg, CellBytes;
    TDigest Paths;
    QList<qint64> Keys;
    bool Open = false, Changed = false;
    bool operator==(const TOpenProject &) const = default;

    static TOpenProject Now()
    {
        TOpenProject p;
        p.Cfg = PrjcfgToBytes(Prjcfg);
        p.CellBytes = CellsToBytes(CellPlan);
        p.Paths = CrackPathsDigest(CrackPaths);
        p.Keys = Form1->PictureKeys();
        p.Open = ProjectOpen;
        p.Changed = Form1->ProjectHasChanges();
        return p;
    }
};

// A load leaves none of the program's temporary files in the folder.
void CheckNoTemporaryFiles()
{
    const QDir dir(Folder);
    const QRegularExpression leftover(QStringLiteral("^(\\..*\\.quorvani-new|\\.quorvani-save\\.journal|"
                                                     "(Prjcfg\\.dat|mainsource_org\\.png|mainsource_Ready\\.png|"
                                                     "vector\\.VLdata|cellplan\\.Celldata)\\.[A-Za-z0-9]{6})$"));
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (leftover.match(name).hasMatch())
            __builtin_trap();
}

// What a read accepted is whole: a usable configuration of the project's size,
// a cropped picture and its edges of that size, drawings and plans within bounds.
void CheckRead(const TProjectFolder &L, int W, int H, bool OneAtATime)
{
    if (L.Cfg.WidthPx != W || L.Cfg.HeightPx != H || L.Cfg.RulerSpacepx <= 0 || !(L.Cfg.ppi > 0.0f)
        || L.Cfg.name.len > 250)
        __builtin_trap();
    if (!L.Ready.isNull() && L.Ready.size() != QSize(W, H))
        __builtin_trap();
    // The edges come with the plain form's read only.
    if (L.Edge.isNull() != (L.Ready.isNull() || !OneAtATime) || (!L.Edge.isNull() && L.Edge.size() != QSize(W, H)))
        __builtin_trap();
    if (L.Drawing && CheckCrackPathBytes(*L.Drawing) > MaxCrackPaths)
        __builtin_trap();
    if (L.Cells.size() > size_t(CellPlanCapacity))
        __builtin_trap();
    for (const TSimpleCell &c : L.Cells)
        if (c.Poly.pct < 0 || c.Poly.pct > CellPolyCapacity || c.PEShape.pct < 0 || c.PEShape.pct > CellPolyCapacity)
            __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = (StartProgram(), true);
    (void)started;
    // The window's toolkit keeps something from many runs, so libFuzzer's own
    // leak check (-detect_leaks=1) would scan the heap after nearly every one:
    // run with -detect_leaks=0, and the heap is checked here now and then.
    static unsigned runs = 0;
    if (++runs % LeakCheckEvery == 0 && __lsan_do_recoverable_leak_check() != 0)
        __builtin_trap();
    if (size < HeadBytes)
        return -1;
    const uint8_t flags = data[0];
    const bool throughWindow = flags & 1;
    const int journal = (flags >> 1) & 3;
    const int w = 1 + data[1] % MaxSide;
    const int h = 1 + data[2] % MaxSide;
    const uint8_t writeMask = journal == 1 || journal == 2 ? data[3] & 31 : 0;
    const uint8_t removeMask = journal == 1 || journal == 2 ? data[4] & 31 & ~writeMask : 0;
    const uint8_t *modes = data + 15;

    TChunk chunks[FileCount + 1];
    size_t at = HeadBytes;
    for (int i = 0; i <= FileCount; ++i) {
        uint16_t len;
        std::memcpy(&len, data + 5 + 2 * i, 2);
        if (len == 0xFFFF)
            continue;
        const size_t n = std::min<size_t>(len, size - at);
        chunks[i].Bytes = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n));
        chunks[i].Present = true;
        at += n;
    }

    QByteArray files[FileCount];
    if (chunks[Cfg].Present)
        files[Cfg] = MakeConfig(chunks[Cfg], modes[Cfg], w, h);
    for (int i : {Org, Ready})
        if (chunks[i].Present) {
            const std::optional<QByteArray> picture = MakePicture(chunks[i], modes[i], w, h);
            if (!picture)
                return -1;
            files[i] = *picture;
        }
    if (chunks[Drawing].Present)
        files[Drawing] = MakeDrawing(chunks[Drawing], modes[Drawing], w, h);
    if (chunks[Cells].Present)
        files[Cells] = MakeCellPlan(chunks[Cells], modes[Cells]);

    EmptyFolder();
    for (int i = 0; i < FileCount; ++i) {
        if (!chunks[i].Present)
            continue;
        if (writeMask & (1 << i)) {
            WriteFile(NewFileName(ProjectFileNames[i]), files[i]);
            if (i == Cfg && files[Cfg].size() > 250) {
                QByteArray older = files[Cfg];
                older[250] = char(older[250] ^ 0x5A);
                WriteFile(PrjcfgFile, older);
            }
        } else {
            WriteFile(ProjectFileNames[i], files[i]);
        }
    }
    if (journal == 1 || journal == 2) {
        QByteArray j = "quorvani file set\n";
        for (int i = 0; i < FileCount; ++i) {
            if (writeMask & (1 << i))
                j += "write " + ProjectFileNames[i].toUtf8() + '\n';
            if (removeMask & (1 << i))
                j += "remove " + ProjectFileNames[i].toUtf8() + '\n';
        }
        if (journal == 1)
            j += "end\n";
        WriteFile(QStringLiteral(".quorvani-save.journal"), j);
    } else if (journal == 3 && chunks[FileCount].Present) {
        WriteFile(QStringLiteral(".quorvani-save.journal"), chunks[FileCount].Bytes);
    }
    if (flags & 8)
        WriteFile(PrjcfgFile + QStringLiteral(".AbC123"), "left by a save that stopped");
    if ((flags & 16) && !(writeMask & (1 << Drawing)))
        WriteFile(NewFileName(VectorFile), "written by a save that stopped");

    // The files a made journal leaves: a whole one carries out its writes and
    // removals, a torn one drops its new files.
    bool present[FileCount];
    for (int i = 0; i < FileCount; ++i) {
        const bool written = writeMask & (1 << i), removed = removeMask & (1 << i);
        present[i] = chunks[i].Present && (!written || journal == 1);
        if (removed && journal == 1)
            present[i] = false;
        if (i == Cfg && written && chunks[i].Present && files[Cfg].size() > 250)
            present[i] = true;  // the older configuration, at least
    }
    const bool cfgIsNew = !(writeMask & 1) || journal == 1;
    const bool known = journal != 3;

    const TOpenProject before = TOpenProject::Now();
    ProjectPath = Folder;
    if (throughWindow) {
        bool loaded = false;
        try {
            Form1->LoadProject();
            loaded = true;
        } catch (const Exception &) {
        }
        CheckNoTemporaryFiles();
        if (!loaded) {
            if (!(TOpenProject::Now() == before))
                __builtin_trap();  // a refused folder changed the open project
            return 0;
        }
        if (!ProjectOpen || Form1->ProjectHasChanges() || Prjcfg.WidthPx != w || Prjcfg.HeightPx != h)
            __builtin_trap();
        if (!BmpSrcReady.isNull() && BmpSrcReady.size() != QSize(w, h))
            __builtin_trap();
        // The folder, recovered now, reads the same again.
        try {
            const TProjectFolder again = ReadProjectFolder(Folder);
            if (PrjcfgToBytes(again.Cfg) != PrjcfgToBytes(Prjcfg) || again.Ready.isNull() != BmpSrcReady.isNull()
                || again.Org.isNull() != BmpSrcOrg.isNull() || again.Cells.size() != size_t(CellPlan.ct)
                || !std::equal(again.Cells.begin(), again.Cells.end(), CellPlan.Cells,
                               [](const TSimpleCell &a, const TSimpleCell &b) {
                                   return std::memcmp(&a, &b, sizeof a) == 0;
                               })
                || (again.Drawing && CheckCrackPathBytes(*again.Drawing) != CrackPaths.ct))
                __builtin_trap();
        } catch (const Exception &) {
            __builtin_trap();
        }
        Form1->Memo1->clear();  // the region report grows with every load
        // Queued signals (a scroll bar's new range) are delivered as the event
        // loop would; repaints stay pending, one per widget.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return 0;
    }

    std::optional<TProjectFolder> read;
    try {
        read = ReadProjectFolder(Folder, flags & 32);
    } catch (const Exception &) {
    }
    CheckNoTemporaryFiles();
    // The read alone touches nothing of the open project.
    if (!(TOpenProject::Now() == before))
        __builtin_trap();
    if (!read)
        return 0;
    CheckRead(*read, w, h, flags & 32);
    if (known) {
        // The configuration of the set the recovery kept.
        if (!present[Cfg] || (chunks[Cfg].Present && files[Cfg].size() > 250
                              && (PrjcfgToBytes(read->Cfg).at(250) == files[Cfg].at(250)) != cfgIsNew))
            __builtin_trap();
        if (read->Drawing.has_value() != present[Drawing] || (!present[Cells] && !read->Cells.empty()))
            __builtin_trap();
        for (int i : {Org, Ready})
            if (!present[i] && !(i == Org ? read->Org : read->Ready).isNull())
                __builtin_trap();
        const bool whole = present[Drawing] && present[Cells] && !read->Org.isNull() && !read->Ready.isNull();
        if (read->Missing.isEmpty() != whole)
            __builtin_trap();
    }
    return 0;
}
