// Reading a user's photo: orientation, size bound, empty, foreign and damaged files.
#include "PhotoFile.h"

#include "PhotoFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {
class PhotoFileTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Writes the bytes under name in the temporary folder and returns the full path; a failed
    // write fails the test but the path is still returned.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(tmp.path()).filePath(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
};

struct OrientationCase {
    // An EXIF orientation value: 1 as stored, 2 mirrored, 3 turned 180°, 6 and 8 turned a quarter.
    quint16 tag;
    // True when the tag turns the picture a quarter, so width and height trade places.
    bool swapped;
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};

QRgb quadrant(const QImage &img, int qx, int qy)
{
    // Samples the centre of a quarter: for a 64-wide picture, qx 0 reads column 16 and qx 1 reads
    // column 48.
    return img.pixel(img.width() / 4 + qx * img.width() / 2, img.height() / 4 + qy * img.height() / 2);
}
}  // namespace

TEST_F(PhotoFileTest, OrientationTagTurnsThePictureUpright)
{
    const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), Y = qRgb(255, 255, 0);
    // Each row gives the quadrant colours that must appear after the tag is applied to the stored
    // R, G, B, Y layout.
    const OrientationCase cases[] = {
        {1, false, R, G, B, Y},  // as stored
        {2, false, G, R, Y, B},  // mirrored
        {3, false, Y, B, G, R},  // turned 180°
        {6, true, B, R, Y, G},   // turned 90° clockwise: the top-left lands top-right
        {8, true, G, Y, R, B},   // turned 90° anticlockwise
    };
    // The 64 x 32 picture is wider than high, so a quarter turn shows up in the size as 32 x 64.
    const QByteArray plain = EncodePicture(QuadrantPicture(64, 32), "JPEG");
    for (const OrientationCase &c : cases) {
        SCOPED_TRACE(c.tag);
        QString error, warning;
        // The same file name is reused; each case overwrites the previous file.
        const QImage img = ReadPhotoFile(write("o.jpg", WithJpegOrientation(plain, c.tag)), &error, &warning);
        ASSERT_FALSE(img.isNull()) << error.toStdString();
        // A clean orientation change must not produce a warning.
        EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
        // Every read picture is converted to ARGB32, whatever the file held.
        EXPECT_EQ(img.format(), QImage::Format_ARGB32);
        EXPECT_EQ(img.size(), c.swapped ? QSize(32, 64) : QSize(64, 32));
        // JPEG is lossy, so the colours are checked as near, not equal.
        EXPECT_TRUE(ColourNear(quadrant(img, 0, 0), c.topLeft));
        EXPECT_TRUE(ColourNear(quadrant(img, 1, 0), c.topRight));
        EXPECT_TRUE(ColourNear(quadrant(img, 0, 1), c.bottomLeft));
        EXPECT_TRUE(ColourNear(quadrant(img, 1, 1), c.bottomRight));
    }
}

TEST_F(PhotoFileTest, RefusedFilesGiveOneMessageNamingTheCause)
{
    const QImage small = QuadrantPicture(40, 30);
    const QByteArray png = EncodePicture(small, "PNG");
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"empty.jpg", QByteArray(), "is empty"},
        {"text.jpg", QByteArray("just some text, not a picture\n"), "cannot be read"},
        {"cut.png", png.left(png.size() / 2), "cannot be read"},
        // Headers that claim more than the bound: refused before any pixel is made.
        {"huge.jpg", WithJpegSize(EncodePicture(small, "JPEG"), 20000, 20000), "too large: 20000 × 20000 pixels"},
        {"huge.png", WithPngSize(png, 30000, 20000), "too large: 30000 × 20000 pixels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both strings start non-empty, so the test shows the error is replaced and the warning is
        // cleared on refusal.
        QString error = QStringLiteral("left over"), warning = QStringLiteral("left over");
        const QImage img = ReadPhotoFile(write(QString::fromLatin1(c.name), c.bytes), &error, &warning);
        EXPECT_TRUE(img.isNull());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        // The message must also name the file, so the user can tell which one was refused.
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.name))) << error.toStdString();
        EXPECT_TRUE(warning.isEmpty());
    }
    QString error;
    // Only the error pointer is given here, for a path that was never written.
    EXPECT_TRUE(ReadPhotoFile(QDir(tmp.path()).filePath("none.jpg"), &error).isNull());
    EXPECT_TRUE(error.contains("does not exist")) << error.toStdString();
}

TEST_F(PhotoFileTest, TooLargeMessageGivesSizeAndBound)
{
    QByteArray huge = WithJpegSize(EncodePicture(QuadrantPicture(16, 16), "JPEG"), 9000, 8000);
    QBuffer buf(&huge);
    buf.open(QIODevice::ReadOnly);
    QString error;
    // 9000 x 8000 x 4 bytes is 275 MB: above a bound of 256 MB, though far below the program's.
    EXPECT_TRUE(ReadPhoto(buf, QStringLiteral("p.jpg"), qint64(256) << 20, &error, nullptr).isNull());
    EXPECT_EQ(error.toStdString(), "The picture \"p.jpg\" is too large: 9000 × 8000 pixels need 275 MB, more than "
                                   "the 256 MB that a picture may take.");

    // A picture that needs exactly the bound is read; one byte less is refused.
    QByteArray png = EncodePicture(QuadrantPicture(40, 30), "PNG");
    // PhotoBytesNeeded gives the bytes the read needs for a 40 x 30 picture, the exact edge of
    // acceptance.
    const qint64 needed = PhotoBytesNeeded(40, 30);
    for (const qint64 bound : {needed, needed - 1}) {
        // A new buffer for each bound, because the first read leaves the previous one at its end.
        QBuffer b(&png);
        b.open(QIODevice::ReadOnly);
        QString e;
        const QImage img = ReadPhoto(b, QStringLiteral("p.png"), bound, &e, nullptr);
        EXPECT_EQ(img.isNull(), bound < needed) << bound << ": " << e.toStdString();
    }
}

TEST_F(PhotoFileTest, CutPicturesLoadWithAWarningOrAreRefused)
{
    const QImage img = QuadrantPicture(320, 240);
    const QByteArray jpeg = EncodePicture(img, "JPEG");
    const QByteArray bmp = EncodePicture(img, "BMP");
    // The same rows stored top-down: a negative height.
    QByteArray topDown = bmp;
    const qint32 height = -240;
    // Offset 22 is the height field of a BMP's info header; a negative height means rows stored
    // top to bottom.
    std::memcpy(topDown.data() + 22, &height, 4);
    const QByteArray cuts[] = {jpeg.left(jpeg.size() / 2), bmp.left(bmp.size() / 2), topDown.left(topDown.size() / 2)};
    const char *names[] = {"cut.jpg", "cut.bmp", "cut top-down.bmp"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const QString path = write(QString::fromLatin1(names[i]), cuts[i]);
        QString error, warning;
        const QImage loaded = ReadPhotoFile(path, &error, &warning);
        ASSERT_FALSE(loaded.isNull()) << error.toStdString();
        // A cut file still loads at its full size, with the missing part filled in, and a warning
        // reports it.
        EXPECT_EQ(loaded.size(), QSize(320, 240));
        EXPECT_TRUE(warning.contains("is damaged")) << warning.toStdString();
        EXPECT_TRUE(error.isEmpty());
        // A caller that takes no warning gets no damaged picture.
        EXPECT_TRUE(ReadPhotoFile(path, &error).isNull());
        EXPECT_TRUE(error.contains("is damaged")) << error.toStdString();
    }
    // The whole files read clean.
    for (const QByteArray &whole : {jpeg, bmp, topDown}) {
        QString error, warning;
        EXPECT_FALSE(ReadPhotoFile(write("whole", whole), &error, &warning).isNull());
        EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    }
}

TEST(PhotoBytes, DecoderFormatOrHeldPictureWhicheverIsMore)
{
    // A zero side needs no bytes.
    EXPECT_EQ(PhotoBytesNeeded(0, 100), 0);
    // 8000 * 6000 * 4 bytes: with two arguments both examples count 4 bytes a pixel.
    EXPECT_EQ(PhotoBytesNeeded(8000, 6000), qint64(192000000));
    // The third argument is bits a pixel while decoding; the result is the larger of the decoder's
    // need and 4 bytes a pixel held: 3 bytes against 12.
    EXPECT_EQ(PhotoBytesNeeded(3, 1, 8), 12);           // a grey picture is held at 4 bytes a pixel
    // 100 * 10 pixels at 64 bits is 8000 bytes, more than the 4000 for the held picture.
    EXPECT_EQ(PhotoBytesNeeded(100, 10, 64), 8000);     // 16 bits a channel while decoding
    // The largest sides give about 1.7e10 bytes, which needs 64-bit arithmetic.
    EXPECT_EQ(PhotoBytesNeeded(65535, 65535), qint64(65535) * 65535 * 4);
}

// A large PNG is decoded into a picture made beforehand; whole, cut short or
// with a damaged byte, it reads as a plain decoder read gives it.
TEST_F(PhotoFileTest, LargePngsReadAsThePlainDecoderGivesThem)
{
    // 1600 * 1400 * 4 is 8,960,000 bytes, so this takes the path for large pictures.
    QImage big(1600, 1400, QImage::Format_ARGB32);  // over 8 MB of pixels
    for (int y = 0; y < big.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            row[x] = qRgba(x * 7 + y, (x ^ y) & 255, (x * y) >> 4 & 255, 128 + (x + y) % 128);
    }
    const QByteArray png = EncodePicture(big, "PNG");
    QByteArray flipped = png;
    // One byte in the middle is flipped with XOR, corrupting compressed data but not the header.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"whole.png", png}, {"cut.png", png.left(png.size() * 3 / 5)}, {"flipped.png", flipped}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.bytes);
        QImageReader plain(path);
        plain.setAutoTransform(true);
        // The allocation limit is shared by the whole process, so it is set to 256 MB before the
        // plain read to avoid a lower value left by another read.
        QImageReader::setAllocationLimit(256);  // process-wide; an earlier read may have left it lower
        const QImage expected = plain.read();
        QString error, warning;
        const QImage img = ReadPhotoFile(path, &error, &warning);
        // Both must succeed or both fail; on failure the message carries the decoder's own error
        // text.
        ASSERT_EQ(img.isNull(), expected.isNull()) << error.toStdString();
        if (img.isNull())
            EXPECT_TRUE(error.contains(plain.errorString())) << error.toStdString();
        else
            EXPECT_EQ(img, expected.convertToFormat(QImage::Format_ARGB32));
    }
    QString error;
    // PNG is lossless and the picture is already ARGB32, so the file read back equals the original
    // exactly.
    EXPECT_EQ(ReadPhotoFile(QDir(tmp.path()).filePath("whole.png"), &error), big);
}
