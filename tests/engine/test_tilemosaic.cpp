// Tile matching, error spreading and drawing the cell plan.
#include "CellBuilders.h"
#include "FastMathTable2022.h"
#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

TSimpleCell PolyCell(std::vector<TPointF> Corners, TAlphaColor Colour = 0xFF3366CCu, int32_t Tile = -1)
{
    TSimpleCell c = InitCell();
    float sx = 0, sy = 0;
    for (size_t i = 0; i < Corners.size(); ++i) {
        c.Poly.p[i] = Corners[i];
        sx += Corners[i].X;
        sy += Corners[i].Y;
    }
    c.Poly.pct = int32_t(Corners.size());
    c.Center = TPointF(sx / float(Corners.size()), sy / float(Corners.size()));
    c.CellColor_AC = Colour;
    c.TileID = Tile;
    return c;
}

TSimpleCell CellAt(float x, float y, TRGBAgs Colour = TRGBAgs{0, 0, 0, 255, 0})
{
    TSimpleCell c = PolyCell({{x - 1, y - 1}, {x + 1, y - 1}, {x + 1, y + 1}, {x - 1, y + 1}});
    c.CellColor_org = c.CellColor_dithered = Colour;
    return c;
}

void SetPlan(const std::vector<TSimpleCell> &Cells)
{
    ClearCells();
    for (const TSimpleCell &c : Cells)
        CellPlan.Cells[CellPlan.ct++] = c;
}

// A library of the given tile colours, all enabled, each sample a 10 x 10
// square of its own colour side by side in SrcMapBmp.
void SetLibrary(const std::vector<TRGBAgs> &Colours)
{
    std::memset(&TileLib, 0, sizeof TileLib);
    TileLib.TileCount = int32_t(Colours.size());
    SrcMapBmp = QImage(std::max<int>(1, 10 * int(Colours.size())), 10, QImage::Format_ARGB32);
    SrcMapBmp.fill(0u);
    for (size_t i = 0; i < Colours.size(); ++i) {
        TTile2022 &t = TileLib.Tiles[i];
        t.RGB = Colours[i];
        t.ItemEnable = 1;
        t.Sample.PicSrcRect = TRect{int32_t(10 * i), 0, int32_t(10 * i + 10), 10};
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                SrcMapBmp.setPixel(int(10 * i) + x, y, RGBAgsToAlphaColor(Colours[i]));
    }
}

TRGBAgs Rgb(uint8_t r, uint8_t g, uint8_t b) { return TRGBAgs{r, g, b, 255, GreyOfFloat(r, g, b)}; }

// Count random colours over a noisy tile picture; the last tile has no
// sample (outline only). Rng goes on to make the plan.
void SetNoisyLibrary(int Count, std::mt19937 &Rng)
{
    std::vector<TRGBAgs> colours;
    for (int i = 0; i < Count; ++i)
        colours.push_back(Rgb(uint8_t(Rng()), uint8_t(Rng()), uint8_t(Rng())));
    SetLibrary(colours);
    for (int x = 0; x < SrcMapBmp.width(); x += 2)
        for (int y = 0; y < 10; y += 3)
            SrcMapBmp.setPixel(x, y, 0xFF000000u | Rng());
    TileLib.Tiles[Count - 1].Sample.PicSrcRect = TRect{500, 0, 510, 10};
}

QImage Blank(int w, int h, TAlphaColor fill)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

class TileMosaic : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDiffTable();
        BuildClampAddTable();
        BuildSqrDiffTable();
        TileMosaicCfg = TtilemosaicIRcfg{};
    }
    void TearDown() override
    {
        std::memset(&TileLib, 0, sizeof TileLib);
        SrcMapBmp = QImage();
        ClearCells();
    }
};

}  // namespace

// ---- Drawing ----

TEST_F(TileMosaic, EmptyPlanLeavesThePicture)
{
    ClearCells();
    QImage bmp = Blank(20, 20, 0xFF123456u);
    DrawTileMosaic(bmp, TPointF(), 0, 1.0f);
    EXPECT_EQ(bmp, Blank(20, 20, 0xFF123456u));
}

TEST_F(TileMosaic, CellWithoutTileIsFilledAndOutlined)
{
    for (int32_t mode : {0, 10}) {
        SetPlan({PolyCell({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, 0xFF3366CCu)});
        QImage bmp = Blank(40, 40, 0xFF123456u);
        DrawTileMosaic(bmp, TPointF(), mode, 1.0f);
        EXPECT_EQ(bmp.pixel(0, 0), 0x00000000u) << "cleared to transparent, mode " << mode;
        EXPECT_EQ(bmp.pixel(14, 14), 0xFF3366CCu) << "inside, in pixels: corners times two";
        EXPECT_EQ(bmp.pixel(30, 14), 0x00000000u);
        const QRgb edge = bmp.pixel(14, 4);  // on the top edge, y = 4
        EXPECT_LT(qRed(edge) + qGreen(edge) + qBlue(edge), 3 * 0x40) << "outlined in black";
    }
}

TEST_F(TileMosaic, CellsThatCannotBeDrawnDrawNothing)
{
    SetLibrary({Rgb(200, 0, 0)});
    TSimpleCell noCorners = PolyCell({{2, 2}, {12, 2}, {12, 12}});
    noCorners.Poly.pct = 0;
    TSimpleCell tooMany = PolyCell({{2, 2}, {12, 2}, {12, 12}});
    tooMany.Poly.pct = 21;
    TSimpleCell notANumber = PolyCell({{2, 2}, {std::nanf(""), 2}, {12, 12}});
    TSimpleCell farOut = PolyCell({{2, 2}, {3e30f, 2}, {12, 12}}, 0xFF3366CCu, 0);
    TSimpleCell noSlot = PolyCell({{2, 2}, {12, 2}, {12, 12}}, 0xFF3366CCu, TileLibCapacity);
    for (int32_t mode : {0, 10})
        for (const TSimpleCell &c : {noCorners, tooMany, notANumber, farOut, noSlot}) {
            SetPlan({c});
            QImage bmp = Blank(40, 40, 0xFF123456u);
            DrawTileMosaic(bmp, TPointF(), mode, 1.0f);
            EXPECT_EQ(bmp, Blank(40, 40, 0u)) << "mode " << mode;
        }
}

TEST_F(TileMosaic, TiledCellInFlatModeShowsItsDisplayColour)
{
    SetLibrary({Rgb(200, 0, 0)});
    SetPlan({PolyCell({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, 0xFF3366CCu, 0)});
    QImage bmp = Blank(40, 40, 0u);
    DrawTileMosaic(bmp, TPointF(), 0, 1.0f);
    EXPECT_EQ(bmp.pixel(14, 14), 0xFF3366CCu);
}

TEST_F(TileMosaic, PolygonBoundsOfCorners)
{
    const TPointF one[] = {{3, -2}};
    const TRectF a = PolygonBounds(one, 1);
    EXPECT_EQ(a.Left, 3.0f);
    EXPECT_EQ(a.Right, 3.0f);
    EXPECT_EQ(a.Top, -2.0f);
    const TPointF tri[] = {{5, 1}, {-4, 7}, {2, -3}};
    const TRectF b = PolygonBounds(tri, 3);
    EXPECT_EQ(b.Left, -4.0f);
    EXPECT_EQ(b.Top, -3.0f);
    EXPECT_EQ(b.Right, 5.0f);
    EXPECT_EQ(b.Bottom, 7.0f);
}

TEST_F(TileMosaic, TileShowsOnlyInsideATriangle)
{
    SetLibrary({Rgb(250, 10, 10)});
    // A right triangle, 40 x 40 pixels, its right angle at the bottom left.
    SetPlan({PolyCell({{5, 5}, {5, 25}, {25, 25}}, 0xFF00FF00u, 0)});
    QImage bmp = Blank(60, 60, 0u);
    DrawTileMosaic(bmp, TPointF(), 10, 1.0f);
    EXPECT_EQ(bmp.pixel(16, 40), 0xFFFA0A0Au) << "inside: the tile's sample";
    EXPECT_EQ(bmp.pixel(40, 16), 0x00000000u) << "the bounds' other half stays as it was";
    EXPECT_EQ(bmp.pixel(55, 55), 0x00000000u);
}

TEST_F(TileMosaic, FractionalBoundsUseATruncatedPicture)
{
    // 10.7 pixels wide: a 10-pixel picture from the bounds' left edge, so
    // the column at 10.5.. gets only the outline, not the tile.
    SetLibrary({Rgb(250, 10, 10)});
    SetPlan({PolyCell({{0, 0}, {5.35f, 0}, {5.35f, 10}, {0, 10}}, 0xFF00FF00u, 0)});
    QImage bmp = Blank(20, 30, 0u);
    DrawTileMosaic(bmp, TPointF(), 10, 1.0f);
    EXPECT_EQ(bmp.pixel(5, 10), 0xFFFA0A0Au);
    EXPECT_EQ(qRed(bmp.pixel(10, 10)), 0) << "beyond the 10-pixel picture: outline only";
}

TEST_F(TileMosaic, CellsOnePixelAcrossStillShowTheirTile)
{
    // The outline's black half-pixels cover the thin cell, but the tile
    // beneath them still shows through in red.
    struct Case {
        const char *what;
        std::vector<TPointF> corners;  // cell units: one is two pixels
        QPoint pixel;
    };
    const Case cases[] = {
        {"1 pixel wide", {{5, 2}, {5.5f, 2}, {5.5f, 12}, {5, 12}}, {10, 14}},
        {"1 pixel high", {{2, 5}, {12, 5}, {12, 5.5f}, {2, 5.5f}}, {14, 10}},
    };
    SetLibrary({Rgb(250, 10, 10)});
    for (const Case &k : cases) {
        SetPlan({PolyCell(k.corners, 0xFF00FF00u, 0)});
        QImage bmp = Blank(30, 30, 0u), perCell = Blank(30, 30, 0u);
        DrawTileMosaic(bmp, TPointF(), 10, 1.0f);
        DrawTileMosaicPerCell(perCell, TPointF(), 10, 1.0f);
        for (const QImage &drawn : {bmp, perCell}) {
            const QRgb px = drawn.pixel(k.pixel);
            EXPECT_GT(qRed(px), 40) << k.what;
            EXPECT_LT(qGreen(px), 20) << k.what << ": the tile, not the cell's colour";
        }
    }
}

TEST_F(TileMosaic, SampleRectanglesOffTheSrcmapAreClipped)
{
    SetLibrary({Rgb(250, 10, 10), Rgb(10, 250, 10), Rgb(10, 10, 250), Rgb(200, 200, 0)});
    TileLib.Tiles[0].Sample.PicSrcRect = TRect{-5, -5, 5, 5};               // partly off
    TileLib.Tiles[1].Sample.PicSrcRect = TRect{500, 500, 600, 600};          // wholly off
    TileLib.Tiles[2].Sample.PicSrcRect = TRect{INT32_MIN, 0, INT32_MAX, 10};  // larger than the srcmap
    TileLib.Tiles[3].Sample.PicSrcRect = TRect{35, 0, 55, 10};              // past the srcmap's right edge at 40
    SetPlan({PolyCell({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, 0xFF00FF00u, 0),
             PolyCell({{10, 0}, {18, 0}, {18, 8}, {10, 8}}, 0xFF00FF00u, 1),
             PolyCell({{20, 0}, {28, 0}, {28, 8}, {20, 8}}, 0xFF00FF00u, 2),
             PolyCell({{30, 0}, {38, 0}, {38, 8}, {30, 8}}, 0xFF00FF00u, 3)});
    QImage bmp = Blank(90, 20, 0u);
    DrawTileMosaic(bmp, TPointF(), 10, 1.0f);
    EXPECT_EQ(bmp.pixel(8, 8), 0xFFFA0A0Au) << "the part on the srcmap, scaled";
    EXPECT_EQ(bmp.pixel(28, 8), 0x00000000u) << "no sample pixel: outline only";
    EXPECT_EQ(qAlpha(bmp.pixel(48, 8)), 255) << "the whole srcmap";
    for (int x : {62, 68, 74})
        EXPECT_EQ(bmp.pixel(x, 8), 0xFFC8C800u) << "cut at the right edge: only its own colour, at " << x;
}

TEST_F(TileMosaic, OneDrawingEqualsTheCellByCellDrawing)
{
    std::vector<TRGBAgs> colours;
    std::mt19937 rng(7);
    for (int i = 0; i < 12; ++i)
        colours.push_back(Rgb(uint8_t(rng()), uint8_t(rng()), uint8_t(rng())));
    SetLibrary(colours);
    // Some samples with an inner pattern, so scaling shows.
    for (int x = 0; x < SrcMapBmp.width(); x += 3)
        for (int y = 0; y < 10; y += 2)
            SrcMapBmp.setPixel(x, y, 0xFF000000u | rng());
    std::vector<TSimpleCell> cells;
    std::uniform_real_distribution<float> pos(-5, 105), size(1.5f, 9), turn(0, 6.2832f);
    for (int i = 0; i < 300; ++i) {
        const float cx = pos(rng), cy = pos(rng), r = size(rng), a = turn(rng);
        const int corners = 3 + int(rng() % 6);
        std::vector<TPointF> p;
        for (int k = 0; k < corners; ++k) {
            const float t = a + 6.2832f * float(k) / float(corners);
            p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        }
        const int32_t tile = int32_t(rng() % 14) - 1;  // untiled, tiled, and past the library's tiles
        cells.push_back(PolyCell(p, 0xFF000000u | rng(), tile));
    }
    // Two cells of one tile whose pictures, 20 x 300 and 21 x 44 pixels,
    // differ in both sides: each needs a picture of its own.
    std::vector<TSimpleCell> sizes{PolyCell({{0, 0}, {10, 0}, {10, 150}, {0, 150}}, 0xFF000000u, 3),
                                   PolyCell({{20, 0}, {30.5f, 0}, {30.5f, 22}, {20, 22}}, 0xFF000000u, 3)};
    for (const auto &[what, plan] : {std::pair{"many cells", &cells}, std::pair{"two sizes of one tile", &sizes}}) {
        SetPlan(*plan);
        for (int32_t mode : {0, 10}) {
            QImage fast = Blank(220, 320, 0xFF808080u), plain = Blank(220, 320, 0xFF808080u);
            DrawTileMosaic(fast, TPointF(), mode, 1.0f);
            DrawTileMosaicPerCell(plain, TPointF(), mode, 1.0f);
            EXPECT_TRUE(fast == plain) << what << " mode " << mode;
        }
    }
}

TEST_F(TileMosaic, CellsHiddenByLaterCellsDrawAsWhole)
{
    // Large cells piled on each other, so later ones hide whole blocks of
    // earlier ones: stars, squares past the edges, see-through display
    // colours (they hide nothing), and tiles with and without a sample.
    std::mt19937 rng(3);
    SetNoisyLibrary(6, rng);
    std::uniform_real_distribution<float> pos(-20, 170), size(10, 70), turn(0, 6.2832f), ratio(0.3f, 1.0f);
    std::vector<TSimpleCell> cells;
    for (int i = 0; i < 120; ++i) {
        const float r = size(rng);
        TSimpleCell c = StarCell(pos(rng), pos(rng), r, r * ratio(rng), 4 + 2 * int(rng() % 9), turn(rng));
        c.CellColor_AC = (i % 7 == 3 ? 0x80000000u : 0xFF000000u) | (rng() & 0xFFFFFFu);
        c.TileID = int32_t(rng() % 7) - 1;
        cells.push_back(c);
    }
    SetPlan(cells);
    for (int32_t mode : {0, 10}) {
        QImage fast = Blank(300, 250, 0u), plain = Blank(300, 250, 0u);
        DrawTileMosaic(fast, TPointF(), mode, 1.0f);
        DrawTileMosaicPerCell(plain, TPointF(), mode, 1.0f);
        EXPECT_TRUE(fast == plain) << "mode " << mode;
    }
}

TEST_F(TileMosaic, NormalPlansDrawAsCellByCell)
{
    SetLibrary({Rgb(200, 30, 30), Rgb(30, 200, 30), Rgb(30, 30, 200)});
    for (bool tiled : {false, true}) {
        NormalPlan(CellPlan, 600, 400, 300, tiled);
        for (int32_t i = 0; i < CellPlan.ct; ++i)
            CellPlan.Cells[i].TileID = tiled ? CellPlan.Cells[i].TileID % 3 : -1;
        for (int32_t mode : {0, 10}) {
            QImage fast = Blank(400, 300, 0u), plain = Blank(400, 300, 0u);
            DrawTileMosaic(fast, TPointF(), mode, 1.0f);
            DrawTileMosaicPerCell(plain, TPointF(), mode, 1.0f);
            EXPECT_TRUE(fast == plain) << "mode " << mode << (tiled ? ", tiles" : "");
        }
    }
}

TEST_F(TileMosaic, CraftedStarsFarPastThePicture)
{
    // Stars reaching far past a small picture: flat, they draw exactly as
    // one cell at a time; with tiles, the sample is drawn straight where the
    // cell shows, and a uniform sample gives the same colours inside.
    SetLibrary({Rgb(250, 10, 10), Rgb(10, 250, 10), Rgb(10, 10, 250)});
    CraftedStarPlan(CellPlan, 40, 120, 90, 150.0f, true);
    for (int32_t i = 0; i < CellPlan.ct; ++i)
        CellPlan.Cells[i].TileID %= 3;
    for (int32_t mode : {0, 10}) {
        QImage fast = Blank(120, 90, 0u), plain = Blank(120, 90, 0u);
        DrawTileMosaic(fast, TPointF(), mode, 1.0f);
        DrawTileMosaicPerCell(plain, TPointF(), mode, 1.0f);
        if (mode == 0) {
            EXPECT_TRUE(fast == plain);
            continue;
        }
        int differ = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                differ += fast.pixel(x, y) != plain.pixel(x, y);
        EXPECT_LT(differ, 120 * 90 / 20) << "only near outlines";
        EXPECT_EQ(qAlpha(fast.pixel(60, 45)), 255);
    }

    // One star around a picture: its sample fills it, whatever the star's size.
    SetPlan({StarCell(30, 20, 5000, 2500, 20, 0.1f)});
    CellPlan.Cells[0].TileID = 1;
    QImage one = Blank(120, 90, 0u);
    DrawTileMosaic(one, TPointF(), 10, 1.0f);
    EXPECT_EQ(one, Blank(120, 90, 0xFF0AFA0Au));
}

TEST_F(TileMosaic, BandsOnThreadsDrawAsOneThread)
{
    // Plans whose cells cross the borders of the bands: the same pixels for
    // any number of bands, flat and with tile pictures.
    std::mt19937 rng(21);
    SetNoisyLibrary(8, rng);
    constexpr int W = 300, H = 250;
    const auto retile = [&] {
        for (int32_t i = 0; i < CellPlan.ct; ++i)
            CellPlan.Cells[i].TileID = CellPlan.Cells[i].TileID < 0 ? -1 : CellPlan.Cells[i].TileID % 9 - 1;
    };
    std::uniform_real_distribution<float> pos(-20, 170), size(3, 70), turn(0, 6.2832f), ratio(0.05f, 1.0f);
    const auto piles = [&] {
        ClearCells();
        for (int i = 0; i < 200; ++i) {
            const float r = size(rng);
            TSimpleCell c = StarCell(pos(rng), pos(rng), r, r * ratio(rng), 3 + int(rng() % 18), turn(rng));
            c.CellColor_AC = (i % 7 == 3 ? 0x80000000u : 0xFF000000u) | (rng() & 0xFFFFFFu);
            c.TileID = int32_t(rng() % 9) - 1;
            CellPlan.Cells[CellPlan.ct++] = c;
        }
    };
    const auto straddling = [&] {
        // Thin bars along and across the borders of blocks and bands, a cell
        // whose tile picture is larger than the picture (made once for all
        // bands), and a star far past the picture.
        SetPlan({PolyCell({{-10, 15.9f}, {160, 16.1f}, {160, 16.6f}, {-10, 16.4f}}, 0xFF00FF00u, 2),
                 PolyCell({{5, 31.5f}, {140, 32.5f}, {140, 33}, {5, 32}}, 0xFF0000FFu),
                 PolyCell({{20.3f, 10.2f}, {140.7f, 12}, {135, 118.4f}, {24, 110}}, 0xFF000000u, 3),
                 PolyCell({{-65.3f, -90}, {215, -89.6f}, {214.5f, 190}, {-65, 190.2f}}, 0xFF000000u, 6),
                 PolyCell({{70, -5}, {71, -5}, {71.5f, 130}, {70.2f, 130}}, 0xFFFF0000u, 4),
                 StarCell(75, 62, 900, 20, 20, 0.3f),
                 PolyCell({{10, 47.8f}, {150, 48.2f}, {150, 49}, {10, 48.5f}}, 0x40FFFFFFu, 5)});
        CellPlan.Cells[5].TileID = 1;
    };
    const std::pair<const char *, std::function<void()>> plans[] = {
        {"piles of stars", piles},
        {"normal cells", [&] { NormalPlan(CellPlan, 500, W, H, true); retile(); }},
        {"crafted stars", [&] { CraftedStarPlan(CellPlan, 60, W, H, 300.0f, true); retile(); }},
        {"crafted thin stars", [&] { CraftedStarPlan(CellPlan, 60, W, H, 300.0f, true, true); retile(); }},
        {"cells across the bands", straddling},
    };
    for (const auto &[what, make] : plans) {
        make();
        for (int32_t mode : {0, 10}) {
            QImage one = Blank(W, H, 0xFF808080u);
            DrawTileMosaicInBands(one, mode, 1);
            for (int32_t bands : {2, 3, 8}) {
                QImage banded = Blank(W, H, 0xFF808080u);
                DrawTileMosaicInBands(banded, mode, bands);
                EXPECT_TRUE(banded == one) << what << ", mode " << mode << ", " << bands << " bands";
            }
        }
    }
}

// ---- Matching ----

TEST_F(TileMosaic, NearestTileRules)
{
    struct Case {
        const char *what;
        std::vector<TRGBAgs> tiles;
        std::vector<int> disabled;
        TRGBAgs colour;
        int32_t expected;
    };
    const Case cases[] = {
        {"equal distances: the lower index", {Rgb(0, 0, 0), Rgb(20, 0, 0), Rgb(0, 20, 0)}, {0}, Rgb(10, 10, 0), 1},
        {"a disabled exact match is never chosen", {Rgb(90, 0, 0), Rgb(10, 10, 10), Rgb(0, 0, 0)}, {1}, Rgb(10, 10, 10), 2},
        {"tile 0 disabled: the search starts at tile 1", {Rgb(0, 0, 0), Rgb(200, 0, 0), Rgb(255, 0, 0)}, {0}, Rgb(0, 0, 0), 1},
        {"no tile enabled", {Rgb(1, 2, 3), Rgb(4, 5, 6)}, {0, 1}, Rgb(4, 5, 6), 0},
        {"an empty library", {}, {}, Rgb(4, 5, 6), 0},
    };
    for (const Case &k : cases) {
        SetLibrary(k.tiles);
        for (int d : k.disabled)
            TileLib.Tiles[d].ItemEnable = 0;
        EXPECT_EQ(FindNearestTile(k.colour), k.expected) << k.what;
    }
    // Only tiles below the count take part, whatever the slots behind it hold.
    SetLibrary({Rgb(100, 100, 100), Rgb(0, 0, 0)});
    TileLib.TileCount = 1;
    EXPECT_EQ(FindNearestTile(Rgb(0, 0, 0)), 0);
}

TEST_F(TileMosaic, SpreadingReachesCellsStrictlyWithinRange)
{
    // Cells 1, 2, 3 at 5, 10 and 15 from cell 0, whose error is (+20, -20, 0).
    const TRGBAgs own = Rgb(100, 60, 50), tile = Rgb(80, 80, 50), other = Rgb(50, 50, 50);
    struct Case {
        float range;
        std::vector<int> gray;  // the neighbours' red after the spreading
    };
    const Case cases[] = {
        {10.0f, {70, 50, 50}},   // only the cell at 5, in full (N = 1)
        {10.01f, {60, 60, 50}},  // the cells at 5 and 10, half each
        {0.0f, {50, 50, 50}},    // no distance is below 0
    };
    for (const Case &k : cases) {
        SetPlan({CellAt(0, 0, own), CellAt(5, 0, other), CellAt(0, 10, other), CellAt(15, 0, other)});
        DiffuseCellError(0, tile, k.range);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(CellPlan.Cells[j].CellColor_dithered.R, k.gray[size_t(j - 1)]) << "range " << k.range << " cell " << j;
            EXPECT_EQ(CellPlan.Cells[j].CellColor_dithered.G, 100 - k.gray[size_t(j - 1)]) << "range " << k.range;
            EXPECT_EQ(CellPlan.Cells[j].CellColor_dithered.B, 50);
        }
        EXPECT_EQ(CellPlan.Cells[0].CellColor_dithered.R, 100) << "the cell itself keeps its colour";
    }

    // A cell that already has a tile receives nothing, however near.
    SetPlan({CellAt(0, 0, own), CellAt(1, 0, other), CellAt(2, 0, other)});
    CellPlan.Cells[1].TileID = 3;
    DiffuseCellError(0, tile, 10.0f);
    EXPECT_EQ(CellPlan.Cells[1].CellColor_dithered.R, 50);
    EXPECT_EQ(CellPlan.Cells[2].CellColor_dithered.R, 70);
}

TEST_F(TileMosaic, SpreadingReachesTheFirst101CellsInPlanOrder)
{
    // Cell 0 is 101 units too red; 150 untiled cells on top of it.
    std::vector<TSimpleCell> cells{CellAt(0, 0, Rgb(201, 0, 0))};
    for (int i = 0; i < 150; ++i)
        cells.push_back(CellAt(0.001f * float(i % 7), 0, Rgb(0, 0, 0)));
    SetPlan(cells);
    DiffuseCellError(0, Rgb(100, 0, 0), 5.0f);
    for (int j = 1; j <= 150; ++j)
        EXPECT_EQ(CellPlan.Cells[j].CellColor_dithered.R, j <= 101 ? 1 : 0) << j;
}

TEST_F(TileMosaic, MatchingGivesEveryCellATileAndCountsThem)
{
    SetLibrary({Rgb(0, 0, 0), Rgb(255, 255, 255)});
    SetPlan({CellAt(0, 0, Rgb(10, 10, 10)), CellAt(50, 0, Rgb(240, 240, 240)), CellAt(99, 0, Rgb(20, 0, 0))});
    TileLib.Tiles[0].usecount = 77;
    AssignTilesToCells();
    EXPECT_EQ(CellPlan.Cells[0].TileID, 0);
    EXPECT_EQ(CellPlan.Cells[1].TileID, 1);
    EXPECT_EQ(CellPlan.Cells[2].OrgTileID, 0);
    EXPECT_EQ(TileLib.Tiles[0].usecount, 2);
    EXPECT_EQ(TileLib.Tiles[1].usecount, 1);

    // An empty library still gives every cell tile 0.
    SetLibrary({});
    ResetCellTiles();
    AssignTilesToCells();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CellPlan.Cells[i].TileID, 0);
}

TEST_F(TileMosaic, IndexedMatchingEqualsTheScans)
{
    std::mt19937 rng(11);
    // A full library with repeated colours (ties) and some disabled tiles.
    std::vector<TRGBAgs> colours;
    for (int i = 0; i < TileLibCapacity; ++i)
        colours.push_back(i % 9 == 4 ? colours[size_t(i / 2)] : Rgb(uint8_t(rng()), uint8_t(rng()), uint8_t(rng())));
    SetLibrary(colours);
    for (int i = 0; i < TileLibCapacity; i += 13)
        TileLib.Tiles[i].ItemEnable = 0;
    // Spread cells with a dense corner, so that neighbours lie across
    // several grid buckets and more than 101 of them are in range.
    std::vector<TSimpleCell> spread;
    std::uniform_real_distribution<float> pos(0, 300), corner(40, 60);
    for (int i = 0; i < 1200; ++i)
        spread.push_back(CellAt(pos(rng), pos(rng), Rgb(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()))));
    for (int i = 0; i < 300; ++i)
        spread.push_back(CellAt(corner(rng), corner(rng), Rgb(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()))));
    std::shuffle(spread.begin(), spread.end(), rng);
    // The same with odd centres; the far one puts every other cell into one bucket.
    std::vector<TSimpleCell> odd = spread;
    odd[5].Center = TPointF(std::nanf(""), 3);
    odd[6].Center = TPointF(1e30f, -1e30f);
    odd[7].Center = odd[8].Center;  // distance 0
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto &[what, cells] : {std::pair{"spread", &spread}, std::pair{"odd centres", &odd}})
        for (bool dither : {false, true})
            for (float range : {0.0f, 3.0f, 10.0f, 30.0f, 1000.0f, inf, std::nanf("")}) {
                TileMosaicCfg.render_dither = dither;
                TileMosaicCfg.render_ditherRange = range;
                SetPlan(*cells);
                AssignTilesToCellsByScan();
                std::vector<TSimpleCell> plain(CellPlan.Cells, CellPlan.Cells + CellPlan.ct);
                std::vector<int32_t> plainCounts;
                for (const TTile2022 &t : TileLib.Tiles)
                    plainCounts.push_back(t.usecount);
                SetPlan(*cells);
                AssignTilesToCells();
                EXPECT_EQ(std::memcmp(plain.data(), CellPlan.Cells, plain.size() * sizeof(TSimpleCell)), 0)
                    << what << " dither " << dither << " range " << range;
                for (int i = 0; i < TileLibCapacity; ++i)
                    ASSERT_EQ(TileLib.Tiles[i].usecount, plainCounts[size_t(i)]) << what << " " << i;
            }
}
