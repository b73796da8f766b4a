/*
 * Tests the geometry helpers against hand-worked values: turning a vertex about a centre, 3×3
 * matrix products, edge normal angles, tile outlines built by kind and by ID, placing and drawing
 * tiles, tile groups, ellipse points, and a polyline's bounded point store. Floating results are
 * compared within 1e-5, and normal angles within 1e-12.
 */
#include "OOPolyBasic.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double Pi = std::numbers::pi;
}

// The vertex is turned about (cx, cy). For example, (11, 5) about (10, 5) by π/2 has offset (1,
// 0), which becomes (0, 1), giving (10, 6). A vertex on the centre stays put for any angle.
TEST(PolyBasic, TransformVertex)
{
    struct Case {
        TVertex v;
        double cx, cy, angle;
        TVertex expect;
    } cases[] = {
        {{3, 4}, 10, -2, 0.0, {3, 4}},
        {{11, 5}, 10, 5, Pi / 2, {10, 6}},
        {{1, 0}, 0, 0, Pi, {-1, 0}},
        {{2, 7}, 2, 7, 1.234, {2, 7}},
        {{0, 0}, 1, 1, -Pi / 2, {0, 2}},
    };
    for (const Case &c : cases) {
        const TVertex r = TransformVertex(c.v, c.cx, c.cy, c.angle);
        EXPECT_NEAR(r.X, c.expect.X, 1e-5);
        EXPECT_NEAR(r.Y, c.expect.Y, 1e-5);
    }
}

TEST(PolyBasic, Matrices)
{
    const Tmat33 A{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    const Tmat33 B{{{0, 1, 0}, {1, 0, 0}, {0, 0, 2}}};
    // A row-by-column product. B swaps A's first two columns and doubles the third, so row (1, 2,
    // 3) becomes (2, 1, 6).
    const Tmat33 C = MatMul33(A, B);
    const double expect[3][3] = {{2, 1, 6}, {5, 4, 12}, {8, 7, 18}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(C.m[i][j], expect[i][j]);
    // Each entry is a row's first element minus its third: 1 − 3, 4 − 6, 7 − 9, which is −2 every
    // time.
    const Tmat31 v = MatMulVec3(A, Tmat31{{1, 0, -1}});
    EXPECT_EQ(v.m[0], -2);
    EXPECT_EQ(v.m[1], -2);
    EXPECT_EQ(v.m[2], -2);
}

// The five expectations fit atan2(dy, −dx). The rightward edge must land on −π rather than the
// equal angle π, so a change at the branch cut fails at the 1e-12 tolerance.
TEST(PolyBasic, NormalAngle)
{
    struct Case {
        TVertex p0, p1;
        double expect;
    } cases[] = {
        {{0, 0}, {0, 10}, Pi / 2},
        {{0, 0}, {10, 0}, -Pi},
        {{10, 0}, {0, 0}, 0.0},
        {{0, 10}, {0, 0}, -Pi / 2},
        {{0, 0}, {10, 10}, Pi / 2 + Pi / 4},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(NormalAngle(c.p0, c.p1), c.expect, 1e-12);
}

// With sizes 20 and 10: kind 0 is a 4-point rectangle with corners (−10, −5) to (10, 5). Kind 2
// has 3 points. Kind 3 has 36 points on an ellipse with half-axes 10 and 5, where point i sits at
// (i + 1)·10°: point 8 is at 90°, giving (0, 5), and point 35 is at 360°, giving (10, 0). An
// unknown kind gives no points.
TEST(PolyBasic, TileShapes)
{
    const TooTile r = MakeTileShape(0, 20, 10);
    ASSERT_EQ(r.Pcount, 4);
    EXPECT_EQ(r.points[0].X, -10.0f);
    EXPECT_EQ(r.points[2].Y, 5.0f);
    const TooTile d = MakeTileShape(1, 20, 10);
    EXPECT_EQ(d.points[1].X, 10.0f);
    EXPECT_EQ(d.points[1].Y, 0.0f);
    const TooTile t = MakeTileShape(2, 20, 10);
    ASSERT_EQ(t.Pcount, 3);
    EXPECT_EQ(t.points[0].Y, -5.0f);
    const TooTile e = MakeTileShape(3, 20, 10);
    ASSERT_EQ(e.Pcount, 36);
    EXPECT_NEAR(e.points[8].X, 0.0f, 1e-5);
    EXPECT_NEAR(e.points[8].Y, 5.0f, 1e-5);
    EXPECT_NEAR(e.points[35].X, 10.0f, 1e-5);
    EXPECT_NEAR(e.points[35].Y, 0.0f, 1e-5);
    EXPECT_EQ(MakeTileShape(9, 20, 10).Pcount, 0);
}

// Points 0 and 2 are opposite corners, so their differences give the sides a × b. In every case
// the step is the longer side plus 5. IDs −1 and 1000 fall back to the same 25×25 tile as ID 7.
TEST(PolyBasic, TilesByID)
{
    struct Case {
        int id;
        float a, b, step;
    } cases[] = {{0, 10, 10, 15}, {1, 15, 10, 20}, {2, 10, 15, 15}, {3, 15, 15, 20}, {4, 20, 15, 25},
                 {5, 15, 20, 20}, {6, 20, 20, 25}, {7, 25, 25, 30}, {-1, 25, 25, 30}, {1000, 25, 25, 30}};
    for (const Case &c : cases) {
        const TooTile t = TileFromID(c.id);
        EXPECT_EQ(t.Pcount, 4);
        EXPECT_EQ(t.points[2].X - t.points[0].X, c.a) << c.id;
        EXPECT_EQ(t.points[2].Y - t.points[0].Y, c.b) << c.id;
        EXPECT_EQ(TileIDToStep(c.id), c.step) << c.id;
    }
    const TooTile t4 = TileFromID(4);
    // ID 4 is 20×15 and centred on the origin, so its corners are at ±10 and ±7.5, starting at
    // (−10, −7.5) and moving along x first.
    const TVertex expect[] = {{-10, -7.5f}, {10, -7.5f}, {10, 7.5f}, {-10, 7.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t4.points[i].X, expect[i].X);
        EXPECT_EQ(t4.points[i].Y, expect[i].Y);
    }
}

TEST(PolyBasic, PlaceTile)
{
    const TooTile shape = TileFromID(0);
    // ID 0 is 10×10, so its corner (−5, −5) shifted to the centre (100, 50) lands at (95, 45).
    const TooTile moved = PlaceTile(shape, {100, 50}, 0.0f);
    EXPECT_EQ(moved.Center.X, 100.0f);
    EXPECT_EQ(moved.points[0].X, 95.0f);
    EXPECT_EQ(moved.points[0].Y, 45.0f);
    // The turn is applied about the origin before the shift. (−10, −5) by π/2 gives x = 0·(−10) −
    // 1·(−5) = 5 and y = −10.
    const TooTile turned = PlaceTile(MakeTileShape(0, 20, 10), {0, 0}, float(Pi / 2));
    EXPECT_NEAR(turned.points[0].X, 5.0f, 1e-5);   // (-10, -5) turned a quarter
    EXPECT_NEAR(turned.points[0].Y, -10.0f, 1e-5);
    TooTile empty = shape;
    empty.Pcount = 0;
    empty.Rotate = 0.75;
    // With Pcount 0, no point is moved, so point 0 keeps −5. The centre is still set, and Rotate
    // keeps the shape's 0.75 instead of the 1.0 passed in.
    const TooTile placed = PlaceTile(empty, {7, 8}, 1.0f);
    EXPECT_EQ(placed.Center.X, 7.0f);
    EXPECT_EQ(placed.points[0].X, -5.0f);
    EXPECT_EQ(placed.Rotate, 0.75);
}

TEST(PolyBasic, DrawTileStrokesTheOutline)
{
    QImage img(40, 40, QImage::Format_ARGB32);
    // A fill of 0 leaves every pixel transparent black, so any non-zero red shows where the pen
    // reached.
    img.fill(0);
    QPainter p(&img);
    p.setPen(QPen(QColor(255, 0, 0), 1.0));
    DrawTile(PlaceTile(TileFromID(0), {20, 20}, 0.0f), p);
    p.end();
    EXPECT_EQ(img.pixel(20, 20), 0u);               // inside stays empty
    EXPECT_NE(qRed(img.pixel(20, 15)), 0);          // top edge
}

TEST(PolyBasic, TileGroupAndEllipse)
{
    TooTileGroup g;
    // addtile appends a copy and counts it. ID 2 is 10×15, so its lower corner is at y = 7.5.
    g.addtile(TileFromID(1));
    g.addtile(TileFromID(2));
    EXPECT_EQ(g.TileCount, 2);
    ASSERT_EQ(g.Tiles.size(), 2u);
    EXPECT_EQ(g.Tiles[1].points[2].Y, 7.5f);
    TooEllipse e;
    e.Center = {10, 10};
    e.L = 5;
    e.W = 2;
    e.Rotate = Pi / 2;
    const TVertex p = e.getpoint(0.0);  // (15, 10) turned a quarter about the centre
    EXPECT_NEAR(p.X, 10.0f, 1e-5);
    EXPECT_NEAR(p.Y, 15.0f, 1e-5);
}

TEST(PolyBasic, PolyLinePoints)
{
    TooPolyLine pl;
    // findpoint gives −1 on an empty line. Matches are 1-based and must lie strictly less than 10
    // away, with the later point winning. From (0, 0), point (3, 4) is 5 away, so index 1 is
    // returned.
    EXPECT_EQ(pl.findpoint(0, 0), -1);
    // A fresh polyline is opaque black.
    EXPECT_EQ(pl.color, 0xFF000000u);
    pl.addpoint({3, 4});
    pl.addpoint({6, 8});
    pl.addpoint({40, 0});
    EXPECT_EQ(pl.count, 3);
    EXPECT_EQ(pl.findpoint(5, 6), 2);   // both in range: the later wins
    EXPECT_EQ(pl.findpoint(0, 0), 1);   // (6, 8) is exactly 10 away
    // (40, 0) is exactly 10 away, so it does not match.
    EXPECT_EQ(pl.findpoint(30, 0), -1);
    pl.Offset = {1, -1};
    // The offset is added to every point and then zeroed. Point() is 1-based, so Point(1) is (3,
    // 4) moved to x = 4.
    pl.applyOffest();
    EXPECT_EQ(pl.Point(1).X, 4.0f);
    EXPECT_EQ(pl.Point(3).X, 41.0f);
    EXPECT_EQ(pl.Offset.X, 0.0f);
    for (int i = 0; i < 200; ++i)
        pl.addpoint({0, 0});
    // Points past capacity are dropped, so the count stops at TooPolyLineSlots.
    EXPECT_EQ(pl.count, TooPolyLineSlots);
    pl.CloseLine = true;
    // Clearing resets the count but leaves CloseLine set.
    pl.clear();
    EXPECT_EQ(pl.count, 0);
    EXPECT_TRUE(pl.CloseLine);
}

TEST(PolyBasic, PolyLineCountOutsideItsSlots)
{
    // A count set from outside never walks past the 101 slots.
    TooPolyLine pl;
    pl.points[100] = {1, 1};
    // Counts of 102 and 100000 act as 101, so slot 100 moves each time. A negative count touches
    // nothing.
    for (int count : {102, 100000, -3}) {
        pl.count = count;
        pl.Offset = {1, 0};
        pl.applyOffest();
        EXPECT_EQ(pl.Offset.X, 0.0f);
        EXPECT_EQ(pl.findpoint(-1000, -1000), -1) << count;
    }
    pl.count = 500;
    // Slot 100, 1-based index 101, started at (1, 1) and now sits at (3, 1).
    EXPECT_EQ(pl.findpoint(3, 1), 101);  // moved twice, by (1, 0) each
}
