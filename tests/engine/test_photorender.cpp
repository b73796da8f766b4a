/*
 * Checks the photo-mosaic brick path end to end: PrepareBrick cuts a polygon region of a source
 * picture into a square brick with six turned samples, MakeBrickPhoto and SearchImageLib pick a
 * library photo and turn for it, and RenderBrick draws that photo into the region of a target
 * image. The fast forms (PrepareBrick, tiled RenderBrick, TRegionsAhead with DrawBrickPiece) are
 * compared against PrepareBrickPlain and RenderBrickPlain. The PhotoRender fixture writes one grey
 * photo to a temporary directory and samples it as the only library item, so each test sees a
 * one-photo library unless it resamples item 0 itself.
 */
#include "ooImageFunc2026.h"
#include "ooPhotoLib.h"
#include "ooPhotoRender.h"

#include "PhotoLikePictures.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <gtest/gtest.h>

namespace {

// Points fill P from index 0 in the order given, and ct ends as their count.
TGiantPoly Polygon(std::initializer_list<TPointF> points)
{
    TGiantPoly g;
    for (const TPointF &p : points)
        g.P[g.ct++] = p;
    return g;
}

// With 0u the image is wholly transparent black, so comparing a rendered target against a fresh
// Filled(..., 0u) shows whether anything at all was drawn.
QImage Filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// One photo of one colour, a library of its sample, a source picture of another colour.
class PhotoRender : public ::testing::Test {
protected:
    // Holds the photo files the tests write; QTemporaryDir removes it when the fixture is
    // destroyed.
    QTemporaryDir tmp;
    std::unique_ptr<Tbrick> brick = std::make_unique<Tbrick>();
    std::unique_ptr<Timagelib2026> lib = std::make_unique<Timagelib2026>();
    // File names handed to the render calls; entry i is the file library item i was sampled from,
    // and SetUp fills entry 0.
    QStringList photos;
    // The 100 x 60 rectangle at (50, 40).
    const TGiantPoly rect = Polygon({{50, 40}, {150, 40}, {150, 100}, {50, 100}});

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Runs in every test before the sampling below and before any search compares samples.
        BuildSqrDiffTable2();
        // These match the 50 passed to SamplePhotoFile and the 30 passed to every PrepareBrick
        // call in this file.
        PatternMarchConfig.ImgLibPatsize = 50;
        PatternMarchConfig.MosaicRegionPatsizeL1 = 30;
        photos << QDir(tmp.path()).filePath(QStringLiteral("grey.png"));
        // Opaque grey with each channel 0x64 = 100, the base that later tests add the colour
        // adjustment to.
        ASSERT_TRUE(Filled(300, 200, 0xFF646464u).save(photos[0]));
        // Samples the whole photo at size 50 into item 0; setting ct afterwards makes it the one
        // item the library holds.
        ASSERT_TRUE(SamplePhotoFile(photos[0], 50, lib->items[0].Sdata, nullptr));
        lib->ct = 1;
    }
};

}  // namespace

TEST(PhotoRegion, UsableBounds)
{
    struct Case {
        TRectF r;
        bool usable;
    };
    // The failure message tells the cases apart by Right and Bottom; a span of exactly 1 in either
    // direction fails, while the last case, 1.5 by 1.01 from (3, 3), passes.
    const Case cases[] = {{{0, 0, 2, 2}, true}, {{0, 0, 1, 5}, false}, {{0, 0, 5, 1}, false}, {{3, 3, 4.5f, 4.01f}, true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsRectUsable(c.r), c.usable) << c.r.Right << " " << c.r.Bottom;
}

TEST_F(PhotoRender, BrickSquareAndPhotoSquareOfA100By60Region)
{
    TStringListSink memo;
    PrepareBrick(*brick, 7, rect, Filled(200, 150, 0xFF796450u), 30, &memo);
    // R is the region's diagonal rounded down: sqrt(100² + 60²) = 116.6 gives 116. Bmp_src is R
    // square and the masked sample 30 square, so Scale is 30/116.
    ASSERT_TRUE(brick->ShapeSizeOK);
    EXPECT_EQ(brick->ID, 7);
    EXPECT_EQ(brick->R, 116);
    EXPECT_EQ(brick->Scale, float(30.0 / 116));
    EXPECT_EQ(brick->Bmp_src.size(), QSize(116, 116));
    EXPECT_EQ(brick->bmp_maskedSrc.size(), QSize(30, 30));
    ASSERT_EQ(memo.lines.size(), 2);
    // The bounds are formatted with two decimals in the system locale, so the expected text is
    // built the same way instead of written out.
    EXPECT_EQ(memo.lines[0], QStringLiteral("Org Bound %1 %2 %3 %4")
                                 .arg(QLocale::system().toString(50.0, 'f', 2), QLocale::system().toString(40.0, 'f', 2),
                                      QLocale::system().toString(150.0, 'f', 2),
                                      QLocale::system().toString(100.0, 'f', 2)));
    EXPECT_EQ(memo.lines[1], QStringLiteral("pxcount %1").arg(BrickMaskPixelCount(*brick)));
    // The logged pixel count is that of turn 5's sample; every turn keeps more than 100 of its 900
    // sample pixels inside the mask.
    EXPECT_EQ(BrickMaskPixelCount(*brick), brick->PatData6[5].maskpxct);
    for (const tSSData &s : brick->PatData6)
        EXPECT_GT(s.maskpxct, 100);
    // 194 fits R × 50/30 = 193.3 rounded up; the R of 120 and 2906 in later tests give 200 and
    // 4844 the same way.
    EXPECT_EQ(MakeBrickPhoto(*brick, *lib, photos, 0.0f).S, 194);
}

TEST_F(PhotoRender, FlatRegionIsUnusable)
{
    TStringListSink memo;
    // The triangle is 80 wide but only 0.5 high, so its bounds fail IsRectUsable: the brick is
    // marked unusable before anything is logged, RenderBrick returns false and the target stays
    // untouched.
    PrepareBrick(*brick, 0, Polygon({{10, 50}, {90, 50}, {50, 50.5f}}), Filled(100, 100, 0xFF000000u), 30, &memo);
    EXPECT_FALSE(brick->ShapeSizeOK);
    EXPECT_TRUE(memo.lines.isEmpty());
    QImage target = Filled(100, 100, 0u);
    EXPECT_FALSE(RenderBrick(target, *brick, *lib, photos, 0.0f));
    EXPECT_EQ(target, Filled(100, 100, 0u));
}

TEST(PhotoRegion, ColourAdjustmentIsTruncatedShare)
{
    struct Case {
        TRGBdiff diff;
        float adj;
        std::array<int, 3> expected;
    };
    // Each channel gets diff × adj truncated toward zero (21 × 0.5 = 10.5 gives 10, −10.5 gives
    // −10), and an adj under 0.01 leaves every channel at zero.
    const Case cases[] = {
        {{21, -21, 0}, 0.5f, {10, -10, 0}},
        {{21, -21, 0}, 0.0f, {0, 0, 0}},
        {{200, -200, 99}, 0.009f, {0, 0, 0}},  // below 0.01: no change at all
        {{200, -200, 99}, 0.01f, {1, -1, 0}},  // 0.01 as a 32-bit float lies just below 0.01
        {{-7, 7, 255}, 1.0f, {-7, 7, 255}},
    };
    for (const Case &c : cases) {
        const TRGBdiff a = PhotoAdjustment(c.diff, c.adj);
        EXPECT_EQ((std::array{a.rd, a.gd, a.bd}), c.expected) << c.adj;
    }
}

TEST_F(PhotoRender, ColourAdjustmentMovesThePhotoTowardTheRegion)
{
    // The region is the photo's grey plus about (21, -21, 0).
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF794F64u), 30, nullptr);
    // 0x79, 0x4F, 0x64 is (121, 79, 100) against the photo's 100; with a Diff of exactly (21, −21,
    // 0) the three adj values would give (0, 0, 0), (10, −10, 0) and (21, −21, 0).
    for (float adj : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(adj);
        const TBrickPhoto piece = MakeBrickPhoto(*brick, *lib, photos, adj);
        EXPECT_NEAR(piece.Diff.rd, 21, 3);
        EXPECT_NEAR(piece.Diff.gd, -21, 3);
        const TRGBdiff a = PhotoAdjustment(piece.Diff, adj);
        QImage target = Filled(200, 150, 0u);
        ASSERT_TRUE(RenderBrick(target, *brick, *lib, photos, adj));
        // The centre pixel must be the photo's grey moved by the adjustment of the Diff
        // MakeBrickPhoto actually reports, not of the nominal 21; pixel (100, 40) lies on the
        // region's top edge.
        EXPECT_EQ(target.pixel(100, 70), qRgb(100 + a.rd, 100 + a.gd, 100 + a.bd));
        EXPECT_EQ(target.pixel(20, 20), 0u);  // outside the region nothing is drawn
        // The piece's outline is stroked black just inside the region's edge.
        EXPECT_LT(qGray(target.pixel(100, 40)), qGray(target.pixel(100, 70)) - 20);
    }
}

TEST_F(PhotoRender, OneItemLibraryUsesItsItemUnturnedAmongEqualRotations)
{
    // A uniform grey region against a uniform grey photo scores the same at all six turns, and the
    // search must settle on item 0 at rotation 0.
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF808080u), 30, nullptr);
    const TPhotoMatch m = SearchImageLib(brick->PatData6, *lib);
    EXPECT_TRUE(m.Found);
    EXPECT_EQ(m.Item, 0);
    EXPECT_EQ(m.Rotation, 0);
}

namespace {

// Colours that change smoothly in every direction, and differently in each.
QImage Landscape(int w, int h)
{
    // Periods of 13, 29, 11, 31 and 17 pixels differ per channel and direction, so any shift or
    // turn changes the pixels; red and green stay within 28 to 228, blue within 38 to 218.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(int(128 + 100 * std::sin(x / 13.0 + y / 29.0)),
                                    int(128 + 100 * std::cos(y / 11.0 - x / 31.0)),
                                    int(128 + 90 * std::sin((x + 2.0 * y) / 17.0))));
    return img;
}

// Mean difference per channel between Got over Box and Want over Box moved by (dx, dy).
double MeanDiff(const QImage &Got, const QImage &Want, const QRect &Box, int dx, int dy)
{
    double sum = 0;
    // QRect's right and bottom are inclusive, so every pixel of Box is visited; callers keep Box
    // moved by (dx, dy) inside Want.
    for (int y = Box.top(); y <= Box.bottom(); ++y)
        for (int x = Box.left(); x <= Box.right(); ++x) {
            const QRgb a = Got.pixel(x, y), b = Want.pixel(x + dx, y + dy);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Dividing by 3 × area gives the mean per channel, so 0.5 means half a level off on average.
    return sum / (3.0 * Box.width() * Box.height());
}

}  // namespace

TEST_F(PhotoRender, TurnedWinnerLandsOnTheRegionToThePixel)
{
    // A 96 x 72 region: R = 120, S = 200, four photo pixels to a sample pixel.
    const QImage src = Landscape(300, 250);
    // The region spans 60..156 by 50..122, and sqrt(96² + 72²) = 120 exactly.
    PrepareBrick(*brick, 0, Polygon({{60, 50}, {156, 50}, {156, 122}, {60, 122}}), src, 30, nullptr);
    ASSERT_EQ(brick->R, 120);
    // The box covers 66..149 by 56..115, so with shifts up to 6 the reads from src stay within
    // 60..155 by 50..121, all inside the region.
    const QRect inside(66, 56, 84, 60);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // The photo holds the region turned by k x 60 degrees, on grey, at a
        // place that falls on whole sample pixels.
        QImage photo = Filled(200, 200, 0xFF808080u);
        // Bmp_src is the R × R square taken from the source, so the photo holds the region's own
        // pixels, turned.
        QImage turned = brick->Bmp_src;
        RotateBitmap(turned, float(k * std::numbers::pi / 3));
        {
            QPainter p(&photo);
            // 40 = 10 × 4 and 36 = 9 × 4, at four photo pixels to a sample pixel.
            p.drawImage(40, 36, turned);
        }
        const QString name = QDir(tmp.path()).filePath(QStringLiteral("turned %1.png").arg(k));
        ASSERT_TRUE(photo.save(name));
        // Item 0 is resampled from this turn's photo on each pass, replacing the grey sample from
        // SetUp.
        ASSERT_TRUE(SamplePhotoFile(name, 50, lib->items[0].Sdata, nullptr));
        lib->ct = 1;
        QImage target = Filled(300, 250, 0u);
        ASSERT_TRUE(RenderBrick(target, *brick, *lib, {name}, 0.0f));
        // The search must recover exactly the turn the photo was drawn at.
        EXPECT_EQ(MakeBrickPhoto(*brick, *lib, {name}, 0.0f).Winner.Rotation, k);
        int bx = 0, by = 0;
        double best = 1e9;
        // Every shift up to 6 pixels each way is tried; the strict < keeps the first of equal
        // scores, counting from (−6, −6).
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const double d = MeanDiff(target, src, inside, dx, dy);
                if (d < best) {
                    best = d;
                    bx = dx;
                    by = dy;
                }
            }
        // Turned back by the same angle, and no shift fits better than none.
        EXPECT_LT(best, 0.5);
        EXPECT_EQ(bx, 0);
        EXPECT_EQ(by, 0);
    }
}

TEST_F(PhotoRender, MissingPhotoPaintsTheRegionWhite)
{
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF808080u), 30, nullptr);
    QImage target = Filled(200, 150, 0u);
    // A photo file that does not exist still counts as a rendered brick: RenderBrick returns true
    // and fills the region opaque white.
    ASSERT_TRUE(RenderBrick(target, *brick, *lib, {QDir(tmp.path()).filePath(QStringLiteral("gone.png"))}, 0.0f));
    EXPECT_EQ(target.pixel(100, 70), 0xFFFFFFFFu);
}

TEST_F(PhotoRender, EmptyLibraryDrawsNothing)
{
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF808080u), 30, nullptr);
    // With ct 0 the sampled item is ignored, no photo can be picked, and RenderBrick returns false
    // without drawing.
    lib->ct = 0;
    QImage target = Filled(200, 150, 0u);
    EXPECT_FALSE(RenderBrick(target, *brick, *lib, photos, 0.0f));
    EXPECT_EQ(target, Filled(200, 150, 0u));
}

// ---- Fast forms beside the plain ones ----

namespace {

// memcmp compares every byte of the two samples, matrices and counts alike, so a difference
// anywhere fails.
bool SameSample(const tSSData &a, const tSSData &b) { return std::memcmp(&a, &b, sizeof(tSSData)) == 0; }

TGiantPoly Bent(double cx, double cy, double rx, double ry, int n)
{
    TGiantPoly g;
    for (int k = 0; k < n; ++k) {
        // n points at equal angles around (cx, cy), the radius scaled by 1 + 0.18 sin 3a: a
        // three-lobed outline between 0.82 and 1.18 of rx and ry, with coordinates off whole
        // pixels.
        const double a = 2 * 3.14159265358979 * k / n;
        const double r = 1.0 + 0.18 * std::sin(3 * a);
        g.P[g.ct++] = TPointF(float(cx + rx * r * std::cos(a)), float(cy + ry * r * std::sin(a)));
    }
    return g;
}

// How many pixels differ, and the largest single channel difference among them, alpha included.
struct PixelDiff {
    qsizetype differing = 0;
    int largest = 0;
};

PixelDiff Compare(const QImage &a, const QImage &b)
{
    PixelDiff d;
    // Walks a's size; every caller passes two images of the same size.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            ++d.differing;
            d.largest = std::max({d.largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return d;
}

// The brick with every turn but k left out of the search.
std::unique_ptr<Tbrick> OnlyTurn(const Tbrick &b, int k)
{
    // A copy, so the caller's brick keeps all six samples for the next turn.
    auto out = std::make_unique<Tbrick>(b);
    for (int j = 0; j < 6; ++j)
        if (j != k)
            out->PatData6[j].maskpxct = 0;
    return out;
}

}  // namespace

TEST_F(PhotoRender, BricksUpToTheFullSizeKeepThePlainSamples)
{
    const QImage source = PhotoLikePicture(1100, 1100, 3);
    const TGiantPoly cases[] = {
        rect,
        Polygon({{10.25f, 20.5f}, {300.75f, 40.f}, {120.f, 260.3f}}),
        Bent(550, 550, 380, 300, 90),
        Polygon({{50, 50}, {1050, 50}, {1050, 1050}, {50, 1050}}),  // 1000 x 1000
    };
    // For every region, fast and slow preparation must agree exactly: R, memo lines, all three
    // bitmaps and all seven samples. The last region has R 1414 (1000 × sqrt 2 rounded down), and
    // since its Bmp_src must equal the plain one, a brick that size is still built at full size.
    for (const TGiantPoly &region : cases) {
        auto plain = std::make_unique<Tbrick>();
        TStringListSink fastMemo, plainMemo;
        PrepareBrick(*brick, 3, region, source, 30, &fastMemo);
        PrepareBrickPlain(*plain, 3, region, source, 30, &plainMemo);
        SCOPED_TRACE(plain->R);
        EXPECT_EQ(brick->R, plain->R);
        EXPECT_EQ(fastMemo.lines, plainMemo.lines);
        EXPECT_EQ(brick->Bmp_src, plain->Bmp_src);
        EXPECT_EQ(brick->bmp_mask, plain->bmp_mask);
        EXPECT_EQ(brick->bmp_maskedSrc, plain->bmp_maskedSrc);
        EXPECT_TRUE(SameSample(brick->PatData, plain->PatData));
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(SameSample(brick->PatData6[k], plain->PatData6[k])) << k;
    }
}

TEST_F(PhotoRender, ALargerBrickIsBuiltReducedWithTheFullGeometry)
{
    // 2600 x 1300: R = 2906, above the largest brick built at full size.
    const TGiantPoly region = Polygon({{0, 0}, {2600, 0}, {2600, 1300}, {0, 1300}});
    PrepareBrick(*brick, 0, region, Filled(2600, 1300, 0xFF3C6E8Cu), 30, nullptr);
    ASSERT_TRUE(brick->ShapeSizeOK);
    // sqrt(2600² + 1300²) = 2906.9 gives R 2906; Bmp_src is capped at BrickMaxSide while Scale
    // still uses the full R.
    EXPECT_EQ(brick->R, 2906);
    EXPECT_EQ(brick->Bmp_src.size(), QSize(BrickMaxSide, BrickMaxSide));
    EXPECT_EQ(brick->Scale, float(30.0 / 2906));
    auto plain = std::make_unique<Tbrick>();
    PrepareBrickPlain(*plain, 0, region, Filled(2600, 1300, 0xFF3C6E8Cu), 30, nullptr);
    for (int k = 0; k < 6; ++k) {
        const tSSData &s = brick->PatData6[k];
        // Built reduced, each turn's mask count may drift up to one twentieth from the plain
        // form's.
        EXPECT_NEAR(s.maskpxct, plain->PatData6[k].maskpxct, plain->PatData6[k].maskpxct / 20) << k;
        // Inside the region the reduced square holds the same colour.
        const int32_t mid = MatIndex(15, 15);
        EXPECT_EQ(s.MaskMat[mid], 1);
        EXPECT_EQ((std::array{s.RMat[mid], s.GMat[mid], s.BMat[mid]}), (std::array<uint8_t, 3>{0x3C, 0x6E, 0x8C}));
    }
    // 4844 fits 2906 × 50/30 = 4843.3 rounded up: the photo side follows the full R, not the
    // reduced bitmap.
    EXPECT_EQ(MakeBrickPhoto(*brick, *lib, photos, 0.0f).S, 4844);
}

// Every turn of the winner, on regions whose piece lands on whole pixels and
// on one that does not: a photo of one colour leaves resampling out, so the
// pixels are the plain form's wherever the shifted photo's edge stays away.
TEST_F(PhotoRender, TiledRenderPaintsThePlainPixels)
{
    const QImage source = PhotoLikePicture(700, 500, 5);
    const TGiantPoly regions[] = {rect, Bent(350, 250, 300, 200, 90),
                                  Polygon({{20.3f, 30.6f}, {610.2f, 60.1f}, {400.7f, 470.9f}, {90.5f, 300.2f}})};
    for (const TGiantPoly &region : regions) {
        PrepareBrick(*brick, 0, region, source, 30, nullptr);
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(testing::Message() << "R " << brick->R << " turn " << k);
            // One turn per pass, so each of the six turns is forced to win once.
            const auto turned = OnlyTurn(*brick, k);
            for (float adj : {0.0f, 0.6f}) {
                // Both forms draw over their own copy of the source, so pixels outside the piece
                // must match too.
                QImage fast = source.copy(), plain = source.copy();
                ASSERT_TRUE(RenderBrick(fast, *turned, *lib, photos, adj, 3));
                ASSERT_TRUE(RenderBrickPlain(plain, *turned, *lib, photos, adj));
                const PixelDiff d = Compare(fast, plain);
                // Only along the edge of the shifted photo, where both resample.
                EXPECT_LT(d.differing, 4 * brick->R) << adj;
                EXPECT_LE(d.largest, 3) << adj;
            }
        }
    }
}

TEST_F(PhotoRender, TiledRenderOfAPhotoStaysWithinResampling)
{
    const QString name = QDir(tmp.path()).filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(PhotoLikePicture(640, 480, 11).save(name));
    // Item 0 now holds a photo-like picture instead of grey, so resampling differences show; ct
    // stays 1 from SetUp.
    ASSERT_TRUE(SamplePhotoFile(name, 50, lib->items[0].Sdata, nullptr));
    const QImage source = PhotoLikePicture(700, 500, 5);
    PrepareBrick(*brick, 0, Bent(350, 250, 300, 200, 90), source, 30, nullptr);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const auto turned = OnlyTurn(*brick, k);
        QImage fast = source.copy(), plain = source.copy();
        ASSERT_TRUE(RenderBrick(fast, *turned, *lib, {name}, 0.3f));
        ASSERT_TRUE(RenderBrickPlain(plain, *turned, *lib, {name}, 0.3f));
        const PixelDiff d = Compare(fast, plain);
        // One resampling in place of two: neighbouring levels, no misplaced piece.
        EXPECT_LT(double(d.differing), 0.05 * fast.width() * fast.height());
        EXPECT_LE(d.largest, 4);
    }
}

TEST_F(PhotoRender, MissingPhotoTiledIsThePlainWhite)
{
    PrepareBrick(*brick, 0, Bent(100, 75, 90, 60, 40), Filled(200, 150, 0xFF808080u), 30, nullptr);
    const QStringList gone{QDir(tmp.path()).filePath(QStringLiteral("gone.png"))};
    for (int k : {0, 2}) {
        const auto turned = OnlyTurn(*brick, k);
        // A half-transparent background shows whether either form blends the white over it
        // differently; both must match exactly.
        QImage fast = Filled(200, 150, 0x80204060u), plain = fast.copy();
        ASSERT_TRUE(RenderBrick(fast, *turned, *lib, gone, 0.0f));
        ASSERT_TRUE(RenderBrickPlain(plain, *turned, *lib, gone, 0.0f));
        EXPECT_EQ(fast, plain) << k;
    }
}

TEST_F(PhotoRender, RegionsMadeAheadAreThoseOfPrepareAndRender)
{
    auto regions = std::make_unique<TGiantPolyGroup>();
    const QImage source = PhotoLikePicture(600, 400, 9);
    for (int i = 0; i < 6; ++i)
        regions->GP[i] = Bent(80.3 + 90 * i, 200.6, 40, 30 + 10 * i, 24);
    regions->GP[3] = Polygon({{10, 50}, {90, 50}, {50, 50.5f}});  // unusable
    regions->CT = 6;
    // Works from the regions as they stand now, with adj 0.4, the same as the RenderBrick calls
    // below.
    TRegionsAhead ahead(*regions, source, 30, *lib, photos, 0.4f, 4);
    QImage target = source.copy(), expected = source.copy();
    for (int id = 0; id < 6; ++id) {
        SCOPED_TRACE(id);
        auto taken = std::make_unique<Tbrick>();
        TStringListSink memo, plainMemo;
        TBrickPiece piece;
        if (id == 5)
            regions->GP[5].P[0].X += 1;  // changed while events ran: made again by the caller
        // For region 5, whose point moved after the TRegionsAhead was built, Take returns false.
        const bool made = ahead.Take(id, 5, *taken, &memo, piece);
        if (id == 5) {
            EXPECT_FALSE(made);
            continue;
        }
        // Reference: PrepareBrick and RenderBrick on the same region, drawn into expected.
        PrepareBrick(*brick, id, regions->GP[id], source, 30, &plainMemo);
        RenderBrick(expected, *brick, *lib, photos, 0.4f);
        ASSERT_TRUE(made);
        EXPECT_EQ(memo.lines, plainMemo.lines);
        // The flat region 3 is still taken but unusable, so no samples are compared and
        // DrawBrickPiece must return false.
        EXPECT_EQ(taken->ShapeSizeOK, brick->ShapeSizeOK);
        if (brick->ShapeSizeOK)
            for (int k = 0; k < 6; ++k)
                EXPECT_TRUE(SameSample(taken->PatData6[k], brick->PatData6[k]));
        EXPECT_EQ(DrawBrickPiece(target, *taken, piece), brick->ShapeSizeOK);
    }
    // Region 5 is restored and drawn the ordinary way into both images, so target and expected
    // hold the same six regions.
    regions->GP[5].P[0].X -= 1;
    PrepareBrick(*brick, 5, regions->GP[5], source, 30, nullptr);
    RenderBrick(target, *brick, *lib, photos, 0.4f);
    RenderBrick(expected, *brick, *lib, photos, 0.4f);
    // The whole piece and the tiles resample the photo's edge each in their own steps;
    // where the piece lies a whole pixel and a half off the region, the platform
    // may round either way, so the outlines here are not centred on whole pixels.
    const PixelDiff d = Compare(target, expected);
    // Only the size of the difference is bounded, not how many pixels differ.
    EXPECT_LE(d.largest, 3);
}
