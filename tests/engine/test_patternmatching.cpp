/*
 * Tests for turning bitmaps into masked samples and for finding a sample inside an image or an
 * image library. Helpers build seeded textured, blocky, periodic and ellipse-masked pictures, and
 * BitmapToSSData and BitmapToSSDataMasked turn them into samples. The reference matcher is the
 * yardstick: MatchPattern, each available TMatchKernel and the threaded SearchImageLib must report
 * exactly its result, including which of several equal matches wins. The PatternMatching fixture
 * calls BuildSqrDiffTable2 before each of its tests, ahead of any matching call.
 */
#include "ooGlassCrack.h"
#include "ooImageFunc2026.h"
#include "ooPatternMatching2026.h"

#include <QImage>
#include <QPainter>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <gtest/gtest.h>

namespace {

QImage Filled(int w, int h, uint32_t c)
{
    // Format_ARGB32 is required because SetPx and Px read and write each row as 32-bit words.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Writes the raw 32-bit word with no format conversion and no bounds check, so x and y must lie
// inside the image.
void SetPx(QImage &img, int x, int y, uint32_t c) { reinterpret_cast<uint32_t *>(img.scanLine(y))[x] = c; }
uint32_t Px(const QImage &img, int x, int y) { return reinterpret_cast<const uint32_t *>(img.constScanLine(y))[x]; }

// A picture of smoothly varying colours with some texture, seeded.
QImage Textured(int w, int h, uint32_t seed)
{
    // The same seed always gives the same picture, so the tests that use it are repeatable.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, 255);
    // Per-image base colour; each pixel then adds a ramp (red 3 per column, green 2 per row, blue
    // 1 per step of either) and noise of 0..31 from d / 8, wrapped to 0..255 by the & 255.
    const int r0 = d(rng), g0 = d(rng), b0 = d(rng);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPx(img, x, y,
                  MakeAlphaColor(uint8_t((r0 + 3 * x + d(rng) / 8) & 255), uint8_t((g0 + 2 * y + d(rng) / 8) & 255),
                                 uint8_t((b0 + x + y + d(rng) / 8) & 255), 255));
    return img;
}

// A masked sample: Src where the ellipse inside Box is.
tSSData EllipseSample(const QImage &Src, const QRectF &Box)
{
    // The mask starts black, so only the painted ellipse counts as inside; antialiased edge pixels
    // get partial red, and the red threshold tested below decides whether each one is in.
    QImage mask = Filled(Src.width(), Src.height(), 0xFF000000u);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(Box);
    p.end();
    return BitmapToSSDataMasked(Src, mask);
}

void ExpectSameMatch(const TPatMatchResult &a, const TPatMatchResult &b)
{
    // Every field must match exactly, the float centre included, because the fast paths must
    // reproduce the reference to the bit.
    EXPECT_EQ(a.Diff, b.Diff);
    EXPECT_EQ(a.DiffAvg, b.DiffAvg);
    EXPECT_EQ(a.Pxcount, b.Pxcount);
    EXPECT_EQ(a.MarchRect.Left, b.MarchRect.Left);
    EXPECT_EQ(a.MarchRect.Top, b.MarchRect.Top);
    EXPECT_EQ(a.MarchRect.Right, b.MarchRect.Right);
    EXPECT_EQ(a.MarchRect.Bottom, b.MarchRect.Bottom);
    EXPECT_EQ(a.MarchedCt.X, b.MarchedCt.X);
    EXPECT_EQ(a.MarchedCt.Y, b.MarchedCt.Y);
}

// Kernels not available on this machine are skipped through MatchKernelAvailable wherever this
// list is walked.
const TMatchKernel AllKernels[] = {TMatchKernel::Scalar, TMatchKernel::Sse2, TMatchKernel::Avx2};

class PatternMatching : public ::testing::Test {
protected:
    // Runs before every PatternMatching test, since each of them calls a matcher.
    void SetUp() override { BuildSqrDiffTable2(); }
};

}  // namespace

TEST(PatternSamples, SampleLayout)
{
    // Pins the in-memory sizes, which the library file format depends on: the library file is
    // exactly sizeof(Timagelib2026) bytes.
    EXPECT_EQ(sizeof(tSSData), 50028u);
    EXPECT_EQ(sizeof(Timagelib2026), 50078032u);
    // MatIndex(3, 7) is 307, so the column (x = 3) contributes the hundreds and the row (y = 7)
    // the units.
    EXPECT_EQ(MatIndex(3, 7), 307);  // column first
}

TEST(PatternSamples, MaskThresholdIsRed11)
{
    // Every pixel is red 0x10, green 0x20, blue 0x30; only the mask varies.
    QImage bmp = Filled(4, 3, 0xFF102030u);
    QImage mask = Filled(4, 3, 0xFF000000u);
    // Only the mask's red channel decides membership: red 10 is below the threshold, red 11
    // reaches it, and blue alone never counts.
    SetPx(mask, 1, 0, 0xFF0A0000u);  // red 10: out
    SetPx(mask, 2, 1, 0xFF0B0000u);  // red 11: in
    SetPx(mask, 3, 2, 0xFF0000FFu);  // blue only: out
    const tSSData d = BitmapToSSDataMasked(bmp, mask);
    EXPECT_EQ(d.maskpxct, 1);
    EXPECT_EQ(d.MaskMat[MatIndex(1, 0)], 0);
    EXPECT_EQ(d.MaskMat[MatIndex(2, 1)], 1);
    // With a single masked pixel at (2, 1), the bounding box shrinks to that one pixel, while wd
    // and Ht still give the full 4 x 3 bitmap.
    EXPECT_EQ((std::array{d.l, d.t, d.r, d.b}), (std::array{2, 1, 2, 1}));
    EXPECT_EQ((std::array{d.wd, d.Ht}), (std::array{4, 3}));
    EXPECT_EQ(d.RMat[MatIndex(2, 1)], 0x10);
    EXPECT_EQ(d.GMat[MatIndex(2, 1)], 0x20);
    EXPECT_EQ(d.BMat[MatIndex(2, 1)], 0x30);
    // The grey plane holds GreyOfInt of the three channels, computed per masked pixel.
    EXPECT_EQ(d.GsMat[MatIndex(2, 1)], GreyOfInt(0x10, 0x20, 0x30));
    EXPECT_EQ(d.RMat[MatIndex(1, 0)], 0);  // colour only under the mask
}

TEST(PatternSamples, EmptyMaskGivesTheEmptyBox)
{
    // A white picture under an all-black mask has no pixel inside.
    const tSSData d = BitmapToSSDataMasked(Filled(30, 30, 0xFFFFFFFFu), Filled(30, 30, 0xFF000000u));
    EXPECT_EQ(d.maskpxct, 0);
    // With no pixel, the box stays at its starting values, left and top 99 and right and bottom 0,
    // so left > right marks it empty.
    EXPECT_EQ((std::array{d.l, d.t, d.r, d.b}), (std::array{99, 99, 0, 0}));
}

TEST(PatternSamples, LargerBitmapsAreSampledInsideThePlanes)
{
    // A 150 x 120 bitmap is clipped to the 100 x 100 planes: the box ends at 99, 99 and the mask
    // count is 100 * 100.
    const tSSData d = BitmapToSSDataMasked(Filled(150, 120, 0xFF445566u), Filled(150, 120, 0xFFFFFFFFu));
    EXPECT_EQ((std::array{d.wd, d.Ht, d.r, d.b, d.maskpxct}), (std::array{100, 100, 99, 99, 10000}));
    // The unmasked form also clips the width to 100 but keeps the height of 40 because it fits;
    // its box spans the whole clipped area.
    const tSSData f = BitmapToSSData(Filled(130, 40, 0xFF445566u));
    EXPECT_EQ((std::array{f.wd, f.Ht, f.l, f.t, f.r, f.b}), (std::array{100, 40, 0, 0, 99, 39}));
}

TEST(PatternSamples, ClearUnmaskedKeepsMaskRedOne)
{
    QImage bmp = Filled(3, 1, 0xFF808080u);
    QImage mask = Filled(3, 1, 0xFF000000u);
    // Red 1 is already enough for ClearUnmaskedPixels, unlike the threshold of 11 that the sampler
    // uses.
    SetPx(mask, 1, 0, 0xFF010000u);
    SetPx(mask, 2, 0, 0xFF00FFFFu);  // green and blue do not count
    ClearUnmaskedPixels(bmp, mask);
    // A cleared pixel becomes 0, transparent black, not just black.
    EXPECT_EQ(Px(bmp, 0, 0), 0u);
    EXPECT_EQ(Px(bmp, 1, 0), 0xFF808080u);
    EXPECT_EQ(Px(bmp, 2, 0), 0u);
}

TEST(PatternSamples, SampleBackToBitmap)
{
    const QImage photo = Textured(50, 50, 3);
    const tSSData full = BitmapToSSData(photo);
    QImage back;
    // SSDataToBitmap sizes the output from the sample, which is why back can start as a null
    // image.
    SSDataToBitmap(full, back);
    ASSERT_EQ(back.size(), QSize(50, 50));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(Px(back, x, y), Px(photo, x, y) | 0xFF000000u);

    QImage mask = Filled(50, 50, 0xFF000000u);
    SetPx(mask, 5, 6, 0xFFFFFFFFu);
    SSDataToBitmap(BitmapToSSDataMasked(photo, mask), back);
    EXPECT_EQ(Px(back, 5, 6), Px(photo, 5, 6));
    // Pixels outside the mask come back as 0.
    EXPECT_EQ(Px(back, 6, 6), 0u);
}

TEST_F(PatternMatching, IdenticalPictureIsFoundFirstInScanOrder)
{
    const QImage patch = Textured(12, 9, 11);
    struct Case {
        const char *name;
        std::vector<QPoint> placed;  // where the patch is copied into the image
        QPoint expected;
    };
    // Each case copies the same patch into the image at one or two spots; with two exact copies,
    // the earlier one in row-major scan order (top first, then left) must be reported.
    const Case cases[] = {
        {"once", {{7, 12}}, {7, 12}},
        {"smaller row wins", {{20, 5}, {3, 9}}, {20, 5}},
        {"same row: smaller column wins", {{30, 4}, {10, 4}}, {10, 4}},
        {"last placement of a full box", {{38, 41}}, {38, 41}},
    };
    const tSSData pattern = BitmapToSSData(patch);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = Textured(50, 50, 99);
        {
            QPainter p(&img);
            // Source mode copies the patch pixels unblended, so both copies are exact and Diff is
            // 0.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QPoint &at : c.placed)
                p.drawImage(at, patch);
        }
        const tSSData image = BitmapToSSData(img);
        const TPatMatchResult ref = MatchPatternReference(pattern, image);
        EXPECT_EQ(ref.Diff, 0);
        EXPECT_EQ(ref.DiffAvg, 0);
        // Pxcount is the number of compared pixels: all 12 * 9 of the unmasked patch.
        EXPECT_EQ(ref.Pxcount, 12 * 9);
        EXPECT_EQ(ref.MarchRect.Left, c.expected.x());
        EXPECT_EQ(ref.MarchRect.Top, c.expected.y());
        // Right and Bottom are inclusive: left + width - 1 and top + height - 1.
        EXPECT_EQ(ref.MarchRect.Right, c.expected.x() + 11);
        EXPECT_EQ(ref.MarchRect.Bottom, c.expected.y() + 8);
        ExpectSameMatch(MatchPattern(pattern, image), ref);
    }
}

TEST_F(PatternMatching, MarchedCentreAndPlacementRange)
{
    // A 4-wide, 3-high box found at (10, 20): centre (11.5, 21).
    const QImage patch = Textured(4, 3, 5);
    QImage img = Textured(50, 50, 6);
    // Both pictures are opaque, so the default blending still leaves an exact copy.
    QPainter(&img).drawImage(QPoint(10, 20), patch);
    const TPatMatchResult m = MatchPattern(BitmapToSSData(patch), BitmapToSSData(img));
    // The centre is left + (width - 1) / 2 and top + (height - 1) / 2: 10 + 1.5 = 11.5 and 20 + 1
    // = 21.
    EXPECT_EQ(m.MarchedCt.X, 11.5f);
    EXPECT_EQ(m.MarchedCt.Y, 21.0f);

    // A 30 x 30 box against 50 x 50 reaches the 21st column and row (ox, oy = 20), no further.
    const QImage big = Textured(30, 30, 7);
    QImage img2 = Textured(50, 50, 8);
    QPainter(&img2).drawImage(QPoint(20, 20), big);
    const TPatMatchResult corner = MatchPattern(BitmapToSSData(big), BitmapToSSData(img2));
    EXPECT_EQ(corner.Diff, 0);
    // Placements run from 0 to 50 - 30 = 20 in each direction, 21 in all, so the last box ends at
    // 49.
    EXPECT_EQ(corner.MarchRect.Right, 49);
    EXPECT_EQ(corner.MarchRect.Bottom, 49);
}

TEST_F(PatternMatching, PatternsThatCannotBePlacedNeverWin)
{
    const tSSData image = BitmapToSSData(Textured(20, 20, 1));
    // An all-black mask gives a sample with no pixels at all.
    const tSSData empty = BitmapToSSDataMasked(Textured(30, 30, 2), Filled(30, 30, 0xFF000000u));
    // A 30 x 30 box cannot be placed in a 20 x 20 image.
    const tSSData tooBig = BitmapToSSData(Textured(30, 30, 3));
    tSSData boxWithoutPixels = BitmapToSSData(Textured(10, 10, 4));
    // The box and sizes stay valid but every mask entry is cleared, so no pixel is compared.
    boxWithoutPixels.MaskMat.fill(0);
    const tSSData *patterns[] = {&empty, &tooBig, &boxWithoutPixels};
    for (const tSSData *p : patterns) {
        // Both the fast and the reference matcher must report no winner the same way: Pxcount 0
        // and DiffAvg at INT32_MAX.
        for (const TPatMatchResult &m : {MatchPattern(*p, image), MatchPatternReference(*p, image)}) {
            EXPECT_EQ(m.Pxcount, 0);
            EXPECT_EQ(m.DiffAvg, INT32_MAX);
        }
    }
}

TEST_F(PatternMatching, FastKernelsEqualTheTableLoop)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Random sizes and ellipse boxes vary where the mask and its bounding box fall relative to
        // block and vector boundaries.
        const int side = 20 + int(u(rng) * 11);  // 20..30
        const QImage src = Textured(side, side, uint32_t(rng()));
        // The box starts 0 to 4 pixels in and is 3 to side - 5 pixels on each side, so it stays
        // inside the source picture.
        const QRectF box(u(rng) * 4, u(rng) * 4, 3 + u(rng) * (side - 8), 3 + u(rng) * (side - 8));
        tSSData pattern = EllipseSample(src, box);
        // Every fifth round clears every seventh entry of the whole mask plane, making holes
        // inside the ellipse.
        if (round % 5 == 0)  // holes inside the box
            for (int k = 0; k < PatSide * PatSide; k += 7)
                pattern.MaskMat[k] = 0;
        // Image sides of 40..50 are always larger than the pattern boxes, so every round has
        // placements.
        const int iw = 40 + int(u(rng) * 11), ih = 40 + int(u(rng) * 11);
        const tSSData image = BitmapToSSData(Textured(iw, ih, uint32_t(rng())));
        const TPatMatchResult ref = MatchPatternReference(pattern, image);
        for (TMatchKernel k : AllKernels)
            if (MatchKernelAvailable(k))
                ExpectSameMatch(MatchPatternWith(pattern, image, k), ref);
    }
}

// Pictures where the matcher's 2 x 2 block bound is exact (colours constant over
// aligned 2 x 2 blocks), where many placements tie, and where it cannot be used.
QImage Blocky(int w, int h, uint32_t seed, int phase)
{
    // Seeded like Textured, so each case gives the same picture on every run.
    std::mt19937 rng(seed);
    QImage img(w, h, QImage::Format_ARGB32);
    // Cells cover (w + 3) / 2 columns by (h + 3) / 2 rows, enough for the index below even when
    // phase shifts x and y by one.
    std::vector<uint32_t> cells(size_t((w + 3) / 2 * ((h + 3) / 2)));
    for (uint32_t &c : cells)
        c = MakeAlphaColor(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPx(img, x, y, cells[size_t((y + phase) / 2 * ((w + 3) / 2) + (x + phase) / 2)]);
    return img;
}

QImage Periodic(int w, int h, int px, int py, uint32_t seed)
{
    // The image repeats the tile every px columns and py rows, so placements that differ by
    // multiples of (px, py) see the same pixels.
    const QImage tile = Textured(px, py, seed);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPx(img, x, y, Px(tile, x % px, y % py));
    return img;
}

tSSData WithMask(const QImage &Src, const std::function<bool(int, int)> &In)
{
    // Pixels where In is true get a white mask pixel, so their red of 255 is far above the
    // threshold.
    QImage mask = Filled(Src.width(), Src.height(), 0xFF000000u);
    for (int y = 0; y < Src.height(); ++y)
        for (int x = 0; x < Src.width(); ++x)
            if (In(x, y))
                SetPx(mask, x, y, 0xFFFFFFFFu);
    return BitmapToSSDataMasked(Src, mask);
}

TEST_F(PatternMatching, BlockBoundNeverChangesTheMatch)
{
    const auto all = [](int, int) { return true; };
    // Same seed and periods as the Periodic images below, so grain is their top-left 23 x 19
    // corner before the changes.
    QImage grain = Periodic(23, 19, 7, 5, 12);  // a patch of the periodic image, a little changed
    for (int y = 0; y < grain.height(); y += 3)
        SetPx(grain, (y * 5) % grain.width(), y, 0xFF102030u);
    struct Case {
        const char *name;
        tSSData pattern;
        tSSData image;
    };
    const Case cases[] = {
        {"bound exact, same block phase", BitmapToSSData(Blocky(22, 18, 1, 0)), BitmapToSSData(Blocky(50, 50, 2, 0))},
        {"bound exact, other phase, odd box", WithMask(Blocky(23, 19, 3, 1), all), BitmapToSSData(Blocky(50, 50, 4, 0))},
        {"pattern inside a blocky image", BitmapToSSData(Blocky(50, 50, 5, 1).copy(9, 14, 21, 17)),
         BitmapToSSData(Blocky(50, 50, 5, 1))},
        {"equal sums at many placements", BitmapToSSData(grain), BitmapToSSData(Periodic(50, 50, 7, 5, 12))},
        {"equal sums, masked with holes", WithMask(grain, [](int x, int y) { return (x * 3 + y) % 4 != 0; }),
         BitmapToSSData(Periodic(50, 50, 7, 5, 12))},
        {"extreme colours", BitmapToSSData(Filled(30, 30, 0xFFFFFFFFu)), BitmapToSSData(Filled(50, 50, 0xFF000000u))},
        {"checkerboard mask: no whole block", WithMask(Textured(30, 30, 6), [](int x, int y) { return (x + y) % 2 == 0; }),
         BitmapToSSData(Textured(50, 50, 7))},
        {"one pixel wide", WithMask(Textured(30, 30, 8), [](int x, int y) { return x == y; }),
         BitmapToSSData(Textured(50, 50, 9))},
        {"odd image size", WithMask(Textured(31, 29, 10), [](int x, int y) { return (x / 5 + y / 3) % 3 != 0; }),
         BitmapToSSData(Textured(49, 47, 11))},
        {"too many blocks for the bound", BitmapToSSData(Textured(70, 66, 12)), BitmapToSSData(Textured(90, 90, 13))},
        {"bound at its largest", BitmapToSSData(Filled(64, 64, 0xFFFFFFFFu)), BitmapToSSData(Filled(80, 80, 0xFF000000u))},
    };
    std::vector<Case> all6(std::begin(cases), std::end(cases));
    // A near copy early in the scan makes the best sum small, so a bound read
    // wrongly at the exact copy further on (at each parity of x and y) gives it up.
    const QImage patch = Textured(21, 17, 14);
    // Phase moves the exact copy by 0 or 1 in x (phase & 1) and in y (phase >> 1), covering all
    // four parity combinations.
    for (int phase = 0; phase < 4; ++phase) {
        QImage img = Textured(50, 50, uint32_t(15 + phase)), near = patch;
        // One black pixel makes the copy at (3, 2) nearly but not exactly equal, and it comes
        // first in the scan.
        SetPx(near, 10, 8, 0xFF000000u);
        QPainter p(&img);
        p.drawImage(3, 2, near);
        p.drawImage(22 + (phase & 1), 27 + (phase >> 1), patch);
        p.end();
        // The ellipse fills the patch's 21 x 17 box, so its edge pixels fall in and out by the
        // antialiasing threshold.
        all6.push_back({"near copy, then the exact one", EllipseSample(patch, QRectF(0, 0, 21, 17)), BitmapToSSData(img)});
    }
    for (const Case &c : all6) {
        SCOPED_TRACE(c.name);
        const TPatMatchResult ref = MatchPatternReference(c.pattern, c.image);
        // Every case must have a placement, so the comparisons below test a real match, not an
        // empty one.
        ASSERT_GT(ref.Pxcount, 0);
        for (TMatchKernel k : AllKernels)
            if (MatchKernelAvailable(k))
                ExpectSameMatch(MatchPatternWith(c.pattern, c.image, k), ref);
    }
}

TEST_F(PatternMatching, MeanColourDifference)
{
    struct Case {
        const char *name;
        int dr;       // red added to the pattern at every pixel...
        int oddDr;    // ...and this instead at every second one
        int expectR;
    };
    // In the second case half the pixels are 2 lower and half 3 lower, a mean of -2.5; the
    // expected -2 shows the mean is cut toward zero, not rounded away.
    const Case cases[] = {{"brightened by 20", 20, 20, 20}, {"mean -2.5 goes toward zero", -2, -3, -2}};
    // Red, green and blue are all 0x64 = 100, which matches the pattern's green and blue, so only
    // red differs.
    const QImage img = Filled(50, 50, 0xFF646464u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage patch = Filled(10, 10, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                SetPx(patch, x, y, MakeAlphaColor(uint8_t(100 + ((x + y) % 2 ? c.oddDr : c.dr)), 100, 100, 255));
        const tSSData pattern = BitmapToSSData(patch);
        const tSSData image = BitmapToSSData(img);
        const TPatMatchResult m = MatchPattern(pattern, image);
        // The uniform image makes every placement equal, so the difference is the same whatever
        // placement MatchPattern picks.
        const TRGBdiff d = MeanRGBDiff(pattern, image, m);
        EXPECT_EQ((std::array{d.rd, d.gd, d.bd}), (std::array{c.expectR, 0, 0}));
    }
    // A pattern whose box does not fit the image has no placement, so no difference.
    const tSSData big = BitmapToSSData(Filled(60, 60, 0xFFC8C8C8u));
    const tSSData small = BitmapToSSData(Filled(40, 40, 0xFF646464u));
    // A 60 x 60 box against a 40 x 40 image has no placement.
    const TPatMatchResult none = MatchPattern(big, small);
    ASSERT_EQ(none.Pxcount, 0);
    const TRGBdiff d = MeanRGBDiff(big, small, none);
    // With Pxcount 0 the mean difference is 0 in each channel rather than a division by zero.
    EXPECT_EQ((std::array{d.rd, d.gd, d.bd}), (std::array{0, 0, 0}));
}

TEST_F(PatternMatching, LibrarySearchEqualsThePlainLoop)
{
    auto lib = std::make_unique<Timagelib2026>();
    std::mt19937 rng(77);
    // Only the first ct items are searched.
    lib->ct = 23;
    for (int i = 0; i < lib->ct; ++i)
        lib->items[i].Sdata = BitmapToSSData(Textured(50, 50, uint32_t(rng())));
    // Ties across items and rotations: copies of one item, and a region cut from it.
    lib->items[9].Sdata = lib->items[4].Sdata;
    lib->items[17].Sdata = lib->items[4].Sdata;
    QImage item4;
    SSDataToBitmap(lib->items[4].Sdata, item4);
    // A 30 x 30 region starting at (12, 8) of item 4.
    const QImage cut = item4.copy(12, 8, 30, 30);

    struct Case {
        const char *name;
        QImage region;
        int emptyRotations;  // samples 0..n-1 without mask pixels
    };
    const Case cases[] = {
        {"region cut from a repeated item", cut, 0},
        {"region of its own", Textured(30, 30, 5), 0},
        {"some rotations empty", Textured(30, 30, 6), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tSSData pat6[6];
        for (int k = 0; k < 6; ++k) {
            QImage turned = c.region;
            // Rotation k turns the region by k * 60 degrees, giving the six samples in pat6.
            RotateBitmap(turned, float(k * 3.14159265358979 / 3));
            // The first emptyRotations samples get an all-black mask, so those rotations can never
            // be placed and must be skipped.
            pat6[k] = k < c.emptyRotations ? BitmapToSSDataMasked(turned, Filled(30, 30, 0xFF000000u))
                                           : EllipseSample(turned, QRectF(2, 3, 25, 22));
        }
        const TPhotoMatch ref = SearchImageLibReference(pat6, *lib);
        ASSERT_TRUE(ref.Found);
        // Every thread count, kernel and bound setting must give the reference's item, rotation
        // and match exactly.
        for (int threads : {1, 3, 8})
            for (TMatchKernel k : AllKernels)
                for (bool bound : {true, false}) {
                    if (!MatchKernelAvailable(k))
                        continue;
                    SCOPED_TRACE(threads);
                    const TPhotoMatch fast = SearchImageLib(pat6, *lib, threads, k, bound);
                    EXPECT_TRUE(fast.Found);
                    EXPECT_EQ(fast.Item, ref.Item);
                    EXPECT_EQ(fast.Rotation, ref.Rotation);
                    ExpectSameMatch(fast.Match, ref.Match);
                }
    }
    // The region cut from item 4 wins there (not at its copies 9 and 17), unturned.
    tSSData cut6[6];
    for (int k = 0; k < 6; ++k)
        cut6[k] = BitmapToSSData(cut);
    const TPhotoMatch m = SearchImageLib(cut6, *lib);
    // Item 4 wins over its copies 9 and 17, rotation 0 wins over the equal ones, and the match
    // lies at the cut's origin (12, 8).
    EXPECT_EQ((std::array{m.Item, m.Rotation, m.Match.Diff, m.Match.MarchRect.Left, m.Match.MarchRect.Top}),
              (std::array{4, 0, 0, 12, 8}));
}

TEST_F(PatternMatching, EqualMatchesGoToTheEarlierItemOnAnyNumberOfThreads)
{
    // Items 6 and 7 both hold the region exactly: item 6 as the sample turned
    // five times, deep inside, item 7 unturned at its first placement, so a
    // worker on item 7 finds its match long before one on item 6 gets there.
    const QImage P = Textured(30, 30, 101), Q = Textured(30, 30, 102);
    tSSData pat6[6];
    // Rotation 0 holds P and rotation 5 holds Q; rotations 1..4 are unrelated pictures.
    pat6[0] = BitmapToSSData(P);
    for (int k = 1; k < 5; ++k)
        pat6[k] = BitmapToSSData(Textured(30, 30, uint32_t(200 + k)));
    pat6[5] = BitmapToSSData(Q);
    auto lib = std::make_unique<Timagelib2026>();
    lib->ct = 14;
    for (int i = 0; i < lib->ct; ++i)
        lib->items[i].Sdata = BitmapToSSData(Textured(50, 50, uint32_t(300 + i)));
    QImage a = Textured(50, 50, 400), b = Textured(50, 50, 401);
    {
        QPainter p(&a);
        // Q at (20, 20) of item 6 is matched only by rotation 5.
        p.drawImage(20, 20, Q);
        QPainter q(&b);
        // P at (0, 0) of item 7 is matched by rotation 0 at the first placement.
        q.drawImage(0, 0, P);
    }
    lib->items[6].Sdata = BitmapToSSData(a);
    lib->items[7].Sdata = BitmapToSSData(b);

    const TPhotoMatch ref = SearchImageLibReference(pat6, *lib);
    // Both matches are exact; item 6 wins though its rotation is 5, so the item number decides
    // before the rotation.
    EXPECT_EQ((std::array{ref.Item, ref.Rotation, ref.Match.Diff, ref.Match.MarchRect.Left, ref.Match.MarchRect.Top}),
              (std::array{6, 5, 0, 20, 20}));
    // Several runs at each thread count, so a winner that depends on which worker finishes first
    // would show up.
    for (int threads : {1, 2, 3, 4, 8, 16})
        for (int run = 0; run < 5; ++run) {
            const TPhotoMatch m = SearchImageLib(pat6, *lib, threads);
            ASSERT_EQ((std::array{m.Item, m.Rotation, m.Match.Diff}), (std::array{6, 5, 0}))
                << threads << " threads, run " << run;
        }
}

TEST_F(PatternMatching, EmptyLibraryHasNoWinner)
{
    // ct starts at 0 in a new library, so there is no item to search.
    auto lib = std::make_unique<Timagelib2026>();
    tSSData pat6[6];
    for (tSSData &p : pat6)
        p = BitmapToSSData(Textured(30, 30, 1));
    EXPECT_FALSE(SearchImageLib(pat6, *lib).Found);
    EXPECT_FALSE(SearchImageLibReference(pat6, *lib).Found);
}

TEST(Brick, MaskPixelCountReadsTheLastSample)
{
    auto brick = std::make_unique<Tbrick>();
    // An all-black mask leaves the brick's sample with no mask pixels.
    brick->PatData = BitmapToSSDataMasked(Filled(30, 30, 0xFFFFFFFFu), Filled(30, 30, 0xFF000000u));
    EXPECT_EQ(BrickMaskPixelCount(*brick), 0);
    QImage mask = Filled(30, 30, 0xFF000000u);
    for (int i = 0; i < 7; ++i)
        SetPx(mask, 3 + i, 4 + 2 * i, 0xFFFFFFFFu);
    brick->PatData = BitmapToSSDataMasked(Filled(30, 30, 0xFFFFFFFFu), mask);
    // The count follows the sample last assigned to PatData, not the earlier empty one.
    EXPECT_EQ(BrickMaskPixelCount(*brick), 7);
}
