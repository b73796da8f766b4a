// Painting in bands on several cores gives the very pixels of one painter.
#include "BandPainter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPolygonF>

#include <functional>
#include <random>
#include <vector>

namespace {

using TPaint = std::function<void(QPainter &, const QRect &)>;

// Builds an image of the given size and format, hands it to PaintInBands with the given thread
// count and the paint callback, and returns the result, so one-thread and banded runs can be
// compared.
QImage Painted(QSize size, int threads, const TPaint &paint, QImage::Format format = QImage::Format_ARGB32)
{
    QImage img(size, format);
    img.fill(0xFF123456u);  // whatever was there before: every pixel is painted over
    PaintInBands(img, threads, paint);
    return img;
}

// The first pixel that differs, for the failure message.
QString FirstDifference(const QImage &a, const QImage &b)
{
    // Sizes are checked first because the pixel loop below reads both images at the same
    // coordinates.
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 vs %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    // An empty string means every pixel matched.
    return {};
}

void ExpectSameAsOnePainter(QSize size, const TPaint &paint, const char *what,
                            QImage::Format format = QImage::Format_ARGB32)
{
    // The one-thread image is the reference; each other thread count, 0 included, must match it
    // exactly, not just closely.
    const QImage one = Painted(size, 1, paint, format);
    for (int threads : {2, 3, 8, 0}) {
        const QImage banded = Painted(size, threads, paint, format);
        EXPECT_TRUE(banded == one) << what << ", " << threads << " threads, " << size.width() << " x "
                                   << size.height() << ": " << FirstDifference(banded, one).toStdString();
    }
}

// Overlapping, partly transparent polygons with antialiased edges at every
// slope, some covering the corners (a corner painted twice would show).
TPaint Polygons(QSize size, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Corners range 20 pixels past each edge, so polygons cross the image borders and the band
    // borders at every angle.
    std::uniform_real_distribution<double> x(-20.0, size.width() + 20.0), y(-20.0, size.height() + 20.0);
    std::uniform_int_distribution<int> corners(3, 9);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFFFFu);
    std::vector<std::pair<QPolygonF, QColor>> shapes;
    for (int i = 0; i < 40; ++i) {
        QPolygonF p;
        for (int k = corners(rng); k > 0; --k)
            p << QPointF(x(rng), y(rng));
        // Setting that bit keeps every alpha at 32 or more, so no polygon is wholly invisible and
        // each one affects the blending.
        shapes.emplace_back(p, QColor::fromRgba(colour(rng) | 0x20000000u));
    }
    // This half-transparent red rectangle reaches 5 pixels past every edge, so it covers every
    // pixel; a pixel blended twice where bands meet would come out redder.
    shapes.emplace_back(QPolygonF(QRectF(-5.0, -5.0, size.width() + 10.0, size.height() + 10.0)),
                        QColor::fromRgba(0x80FF0000u));
    // The shapes are captured by value, so each call of the callback, from whatever thread, draws
    // the same list.
    return [shapes](QPainter &canvas, const QRect &part) {
        // Each part starts from opaque white, so the 0xFF123456 fill from Painted never shows
        // through and never affects the blend.
        FillPart(canvas, part, 0xFFFFFFFFu);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(Qt::NoPen);
        for (const auto &[p, c] : shapes) {
            canvas.setBrush(c);
            // Odd-even filling leaves holes where random corners make a polygon cross itself,
            // adding more edges to compare.
            canvas.drawPolygon(p, Qt::OddEvenFill);
        }
    };
}

// A partly transparent picture, part of it drawn smoothly scaled over all of the target.
TPaint Scaled(QSize size, QRectF from)
{
    QImage src(97, 61, QImage::Format_ARGB32);
    // The alpha is 255 - ((x + y) & 127), so it ranges from 128 to 255 and the scaled drawing
    // blends against white everywhere.
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, qRgba((x * 37) & 255, (y * 53) & 255, ((x ^ y) * 11) & 255, 255 - ((x + y) & 127)));
    return [src, from, size](QPainter &canvas, const QRect &part) {
        FillPart(canvas, part, 0xFFFFFFFFu);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), src, from);
    };
}

TEST(BandPainter, PolygonsAsOnePainterPaintsThem)
{
    // 24 x 24 and 8 x 25 leave eight threads the fewest rows and columns they share.
    const QSize sizes[] = {{301, 257}, {64, 17}, {24, 24}, {8, 25}, {1, 40}, {40, 1}, {5, 5}};
    // Each size gets its own seed, so the runs draw different polygons, and a rerun draws the same
    // ones.
    uint32_t seed = 1;
    for (QSize s : sizes)
        ExpectSameAsOnePainter(s, Polygons(s, seed++), "polygons");
}

TEST(BandPainter, ScaledPictureAsOnePainterDrawsIt)
{
    struct Case {
        const char *what;
        QSize size;
        QRectF from;
    } cases[] = {
        {"enlarged from a fractional part", {400, 300}, {3.3, 2.7, 60.1, 45.2}},
        {"reduced", {40, 23}, {0.0, 0.0, 97.0, 61.0}},
        {"pixel for pixel", {90, 55}, {4.0, 3.0, 90.0, 55.0}},
        {"pixel for pixel at a fractional offset", {90, 55}, {4.5, 3.25, 90.0, 55.0}},
        {"a part reaching past the picture", {200, 200}, {-10.0, 20.0, 120.0, 120.0}},
        {"stretched one way", {333, 47}, {1.0, 1.0, 50.0, 50.0}},
        {"rows longer than the rasterizer's buffer", {2500, 40}, {0.7, 0.3, 90.1, 50.9}},
    };
    for (const Case &c : cases)
        ExpectSameAsOnePainter(c.size, Scaled(c.size, c.from), c.what);
    // The fixed seed makes the random parts the same on every run, so a failure can be reproduced.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> at(-5.0, 60.0), extent(1.0, 90.0);
    std::uniform_int_distribution<int> side(20, 260);
    for (int i = 0; i < 12; ++i) {
        const QSize s(side(rng), side(rng));
        ExpectSameAsOnePainter(s, Scaled(s, QRectF(at(rng), at(rng), extent(rng), extent(rng))), "a random part");
    }
}

TEST(BandPainter, OtherPicturesGetOnePainter)
{
    // 8-bit grey and a high-resolution picture are painted as one painter paints them.
    const QSize s(120, 90);
    ExpectSameAsOnePainter(s, Scaled(s, QRectF(0, 0, 50, 40)), "grey", QImage::Format_Grayscale8);
    QImage hi(s, QImage::Format_ARGB32);
    // Both copies share the pixel ratio 2.0 and the zero fill, so only the thread count differs
    // between them.
    hi.setDevicePixelRatio(2.0);
    hi.fill(0u);
    QImage one = hi.copy();
    const TPaint paint = Polygons(s, 9);
    PaintInBands(one, 1, paint);
    PaintInBands(hi, 8, paint);
    EXPECT_TRUE(hi == one);
}

TEST(BandPainter, FillPartWritesWithoutBlending)
{
    QImage img(6, 4, QImage::Format_ARGB32);
    img.fill(0xFF00FF00u);
    // The rectangle covers columns 4 to 8 of a 6-wide image, so only columns 4 and 5 of rows 1 and
    // 2 change, and they take the low-alpha value exactly, with no blending over the green.
    FillPart(img, QRect(4, 1, 5, 2), 0x10203040u);  // reaches past the right edge
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(img.pixel(x, y), (x >= 4 && y >= 1 && y <= 2) ? 0x10203040u : 0xFF00FF00u) << x << "," << y;
}

}  // namespace
