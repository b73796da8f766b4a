// Shrinking a layer for display by area averaging.
#include "AreaShrink.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <random>

namespace {
// A transparent picture with 1-pixel black lines: one across, one down, one slanted.
QImage thinLines(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(0x00FFFFFFu);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1.0));
    p.drawLine(0, h / 3, w - 1, h / 3);
    p.drawLine(w / 2 + 1, 0, w / 2 + 1, h - 1);
    p.drawLine(0, 0, w - 1, h - 1);
    return img;
}

int strongestAlpha(const QImage &img, int x0, int y0, int x1, int y1)
{
    int best = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x)
            best = std::max(best, qAlpha(img.pixel(x, y)));
    return best;
}
}  // namespace

TEST(AreaShrink, OnePixelLinesStayVisibleAtEveryScale)
{
    const QImage src = thinLines(1000, 1000);
    for (double scale : {0.2, 0.25, 0.3, 0.4, 0.5}) {
        SCOPED_TRACE(scale);
        const int n = int(std::lround(1000 * scale));
        const QImage out = ShrinkByAreaAverage(src, n, n);
        ASSERT_EQ(out.size(), QSize(n, n));
        // A line one pixel wide keeps its share of the area all along its
        // length: across a straight line the alphas add up to 255 x scale (two
        // pixels share it where the line falls on their border); no gaps, no dots.
        const int share = int(std::lround(255 * scale));
        const int across = int(333 * scale), down = int(501 * scale);
        for (int i = 0; i < n; ++i) {
            if (std::abs(i - across) <= 2 || std::abs(i - down) <= 2)
                continue;  // where the lines cross one another
            int sumAcross = 0, sumDown = 0;
            for (int d = -1; d <= 1; ++d) {
                sumAcross += qAlpha(out.pixel(i, across + d));
                sumDown += qAlpha(out.pixel(down + d, i));
            }
            EXPECT_NEAR(sumAcross, share, 2) << "across at " << i;
            EXPECT_NEAR(sumDown, share, 2) << "down at " << i;
            EXPECT_GE(strongestAlpha(out, i - 1, i, i + 1, i), share / 2 - 1) << "slanted at " << i;
        }
        // Lines stay black: the transparent white around them adds no colour.
        const QRgb line = qUnpremultiply(out.pixel(down, n / 8));
        EXPECT_EQ(qRed(line) + qGreen(line) + qBlue(line), 0);
        // Away from the lines nothing shows.
        EXPECT_EQ(out.pixel(n - 2, 2), 0u);
    }
}

TEST(AreaShrink, MeansOverPremultipliedColour)
{
    struct Case {
        QList<QRgb> pixels;  // a row of source pixels
        int w;
        QRgb expected;  // premultiplied
    } cases[] = {
        {{0x00FFFFFFu, 0xFF000000u}, 1, 0x80000000u},              // half black, half clear: black at half
        {{0xFFFF0000u, 0xFF0000FFu}, 1, 0xFF800080u},              // opaque colours mix
        {{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu}, 2, 0xFFAAAAAAu}, // 1.5 pixels each: half a black one and a white one
        {{0x80FF0000u, 0x80FF0000u}, 2, 0x80800000u},              // no shrink along this axis: the pixel itself
    };
    for (const Case &c : cases) {
        QImage src(int(c.pixels.size()), 1, QImage::Format_ARGB32);
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, 0, c.pixels[x]);
        const QImage out = ShrinkByAreaAverage(src, c.w, 1);
        EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(out.pixel(c.w - 1, 0), c.expected) << std::hex << out.pixel(c.w - 1, 0);
    }
}

TEST(AreaShrink, StreamingFormEqualsThePlainSum)
{
    std::mt19937 rng(7);
    QImage src(53, 41, QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            src.setPixel(x, y, rng() % 3 == 0 ? 0u : rng());
    for (const QSize &to : {QSize(53, 41), QSize(17, 13), QSize(1, 1), QSize(52, 3), QSize(10, 41)}) {
        SCOPED_TRACE(to.width() * 100 + to.height());
        const QImage fast = ShrinkByAreaAverage(src, to.width(), to.height());
        EXPECT_EQ(fast, ShrinkByAreaAverageDirect(src, to.width(), to.height()));
    }
}

TEST(AreaShrink, SizesOutOfRangeGiveNothing)
{
    const QImage src(10, 10, QImage::Format_ARGB32);
    for (const QSize &to : {QSize(0, 5), QSize(5, 0), QSize(11, 5), QSize(5, 11), QSize(-1, 5)})
        EXPECT_TRUE(ShrinkByAreaAverage(src, to.width(), to.height()).isNull());
    EXPECT_TRUE(ShrinkByAreaAverage(QImage(), 1, 1).isNull());
}
