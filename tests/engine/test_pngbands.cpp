// PNG files encoded in bands read back as the platform's own encoder's files do.
#include "PngBands.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <random>

namespace {

// Builds a W×H picture from gradients in x and y plus a seeded random 0–6, so the same seed always
// gives the same pixels. Alpha is a random 0–255 when SeeThrough is set and 255 otherwise. Writing
// rows through scanLine as QRgb needs a 32-bit format, which every case here uses.
QImage Picture(QImage::Format Format, int W, int H, bool SeeThrough, unsigned Seed)
{
    QImage img(W, H, Format);
    std::mt19937 rnd(Seed);
    for (int y = 0; y < H; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            // Smooth runs with noise, so every filter wins somewhere.
            const int n = int(rnd() % 7);
            const int a = SeeThrough ? int(rnd() % 256) : 255;
            // Each channel wraps with & 255, so wide pictures still give valid bytes: at x = 100,
            // red is (300 + n) & 255 = 44 + n.
            line[x] = qRgba((x * 3 + n) & 255, (y * 5 + x) & 255, (x ^ y) & 255, a);
        }
    }
    return img;
}

// If Qt's reader cannot decode the bytes, a test failure is recorded and a null image comes back.
QImage Decoded(const QByteArray &Png)
{
    QImage img;
    EXPECT_TRUE(img.loadFromData(Png, "PNG"));
    return img;
}

// Encodes with Qt's own PNG writer into an in-memory buffer, giving the reference file the banded
// output is compared with.
QByteArray PlatformPng(const QImage &Img)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setQuality(85);
    EXPECT_TRUE(writer.write(Img));
    return bytes;
}

// Bands is the band count handed to EncodePngBands.
struct TCase {
    const char *Name;
    QImage::Format Format;
    int W, H;
    bool SeeThrough;
    int Bands;
};

}  // namespace

// For every case, the banded and reference files must decode to the same format, dots per metre
// and pixels. The banded decode, converted back to the source format, must also equal the source,
// so no colour or alpha is lost. The seed goes up per case, so each picture differs.
TEST(PngBands, ReadsBackAsThePlatformEncodersFile)
{
    // The 1×1 case asks for more bands than rows, and the 5000×3 case has few, very long rows.
    const TCase cases[] = {
        {"see-through, 1 band", QImage::Format_ARGB32, 300, 200, true, 1},
        {"see-through, 3 bands", QImage::Format_ARGB32, 300, 200, true, 3},
        {"opaque, 8 bands", QImage::Format_ARGB32, 301, 199, false, 8},
        {"no alpha, 5 bands", QImage::Format_RGB32, 257, 129, false, 5},
        {"one pixel, more bands than rows", QImage::Format_ARGB32, 1, 1, true, 8},
        {"one column", QImage::Format_RGB32, 1, 50, false, 4},
        {"wide and low", QImage::Format_ARGB32, 5000, 3, true, 4},
    };
    unsigned seed = 1;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = Picture(c.Format, c.W, c.H, c.SeeThrough, seed++);
        ASSERT_TRUE(CanEncodePngBands(img));
        const QImage ours = Decoded(EncodePngBands(img, 1, c.Bands));
        const QImage theirs = Decoded(PlatformPng(img));
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.format(), theirs.format());
        EXPECT_EQ(ours.dotsPerMeterX(), theirs.dotsPerMeterX());
        EXPECT_EQ(ours.dotsPerMeterY(), theirs.dotsPerMeterY());
        EXPECT_TRUE(ours == theirs);
        EXPECT_TRUE(ours.convertToFormat(c.Format) == img);
    }
}

// CanEncodePngBands must refuse premultiplied, indexed and grayscale formats, a picture carrying
// text, an explicit colour space or a non-zero offset, and the null image.
TEST(PngBands, OtherPicturesGoToThePlatformEncoder)
{
    const QImage argb = Picture(QImage::Format_ARGB32, 8, 8, true, 7);
    QImage withText = argb;
    withText.setText(QStringLiteral("Title"), QStringLiteral("x"));
    QImage withSpace = argb;
    withSpace.setColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage moved = argb;
    moved.setOffset(QPoint(3, 4));
    for (const QImage &img : {argb.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                              argb.convertToFormat(QImage::Format_Indexed8),
                              argb.convertToFormat(QImage::Format_Grayscale8), withText, withSpace, moved, QImage()})
        EXPECT_FALSE(CanEncodePngBands(img));
}
