// The sample tile libraries built into the program: every "tilelib.dat" is a complete
// byte image with sound header values, and its tiles point at their own pictures.
#include "OOBasic2026.h"
#include "OOExtractFile2026.h"
#include "MosaicTileLib2026.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace {

// Extracts the embedded "Resource_1" archive once for the whole suite into a temporary folder and
// checks the sample libraries under its Tilelibs folder. The library record files are tested both
// as raw bytes at fixed offsets and as TTilelib2022 records, against their picture files. load
// returns the record only when the file size equals sizeof(TTilelib2022) exactly and null
// otherwise; folders lists the library subfolders by name. dir is created in SetUpTestSuite and
// deleted in TearDownTestSuite, so every test reads the same shared files.
class SampleLibraries : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ExtractZipTo(ResourceBytes(QStringLiteral("Resource_1")), dir->path());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString libs() { return PathJoin(dir->path(), QStringLiteral("Tilelibs")); }
    // Returns null both when the file cannot be opened and when its size is wrong, so callers need
    // only one non-null assertion. The byte copy means the struct's in-memory layout is taken to
    // be the file layout.
    static std::unique_ptr<TTilelib2022> load(const QString &folder)
    {
        QFile f(PathJoin(PathJoin(libs(), folder), QStringLiteral("tilelib.dat")));
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = f.readAll();
        if (bytes.size() != qsizetype(sizeof(TTilelib2022)))
            return nullptr;
        auto lib = std::make_unique<TTilelib2022>();
        std::memcpy(static_cast<void *>(lib.get()), bytes.constData(), sizeof(TTilelib2022));
        return lib;
    }
    static QStringList folders()
    {
        // Only folders, sorted by name, so info.ini is left out and the order is stable between
        // calls.
        return QDir(libs()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    static inline QTemporaryDir *dir = nullptr;
};

// The four folders must hold four distinct library names, exactly one of them "demo10", and
// Tilelibs must contain an info.ini beginning with "[head]".
TEST_F(SampleLibraries, FourLibrariesOneNamedDemo10)
{
    ASSERT_EQ(folders().size(), 4);
    std::set<QString> names;
    int demo = 0;
    for (const QString &folder : folders()) {
        auto lib = load(folder);
        ASSERT_TRUE(lib) << folder.toStdString();
        const QString name = lib->Cfg.Name.toQString();
        names.insert(name);
        // Adding the comparison result counts the matches, so a duplicate demo10, which the set
        // would hide, shows up as 2.
        demo += name == QLatin1String("demo10");
    }
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(demo, 1);
    QFile ini(PathJoin(libs(), QStringLiteral("info.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().startsWith("[head]"));
}

TEST_F(SampleLibraries, RawBytesFollowTheFileLayout)
{
    QFile f(PathJoin(libs(), QStringLiteral("demo10/tilelib.dat")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // 429280 is the full record size, the same size load requires.
    ASSERT_EQ(b.size(), 429280);
    auto i32 = [&](int at) {
        int32_t v;
        std::memcpy(&v, b.constData() + at, 4);
        return v;
    };
    EXPECT_EQ(QByteArray(b.constData(), 4), QByteArray("\x30\xCB\x04\x00", 4));  // 314160, little-endian
    EXPECT_EQ(i32(4), 202301);
    EXPECT_EQ(uint8_t(b[336]), 6);  // length byte of the name
    EXPECT_EQ(QByteArray(b.constData() + 337, 6), QByteArray("demo10"));
    EXPECT_EQ(i32(848), i32(68));
    // Tile 1's sample rectangle starts 100 pixels into the strip.
    EXPECT_EQ(i32(852 + 428 + 4), 100);
    EXPECT_EQ(i32(852 + 428 + 20), 1);  // its index in the first bytes of PicPos
}

TEST_F(SampleLibraries, HeadersHoldPlausibleValues)
{
    // The only Shape codes accepted; any other value fails.
    const std::set<int32_t> shapes = {0, 10, 20, 30, 40, 41, 42, 60, 80};
    for (const QString &folder : folders()) {
        SCOPED_TRACE(folder.toStdString());
        auto lib = load(folder);
        ASSERT_TRUE(lib);
        const TtileLibCfg2022 &c = lib->Cfg;
        EXPECT_EQ(c.Header, 314160);
        EXPECT_EQ(c.FileVersion, 202301);
        EXPECT_TRUE(shapes.count(c.Shape));
        EXPECT_EQ(c.SizeUnit, 0);
        EXPECT_GT(c.Widthf, 0.0f);
        EXPECT_GT(c.Heightf, 0.0f);
        EXPECT_GT(c.Cost1, 0.0f);
        EXPECT_GE(c.Cost2, c.Cost1);
        EXPECT_GT(c.Weight1, 0.0f);
        EXPECT_GT(c.CellwdPx, 0);
        EXPECT_GT(c.CellhtPx, 0);
        EXPECT_GE(lib->TileCount, 20);
        EXPECT_LE(lib->TileCount, 120);
        EXPECT_EQ(c.TileCount, lib->TileCount);
        EXPECT_GT(c.UpdateTime, 43831.0);  // after 1 January 2020
        EXPECT_LT(c.UpdateTime, 46388.0);  // before 1 January 2027
        EXPECT_EQ(c.Name.toQString(), folder);
        for (const auto *s : {&c.Brand, &c.Material, &c.Manufacturer, &c.Shipinfo, &c.MOQinfo})
            EXPECT_FALSE(s->toQString().isEmpty());
        EXPECT_FALSE(c.OrderLink.toQString().isEmpty());
        EXPECT_FALSE(c.Memo.toQString().isEmpty());
        // OR-ing the pad values yields non-zero as soon as any one of them is non-zero.
        EXPECT_EQ(c.pad[0] | c.pad[1] | c.pad[2] | c.pad[3], 0);
    }
}

TEST_F(SampleLibraries, TilesAreEnabledDistinctAndPointAtTheirOwnSample)
{
    for (const QString &folder : folders()) {
        SCOPED_TRACE(folder.toStdString());
        auto lib = load(folder);
        ASSERT_TRUE(lib);
        const int n = lib->TileCount;
        const QString dirPath = PathJoin(libs(), folder);
        const QImage src(PathJoin(dirPath, QStringLiteral("srcmap.jpg")));
        ASSERT_FALSE(src.isNull());
        // One 100 x 100 square per tile, side by side: 40 tiles give a 4000 x 100 strip.
        EXPECT_EQ(src.size(), QSize(100 * n, 100));
        // Converting to ARGB32 makes pixel() return full RGB whatever format the JPEG decoded to.
        const QImage img = src.convertToFormat(QImage::Format_ARGB32);
        std::set<uint32_t> colours;
        for (int i = 0; i < n; ++i) {
            const TTile2022 &t = lib->Tiles[i];
            EXPECT_NE(t.ItemEnable, 0);
            EXPECT_EQ(t.usecount, 0);
            EXPECT_EQ(t.Sample.PicCount, 1);
            const TRect r = t.Sample.PicSrcRect;
            EXPECT_EQ(r.Left, 100 * i);
            EXPECT_EQ(r.Top, 0);
            EXPECT_EQ(r.Width(), 100);
            EXPECT_EQ(r.Height(), 100);
            EXPECT_EQ(t.RGB.A, 255);
            // GS is the weighted grey value, rounded. For R=200, G=100, B=50: 59800 + 58700 + 5700
            // + 500 = 124700, and integer division by 1000 gives 124.
            EXPECT_EQ(t.RGB.GS, (t.RGB.R * 299 + t.RGB.G * 587 + t.RGB.B * 114 + 500) / 1000);
            // The colour is packed into one 24-bit key; the set's final size must equal n, so no
            // two tiles share a colour.
            colours.insert(uint32_t(t.RGB.R) << 16 | uint32_t(t.RGB.G) << 8 | t.RGB.B);
            // The tile's colour is what its sample shows (JPEG moves it a little).
            double sr = 0, sg = 0, sb = 0;
            for (int y = r.Top; y < r.Bottom; ++y)
                for (int x = r.Left; x < r.Right; ++x) {
                    const QRgb p = img.pixel(x, y);
                    sr += qRed(p);
                    sg += qGreen(p);
                    sb += qBlue(p);
                }
            // Each sample has 100 * 100 = 10000 pixels; the average of each channel must lie
            // within 4 of the stored value.
            const double m = double(r.Width()) * r.Height();
            EXPECT_NEAR(sr / m, t.RGB.R, 4.0) << i;
            EXPECT_NEAR(sg / m, t.RGB.G, 4.0) << i;
            EXPECT_NEAR(sb / m, t.RGB.B, 4.0) << i;
        }
        EXPECT_EQ(int(colours.size()), n);
        // Slots past the count carry no tile.
        const auto *rest = reinterpret_cast<const unsigned char *>(&lib->Tiles[n]);
        const size_t restSize = sizeof(TTile2022) * size_t(TileLibCapacity - n);
        EXPECT_EQ(std::count(rest, rest + restSize, 0), std::ptrdiff_t(restSize));
    }
}

TEST_F(SampleLibraries, PreviewPicturesMatchTheLibrary)
{
    for (const QString &folder : folders()) {
        SCOPED_TRACE(folder.toStdString());
        auto lib = load(folder);
        ASSERT_TRUE(lib);
        const QString d = PathJoin(libs(), folder);
        const QImage fast(PathJoin(d, QStringLiteral("fastmap.bmp")));
        const QImage p1(PathJoin(d, QStringLiteral("pickermap3248.bmp")));
        const QImage p2(PathJoin(d, QStringLiteral("pickermap6496.bmp")));
        const QImage pattern(PathJoin(d, QStringLiteral("defaultpattern.png")));
        ASSERT_FALSE(fast.isNull());
        ASSERT_FALSE(p1.isNull());
        ASSERT_FALSE(p2.isNull());
        ASSERT_FALSE(pattern.isNull());
        // fastmap.bmp has one 10 x 10 cell per tile in a single row. The pickers hold 5 tiles per
        // row in 32 x 48 cells, with rows rounded up: 23 tiles give (23 + 4) / 5 = 5 rows, so 160
        // x 240, and the larger picker is exactly twice that, 320 x 480.
        EXPECT_EQ(fast.size(), QSize(10 * lib->TileCount, 10));
        const int rows = (lib->TileCount + 4) / 5;
        EXPECT_EQ(p1.size(), QSize(5 * 32, rows * 48));
        EXPECT_EQ(p2.size(), p1.size() * 2);
    }
}

}  // namespace
