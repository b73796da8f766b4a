// Finding, describing and loading tile libraries.
#include "MosaicTileLib2026.h"
#include "OOBasic2026.h"
#include "PlatformException.h"
#include "TileLibBuilders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// An ASSERT inside a helper only leaves the helper: the failure is recorded, but the calling test
// goes on.
void WriteFile(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(WriteTestFile(path, bytes)); }

// Points the global library folders at a fresh temporary directory and empties the global library
// and pictures. The prior values are restored afterwards, so tests cannot leak state into one
// another.
class TileLibs : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root() const { return tmp.path(); }
    QString folder(const QString &name) const { return PathJoin(root(), name); }

    // A whole library folder: the file, a srcmap and the picker picture for scale 1.
    void MakeFolder(const QString &name, const TTilelib2022 &lib) { ASSERT_TRUE(WriteTileLibFolder(folder(name), lib)); }

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The folders and screen scale are global settings read by the scan and load calls; they
        // are saved here so TearDown can put them back.
        savedExtra = ExtraTileLibFolder;
        savedLibs = TileLibFolder;
        savedScale = ScreenScale;
        // With an empty extra root the scan lists the current folder, which is redirected below.
        ExtraTileLibFolder = QString();
        TileLibFolder = root();
        // Starts each test with a zeroed library, so counts and names seen later come only from
        // the code under test.
        std::memset(static_cast<void *>(&TileLib), 0, sizeof TileLib);
        SrcMapBmp = FastMapBmp = PickerMapBmp = QImage();
        // An empty extra root lists the current folder: make that an empty one.
        savedCwd = QDir::currentPath();
        QDir().mkpath(PathJoin(root(), QStringLiteral("cwd/empty")));
        QDir::setCurrent(PathJoin(root(), QStringLiteral("cwd/empty")));
    }
    void TearDown() override
    {
        // The current directory is restored before the members are destroyed. That way the
        // temporary directory is no longer the working directory when it is removed.
        QDir::setCurrent(savedCwd);
        ExtraTileLibFolder = savedExtra;
        TileLibFolder = savedLibs;
        ScreenScale = savedScale;
        std::memset(static_cast<void *>(&TileLib), 0, sizeof TileLib);
        SrcMapBmp = FastMapBmp = PickerMapBmp = QImage();
        // The scan's list count is global too, and is reset so the next test starts with an empty
        // list.
        LibCfgCount = 0;
    }
    QString savedExtra, savedLibs, savedCwd;
    float savedScale = 1.0f;
};

}  // namespace

TEST_F(TileLibs, ScanListsLibraryFoldersOnly)
{
    MakeFolder(QStringLiteral("a"), *MakeTileLib("abc", 10, 10));
    QDir().mkpath(folder(QStringLiteral("b")));
    QDir().mkpath(PathJoin(folder(QStringLiteral("c")), QStringLiteral("tilelib.dat")));  // a folder of that name
    // The other three folders hold an empty folder, a directory named like the library file, and a
    // file too short to load. None of them may appear in the list.
    WriteFile(TileLibFileName(folder(QStringLiteral("d"))), QByteArray(900, '\0'));      // too short to load
    TStringListSink list;
    // The line already in the sink must disappear, because the scan replaces the list rather than
    // appending to it.
    list.lines << QStringLiteral("old line");
    ScanTileLibs(list, LibCfgList);
    EXPECT_EQ(list.lines, QStringList{QStringLiteral("abc : 10.00 x 10.00")});
    ASSERT_EQ(LibCfgCount, 1);
    // The stored root path ends in a slash.
    EXPECT_EQ(LibCfgList.cfgs[0].Rootpath.toQString(), root() + QStringLiteral("/a/"));
    EXPECT_EQ(LibCfgList.cfgs[0].Name.toQString(), QStringLiteral("abc"));
}

TEST_F(TileLibs, ScanTakesTheExtraRootFirstAndTheRootItself)
{
    // The folders are created in reverse name order. The expected list still has first before
    // second, so subfolders are listed in name order, not creation order.
    MakeFolder(QStringLiteral("libs/b"), *MakeTileLib("second", 8, 8));
    MakeFolder(QStringLiteral("libs/a"), *MakeTileLib("first", 8, 8));
    // A library lying directly in the root is found through ".".
    WriteFile(PathJoin(folder(QStringLiteral("libs")), QStringLiteral("tilelib.dat")), TileLibBytes(*MakeTileLib("root", 8, 8)));
    MakeFolder(QStringLiteral("extra/x"), *MakeTileLib("extra", 20, 12.5f));
    ExtraTileLibFolder = folder(QStringLiteral("extra"));
    TileLibFolder = folder(QStringLiteral("libs"));
    TStringListSink list;
    ScanTileLibs(list, LibCfgList);
    // Sizes print with two decimals, so 12.5 shows as 12.50. The extra root comes first, then the
    // library in the root itself, then its subfolders.
    EXPECT_EQ(list.lines, (QStringList{QStringLiteral("extra : 20.00 x 12.50"), QStringLiteral("root : 8.00 x 8.00"),
                                       QStringLiteral("first : 8.00 x 8.00"), QStringLiteral("second : 8.00 x 8.00")}));
}

TEST_F(TileLibs, ScanListsAtMost501Libraries)
{
    // One library file, linked into 503 folders.
    const QString file = PathJoin(root(), QStringLiteral("one.dat"));
    WriteFile(file, TileLibBytes(*MakeTileLib("many", 8, 8)));
    TileLibFolder = folder(QStringLiteral("libs"));
    for (int i = 0; i < 503; ++i) {
        // The numbers are zero-padded to three digits, so name order equals numeric order and slot
        // 500 must hold folder l500.
        const QString f = PathJoin(TileLibFolder, QStringLiteral("l%1").arg(i, 3, 10, QLatin1Char('0')));
        QDir().mkpath(f);
        // Symbolic links let all 503 folders share one library file.
        ASSERT_TRUE(QFile::link(file, TileLibFileName(f)));
    }
    TStringListSink list;
    ScanTileLibs(list, LibCfgList);
    // Two more folders exist than the list can take; the list and the count stop at the capacity.
    EXPECT_EQ(list.lines.size(), LibCfgListCapacity);
    EXPECT_EQ(LibCfgCount, LibCfgListCapacity);
    EXPECT_EQ(LibCfgList.cfgs[500].Rootpath.toQString(), PathJoin(TileLibFolder, QStringLiteral("l500/")));
}

TEST_F(TileLibs, DescriptionLines)
{
    TtileLibCfg2022 cfg;
    cfg.Name.assign(QStringLiteral("demo"));
    cfg.Material.assign(QStringLiteral("glass"));
    cfg.TileCount = 96;
    cfg.Widthf = cfg.Heightf = 8.0f;
    cfg.CellwdPx = 16;
    cfg.CellhtPx = 17;
    cfg.Cost1 = 12.5f;
    // As a float, 1.005 is stored slightly below 1.005, so two decimals show 1.00.
    cfg.Weight1 = 1.005f;
    // The fractional part is a time of day; only the day appears in the last line.
    cfg.UpdateTime = 45000.75;  // 15 March 2023, evening
    TStringListSink memo;
    // The earlier line is dropped: the description always fills exactly 19 lines.
    memo.lines << QStringLiteral("previous");
    TileLibInfoText(cfg, memo);
    ASSERT_EQ(memo.lines.size(), 19);
    EXPECT_EQ(memo.lines[0], QStringLiteral("-= demo =-"));
    EXPECT_EQ(memo.lines[1], QStringLiteral("Material: glass"));
    EXPECT_EQ(memo.lines[2], QStringLiteral("Colors: 96"));
    EXPECT_EQ(memo.lines[3], QStringLiteral("Shape: Square"));
    EXPECT_EQ(memo.lines[4], QStringLiteral("Size: 8.00,8.00mm"));
    EXPECT_EQ(memo.lines[5], QStringLiteral("Pixel Size: W16, H17"));
    EXPECT_EQ(memo.lines[11], QStringLiteral("Cost of 1000 (Raw): 12.50 $"));
    // The finished cost is never set here, so it prints as zero.
    EXPECT_EQ(memo.lines[12], QStringLiteral("Cost of 1000 (Done): 0.00 $"));
    EXPECT_EQ(memo.lines[13], QStringLiteral("Weight of 1000 : 1.00 Kg"));
    EXPECT_EQ(memo.lines[18],
              QStringLiteral("Last Update: ") + QLocale::system().toString(QDate(2023, 3, 15), QLocale::ShortFormat));

    // No digit grouping: the size's two numbers stay two.
    cfg.Widthf = 1500.0f;
    cfg.Heightf = 12000.0f;
    cfg.Cost1 = 1234.5f;
    TileLibInfoText(cfg, memo);
    EXPECT_EQ(memo.lines[4], QStringLiteral("Size: 1500.00,12000.00mm"));
    EXPECT_EQ(memo.lines[11], QStringLiteral("Cost of 1000 (Raw): 1234.50 $"));

    struct Case {
        int32_t shape, unit;
        const char *shapeLine, *sizeEnd;
    };
    // Codes without a name give an empty shape, and a unit code beyond the known ones ends the
    // size line with Unknown.
    const Case cases[] = {
        {50, 0, "Shape: ", "mm"},
        {41, 1, "Shape: Pave", "inch"},
        {80, 2, "Shape: Octagon", "pixel"},
        {-1, 7, "Shape: ", "Unknown"},
    };
    for (const Case &k : cases) {
        // A default configuration, so every text line shows only its label.
        TtileLibCfg2022 c;  // every text field empty
        c.Shape = k.shape;
        c.SizeUnit = k.unit;
        TileLibInfoText(c, memo);
        ASSERT_EQ(memo.lines.size(), 19);
        EXPECT_EQ(memo.lines[3], QString::fromLatin1(k.shapeLine));
        EXPECT_TRUE(memo.lines[4].endsWith(QString::fromLatin1(k.sizeEnd))) << memo.lines[4].toStdString();
        for (int sep : {6, 10, 17})
            EXPECT_EQ(memo.lines[sep], QStringLiteral("-------"));
        EXPECT_EQ(memo.lines[8], QStringLiteral("Made by: "));
    }
}

TEST_F(TileLibs, PickerPictureForTheDisplayScale)
{
    struct Case {
        float scale;
        std::vector<const char *> present;
        const char *exact;
        const char *chosen;  // "" when there is none
    };
    // The exact name scales the base 32 x 48 picture, so 1.5 gives 48 x 72 and pickermap4872.bmp.
    // The nearest choice falls back to a present file. At 1.5, halfway between the two present
    // scales, the larger one wins. A file with a non-numeric name is ignored, and a folder with no
    // picker picture gives an empty name.
    const Case cases[] = {
        {1.0f, {"pickermap3248.bmp", "pickermap6496.bmp"}, "pickermap3248.bmp", "pickermap3248.bmp"},
        {2.0f, {"pickermap3248.bmp", "pickermap6496.bmp"}, "pickermap6496.bmp", "pickermap6496.bmp"},
        {2.0f, {"pickermap3248.bmp"}, "pickermap6496.bmp", "pickermap3248.bmp"},
        {1.25f, {"pickermap3248.bmp", "pickermap6496.bmp"}, "pickermap4060.bmp", "pickermap3248.bmp"},
        {1.5f, {"pickermap3248.bmp", "pickermap6496.bmp"}, "pickermap4872.bmp", "pickermap6496.bmp"},
        {3.0f, {"pickermap3248.bmp", "pickermap6496.bmp", "pickermapxx.bmp"}, "pickermap96144.bmp", "pickermap6496.bmp"},
        {1.0f, {"srcmap.bmp"}, "pickermap3248.bmp", ""},
    };
    int n = 0;
    for (const Case &k : cases) {
        // Each case gets its own folder, so files from earlier cases cannot be chosen.
        const QString f = folder(QStringLiteral("p%1").arg(n++));
        QDir().mkpath(f);
        for (const char *name : k.present)
            WriteFile(PathJoin(f, QString::fromLatin1(name)), "x");
        ScreenScale = k.scale;
        EXPECT_EQ(PickerMapFileName(f), PathJoin(f, QString::fromLatin1(k.exact))) << k.scale;
        const QString chosen = NearestPickerMapFileName(f);
        EXPECT_EQ(chosen, *k.chosen ? PathJoin(f, QString::fromLatin1(k.chosen)) : QString()) << k.scale;
    }
}

TEST_F(TileLibs, LoadReplacesLibraryAndPictures)
{
    auto lib = MakeTileLib("one", 10, 10);
    MakeFolder(QStringLiteral("a"), *lib);
    ASSERT_TRUE(FilledPicture(5, 5, 0xFFAA0000u).save(PathJoin(folder(QStringLiteral("a")), QStringLiteral("fastmap.bmp"))));
    // All three picture pointers are given, so the srcmap, the fastmap written just above and the
    // picker picture are all read.
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder(QStringLiteral("a"))));
    EXPECT_EQ(TileLib.TileCount, 2);
    EXPECT_EQ(TileLib.Cfg.Rootpath.toQString(), folder(QStringLiteral("a/")));
    EXPECT_EQ(std::memcmp(&TileLib.Tiles, &lib->Tiles, sizeof lib->Tiles), 0);
    EXPECT_EQ(SrcMapBmp.size(), QSize(20, 10));
    EXPECT_EQ(FastMapBmp.size(), QSize(5, 5));
    EXPECT_EQ(PickerMapBmp.size(), QSize(32, 48));

    // The JPEG srcmap wins over the BMP; a library without fastmap keeps the old one.
    MakeFolder(QStringLiteral("b"), *MakeTileLib("two", 10, 10));
    ASSERT_TRUE(FilledPicture(30, 10, 0xFF0000FFu).save(PathJoin(folder(QStringLiteral("b")), QStringLiteral("srcmap.jpg"))));
    // Folder b has no fastmap, so the 5 x 5 one from folder a must survive this load.
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder(QStringLiteral("b"))));
    EXPECT_EQ(TileLib.Cfg.Name.toQString(), QStringLiteral("two"));
    EXPECT_EQ(SrcMapBmp.size(), QSize(30, 10));
    EXPECT_EQ(FastMapBmp.size(), QSize(5, 5));

    // Pictures not asked for are not read.
    LoadTileLib(TileLib, nullptr, nullptr, nullptr, TileLibFileName(folder(QStringLiteral("a"))));
    EXPECT_EQ(TileLib.Cfg.Name.toQString(), QStringLiteral("one"));
    EXPECT_EQ(SrcMapBmp.size(), QSize(30, 10));
}

TEST_F(TileLibs, FaultyLibrariesAreRefusedAndChangeNothing)
{
    MakeFolder(QStringLiteral("good"), *MakeTileLib("good", 10, 10));
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder(QStringLiteral("good"))));
    // A byte snapshot of the good library. After each refused load it must be identical, so a
    // failing load may leave no partial change.
    const QByteArray before = TileLibBytes(TileLib);
    const QImage src = SrcMapBmp, fast = FastMapBmp, picker = PickerMapBmp;

    // Builds otherwise valid library bytes with a chosen tile count.
    const auto withCount = [](int32_t n) {
        auto lib = MakeTileLib("bad", 10, 10);
        lib->TileCount = n;
        return TileLibBytes(*lib);
    };
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
    };
    const Case cases[] = {
        {"short file", [&](const QString &f) { WriteFile(TileLibFileName(f), TileLibBytes(*MakeTileLib("bad", 1, 1)).left(429279)); }},
        {"negative count", [&](const QString &f) { WriteFile(TileLibFileName(f), withCount(-1)); }},
        {"count above the slots", [&](const QString &f) { WriteFile(TileLibFileName(f), withCount(1002)); }},
        {"no srcmap",
         [&](const QString &f) {
             // MakeFolder takes a name relative to the root, so only the last part of the path is
             // passed.
             MakeFolder(QFileInfo(f).fileName(), *MakeTileLib("bad", 1, 1));
             QFile::remove(PathJoin(f, QStringLiteral("srcmap.bmp")));
         }},
        {"srcmap that is no picture",
         [&](const QString &f) {
             MakeFolder(QFileInfo(f).fileName(), *MakeTileLib("bad", 1, 1));
             WriteFile(PathJoin(f, QStringLiteral("srcmap.bmp")), "not a picture");
         }},
        {"picker picture that is no picture",
         [&](const QString &f) {
             MakeFolder(QFileInfo(f).fileName(), *MakeTileLib("bad", 1, 1));
             WriteFile(PathJoin(f, QStringLiteral("pickermap3248.bmp")), "not a picture");
         }},
    };
    int n = 0;
    for (const Case &k : cases) {
        const QString f = folder(QStringLiteral("bad%1").arg(n++));
        QDir().mkpath(f);
        k.make(f);
        try {
            LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(f));
            ADD_FAILURE() << k.what << ": accepted";
        } catch (const Exception &e) {
            // The error message must name the folder that failed.
            EXPECT_TRUE(e.Message().contains(f)) << k.what << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(TileLibBytes(TileLib), before) << k.what;
        EXPECT_EQ(SrcMapBmp, src) << k.what;
        EXPECT_EQ(FastMapBmp, fast) << k.what;
        EXPECT_EQ(PickerMapBmp, picker) << k.what;
    }
    // Reading the configuration of a library file that does not exist throws as well.
    EXPECT_THROW(ReadTileLibCfg(TileLibFileName(folder(QStringLiteral("missing")))), Exception);
}

TEST_F(TileLibs, AFullLibraryLoads)
{
    // A library using every tile slot is the largest count that must still load.
    MakeFolder(QStringLiteral("full"), *MakeTileLib("full", 10, 10, TileLibCapacity));
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder(QStringLiteral("full"))));
    EXPECT_EQ(TileLib.TileCount, TileLibCapacity);
    // The same bytes through the reader of library images.
    auto lib = MakeTileLib("full", 10, 10, TileLibCapacity);
    // The library is zeroed so the count checked next can only come from TileLibFromBytes.
    std::memset(static_cast<void *>(&TileLib), 0, sizeof TileLib);
    TileLibFromBytes(TileLib, TileLibBytes(*lib));
    EXPECT_EQ(TileLib.TileCount, TileLibCapacity);
    // A braced list is evaluated left to right, so the one-byte-short copy is taken before the
    // lambda sets the count to -1.
    for (const QByteArray &bad : {TileLibBytes(*lib).chopped(1), [&] {
             lib->TileCount = -1;
             return TileLibBytes(*lib);
         }()})
        EXPECT_THROW(TileLibFromBytes(TileLib, bad), Exception);
    // Both refused inputs leave the library loaded before them intact.
    EXPECT_EQ(TileLib.TileCount, TileLibCapacity);
}

TEST_F(TileLibs, LibraryWithoutPickerPictureLoadsWithAnEmptyPreview)
{
    MakeFolder(QStringLiteral("a"), *MakeTileLib("one", 10, 10));
    QString note = QStringLiteral("stale");
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder(QStringLiteral("a"))), &note);
    // A successful load with a picker picture clears the note that was passed in.
    EXPECT_TRUE(note.isEmpty());
    ASSERT_FALSE(PickerMapBmp.isNull());

    // No picker picture at any scale: the library, its tiles and srcmap load;
    // the previous library's preview is not kept for this one.
    MakeFolder(QStringLiteral("b"), *MakeTileLib("two", 12, 12));
    ASSERT_TRUE(QFile::remove(PathJoin(folder(QStringLiteral("b")), QStringLiteral("pickermap3248.bmp"))));
    // The srcmap is replaced with a 30 x 10 picture, so its size proves the new one was read.
    ASSERT_TRUE(FilledPicture(30, 10, 0xFF0000FFu).save(PathJoin(folder(QStringLiteral("b")), QStringLiteral("srcmap.bmp"))));
    LoadTileLib(TileLib, &SrcMapBmp, &FastMapBmp, &PickerMapBmp, TileLibFileName(folder(QStringLiteral("b"))), &note);
    EXPECT_EQ(TileLib.Cfg.Name.toQString(), QStringLiteral("two"));
    EXPECT_EQ(SrcMapBmp.size(), QSize(30, 10));
    // The picker picture is emptied rather than left from folder a.
    EXPECT_TRUE(PickerMapBmp.isNull());
    EXPECT_TRUE(note.contains(folder(QStringLiteral("b")))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("pickermap3248.bmp"))) << note.toStdString();

    // Listed, and selectable by index too.
    TStringListSink list;
    ScanTileLibs(list, LibCfgList);
    ASSERT_EQ(LibCfgCount, 2);
    // Indexes follow the scanned list, where folder a comes before b; a reload of a brings a
    // picker picture back.
    LoadTileLibByIndex(0);
    EXPECT_FALSE(PickerMapBmp.isNull());
    LoadTileLibByIndex(1);
    EXPECT_EQ(TileLib.Cfg.Name.toQString(), QStringLiteral("two"));
    EXPECT_TRUE(PickerMapBmp.isNull());
}

TEST_F(TileLibs, LoadByIndexOnlyWhileTheFileExists)
{
    MakeFolder(QStringLiteral("a"), *MakeTileLib("alpha", 10, 10));
    MakeFolder(QStringLiteral("b"), *MakeTileLib("beta", 10, 10));
    TStringListSink list;
    ScanTileLibs(list, LibCfgList);
    ASSERT_EQ(LibCfgCount, 2);
    LoadTileLibByIndex(1);
    EXPECT_EQ(TileLib.Cfg.Name.toQString(), QStringLiteral("beta"));
    // Library a is deleted after the scan, so its list entry now points at a missing file.
    QFile::remove(TileLibFileName(folder(QStringLiteral("a"))));
    LoadTileLibByIndex(0);
    LoadTileLibByIndex(-1);
    LoadTileLibByIndex(2);
    // A missing file and the out-of-range indices -1 and 2 are all ignored, and library beta stays
    // loaded.
    EXPECT_EQ(TileLib.Cfg.Name.toQString(), QStringLiteral("beta"));
}

TEST_F(TileLibs, ResetTileUseCountsWithinTheCount)
{
    auto lib = MakeTileLib("x", 1, 1, 0);
    lib->Tiles[0].usecount = 5;
    ResetTileUseCounts(*lib);
    // A count of 0 clears nothing.
    EXPECT_EQ(lib->Tiles[0].usecount, 5) << "no tiles in use";
    lib->TileCount = 2;
    lib->Tiles[1].usecount = 3;
    lib->Tiles[2].usecount = 4;
    ResetTileUseCounts(*lib);
    EXPECT_EQ(lib->Tiles[0].usecount + lib->Tiles[1].usecount, 0);
    // Slot 2 lies past the count of 2, so its use count is kept.
    EXPECT_EQ(lib->Tiles[2].usecount, 4);
    // A count above the capacity is clamped to the capacity, so the last slot is cleared and
    // nothing past the array is touched.
    lib->TileCount = 5000;  // held to the slots
    ResetTileUseCounts(*lib);
    EXPECT_EQ(lib->Tiles[TileLibCapacity - 1].usecount, 0);
}
