// "Prjcfg.dat": the configuration's 292-byte image, read back byte for byte and
// checked before it can size a project.
#include "OODrawing.h"
#include "PlatformException.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {
// Writing a long name before "Garden", and setting pad to 0xAB, fills the unused name tail and the
// padding with non-zero bytes, so byte-for-byte checks cover them too. The figures agree: 3000 px
// at 300 ppi is 10 in, or 254 mm. 1500 px is 127 mm. HCC is 3000/100 and VCC is 1500/100.
Tprjcfg sampleConfig()
{
    Tprjcfg c;
    c.name.assign(QStringLiteral("a much longer name that leaves bytes behind"));
    c.name.assign(QStringLiteral("Garden"));  // the tail keeps the old bytes
    c.pad = 0xAB;
    c.WidthPx = 3000;
    c.HeightPx = 1500;
    c.Centerpx = TPointF(1500.0f, 750.0f);
    c.VCC = 15;
    c.HCC = 30;
    c.RulerSpacepx = 100;
    c.ppi = 300.0f;
    c.WidthMM = 254.0f;
    c.HeightMM = 127.0f;
    return c;
}

// Overwrites sizeof(T) raw bytes in native order at the offset to forge one field. Every caller's
// offset plus size stays within the 292-byte image.
template <typename T>
void put(QByteArray &b, size_t offset, T v)
{
    std::memcpy(b.data() + offset, &v, sizeof(T));
}
}  // namespace

// The layout, as checked here and below: byte 0 is the name length, bytes 1–250 are the name, 251
// is padding, width is at 252 and height at 256 (int32). The centre floats start at 260, the ruler
// counts sit at 268 and 272, and ruler spacing is at 276. Then come float ppi at 280, width in mm
// at 284 and height in mm at 288.
TEST(Prjcfg, ImageIsTheRecordByteForByte)
{
    const Tprjcfg c = sampleConfig();
    const QByteArray b = PrjcfgToBytes(c);
    ASSERT_EQ(b.size(), 292);
    EXPECT_EQ(uint8_t(b[0]), 6);
    EXPECT_EQ(b.mid(1, 6), QByteArray("Garden"));
    EXPECT_EQ(uint8_t(b[251]), 0xAB);
    int32_t w = 0;
    float ppi = 0.0f;
    std::memcpy(&w, b.constData() + 252, 4);
    std::memcpy(&ppi, b.constData() + 280, 4);
    EXPECT_EQ(w, 3000);
    EXPECT_EQ(ppi, 300.0f);

    // Read back, leftovers of the name and the padding included; bytes after
    // the image are not part of it.
    EXPECT_EQ(PrjcfgToBytes(PrjcfgFromBytes(b)), b);
    EXPECT_EQ(PrjcfgToBytes(PrjcfgFromBytes(b + QByteArray(100, '\xFF'))), b);
}

// Each case spoils one field of a valid image. PrjcfgFromBytes must throw for any size under 292,
// a name length above 250, sides outside 1–8000, ruler spacing or ppi that is zero or less, and
// NaN or infinite floats.
TEST(Prjcfg, RefusesWhatIsNoProject)
{
    const QByteArray good = PrjcfgToBytes(sampleConfig());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> spoil;
    };
    // The float cases capture nan and inf by value with [=].
    const Case cases[] = {
        {"empty file", [](QByteArray &b) { b.clear(); }},
        {"200 bytes", [](QByteArray &b) { b.truncate(200); }},
        {"one byte short", [](QByteArray &b) { b.chop(1); }},
        {"name length 251", [](QByteArray &b) { b[0] = char(251); }},
        {"width 0", [](QByteArray &b) { put<int32_t>(b, 252, 0); }},
        {"width 8001", [](QByteArray &b) { put<int32_t>(b, 252, 8001); }},
        {"negative height", [](QByteArray &b) { put<int32_t>(b, 256, -1500); }},
        {"huge height", [](QByteArray &b) { put<int32_t>(b, 256, std::numeric_limits<int32_t>::max()); }},
        {"ruler spacing 0", [](QByteArray &b) { put<int32_t>(b, 276, 0); }},
        {"negative ruler spacing", [](QByteArray &b) { put<int32_t>(b, 276, -100); }},
        {"resolution 0", [](QByteArray &b) { put<float>(b, 280, 0.0f); }},
        {"negative resolution", [](QByteArray &b) { put<float>(b, 280, -300.0f); }},
        {"resolution NaN", [=](QByteArray &b) { put<float>(b, 280, nan); }},
        {"infinite centre", [=](QByteArray &b) { put<float>(b, 260, inf); }},
        {"width in mm NaN", [=](QByteArray &b) { put<float>(b, 284, nan); }},
        {"height in mm infinite", [=](QByteArray &b) { put<float>(b, 288, -inf); }},
    };
    for (const Case &c : cases) {
        QByteArray b = good;
        c.spoil(b);
        EXPECT_THROW(PrjcfgFromBytes(b), Exception) << c.what;
    }
}

// Boundary values that must pass: sides of 1 and 8000, length 0 over an all-zero name area, length
// 250, any ruler counts, and finite negative millimetres. Each accepted image must write back
// unchanged, so reading adjusts no field.
TEST(Prjcfg, AcceptsEveryUsableProject)
{
    const QByteArray good = PrjcfgToBytes(sampleConfig());
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> change;
    };
    const Case cases[] = {
        {"smallest sides", [](QByteArray &b) { put<int32_t>(b, 252, 1), put<int32_t>(b, 256, 1); }},
        {"largest sides", [](QByteArray &b) { put<int32_t>(b, 252, 8000), put<int32_t>(b, 256, 8000); }},
        {"all-zero name area", [](QByteArray &b) { std::memset(b.data(), 0, 252); }},
        {"name of 250 bytes", [](QByteArray &b) { b[0] = char(250); }},
        // The rulers bound what they draw, so stored counts stay as they are.
        {"ruler counts far off", [](QByteArray &b) { put<int32_t>(b, 268, -7), put<int32_t>(b, 272, 1 << 30); }},
        {"negative millimetres", [](QByteArray &b) { put<float>(b, 284, -1.0f); }},
    };
    for (const Case &c : cases) {
        QByteArray b = good;
        c.change(b);
        Tprjcfg read;
        ASSERT_NO_THROW(read = PrjcfgFromBytes(b)) << c.what;
        EXPECT_EQ(PrjcfgToBytes(read), b) << c.what;
    }
}

TEST(Prjcfg, FileWriteAndReadNameTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("Prjcfg.dat"));
    const Tprjcfg c = sampleConfig();
    WritePrjcfgFile(c, name);
    EXPECT_EQ(PrjcfgToBytes(ReadPrjcfgFile(name)), PrjcfgToBytes(c));

    // An empty string comes back when no exception is thrown, so each contains check below then
    // fails.
    const auto messageOf = [](const QString &file) {
        try {
            ReadPrjcfgFile(file);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PrjcfgToBytes(c).left(200));
    f.close();
    // The error for a short file must name the file and its actual size.
    EXPECT_TRUE(messageOf(name).contains(name));
    EXPECT_TRUE(messageOf(name).contains(QStringLiteral("200 bytes")));
    // A missing file and a folder path are both reported as missing.
    EXPECT_TRUE(messageOf(dir.filePath(QStringLiteral("none.dat"))).contains(QStringLiteral("missing")));
    EXPECT_TRUE(messageOf(dir.path()).contains(QStringLiteral("missing")));  // a folder is no file

    // A folder that does not exist cannot take the file; nothing is left behind.
    EXPECT_THROW(WritePrjcfgFile(c, dir.filePath(QStringLiteral("no/such/Prjcfg.dat"))), Exception);
}
