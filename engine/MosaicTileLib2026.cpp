/*
 * Finds, checks and loads tile libraries. Each library is a folder holding a "tilelib.dat" byte
 * image of TTilelib2022, plus a tile picture, an optional picker preview made for some display
 * scale and an optional "fastmap.bmp". ScanTileLibs walks two root folders and lists each folder
 * whose file passes LibraryFault, keeping its header and full folder in parallel slots;
 * LoadTileLibByIndex later hands a listed folder to LoadTileLib. LoadTileLib reads and checks
 * everything into local copies before touching its outputs, so a thrown Exception leaves the
 * previous library and pictures in place. TileLibInfoText turns a header into display lines.
 */
#include "MosaicTileLib2026.h"

#include "ByteIO.h"
#include "FileBytes.h"
#include "OOBasic2026.h"
#include "PlatformException.h"
#include "UserLocale.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

TTilelib2022 TileLib;
Tlibcfglist LibCfgList;
QString LibCfgFolders[LibCfgListCapacity];
int32_t LibCfgCount = 0;
QImage SrcMapBmp;
QImage FastMapBmp;
QImage PickerMapBmp;

namespace {

// The size a library file must reach is 429280 bytes, because the record is read whole; the loader
// never reads anything beyond it.
constexpr qint64 TileLibFileSize = qint64(sizeof(TTilelib2022));

[[noreturn]] void RefuseLib(const QString &Why) { throw Exception(Why); }

// The folder part of a file name, up to and including its last "/".
QString FolderOf(const QString &FileName)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FileName.left(slash + 1);
}

// Reads at most Limit bytes of a file; throws with the file's name when it
// cannot be opened or read.
QByteArray ReadHead(const QString &FileName, qint64 Limit)
{
    QByteArray bytes;
    // ReadFileBytes reports failure as a non-empty message, which becomes the Exception text
    // unchanged.
    const QString failed = ReadFileBytes(FileName, Limit, bytes);
    if (!failed.isEmpty())
        RefuseLib(failed);
    return bytes;
}

// Why a library file of Size bytes, beginning with Head, cannot be used, or
// an empty text when it can.
QString LibraryFault(qint64 Size, const QByteArray &Head)
{
    // This is 852, the end of TileCount: the head must reach past both the header and the
    // library's own tile count before it can be checked at all.
    constexpr qsizetype CountEnd = offsetof(TTilelib2022, Tiles);
    if (Size < TileLibFileSize || Head.size() < CountEnd)
        return QStringLiteral("It holds %1 bytes; a tile library file holds %2.").arg(Size).arg(TileLibFileSize);
    int32_t count = 0;
    // The library's own count at offset 848 is checked here, not the copy inside the header.
    std::memcpy(&count, Head.constData() + offsetof(TTilelib2022, TileCount), 4);
    // A count of 1001 is accepted: tile slots are 0..1000, so a full library passes while 1002 or
    // -1 is refused.
    if (count < 0 || count > TileLibCapacity)
        return QStringLiteral("It announces %1 tiles; a library holds 0 to %2.").arg(count).arg(TileLibCapacity);
    return QString();
}

QString Fixed2(float v) { return UserFixed(double(v), 2); }

// Loads a picture into scratch; a file that exists but cannot be read stops the load.
QImage ReadPicture(const QString &FileName)
{
    QImageReader reader(FileName);
    QImage img = reader.read();
    if (img.isNull())
        RefuseLib(QStringLiteral("Cannot read the picture \"%1\": %2").arg(FileName, reader.errorString()));
    return img;
}

// The picker pictures of a folder by the display scale each is made for
// ("pickermap" + W + H + ".bmp" with H = 1.5 W, W = 32 x scale).
bool PickerScaleOf(const QString &Name, double &Scale)
{
    static const QString head = QStringLiteral("pickermap"), tail = QStringLiteral(".bmp");
    // The prefix must match in case; the extension may match in any case.
    if (!Name.startsWith(head) || !Name.endsWith(tail, Qt::CaseInsensitive))
        return false;
    // What lies between the prefix and ".bmp" must be 2 to 12 digits, e.g. "4872" from
    // "pickermap4872.bmp".
    const QString digits = Name.mid(head.size(), Name.size() - head.size() - tail.size());
    if (digits.size() < 2 || digits.size() > 12)
        return false;
    for (QChar c : digits)
        if (!c.isDigit())
            return false;
    // Every split into W and H is tried, shortest W first, and the first with H within 1 of 1.5 W
    // wins. For "4872", W = 4 gives H = 872 and is refused; then W = 48 gives H = 72, which fits,
    // and the scale is 1.5.
    for (qsizetype i = 1; i < digits.size(); ++i) {
        const double W = digits.left(i).toDouble(), H = digits.mid(i).toDouble();
        if (W > 0 && std::fabs(H - 1.5 * W) <= 1.0) {
            Scale = W / 32.0;
            return true;
        }
    }
    return false;
}

}  // namespace

QString TileLibFileName(const QString &Folder) { return PathJoin(Folder, QStringLiteral("tilelib.dat")); }

bool TileLibExists(const QString &Folder) { return QFileInfo(TileLibFileName(Folder)).isFile(); }

QString SrcMapFileName(const QString &Folder)
{
    const QString jpg = PathJoin(Folder, QStringLiteral("srcmap.jpg"));
    return QFileInfo(jpg).isFile() ? jpg : PathJoin(Folder, QStringLiteral("srcmap.bmp"));
}

QString PickerMapFileName(const QString &Folder)
{
    // At a ScreenScale of 1.25 this gives W = 40 and H = 60, so the name is "pickermap4060.bmp".
    const int64_t W = Round(double(ScreenScale) * 32.0);
    const int64_t H = Round(double(ScreenScale) * 48.0);
    return PathJoin(Folder, QStringLiteral("pickermap%1%2.bmp").arg(W).arg(H));
}

QString NearestPickerMapFileName(const QString &Folder)
{
    const QString exact = PickerMapFileName(Folder);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList names = QDir(Folder.isEmpty() ? QStringLiteral(".") : Folder)
                                  .entryList({QStringLiteral("pickermap*")}, QDir::Files, QDir::Name);
    QString best;
    double bestScale = 0.0;
    for (const QString &name : names) {
        double s = 0.0;
        if (!PickerScaleOf(name, s))
            continue;
        // At scale 1.25, pictures made for 1.0 and 1.5 are both 0.25 away; the tie rule below
        // takes 1.5.
        const double d = std::fabs(s - double(ScreenScale)), bd = std::fabs(bestScale - double(ScreenScale));
        // Nearest scale; between two as near, the larger (sharper) picture.
        if (best.isEmpty() || d < bd || (d == bd && s > bestScale)) {
            best = PathJoin(Folder, name);
            bestScale = s;
        }
    }
    return best;
}

TtileLibCfg2022 ReadTileLibCfg(const QString &FileName)
{
    const QByteArray bytes = ReadHead(FileName, qint64(sizeof(TtileLibCfg2022)));
    // Only the 848-byte header is read and checked for length, and its tile count is not examined;
    // ScanTileLibs runs LibraryFault before calling this.
    if (bytes.size() < qsizetype(sizeof(TtileLibCfg2022)))
        RefuseLib(QStringLiteral("\"%1\" is not a usable tile library. It is too short to hold a library header.")
                      .arg(FileName));
    TtileLibCfg2022 cfg;
    std::memcpy(&cfg, bytes.constData(), sizeof cfg);
    // The path stored in the file is replaced by the folder the file was read from.
    cfg.Rootpath.assign(FolderOf(FileName));
    return cfg;
}

void TileLibFromBytes(TTilelib2022 &Lib, const QByteArray &Bytes)
{
    // The byte array serves as both the size and the head, so it must itself hold the whole
    // 429280-byte record.
    const QString fault = LibraryFault(Bytes.size(), Bytes);
    if (!fault.isEmpty())
        RefuseLib(fault);
    // Copied through the bounded reader: the record comes from the bytes the file held.
    TByteReader(Bytes).read(&Lib, qsizetype(sizeof(TTilelib2022)));
}

void LoadTileLib(TTilelib2022 &Lib, QImage *SrcMap, QImage *FastMap, QImage *Picker, const QString &FileName,
                 QString *Note)
{
    // Note is cleared before anything can throw, so after a refused load it is empty rather than
    // holding an earlier message.
    if (Note)
        Note->clear();
    // Everything is read into scratch first: a refused library or picture
    // leaves the loaded library and its pictures exactly as they were.
    const QByteArray bytes = ReadHead(FileName, TileLibFileSize);
    const QString fault = LibraryFault(bytes.size(), bytes);
    if (!fault.isEmpty())
        RefuseLib(QStringLiteral("\"%1\" is not a usable tile library. %2").arg(FileName, fault));
    const QString folder = FolderOf(FileName);

    QImage src, fast, picker;
    // The tile picture is required only when the caller asks for it; a null SrcMap skips the check
    // entirely.
    if (SrcMap) {
        const QString name = SrcMapFileName(folder);
        if (!QFileInfo(name).isFile())
            RefuseLib(QStringLiteral("The tile library in \"%1\" has no tile picture (srcmap.jpg or srcmap.bmp).")
                          .arg(folder));
        src = ReadPicture(name);
    }
    bool noPicker = false;
    if (Picker) {
        // The picker picture is only the preview: without one the library
        // still loads, with an empty preview.
        const QString name = NearestPickerMapFileName(folder);
        noPicker = name.isEmpty();
        if (!noPicker)
            picker = ReadPicture(name);
    }
    if (FastMap) {
        // Read by nothing: a missing or damaged one keeps the previous picture.
        const QString name = PathJoin(folder, QStringLiteral("fastmap.bmp"));
        if (QFileInfo(name).isFile())
            fast = QImageReader(name).read();
    }

    // Commit starts here, after every step that can refuse has passed. TileLibFromBytes repeats
    // the LibraryFault test on the same bytes, which already passed above.
    TileLibFromBytes(Lib, bytes);
    Lib.Cfg.Rootpath.assign(folder);
    if (SrcMap)
        *SrcMap = src;
    if (Picker)
        *Picker = picker;
    if (FastMap && !fast.isNull())
        *FastMap = fast;
    if (noPicker && Note)
        *Note = QStringLiteral("No preview: the tile library in \"%1\" has no picker picture (%2).")
                    .arg(folder, QFileInfo(PickerMapFileName(folder)).fileName());
}

void ScanTileLibs(TLineSink &ListBox, Tlibcfglist &List)
{
    // LibCfgCount restarts at 0, but older slots of List and LibCfgFolders are left as they were;
    // only entries below LibCfgCount belong to this scan.
    ListBox.Clear();
    LibCfgCount = 0;
    for (const QString &root : {ExtraTileLibFolder, TileLibFolder}) {
        // An empty root lists the process's current folder.
        const QDir dir(root.isEmpty() ? QStringLiteral(".") : root);
        const QStringList names = dir.entryList(QDir::Dirs | QDir::NoFilter, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names) {
            // This is checked before each folder is examined, so the return ends both loops once
            // 501 libraries are listed.
            if (LibCfgCount >= LibCfgListCapacity)
                return;  // the list is full: further libraries are not listed
            const QString folder = PathJoin(root, name);
            if (!TileLibExists(folder))
                continue;
            const QString file = TileLibFileName(folder);
            TtileLibCfg2022 cfg;
            try {
                // Only libraries that can be loaded are listed.
                if (!LibraryFault(QFileInfo(file).size(), ReadHead(file, offsetof(TTilelib2022, Tiles))).isEmpty())
                    continue;
                cfg = ReadTileLibCfg(file);
            } catch (const Exception &) {
                continue;
            }
            const int32_t k = LibCfgCount++;
            List.cfgs[k] = cfg;
            LibCfgFolders[k] = FolderOf(file);
            // Each line reads like "Glass : 2.00 x 2.00", with two decimals from Fixed2.
            ListBox.Append(cfg.Name.toQString() + QStringLiteral(" : ") + Fixed2(cfg.Widthf) + QStringLiteral(" x ")
                           + Fixed2(cfg.Heightf));
        }
    }
}

void LoadTileLibByIndex(int32_t Index)
{
    // An index outside the last scan's list is ignored without error.
    if (Index < 0 || Index >= LibCfgCount)
        return;
    const QString folder = LibCfgFolders[Index];
    // A folder whose file has gone since the scan is skipped quietly; any Exception that
    // LoadTileLib throws is not caught here and reaches the caller.
    if (TileLibExists(folder))
        LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder));
}

QString ShapeName(int32_t Shape)
{
    // Any other code gives an empty name, so the Shape line of TileLibInfoText ends after its
    // label.
    switch (Shape) {
    case 0: return QStringLiteral("Square");
    case 10: return QStringLiteral("Round");
    case 20: return QStringLiteral("Leaf");
    case 30: return QStringLiteral("Triangle");
    case 40: return QStringLiteral("Rhombus");
    case 41: return QStringLiteral("Pave");
    case 42: return QStringLiteral("Trapezium");
    case 60: return QStringLiteral("Hexagon");
    case 80: return QStringLiteral("Octagon");
    default: return QString();
    }
}

void TileLibInfoText(TtileLibCfg2022 Cfg, TLineSink &Memo)
{
    const QLocale loc = QLocale::system();
    const QString sep = QStringLiteral("-------");
    QString updated;
    // The date part, for any date the calendar can show.
    if (std::isfinite(Cfg.UpdateTime) && std::fabs(Cfg.UpdateTime) < 1e7)
        updated = loc.toString(QDate(1899, 12, 30).addDays(qint64(std::trunc(Cfg.UpdateTime))), QLocale::ShortFormat);
    Memo.Clear();
    for (const QString &line : {
             QStringLiteral("-= ") + Cfg.Name.toQString() + QStringLiteral(" =-"),
             QStringLiteral("Material: ") + Cfg.Material.toQString(),
             QStringLiteral("Colors: ") + QString::number(Cfg.TileCount),
             QStringLiteral("Shape: ") + ShapeName(Cfg.Shape),
             QStringLiteral("Size: ") + Fixed2(Cfg.Widthf) + QLatin1Char(',') + Fixed2(Cfg.Heightf)
                 + SizeUnitName(Cfg.SizeUnit),
             QStringLiteral("Pixel Size: W%1, H%2").arg(Cfg.CellwdPx).arg(Cfg.CellhtPx),
             sep,
             QStringLiteral("Brand: ") + Cfg.Brand.toQString(),
             QStringLiteral("Made by: ") + Cfg.Manufacturer.toQString(),
             QStringLiteral("Web: ") + Cfg.OrderLink.toQString(),
             sep,
             QStringLiteral("Cost of 1000 (Raw): ") + Fixed2(Cfg.Cost1) + QStringLiteral(" $"),
             QStringLiteral("Cost of 1000 (Done): ") + Fixed2(Cfg.Cost2) + QStringLiteral(" $"),
             QStringLiteral("Weight of 1000 : ") + Fixed2(Cfg.Weight1) + QStringLiteral(" Kg"),
             QStringLiteral("Delivery to: ") + Cfg.Shipinfo.toQString(),
             QStringLiteral("MOQ: ") + Cfg.MOQinfo.toQString(),
             QStringLiteral("Notes: ") + Cfg.Memo.toQString(),
             sep,
             QStringLiteral("Last Update: ") + updated,
         })
        Memo.Append(line);
}

void ResetTileUseCounts(TTilelib2022 &Lib)
{
    // The count is held to 0..1001 so a damaged or unloaded record cannot index past Tiles: a
    // count of -5 resets nothing, and 5000 resets all 1001 slots.
    const int32_t n = std::clamp<int32_t>(Lib.TileCount, 0, TileLibCapacity);
    for (int32_t i = 0; i < n; ++i)
        Lib.Tiles[i].usecount = 0;
}
