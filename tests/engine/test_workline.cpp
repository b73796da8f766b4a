/*
 * Exercises Tooline, the editable line object, and the free geometry and drawing helpers around
 * it, all through GoogleTest cases. Lines are built by MakeLine, which sets the type first and
 * then appends control points. Geometry cases check control-point bookkeeping, assign, Offset and
 * rotate, the angle helpers, the 200-sample smoothing in GetSmoothPoints, and the ellipse paths.
 * Drawing cases paint into transparent ARGB images through QPainter and test single pixels by
 * their alpha, so any drawn stroke shows as nonzero alpha. DrawSmoothPoints reads the global
 * DrawingPPI, which its test sets and then restores.
 */
#include "OODrawing.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// Each point is added with PointType 0. LineType is set before the points are added, in case
// adding depends on it.
std::unique_ptr<Tooline> MakeLine(TLineType type, const std::vector<TPointF> &pts)
{
    auto l = std::make_unique<Tooline>();
    l->LineType = type;
    for (const auto &p : pts)
        l->AddCtrlPoint(p, 0);
    return l;
}

// Fills with 0, which is fully transparent, so an untouched canvas compares equal to a fresh one
// and any painted pixel has nonzero alpha.
QImage Canvas(int w = 300, int h = 300)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(0);
    return img;
}

// Searches the (2r+1)×(2r+1) square around (x, y), so r = 1 checks 9 pixels and tolerates
// antialiasing offsets. img.valid() skips pixels that fall outside the image.
bool Painted(const QImage &img, int x, int y, int r = 1)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (img.valid(x + dx, y + dy) && qAlpha(img.pixel(x + dx, y + dy)) != 0)
                return true;
    return false;
}

// Works in double so summed sample distances are not skewed by float rounding.
double Dist(TPointF a, TPointF b) { return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y); }

} // namespace

TEST(WorkLine, CreateAndClear)
{
    Tooline l;
    EXPECT_TRUE(l.IsNew);
    EXPECT_EQ(l.data.cpcount, 0);
    EXPECT_EQ(l.data.Color, 0xFF000000u);
    EXPECT_EQ(l.data.BaseWidth, 1.0f);
    EXPECT_EQ(l.data.HeadPct, 0.0f);
    EXPECT_EQ(l.LineType, LTbSPLine);
    EXPECT_EQ(l.SelectedCPID, 0);

    // Each of these fields is changed so the checks below can show which ones clear() resets and
    // which it leaves alone.
    l.LineType = LTPolygon;
    l.data.HeadPct = 0.25f;
    l.DraggingCPID = 3;
    l.Selected = true;
    l.IsNew = false;
    l.IsArrayed = true;
    l.Tilecount = 4;
    l.data.Color = 0xFF112233;
    l.AddCtrlPoint(TPointF(5, 6), 0);
    // clear() resets IsNew, Selected, IsArrayed, the counts and the colour. LineType, HeadPct and
    // DraggingCPID keep their values.
    l.clear();
    EXPECT_TRUE(l.IsNew);
    EXPECT_FALSE(l.Selected);
    EXPECT_FALSE(l.IsArrayed);
    EXPECT_EQ(l.cpcount, 0);
    EXPECT_EQ(l.Tilecount, 0);
    EXPECT_EQ(l.data.Color, 0xFF000000u);
    EXPECT_EQ(l.LineType, LTPolygon);
    EXPECT_EQ(l.data.HeadPct, 0.25f);
    EXPECT_EQ(l.DraggingCPID, 3);
    EXPECT_EQ(l.data.CP[0].Pos.X, 5.0f);  // slots keep their contents
}

TEST(WorkLine, AddCtrlPointStopsAtOneHundred)
{
    Tooline l;
    // This is 101 attempts, one more than the capacity, so the last call must be ignored. 266 =
    // 256 + 10, so only 10 survives in the stored PointType.
    for (int i = 0; i < 101; ++i)
        l.AddCtrlPoint(TPointF(float(i), 0), 266);
    EXPECT_EQ(l.cpcount, 100);
    EXPECT_EQ(l.data.CP[99].Pos.X, 99.0f);
    EXPECT_EQ(l.data.CP[0].PointType, 10);  // the low byte
    EXPECT_EQ(l.data.CP[100].Pos.X, 0.0f);

    // A count from a damaged file is read as held to 0..100.
    struct Case {
        int32_t count, after;
    } cases[] = {{-5, 1}, {0, 1}, {100, 100}, {150, 150}};
    for (const Case &c : cases) {
        Tooline d;
        d.data.cpcount = c.count;
        d.AddCtrlPoint(TPointF(7, 8), 0);
        EXPECT_EQ(d.cpcount, c.after) << c.count;
        if (c.after == 1)
            EXPECT_EQ(d.data.CP[0].Pos.X, 7.0f) << c.count;
        // Slot 100 lies past the 100 usable points and must never be written.
        EXPECT_EQ(d.data.CP[100].Pos.X, 0.0f) << c.count;
    }
}

TEST(WorkLine, DeleteCtrlPoint)
{
    struct Case {
        int cpid;
        std::vector<float> xs;
    } cases[] = {
        {-1, {0, 1, 2, 3}}, {4, {0, 1, 2, 3}}, {9, {0, 1, 2, 3}},
        {0, {1, 2, 3}},     {1, {0, 2, 3}},    {3, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        auto l = MakeLine(LTpolyline, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
        l->DeleteCtrlPoint(c.cpid);
        ASSERT_EQ(l->cpcount, int(c.xs.size())) << c.cpid;
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ(l->data.CP[i].Pos.X, c.xs[i]) << c.cpid;
    }
    Tooline empty;
    // Deleting from an empty line must leave the count at 0.
    empty.DeleteCtrlPoint(0);
    EXPECT_EQ(empty.cpcount, 0);
}

TEST(WorkLine, FindCtrlPoint)
{
    auto l = MakeLine(LTpolyline, {{0, 0}, {3, 4}, {4, 4}});
    struct Case {
        TPointF p;
        float distance;
        int expect;
    } cases[] = {
        {{0, 0}, 5.0f, 0},   // two in range: the lower index
        {{3, 9}, 5.0f, -1},  // (3, 4) is exactly 5 away
        {{3, 9}, 5.01f, 1},
        {{4, 4.5f}, 1.0f, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(l->findCtrlPoint(c.p, c.distance), c.expect);
    EXPECT_EQ(Tooline().findCtrlPoint({0, 0}, 100.0f), -1);
}

TEST(WorkLine, AssignCopiesTheLineButKeepsOwnBookkeeping)
{
    auto src = MakeLine(LTEllipse, {{1, 2}, {3, 4}});
    src->SelectedCPID = 5;
    src->LineLength = 77;
    src->Color = 0xFF0000FF;
    src->Dash = 2;
    src->ID = 9;
    src->DraggingCPID = 1;
    src->DragOffset = TPointF(7, 8);
    src->Selected = true;
    src->Tilecount = 1;
    src->Tiles[0] = TileFromID(3);
    src->data.CP[100].Pos = TPointF(42, 42);
    Tooline dst;
    dst.SelectedCPID = 2;
    // dst keeps its own SelectedCPID, LineLength, Color and Dash. It takes src's ID, type, drag
    // and selection state, all control-point slots including slot 100, and its tiles.
    dst.assign(*src);
    EXPECT_EQ(dst.SelectedCPID, 2);
    EXPECT_EQ(dst.LineLength, 0.0f);
    EXPECT_EQ(dst.Color, 0u);
    EXPECT_EQ(dst.Dash, 0);
    EXPECT_EQ(dst.ID, 9);
    EXPECT_EQ(dst.LineType, LTEllipse);
    EXPECT_EQ(dst.DraggingCPID, 1);
    EXPECT_EQ(dst.DragOffset.Y, 8.0f);
    EXPECT_TRUE(dst.Selected);
    EXPECT_EQ(dst.cpcount, 2);
    EXPECT_EQ(dst.data.CP[100].Pos.X, 42.0f);
    EXPECT_EQ(dst.Tilecount, 1);
    EXPECT_EQ(dst.Tiles[0].points[2].X, 7.5f);
}

TEST(WorkLine, OffsetAndRotate)
{
    auto l = MakeLine(LTpolyline, {{10, 0}, {0, 0}});
    l->Offset(TPointF(1, 2));
    EXPECT_EQ(l->data.CP[0].Pos.X, 11.0f);
    EXPECT_EQ(l->data.CP[1].Pos.Y, 2.0f);
    // The pivot (1, 2) is CP1 itself, so CP1 stays put. CP0 sits at (11, 2), offset (10, 0); a
    // quarter turn makes the offset (0, 10), which gives (1, 12).
    l->rotate(TPointF(1, 2), float(Pi / 2));
    EXPECT_NEAR(l->data.CP[0].Pos.X, 1.0f, 1e-5);
    EXPECT_NEAR(l->data.CP[0].Pos.Y, 12.0f, 1e-5);
    EXPECT_NEAR(l->data.CP[1].Pos.X, 1.0f, 1e-5);
}

TEST(WorkLine, SegmentAngle)
{
    struct Case {
        TPointF p0, p1;
        double expect;
    } cases[] = {
        {{0, 0}, {1, 0}, Pi}, {{1, 0}, {0, 0}, 0}, {{0, 1}, {0, 0}, Pi / 2}, {{0, -1}, {0, 0}, 3 * Pi / 2},
        {{5, 5}, {5, 5}, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(SegmentAngle(c.p0, c.p1), c.expect, 1e-6);
}

TEST(WorkLine, UnwrapAngle)
{
    struct Case {
        float prev, a;
        double expect;
    } cases[] = {
        {0, float(3 * Pi / 2), -Pi / 2}, {0, float(-3 * Pi / 2), Pi / 2}, {10, 0, 4 * Pi},
        {0, 1, 1},                       {-20, 20, 20 - 6 * 2 * Pi},     {0, 1e9f, std::remainder(1e9, 2 * Pi)},
    };
    for (const Case &c : cases) {
        const float r = UnwrapAngle(c.prev, c.a);
        // The tolerance grows with the magnitude, because a float near 1e9 cannot hold the
        // reduction to 1e-4.
        EXPECT_NEAR(r, c.expect, 1e-4 * std::max(1.0, std::fabs(c.expect))) << c.prev << " " << c.a;
        EXPECT_LE(std::fabs(double(r) - c.prev), Pi + 1e-4);
    }
    // An infinite input has no remainder and comes back as infinity.
    EXPECT_TRUE(std::isinf(UnwrapAngle(0, INFINITY)));
}

TEST(WorkLine, SmoothPointsOfAnOpenSpline)
{
    const std::vector<TPointF> pts = {{10, 10}, {80, 120}, {150, 20}, {260, 200}};
    auto l = MakeLine(LTbSPLine, pts);
    // The range covers control points 0 to 3. Zero ramp lengths mean no tapering.
    const Tcp200 s = l->GetSmoothPoints(0, 3, 0.0, 0.0, 0.0);
    EXPECT_NEAR(s.p[0].Pos.X, 10.0f, 1e-4);
    EXPECT_EQ(s.p[199].Pos.X, 260.0f);  // exactly the last control point
    EXPECT_EQ(s.p[199].Pos.Y, 200.0f);
    double len = 0;
    for (int i = 1; i < 200; ++i)
        len += Dist(s.p[i - 1].Pos, s.p[i].Pos);
    // Length must equal the polyline length summed over all 199 steps between the 200 samples.
    EXPECT_NEAR(s.Length, len, 0.01);
    // Ramps of no length leave the base width everywhere.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(s.p[i].WD, 1.0f);
    // Dir is unwrapped along the curve, so consecutive samples never jump by more than half a
    // turn.
    for (int i = 1; i < 200; ++i)
        EXPECT_LE(std::fabs(s.p[i].Dir - s.p[i - 1].Dir), Pi);
    EXPECT_LE(s.p[0].Dir, Pi);
}

TEST(WorkLine, SmoothPointsNeedThreePoints)
{
    auto l = MakeLine(LTbSPLine, {{0, 0}, {5, 5}});
    Tcp200 s;
    s.Length = -7;
    s.p[0].Pos = TPointF(3, 3);
    // This is the output-parameter overload. With only two control points it must leave s exactly
    // as it was, sentinels included.
    l->GetSmoothPoints(0, 1, 0, 0, 0, s);
    EXPECT_EQ(s.Length, -7.0f);
    EXPECT_EQ(s.p[0].Pos.X, 3.0f);
}

TEST(WorkLine, ClosedSplineClosesFromFourPoints)
{
    // With three points the region spline stays open and ends on its last control point.
    auto three = MakeLine(LTSpRegion, {{0, 0}, {100, 0}, {100, 100}});
    const Tcp200 a = three->GetSmoothPoints(0, 2, 0, 0, 0);
    EXPECT_EQ(a.p[199].Pos.X, 100.0f);
    EXPECT_EQ(a.p[199].Pos.Y, 100.0f);
    auto four = MakeLine(LTSpRegion, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    const Tcp200 b = four->GetSmoothPoints(0, 3, 0, 0, 0);
    // With four points the curve closes: the last sample meets the first.
    EXPECT_NEAR(b.p[199].Pos.X, b.p[0].Pos.X, 1e-3);
    EXPECT_NEAR(b.p[199].Pos.Y, b.p[0].Pos.Y, 1e-3);
    EXPECT_NEAR(b.p[0].Pos.X, 0.0f, 1e-3);
    // Around the loop the directions turn one full turn without jumps.
    for (int i = 1; i < 200; ++i)
        EXPECT_LE(std::fabs(b.p[i].Dir - b.p[i - 1].Dir), 0.5);
    EXPECT_NEAR(std::fabs(b.p[198].Dir - b.p[0].Dir), 2 * Pi, 0.2);
}

TEST(WorkLine, WidthRamps)
{
    // A straight line 199 long sampled about every unit.
    auto l = MakeLine(LTbSPLine, {{0, 0}, {99.5f, 0}, {199, 0}});
    l->data.BaseWidth = 2.0f;
    l->LineLength = 199.0f;
    // LineLength 199 with ramps of 20 and 40 makes the width rise from 0 to the base over the
    // first 20 units of walked length. It holds at 2.0 until 159 = 199 − 40, then falls back to 0.
    const Tcp200 s = l->GetSmoothPoints(0, 2, 0.0, 20.0, 40.0);
    double L = 0;
    for (int i = 1; i < 200; ++i) {
        L += Dist(s.p[i - 1].Pos, s.p[i].Pos);
        double w = 2.0;
        if (L <= 20.0)
            w = 2.0 * L / 20.0;
        if (L >= 159.0)
            w = 2.0 * (1.0 - (L - 159.0) / 40.0);
        EXPECT_NEAR(s.p[i].WD, w, 1e-5) << i;
    }
    EXPECT_EQ(s.p[0].WD, s.p[1].WD);
    // Sample 10 lies about 10 units along the line, so its width is 2·10/20 = 1.
    EXPECT_NEAR(s.p[10].WD, 1.0f, 0.01);
    EXPECT_NEAR(s.p[100].WD, 2.0f, 1e-6);
    EXPECT_NEAR(s.p[199].WD, 0.0f, 0.01);
}

TEST(WorkLine, CircleBecomesAClosedPathOf125Nodes)
{
    // Two points give a circle: the center and a point on the rim, here with radius 100.
    auto l = MakeLine(LTEllipse, {{300, 300}, {400, 300}});
    const TcrackPathA p = l->TCPAfromEllipse();
    // 125 = 1 start node + 4 quarter arcs × 31 nodes.
    ASSERT_EQ(p.ct, 125);
    EXPECT_EQ(p.pn[0].Pos.X, p.pn[124].Pos.X);
    EXPECT_EQ(p.pn[0].Pos.Y, p.pn[124].Pos.Y);
    EXPECT_EQ(p.Level, 0);
    for (int i = 0; i < p.ct; ++i)
        EXPECT_NEAR(Dist(p.pn[i].Pos, {300, 300}), 100.0, 0.05) << i;
    // Each node's Dir points from the next node back to this one, which is atan2 of the current
    // position minus the next.
    for (int i = 0; i + 1 < p.ct; ++i)
        EXPECT_NEAR(p.pn[i].Dir,
                    std::atan2(double(p.pn[i].Pos.Y) - p.pn[i + 1].Pos.Y, double(p.pn[i].Pos.X) - p.pn[i + 1].Pos.X),
                    1e-6);
    EXPECT_EQ(p.pn[124].Dir, p.pn[123].Dir);
    // Each quarter arc starts with its start point again.
    EXPECT_EQ(p.pn[31].Pos.X, p.pn[32].Pos.X);
    EXPECT_EQ(p.pn[0].Dir, 0.0f);  // the repeated start: a zero-length step
}

TEST(WorkLine, EllipseFigure)
{
    struct Case {
        TPointF c, p1, p2;
    } cases[] = {
        {{200, 200}, {300, 200}, {200, 240}},
        {{150, 150}, {150, 50}, {180, 150}},
        {{100, 100}, {130, 140}, {60, 130}},
    };
    for (const Case &c : cases) {
        // Three points mean center, P1 and P2. The two radii are the distances to P1 and P2, and
        // the R2 axis passes through P2, which need not be axis-aligned.
        auto l = MakeLine(LTEllipse, {c.c, c.p1, c.p2});
        const TcrackPathA p = l->TCPAfromEllipse();
        ASSERT_GE(p.ct, 5);
        ASSERT_LE(p.ct, 200);
        EXPECT_EQ(p.pn[0].Pos.X, p.pn[p.ct - 1].Pos.X);
        const double r1 = Dist(c.c, c.p1), r2 = Dist(c.c, c.p2);
        double nearestP2 = 1e9, far = 0;
        for (int i = 0; i < p.ct; ++i) {
            nearestP2 = std::min(nearestP2, Dist(p.pn[i].Pos, c.p2));
            far = std::max(far, Dist(p.pn[i].Pos, c.c));
        }
        EXPECT_LT(nearestP2, 1e-3);  // the R2 axis runs through P2
        EXPECT_NEAR(far, std::max(r1, r2), 3e-4 * std::max(r1, r2));  // the Bezier quarter bulges slightly
    }
    // A single point gives no path at all.
    EXPECT_EQ(MakeLine(LTEllipse, {{1, 1}})->TCPAfromEllipse().ct, 0);
    // A zero-radius ellipse still yields 1 + 4×1 nodes, all at the center.
    const TcrackPathA dot = MakeLine(LTEllipse, {{7, 7}, {7, 7}})->TCPAfromEllipse();
    EXPECT_EQ(dot.ct, 5);
    EXPECT_EQ(dot.pn[4].Pos.X, 7.0f);
}

TEST(WorkLine, FlatteningOfTheFigure)
{
    // Four arcs of n points each, after the start point; each quarter's n
    // follows its length over the tolerance.
    struct Case {
        float r;
        size_t count;
    } cases[] = {{100, 125}, {1, 125}, {0, 5}, {0.1f, 13}, {0.05f, 5}};  // the last two: 3 and 1 points a quarter
    for (const Case &c : cases)
        EXPECT_EQ(FlattenedLineEllipse({0, 0}, {c.r, 0}, {c.r, 0}).size(), c.count) << c.r;
    // The optional fourth argument translates every output point, for example by (+10, +20).
    const auto shifted = FlattenedLineEllipse({0, 0}, {100, 0}, {100, 0}, {10, 20});
    const auto plain = FlattenedLineEllipse({0, 0}, {100, 0}, {100, 0});
    ASSERT_EQ(shifted.size(), plain.size());
    EXPECT_NEAR(shifted[7].X, plain[7].X + 10, 1e-4);
    EXPECT_NEAR(shifted[7].Y, plain[7].Y + 20, 1e-4);
}

TEST(WorkLine, DrawEmptyAndTearerPaintNothing)
{
    QImage img = Canvas();
    QPainter p(&img);
    // Neither an empty line, even with control marks on, nor a tearer line may paint anything.
    Tooline().Draw(p, {}, true, false, false);
    MakeLine(LTtearer, {{10, 10}, {100, 100}, {200, 50}})->Draw(p, {}, false, false, false);
    p.end();
    EXPECT_EQ(img, Canvas());
}

TEST(WorkLine, DrawByLineType)
{
    struct Case {
        TLineType type;
        std::vector<TPointF> pts;
        std::vector<QPoint> painted, blank;
    } cases[] = {
        {LTbSPLine, {{20, 20}, {220, 20}}, {{120, 20}}, {{120, 60}}},
        {LTbSPLine, {{20, 150}, {120, 40}, {220, 150}}, {{20, 150}, {120, 40}, {220, 150}}, {{120, 150}}},
        {LTpolyline, {{20, 20}, {220, 20}, {220, 220}}, {{120, 20}, {220, 120}}, {{120, 120}}},
        {LTPolygon, {{20, 20}, {220, 20}, {220, 220}}, {{120, 120}}, {{60, 200}}},
        {LTEllipse, {{150, 150}, {250, 150}, {150, 200}}, {{250, 150}, {150, 200}, {50, 150}}, {{150, 150}}},
        {LTpoint, {{150, 150}}, {{200, 150}, {150, 100}}, {{150, 150}}},
    };
    for (const Case &c : cases) {
        QImage img = Canvas();
        QPainter p(&img);
        auto l = MakeLine(c.type, c.pts);
        l->Draw(p, {}, false, false, false);
        // Draw must leave the painter's pen in solid style, whatever dash it used.
        EXPECT_EQ(p.pen().style(), Qt::SolidLine);
        p.end();
        for (const QPoint &q : c.painted)
            EXPECT_TRUE(Painted(img, q.x(), q.y())) << int(c.type) << " at " << q.x() << "," << q.y();
        for (const QPoint &q : c.blank)
            EXPECT_FALSE(Painted(img, q.x(), q.y())) << int(c.type) << " at " << q.x() << "," << q.y();
    }
}

TEST(WorkLine, DrawShiftsByPixelOffsetExceptThePointMark)
{
    QImage img = Canvas();
    QPainter p(&img);
    MakeLine(LTpolyline, {{20, 20}, {120, 20}})->Draw(p, {0, 100}, false, false, false);
    // The point ring ignores the (50, 50) offset, so it still passes (200, 150).
    MakeLine(LTpoint, {{150, 150}})->Draw(p, {50, 50}, false, false, false);
    p.end();
    EXPECT_TRUE(Painted(img, 70, 120));
    EXPECT_FALSE(Painted(img, 70, 20));
    EXPECT_TRUE(Painted(img, 200, 150));
}

TEST(WorkLine, SelectedLineUsesTheSelectionColour)
{
    QImage img = Canvas();
    QPainter p(&img);
    auto l = MakeLine(LTpolyline, {{20, 20}, {220, 20}});
    l->data.Color = 0xFFFF0000;
    l->Selected = true;
    l->Draw(p, {}, false, false, false);
    p.end();
    // A selected line is drawn in a half-transparent light green, not in its own red.
    const QRgb px = img.pixel(120, 20);
    EXPECT_NEAR(qAlpha(px), 0x80, 2);
    EXPECT_NEAR(qRed(px), 0x80, 3);
    EXPECT_NEAR(qGreen(px), 0xFF, 3);
    EXPECT_NEAR(qBlue(px), 0x80, 3);
}

TEST(WorkLine, ControlPointMarksRunFromRedToBlue)
{
    QImage img = Canvas();
    QPainter p(&img);
    auto l = MakeLine(LTtearer, {{50, 50}, {150, 50}, {250, 50}});
    l->Draw(p, {}, true, false, false);
    // Draw leaves this brush and a 12-pixel font on the painter.
    EXPECT_EQ(p.brush().color().rgba(), 0xFF008888u);
    EXPECT_EQ(p.font().pixelSize(), 12);
    auto single = MakeLine(LTtearer, {{150, 200}});
    single->Draw(p, {}, true, false, false);
    p.end();
    // The sampled pixels lie 9 px right of each point, on each mark's outline. The colour blends
    // from red at the first mark, to an even mix at the middle one, to blue at the last.
    const QRgb first = img.pixel(59, 50), mid = img.pixel(159, 50), last = img.pixel(259, 50);
    EXPECT_EQ(qRed(first), 255);
    EXPECT_EQ(qBlue(first), 0);
    EXPECT_NEAR(qRed(mid), 128, 1);
    EXPECT_NEAR(qBlue(mid), 128, 1);
    EXPECT_EQ(qRed(last), 0);
    EXPECT_EQ(qBlue(last), 255);
    const QRgb lone = img.pixel(159, 200);
    EXPECT_EQ(qRed(lone), 255);
    EXPECT_EQ(qBlue(lone), 0);
    // The centre of the lone mark has zero alpha, which shows the mark is drawn as an outline
    // only.
    EXPECT_EQ(qAlpha(img.pixel(150, 200)), 0);  // marks are not filled
}

TEST(WorkLine, EllipseWritesItsPointCount)
{
    QImage img = Canvas(400, 400);
    QPainter p(&img);
    p.setBrush(QColor(Qt::black));
    MakeLine(LTEllipse, {{300, 300}, {350, 300}})->Draw(p, {}, false, false, false);
    p.end();
    bool text = false;
    // Any painted pixel in the box at x 80–120, y 30–70 counts as the written text.
    for (int y = 30; y < 70 && !text; ++y)
        for (int x = 80; x < 120 && !text; ++x)
            text = qAlpha(img.pixel(x, y)) != 0;
    EXPECT_TRUE(text);
    EXPECT_TRUE(Painted(img, 350, 300));
}

TEST(WorkLine, DrawSmoothPointsWidthsAndTicks)
{
    auto l = MakeLine(LTbSPLine, {{20, 100}, {150, 100}, {280, 100}});
    Tcp200 s = l->GetSmoothPoints(0, 2, 0, 0, 0);
    for (auto &cp : s.p)
        cp.WD = 5.0f;  // 5 mm at 50.8 ppi: 10.5 px
    const float oldPPI = DrawingPPI;
    // DrawSmoothPoints scales WD by the global DrawingPPI, so the old value is saved and restored
    // after the test.
    DrawingPPI = 50.8f;
    QImage img = Canvas();
    QPainter p(&img);
    p.setPen(QPen(QColor(0, 0, 255), 2.0));
    DrawSmoothPoints(s, p, {}, true, false);
    // After the first call the pen keeps the width of the last sample.
    EXPECT_NEAR(p.pen().widthF(), 10.5, 1e-4);
    EXPECT_TRUE(Painted(img, 150, 104, 0));
    // The second pass is drawn 150 px lower, with ticks enabled.
    DrawSmoothPoints(s, p, {0, 150}, false, true);
    EXPECT_EQ(p.pen().color(), QColor(0, 0, 255));  // colour restored
    EXPECT_EQ(p.pen().widthF(), 1.0);               // thickness not
    p.end();
    DrawingPPI = oldPPI;
    // Ticks point across the line, 20 long.
    EXPECT_EQ(qGreen(img.pixel(150, 250 - 10)) + qGreen(img.pixel(150, 250 + 10)) > 0, true);
}
