#include "ooImageFunc2026.h"
#include "ooPhotoLib.h"
#include "ooPhotoRender.h"

#include <QDir>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <array>
#include <memory>
#include <gtest/gtest.h>

namespace {

TGiantPoly Polygon(std::initializer_list<TPointF> points)
{
    TGiantPoly g;
    for (const TPointF &p : points)
        g.P[g.ct++] = p;
    return g;
}

QImage Filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// One photo of one colour, a library of its sample, a source picture of another colour.
class PhotoRender : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<Tbrick> brick = std::make_unique<Tbrick>();
    std::unique_ptr<Timagelib2026> lib = std::make_unique<Timagelib2026>();
    QStringList photos;
    // The 100 x 60 rectangle at (50, 40).
    const TGiantPoly rect = Polygon({{50, 40}, {150, 40}, {150, 100}, {50, 100}});

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        BuildSqrDiffTable2();
        PatternMarchConfig.ImgLibPatsize = 50;
        PatternMarchConfig.MosaicRegionPatsizeL1 = 30;
        photos << QDir(tmp.path()).filePath(QStringLiteral("grey.png"));
        ASSERT_TRUE(Filled(300, 200, 0xFF646464u).save(photos[0]));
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
    const Case cases[] = {{{0, 0, 2, 2}, true}, {{0, 0, 1, 5}, false}, {{0, 0, 5, 1}, false}, {{3, 3, 4.5f, 4.01f}, true}};
    for (const Case &c : cases)
        EXPECT_EQ(IsRectUsable(c.r), c.usable) << c.r.Right << " " << c.r.Bottom;
}

TEST_F(PhotoRender, BrickSquareAndPhotoSquareOfA100By60Region)
{
    TStringListSink memo;
    PrepareBrick(*brick, 7, rect, Filled(200, 150, 0xFF796450u), 30, &memo);
    ASSERT_TRUE(brick->ShapeSizeOK);
    EXPECT_EQ(brick->ID, 7);
    EXPECT_EQ(brick->R, 116);
    EXPECT_EQ(brick->Scale, float(30.0 / 116));
    EXPECT_EQ(brick->Bmp_src.size(), QSize(116, 116));
    EXPECT_EQ(brick->bmp_maskedSrc.size(), QSize(30, 30));
    ASSERT_EQ(memo.lines.size(), 2);
    EXPECT_EQ(memo.lines[0], QStringLiteral("Org Bound %1 %2 %3 %4")
                                 .arg(QLocale::system().toString(50.0, 'f', 2), QLocale::system().toString(40.0, 'f', 2),
                                      QLocale::system().toString(150.0, 'f', 2),
                                      QLocale::system().toString(100.0, 'f', 2)));
    EXPECT_EQ(memo.lines[1], QStringLiteral("pxcount %1").arg(BrickMaskPixelCount(*brick)));
    EXPECT_EQ(BrickMaskPixelCount(*brick), brick->PatData6[5].maskpxct);
    for (const tSSData &s : brick->PatData6)
        EXPECT_GT(s.maskpxct, 100);
    EXPECT_EQ(MakeBrickPhoto(*brick, *lib, photos, 0.0f).S, 194);
}

TEST_F(PhotoRender, FlatRegionIsUnusable)
{
    TStringListSink memo;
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
    for (float adj : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(adj);
        const TBrickPhoto piece = MakeBrickPhoto(*brick, *lib, photos, adj);
        EXPECT_NEAR(piece.Diff.rd, 21, 3);
        EXPECT_NEAR(piece.Diff.gd, -21, 3);
        const TRGBdiff a = PhotoAdjustment(piece.Diff, adj);
        QImage target = Filled(200, 150, 0u);
        ASSERT_TRUE(RenderBrick(target, *brick, *lib, photos, adj));
        EXPECT_EQ(target.pixel(100, 70), qRgb(100 + a.rd, 100 + a.gd, 100 + a.bd));
        EXPECT_EQ(target.pixel(20, 20), 0u);  // outside the region nothing is drawn
        // The piece's outline is stroked black just inside the region's edge.
        EXPECT_LT(qGray(target.pixel(100, 40)), qGray(target.pixel(100, 70)) - 20);
    }
}

TEST_F(PhotoRender, OneItemLibraryUsesItsItemUnturnedAmongEqualRotations)
{
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF808080u), 30, nullptr);
    const TPhotoMatch m = SearchImageLib(brick->PatData6, *lib);
    EXPECT_TRUE(m.Found);
    EXPECT_EQ(m.Item, 0);
    EXPECT_EQ(m.Rotation, 0);
}

TEST_F(PhotoRender, MissingPhotoPaintsTheRegionWhite)
{
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF808080u), 30, nullptr);
    QImage target = Filled(200, 150, 0u);
    const QString gone = QDir(tmp.path()).filePath(QStringLiteral("gone.png"));
    QString missing;
    ASSERT_TRUE(RenderBrick(target, *brick, *lib, {gone}, 0.0f, 0, &missing));
    EXPECT_EQ(target.pixel(100, 70), 0xFFFFFFFFu);
    EXPECT_EQ(missing, gone);
    ASSERT_TRUE(RenderBrick(target, *brick, *lib, photos, 0.0f, 0, &missing));
    EXPECT_TRUE(missing.isEmpty());
}

TEST_F(PhotoRender, EmptyLibraryDrawsNothing)
{
    PrepareBrick(*brick, 0, rect, Filled(200, 150, 0xFF808080u), 30, nullptr);
    lib->ct = 0;
    QImage target = Filled(200, 150, 0u);
    EXPECT_FALSE(RenderBrick(target, *brick, *lib, photos, 0.0f));
    EXPECT_EQ(target, Filled(200, 150, 0u));
}
