/*
 * Tests a Sobel edge filter that reads an ARGB32 source and writes a destination of the same
 * format. Inner pixels become Edge when the gradient sum is strictly above the threshold and 0
 * otherwise. The one-pixel border of the source is never written. Destinations are pre-filled with
 * Cleared, so any pixel the filter skipped can be told apart from a written one. The threaded and
 * SIMD kernels are checked pixel for pixel against SobelEdgesReference, across sizes, thresholds,
 * thread counts and every kernel the CPU offers.
 */
#include "Uoosobel.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Differs from both Edge and 0, so a pixel that still holds it was never written by the filter.
constexpr uint32_t Cleared = 0x01010101u;
// The value the filter writes for an edge pixel; non-edge inner pixels get 0.
constexpr uint32_t Edge = 0xFF000000u;

QImage Filled(int w, int h, uint32_t c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Reads one pixel as a raw 32-bit word. With Format_ARGB32 each pixel is one native uint32 laid
// out as 0xAARRGGBB, so it compares directly with the constants above.
uint32_t Px(const QImage &img, int x, int y)
{
    return reinterpret_cast<const uint32_t *>(img.constScanLine(y))[x];
}

void SetPx(QImage &img, int x, int y, uint32_t c)
{
    reinterpret_cast<uint32_t *>(img.scanLine(y))[x] = c;
}

// Columns 0..k in `left`, k+1.. in `right`.
QImage VerticalStep(int w, int h, int k, uint32_t left, uint32_t right)
{
    QImage img = Filled(w, h, left);
    for (int y = 0; y < h; ++y)
        for (int x = k + 1; x < w; ++x)
            SetPx(img, x, y, right);
    return img;
}

QImage RandomPicture(int w, int h, std::mt19937 &gen, bool extremes)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = gen();
            // The mask keeps the lowest bit of each byte, and multiplying by 0xFF turns each 1
            // into 0xFF without carrying into the next byte. For example, 0x00010100 becomes
            // 0x00FFFF00.
            if (extremes)  // every channel 0 or 255: the largest gradients
                c = (c & 0x01010101u) * 0xFFu;
            SetPx(img, x, y, c);
        }
    return img;
}

QImage Edges(const QImage &src, int32_t threshold)
{
    // Pre-filled with Cleared so the untouched border shows up in the checks.
    QImage dst = Filled(src.width(), src.height(), Cleared);
    SobelEdges(src, dst, threshold);
    return dst;
}

}  // namespace

TEST(Sobel, SplitRGB)
{
    uint8_t r, g, b;
    // The top byte, alpha, is dropped; the other three bytes come out as red, green and blue in
    // that order.
    SplitRGB(0x80123456u, r, g, b);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
}

TEST(Sobel, UniformSourceHasNoEdgesAndKeepsBorder)
{
    // A flat source has zero gradient everywhere, so every inner pixel must be written as 0 and
    // only the border keeps Cleared.
    const QImage dst = Edges(Filled(12, 9, 0xFF336699u), 100);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool border = x == 0 || y == 0 || x == 11 || y == 8;
            EXPECT_EQ(Px(dst, x, y), border ? Cleared : 0u) << x << "," << y;
        }
}

TEST(Sobel, StepEdges)
{
    struct Case {
        uint32_t left, right;
        int32_t threshold;
        bool edge;  // at the two columns beside the step
    };
    // For a vertical step, each channel's horizontal Sobel response is (1+2+1) times the step, and
    // S adds the three channels. A red step of 26 gives 4 x 26 = 104, so threshold 104 gives no
    // edge and 103 gives one.
    const Case cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 100, true},   // 1020 per channel, S = 3060
        {0xFF646464u, 0xFF6C6464u, 100, false},  // red +8: S = 32
        {0xFF646464u, 0xFF7E6464u, 100, true},   // red +26: S = 104
        {0xFF646464u, 0xFF647E64u, 100, true},   // green +26
        {0xFF646464u, 0xFF64647Eu, 100, true},   // blue +26
        {0xFF646464u, 0xFF7E6464u, 104, false},  // S equal to the threshold
        {0xFF646464u, 0xFF7E6464u, 103, true},
        {0xFF000000u, 0xFFFFFFFFu, 3060, false},
        {0xFF000000u, 0xFFFFFFFFu, 3059, true},
    };
    // Columns k and k+1 are the only ones whose 3x3 window spans both colours. Column 19 sees only
    // columns 18..20 on the left, and column 22 sees only 21..23 on the right.
    const int w = 40, h = 6, k = 20;
    for (const Case &c : cases) {
        const QImage dst = Edges(VerticalStep(w, h, k, c.left, c.right), c.threshold);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                const bool expectEdge = c.edge && (x == k || x == k + 1);
                ASSERT_EQ(Px(dst, x, y), expectEdge ? Edge : 0u)
                    << std::hex << c.left << "->" << c.right << " thr " << std::dec << c.threshold << " at " << x;
            }
        // The first and last rows are border, so they must stay Cleared whatever the threshold is.
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(Px(dst, x, 0), Cleared);
            EXPECT_EQ(Px(dst, x, h - 1), Cleared);
        }
    }
}

TEST(Sobel, TinySources)
{
    struct Case {
        int w, h;
        int written;  // inner pixels written
    };
    // Only pixels 1..w-2 by 1..h-2 can be written. For example, 3x5 has one inner column and three
    // inner rows, so three pixels; any side below 3 gives none. The 8x8 destination is larger than
    // every source, so writes past the source would be caught.
    const Case cases[] = {{3, 3, 1}, {2, 7, 0}, {7, 2, 0}, {1, 1, 0}, {0, 0, 0}, {3, 5, 3}};
    for (const Case &c : cases) {
        // A zero width gives a null QImage; the filter must then write nothing.
        QImage src = c.w > 0 ? Filled(c.w, c.h, 0xFF000000u) : QImage();
        if (c.w >= 3 && c.h >= 3)
            SetPx(src, 2, 1, 0xFFFFFFFFu);  // so that the written pixels are edges
        QImage dst = Filled(8, 8, Cleared);
        SobelEdges(src, dst, 100);
        int written = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (Px(dst, x, y) != Cleared) {
                    ++written;
                    EXPECT_TRUE(x >= 1 && x <= c.w - 2 && y >= 1 && y <= c.h - 2);
                }
        EXPECT_EQ(written, c.written) << c.w << "x" << c.h;
    }
}

TEST(Sobel, AlphaIgnored)
{
    std::mt19937 gen(7);
    const QImage a = RandomPicture(37, 23, gen, false);
    QImage b = a.copy();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            SetPx(b, x, y, (Px(b, x, y) & 0x00FFFFFFu) | (uint32_t(x * 7 + y) << 24));
    EXPECT_EQ(Edges(a, 300), Edges(b, 300));
}

TEST(Sobel, FloatRootMatchesDoubleOverGradientRange)
{
    // The fast path takes the square root in single precision.
    const int32_t maxN = 2 * 1020 * 1020;
    // Every squared magnitude one channel can reach is covered: each of gx and gy is at most 4 x
    // 255 = 1020, so n goes up to 2 x 1020 x 1020 = 2080800.
    for (int32_t n = 0; n <= maxN; ++n)
        ASSERT_EQ(int32_t(std::sqrt(float(n))), int32_t(std::trunc(std::sqrt(double(n))))) << n;
}

TEST(Sobel, FastMatchesReference)
{
    std::mt19937 gen(2026);
    struct Case {
        int w, h;
        bool extremes;
        int32_t threshold;
    };
    const Case cases[] = {
        {3, 3, false, 100},    {4, 9, true, 100},    {9, 4, false, 0},     {17, 13, true, 2000},
        {64, 31, false, 100},  {101, 57, true, 4326}, {101, 57, true, 4325}, {333, 211, false, 300},
        {640, 480, true, 100}, {97, 640, false, -1},  {1030, 300, false, 500}, {1500, 700, false, 250},
        {2100, 1003, true, 1000},  // large enough for eight threads
    };
    for (const Case &c : cases) {
        const QImage src = RandomPicture(c.w, c.h, gen, c.extremes);
        QImage want = Filled(c.w, c.h, Cleared);
        // The reference output is computed once per case; every thread count and kernel must
        // reproduce it bit for bit.
        SobelEdgesReference(src, want, c.threshold);
        for (int threads : {1, 2, 3, 8})
            for (TSobelKernel k : {TSobelKernel::Auto, TSobelKernel::Scalar, TSobelKernel::Sse2, TSobelKernel::Avx2}) {
                // Kernels the running CPU lacks are skipped rather than failed.
                if (!SobelKernelAvailable(k))
                    continue;
                QImage got = Filled(c.w, c.h, Cleared);
                SobelEdgesThreads(src, got, c.threshold, threads, k);
                ASSERT_EQ(got, want) << c.w << "x" << c.h << " threads " << threads << " kernel " << int(k);
            }
    }
}

TEST(Sobel, SmallerDestinationWrittenOnlyInside)
{
    std::mt19937 gen(5);
    const QImage src = RandomPicture(50, 40, gen, true);
    QImage full = Filled(50, 40, Cleared);
    // The full-size reference result is what the smaller destination should match wherever it is
    // written.
    SobelEdgesReference(src, full, 100);
    QImage small = Filled(20, 15, Cleared);
    SobelEdges(src, small, 100);
    ASSERT_EQ(small.size(), QSize(20, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(Px(small, x, y), (x == 0 || y == 0) ? Cleared : Px(full, x, y));
}

TEST(Sobel, SameImageReadsTheOriginal)
{
    std::mt19937 gen(11);
    QImage img = RandomPicture(30, 20, gen, false);
    QImage want = img.copy();
    // The expectation is built from an untouched copy. Filtering in place must therefore read only
    // original source pixels, never ones it has already overwritten.
    SobelEdgesReference(img, want, 200);
    SobelEdges(img, img, 200);
    EXPECT_EQ(img, want);
}
