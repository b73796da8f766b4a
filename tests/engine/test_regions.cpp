#include "CrackPathBuilders.h"
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace {

using Points = std::vector<TPointF>;

struct PathSpec {
    Points pts;
    bool border = false;
};

void SetDrawing(const std::vector<PathSpec> &paths)
{
    CrackPaths.ct = 0;
    for (const PathSpec &p : paths) {
        TcrackPathA &cp = CrackPaths.cp[CrackPaths.ct];
        cp = TcrackPathA{};
        cp.ct = int32_t(p.pts.size());
        for (size_t j = 0; j < p.pts.size(); ++j)
            cp.pn[j].Pos = p.pts[j];
        cp.IsBorder = p.border;
        cp.Level = p.border ? 100 : 0;
        cp.cpid = CrackPaths.ct;
        ++CrackPaths.ct;
    }
    ClearRegionGroups();
}

// The clockwise rectangle 50 px inside a W x H picture, as four border paths.
std::vector<PathSpec> Border(float W, float H)
{
    const float r = W - 50, b = H - 50;
    return {{{{50, 50}, {r, 50}}, true},
            {{{r, 50}, {r, b}}, true},
            {{{r, b}, {50, b}}, true},
            {{{50, b}, {50, 50}}, true}};
}

double SignedArea(const TGiantPoly &p)
{
    double a = 0;
    for (int i = 0, j = p.ct - 1; i < p.ct; j = i++)
        a += double(p.P[j].X) * p.P[i].Y - double(p.P[i].X) * p.P[j].Y;
    return a / 2;
}

Points Outline(const TGiantPoly &p) { return Points(p.P, p.P + p.ct); }

bool SamePoints(const Points &a, const Points &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].X != b[i].X || a[i].Y != b[i].Y)
            return false;
    return true;
}

int32_t Build(bool indexed = true) { return BuildRegionsFromCrackPaths(nullptr, indexed); }

// ---- a small line network builder, independent of the engine's splitting ----

struct Seg {
    TPointF a, b;
    bool border;
};

// Splits every segment at every point where another one crosses it or ends on it;
// one shared float point per crossing, so pieces meet exactly.
std::vector<PathSpec> SplitNetwork(const std::vector<Seg> &segs)
{
    std::vector<std::vector<std::pair<double, TPointF>>> cuts(segs.size());
    auto onSegment = [](const Seg &s, TPointF p, double &t) {
        const double dx = double(s.b.X) - s.a.X, dy = double(s.b.Y) - s.a.Y;
        const double cr = dx * (double(p.Y) - s.a.Y) - dy * (double(p.X) - s.a.X);
        if (cr != 0)
            return false;
        t = (dx * (double(p.X) - s.a.X) + dy * (double(p.Y) - s.a.Y)) / (dx * dx + dy * dy);
        return t > 0 && t < 1;
    };
    for (size_t i = 0; i < segs.size(); ++i) {
        for (size_t j = 0; j < segs.size(); ++j) {
            if (i == j)
                continue;
            double t;
            bool tee = false;
            for (TPointF e : {segs[j].a, segs[j].b})
                if (onSegment(segs[i], e, t)) {
                    cuts[i].push_back({t, e});
                    tee = true;
                }
            if (tee || j < i)
                continue;
            // Proper crossing, computed once for the pair.
            const Seg &s = segs[i], &u = segs[j];
            const double rx = double(s.b.X) - s.a.X, ry = double(s.b.Y) - s.a.Y;
            const double qx = double(u.b.X) - u.a.X, qy = double(u.b.Y) - u.a.Y;
            const double den = rx * qy - ry * qx;
            if (den == 0)
                continue;
            const double wx = double(u.a.X) - s.a.X, wy = double(u.a.Y) - s.a.Y;
            const double t1 = (wx * qy - wy * qx) / den, t2 = (wx * ry - wy * rx) / den;
            if (t1 <= 0 || t1 >= 1 || t2 <= 0 || t2 >= 1)
                continue;
            const TPointF p(float(s.a.X + t1 * rx), float(s.a.Y + t1 * ry));
            cuts[i].push_back({t1, p});
            cuts[j].push_back({t2, p});
        }
    }
    std::vector<PathSpec> out;
    for (size_t i = 0; i < segs.size(); ++i) {
        auto c = cuts[i];
        std::sort(c.begin(), c.end(), [](auto &x, auto &y) { return x.first < y.first; });
        TPointF from = segs[i].a;
        for (auto &[t, p] : c) {
            out.push_back({{from, p}, segs[i].border});
            from = p;
        }
        out.push_back({{from, segs[i].b}, segs[i].border});
    }
    return out;
}

std::vector<Seg> BorderSegs(float W, float H)
{
    std::vector<Seg> s;
    for (const PathSpec &p : Border(W, H))
        s.push_back({p.pts[0], p.pts[1], true});
    return s;
}

// Chords from one side of the border rectangle to another.
std::vector<Seg> RandomChords(int n, uint32_t seed, float W, float H)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(60, W - 60), uy(60, H - 60);
    std::uniform_int_distribution<int> side(0, 3);
    auto onSide = [&](int s) {
        switch (s) {
        case 0: return TPointF(ux(rng), 50);
        case 1: return TPointF(W - 50, uy(rng));
        case 2: return TPointF(ux(rng), H - 50);
        default: return TPointF(50, uy(rng));
        }
    };
    std::vector<Seg> out;
    while (int(out.size()) < n) {
        const int s1 = side(rng), s2 = side(rng);
        if (s1 == s2)
            continue;
        out.push_back({onSide(s1), onSide(s2), false});
    }
    return out;
}

// Snapshot of everything the build produces, for exact comparison.
struct BuildResult {
    std::vector<Tsimplepath> sp;
    std::vector<Points> polys;
    std::vector<TRectF> bounds, boundex;
};

BuildResult Snapshot()
{
    BuildResult r;
    r.sp.assign(SimplePaths.sp, SimplePaths.sp + SimplePaths.ct);
    for (int i = 0; i < Regions.CT; ++i) {
        r.polys.push_back(Outline(Regions.GP[i]));
        r.bounds.push_back(Regions.GP[i].bound);
        r.boundex.push_back(Regions.GP[i].boundex);
    }
    return r;
}

bool Bits(const TPointF &a, const TPointF &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Bits(const TRectF &a, const TRectF &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameBuild(const BuildResult &a, const BuildResult &b)
{
    ASSERT_EQ(a.sp.size(), b.sp.size());
    for (size_t i = 0; i < a.sp.size(); ++i) {
        const Tsimplepath &x = a.sp[i], &y = b.sp[i];
        EXPECT_TRUE(Bits(x.P0, y.P0) && Bits(x.P1, y.P1) && Bits(x.p01, y.p01) && Bits(x.p11, y.p11)) << i;
        EXPECT_EQ(x.enabled, y.enabled) << i;
        EXPECT_EQ(x.IsSingleHead, y.IsSingleHead) << i;
        EXPECT_EQ(x.forwarduseable, y.forwarduseable) << i;
        EXPECT_EQ(x.backwarduseable, y.backwarduseable) << i;
        EXPECT_EQ(x.isborder, y.isborder) << i;
    }
    ASSERT_EQ(a.polys.size(), b.polys.size());
    for (size_t i = 0; i < a.polys.size(); ++i) {
        ASSERT_EQ(a.polys[i].size(), b.polys[i].size()) << i;
        for (size_t j = 0; j < a.polys[i].size(); ++j)
            ASSERT_TRUE(Bits(a.polys[i][j], b.polys[i][j])) << i << " " << j;
        EXPECT_TRUE(Bits(a.bounds[i], b.bounds[i]));
        EXPECT_TRUE(Bits(a.boundex[i], b.boundex[i]));
    }
}

// Builds with the plain scan and with the end index; both must agree exactly.
BuildResult BuildBothWays()
{
    Build(false);
    const BuildResult plain = Snapshot();
    Build(true);
    const BuildResult indexed = Snapshot();
    ExpectSameBuild(plain, indexed);
    return indexed;
}

// A ring of n two-node paths around a circle, drawn clockwise on the screen.
std::vector<PathSpec> Ring(int n, float cx, float cy, float r)
{
    Points pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        pts.push_back(TPointF(float(cx + r * std::cos(a)), float(cy + r * std::sin(a))));
    }
    std::vector<PathSpec> out;
    for (int i = 0; i < n; ++i)
        out.push_back({{pts[i], pts[(i + 1) % n]}, false});
    return out;
}

}  // namespace

TEST(SimplePaths, BuiltFromCrackPathEnds)
{
    SetDrawing({{{{0, 0}, {1, 2}, {3, 4}, {5, 6}}, false}, {{{10, 10}, {20, 20}}, true}});
    const Tsimplepathgroup &g = *new Tsimplepathgroup(BuildSimplePaths());
    ASSERT_EQ(g.ct, 2);
    EXPECT_TRUE(Bits(g.sp[0].P0, TPointF(0, 0)) && Bits(g.sp[0].p01, TPointF(1, 2)));
    EXPECT_TRUE(Bits(g.sp[0].P1, TPointF(5, 6)) && Bits(g.sp[0].p11, TPointF(3, 4)));
    EXPECT_TRUE(Bits(g.sp[1].p01, TPointF(20, 20)) && Bits(g.sp[1].p11, TPointF(10, 10)));
    EXPECT_FALSE(g.sp[0].isborder);
    EXPECT_TRUE(g.sp[1].isborder);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(g.sp[i].enabled && g.sp[i].forwarduseable && g.sp[i].backwarduseable);
        EXPECT_FALSE(g.sp[i].IsSingleHead || g.sp[i].Marched);
    }
    delete &g;
}

TEST(SimplePaths, AngleIsSweptAnticlockwiseOnScreen)
{
    const TPointF C(10, 10), west(0, 10);
    struct Case {
        TPointF to;
        double deg;
    } cases[] = {{{0, 10}, 0}, {{10, 20}, 90}, {{20, 10}, 180}, {{10, 0}, 270}, {{20, 20}, 135}};
    for (const Case &c : cases)
        EXPECT_NEAR(AngleAt(west, C, c.to), c.deg, 1e-9) << c.to.X << "," << c.to.Y;
    EXPECT_GE(AngleAt(west, C, TPointF(0, 9.99999f)), 0.0);
    EXPECT_LT(AngleAt(west, C, TPointF(0, 9.99999f)), 360.0);
}

TEST(SimplePaths, JunctionToleranceDiffersAtStartAndEnd)
{
    // Path 0 ends at (100, 100); path 1 starts 0.005 away, path 2 ends 0.005 away.
    SetDrawing({{{{0, 100}, {100, 100}}, false},
                {{{100.005f, 100}, {200, 50}}, false},
                {{{200, 150}, {100.005f, 100}}, false}});
    BuildSimplePaths(SimplePaths);
    const TSimplePathEnds index(SimplePaths);
    for (const TSimplePathEnds *ends : {(const TSimplePathEnds *)nullptr, &index}) {
        const TSPlinkResult r = FindLinkedSimplePath(0, 1, ends);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.spid, 2);
        EXPECT_EQ(r.LinkedP, 1);
        EXPECT_EQ(r.FreeP, 0);
    }
    // Only the start link of path 1 is missing: disabling path 2 leaves nothing.
    SimplePaths.sp[2].enabled = false;
    EXPECT_FALSE(FindLinkedSimplePath(0, 1).found);
    SimplePaths.sp[2].enabled = true;
    // A start within 0.0001 links; heading south it is the sharper right turn.
    SimplePaths.sp[1].P0 = TPointF(100.00005f, 100);
    SimplePaths.sp[1].p01 = TPointF(100, 200);
    const TSPlinkResult r = FindLinkedSimplePath(0, 1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.spid, 1);
    EXPECT_EQ(r.LinkedP, 0);
}

TEST(SimplePaths, JunctionToleranceBoundaries)
{
    // A single-precision distance is held against the tolerance by its value: a
    // gap of exactly 0.01f or 0.0001f (each just below its decimal) still joins.
    struct Case {
        float gap;
        bool atEnd;  // the candidate meets the junction with its P1, else its P0
        bool found;
    } cases[] = {{0.0001f, false, true}, {0.0002f, false, false}, {0.005f, false, false},
                 {0.005f, true, true},   {0.01f, true, true},     {0.0101f, true, false}};
    for (const Case &c : cases) {
        const TPointF J(c.gap, 0);
        if (c.atEnd)
            SetDrawing({{{{-100, 0}, {0, 0}}, false}, {{{0, 100}, J}, false}});
        else
            SetDrawing({{{{-100, 0}, {0, 0}}, false}, {{J, {0, 100}}, false}});
        BuildSimplePaths(SimplePaths);
        const TSimplePathEnds index(SimplePaths);
        for (const TSimplePathEnds *ends : {(const TSimplePathEnds *)nullptr, &index}) {
            const TSPlinkResult r = FindLinkedSimplePath(0, 1, ends);
            EXPECT_EQ(r.found, c.found) << c.gap << " " << c.atEnd;
            if (c.found) {
                EXPECT_EQ(r.spid, 1);
                EXPECT_EQ(r.LinkedP, c.atEnd ? 1 : 0);
            }
        }
    }
}

TEST(Regions, WalkClosesAtExactlyTheTolerance)
{
    // A triangle with two path ends a gap apart at one corner. The walk backwards
    // from path 0 starts at (0, 0) and closes there only through the gap.
    struct Case {
        float gap;
        int regions;
    } cases[] = {{0.0f, 2}, {0.005f, 2}, {0.01f, 2}, {0.0101f, 0}};
    for (const Case &c : cases) {
        SetDrawing({{{{400, 0}, {0, 0}}, false}, {{{400, 0}, {200, 300}}, false}, {{{200, 300}, {c.gap, 0}}, false}});
        EXPECT_EQ(BuildBothWays().polys.size(), size_t(c.regions)) << c.gap;
    }
}

TEST(SimplePaths, RightmostTurnAndTieRules)
{
    // Walking east into (100, 100): candidates go south (right turn), east, north.
    SetDrawing({{{{0, 100}, {100, 100}}, false},
                {{{100, 100}, {100, 0}}, false},     // north
                {{{100, 100}, {200, 100}}, false},   // east
                {{{100, 200}, {100, 100}}, false},   // south, linked at its end
                {{{100, 100}, {100, 300}}, false}}); // south again, same angle, later index
    BuildSimplePaths(SimplePaths);
    TSPlinkResult r = FindLinkedSimplePath(0, 1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.spid, 3);
    EXPECT_EQ(r.LinkedP, 1);
    // The best candidate used up in its direction ends the search, even with others left.
    SimplePaths.sp[3].backwarduseable = false;
    r = FindLinkedSimplePath(0, 1);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.spid, 3);

    // One path with both ends at the junction and the same angle: its start link wins.
    SetDrawing({{{{0, 100}, {100, 100}}, false}, {{{100, 100}, {100, 150}, {100, 100}}, false}});
    BuildSimplePaths(SimplePaths);
    r = FindLinkedSimplePath(0, 1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.spid, 1);
    EXPECT_EQ(r.LinkedP, 0);
    EXPECT_EQ(r.FreeP, 1);
    // No candidate at all.
    SetDrawing({{{{0, 0}, {1, 1}}, false}});
    BuildSimplePaths(SimplePaths);
    EXPECT_FALSE(FindLinkedSimplePath(0, 0).found);
    EXPECT_FALSE(FindLinkedSimplePath(5, 0).found);
}

TEST(Regions, FreshDrawingHasNoRegion)
{
    CreateDrawingObjects();
    SimplePaths.ct = 5;
    Regions.CT = 3;
    NewProject(QStringLiteral("t"), 2000, 2000, 50.8f);
    ASSERT_EQ(CrackPaths.ct, 4);
    EXPECT_EQ(SimplePaths.ct, 0) << "a new drawing empties the derived groups";
    EXPECT_EQ(Regions.CT, 0);
    TStringListSink memo;
    memo.Append(QStringLiteral("earlier"));
    EXPECT_EQ(BuildRegionsFromCrackPaths(&memo, true), 0);
    EXPECT_EQ(memo.lines, QStringList({QStringLiteral("earlier"), QStringLiteral("Total0")}));
    EXPECT_EQ(SimplePaths.ct, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(SimplePaths.sp[i].IsSingleHead) << i;
}

TEST(Regions, LineAcrossSplitsTheRectangleInTwo)
{
    // The vertical line x = 1000 from above the top border to below the bottom one,
    // split where it crosses them; both border paths are split there too.
    std::vector<PathSpec> d = {{{{50, 50}, {1000, 50}}, true},
                               {{{1950, 50}, {1950, 1950}}, true},
                               {{{1950, 1950}, {1000, 1950}}, true},
                               {{{50, 1950}, {50, 50}}, true},
                               {{{1000, 10}, {1000, 50}}, false},
                               {{{1000, 50}, {1000, 1950}}, false},
                               {{{1000, 1950}, {1000, 1990}}, false},
                               {{{1000, 50}, {1950, 50}}, true},
                               {{{1000, 1950}, {50, 1950}}, true}};
    SetDrawing(d);
    TStringListSink memo;
    for (bool indexed : {false, true}) {
        memo.Clear();
        ASSERT_EQ(BuildRegionsFromCrackPaths(&memo, indexed), 2);
        EXPECT_EQ(memo.lines,
                  QStringList({QStringLiteral("id 5 Region 2"), QStringLiteral("Total2")}));
        for (int i = 0; i < SimplePaths.ct; ++i)
            EXPECT_EQ(SimplePaths.sp[i].IsSingleHead, i == 4 || i == 6) << i;
        // The forward walk (downwards) has the left part on its right.
        EXPECT_TRUE(SamePoints(Outline(Regions.GP[0]),
                               {{1000, 50}, {1000, 1950}, {1000, 1950}, {50, 1950}, {50, 1950}, {50, 50}, {50, 50}, {1000, 50}}));
        EXPECT_NEAR(SignedArea(Regions.GP[1]), SignedArea(Regions.GP[0]), 1e-6);
        EXPECT_NEAR(std::fabs(SignedArea(Regions.GP[0])), 950.0 * 1900.0, 1e-3);
        EXPECT_EQ(Regions.GP[0].bound.Right, 1000.0f);
        EXPECT_EQ(Regions.GP[1].bound.Left, 1000.0f);
        EXPECT_EQ(Regions.GP[1].boundex.Left, 980.0f);
        EXPECT_EQ(Regions.GP[1].boundex.Bottom, 1970.0f);
        EXPECT_EQ(FindRegionAt(TPointF(500, 500)), 0);
        EXPECT_EQ(FindRegionAt(TPointF(1500, 500)), 1);
        EXPECT_EQ(FindRegionAt(TPointF(10, 10)), -1);
        EXPECT_FALSE(SimplePaths.sp[5].forwarduseable || SimplePaths.sp[5].backwarduseable);
        for (int i : {0, 1, 2, 3, 7, 8})
            EXPECT_TRUE(!SimplePaths.sp[i].forwarduseable && SimplePaths.sp[i].backwarduseable)
                << i << ": both regions walk the border clockwise";
    }
}

TEST(Regions, IsolatedTriangleGivesTwoRegionsWithOneOutline)
{
    std::vector<PathSpec> d = Border(2000, 2000);
    d.push_back({{{500, 500}, {900, 500}}, false});
    d.push_back({{{900, 500}, {700, 800}}, false});
    d.push_back({{{700, 800}, {500, 500}}, false});
    SetDrawing(d);
    TStringListSink memo;
    ASSERT_EQ(BuildRegionsFromCrackPaths(&memo, true), 2);
    EXPECT_EQ(memo.lines, QStringList({QStringLiteral("id 4 Region 2"), QStringLiteral("Total2")}));
    Points a = Outline(Regions.GP[0]), b = Outline(Regions.GP[1]);
    std::reverse(b.begin(), b.end());
    bool same = false;
    for (size_t r = 0; r < b.size() && !same; ++r) {
        std::rotate(b.begin(), b.begin() + 1, b.end());
        same = SamePoints(a, b);
    }
    EXPECT_TRUE(same) << "one outline, walked both ways round";
    EXPECT_NEAR(SignedArea(Regions.GP[0]), -SignedArea(Regions.GP[1]), 1e-6);
    EXPECT_EQ(FindRegionAt(TPointF(700, 600)), 0);
    EXPECT_EQ(FindRegionAt(TPointF(1500, 1500)), -1) << "the area around it is no region";
}

TEST(Regions, IsolatedClosedPathByTheClosedPathRule)
{
    std::vector<PathSpec> d = Border(2000, 2000);
    d.push_back({{{500, 500}, {900, 500}, {700, 800}, {500, 500}}, false});
    SetDrawing(d);
    BuildSimplePaths(SimplePaths);
    MarkSingleHeads();
    EXPECT_FALSE(SimplePaths.sp[4].IsSingleHead) << "a closed path is exempt";
    DisableSingleHeads();
    EXPECT_EQ(TraceRegions(4), 0);
    ASSERT_EQ(Regions.CT, 1);
    EXPECT_EQ(Regions.GP[0].ct, 4);
    EXPECT_TRUE(SimplePaths.sp[4].forwarduseable && SimplePaths.sp[4].backwarduseable);
    EXPECT_EQ(Regions.GP[0].boundex.Top, 480.0f);
    EXPECT_EQ(FindRegionAt(TPointF(700, 600)), 0);
}

TEST(Regions, NestedClosedShapesArePickedInnermostFirst)
{
    // A square, an ellipse inside it and a pentagon inside that: each closed
    // path touches nothing and becomes a region; a click picks the smallest
    // region around it, whatever order the shapes were drawn in.
    const Points square = {{300, 300}, {1700, 300}, {1700, 1700}, {300, 1700}, {300, 300}};
    Points ellipse;
    for (int k = 0; k <= 72; ++k) {
        const double t = 2 * std::numbers::pi * (k % 72) / 72;
        ellipse.push_back(TPointF(float(1000 + 550 * std::cos(t)), float(1000 + 400 * std::sin(t))));
    }
    Points pentagon;
    for (int k = 0; k <= 5; ++k) {
        const double t = 2 * std::numbers::pi * (k % 5) / 5;
        pentagon.push_back(TPointF(float(1000 + 200 * std::sin(t)), float(1000 - 200 * std::cos(t))));
    }
    const Points shapes[] = {square, ellipse, pentagon};
    const TPointF inSquare(400, 400), inEllipse(1450, 1000), inPentagon(1000, 1000), outside(200, 200);
    for (const std::array<int, 3> order : {std::array{0, 1, 2}, std::array{2, 1, 0}, std::array{1, 0, 2},
                                           std::array{1, 2, 0}}) {
        std::vector<PathSpec> d = Border(2000, 2000);
        for (int k : order)
            d.push_back({shapes[k], false});
        SetDrawing(d);
        ASSERT_EQ(Build(), 3);
        // Region r is the shape drawn r-th.
        const auto regionOf = [&](int shape) { return int(std::find(order.begin(), order.end(), shape) - order.begin()); };
        EXPECT_EQ(FindRegionAt(inSquare), regionOf(0)) << order[0] << order[1] << order[2];
        EXPECT_EQ(FindRegionAt(inEllipse), regionOf(1)) << order[0] << order[1] << order[2];
        EXPECT_EQ(FindRegionAt(inPentagon), regionOf(2)) << order[0] << order[1] << order[2];
        EXPECT_EQ(FindRegionAt(outside), -1);
    }
}

TEST(Regions, DanglingPathIsASingleHeadAndBlocksTheArea)
{
    // Rectangle 100..300 split by a vertical line; a path hangs from a junction into the right half.
    std::vector<PathSpec> d = {{{{100, 100}, {200, 100}}, false}, {{{200, 100}, {300, 100}}, false},
                               {{{300, 100}, {300, 300}}, false}, {{{300, 300}, {200, 300}}, false},
                               {{{200, 300}, {100, 300}}, false}, {{{100, 300}, {100, 100}}, false},
                               {{{200, 100}, {200, 300}}, false}, {{{200, 300}, {250, 250}}, false}};
    SetDrawing(d);
    BuildBothWays();
    EXPECT_TRUE(SimplePaths.sp[7].IsSingleHead);
    EXPECT_FALSE(SimplePaths.sp[7].enabled);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(SimplePaths.sp[i].IsSingleHead) << i;
    // The right half is no region while the path dangles into it; the left half is.
    for (int i = 0; i < Regions.CT; ++i)
        EXPECT_FALSE(PointInGiantPoly(TPointF(250, 200), Regions.GP[i])) << i;
    EXPECT_GE(FindRegionAt(TPointF(150, 200)), 0);
    d.pop_back();  // trimmed
    SetDrawing(d);
    BuildBothWays();
    EXPECT_GE(FindRegionAt(TPointF(250, 200)), 0);
}

TEST(Regions, ContainmentCountsDisabledAndBorderPaths)
{
    // A square; a disabled path at one corner reaching inside makes it fail.
    SetDrawing({{{{0, 0}, {10, 0}}, false}, {{{10, 0}, {10, 10}}, false}, {{{10, 10}, {0, 10}}, false},
                {{{0, 10}, {0, 0}}, false}, {{{0, 0}, {5, 5}}, true}});
    BuildSimplePaths(SimplePaths);
    SimplePaths.sp[4].enabled = false;
    TGiantPoly &poly = *new TGiantPoly;
    TPathUseage &use = *new TPathUseage;
    ASSERT_EQ(WalkRegion(0, true, poly, use), TWalkEnd::Closed);
    EXPECT_EQ(use.count, 4);
    EXPECT_TRUE(PathUsageContains(3, use));
    EXPECT_FALSE(PathUsageContains(4, use));
    EXPECT_TRUE(RegionContainsOtherPath(poly, use));
    const TSimplePathEnds ends(SimplePaths);
    EXPECT_TRUE(RegionContainsOtherPath(poly, use, &ends));
    // The same path pointing outward does not.
    SimplePaths.sp[4].p01 = TPointF(-5, -5);
    EXPECT_FALSE(RegionContainsOtherPath(poly, use));
    EXPECT_FALSE(RegionContainsOtherPath(poly, use, &ends));
    delete &poly;
    delete &use;
}

TEST(Regions, WalkLimits)
{
    TGiantPoly &poly = *new TGiantPoly;
    TPathUseage &use = *new TPathUseage;
    struct Case {
        int paths;
        int nodes;  // per path
        TWalkEnd end;
    } cases[] = {{1001, 2, TWalkEnd::Closed}, {1002, 2, TWalkEnd::TooLong},
                 {50, 200, TWalkEnd::Closed}, {51, 200, TWalkEnd::TooLong}};
    for (const Case &c : cases) {
        // A ring with extra nodes along every path, spread around a big circle.
        std::vector<PathSpec> d;
        const int total = c.paths * (c.nodes - 1);
        Points pts;
        for (int i = 0; i < total; ++i) {
            const double a = 2 * M_PI * i / total;
            pts.push_back(TPointF(float(5000 + 4000 * std::cos(a)), float(5000 + 4000 * std::sin(a))));
        }
        for (int p = 0; p < c.paths; ++p) {
            Points q;
            for (int j = 0; j < c.nodes; ++j)
                q.push_back(pts[(p * (c.nodes - 1) + j) % total]);
            d.push_back({q, false});
        }
        SetDrawing(d);
        BuildSimplePaths(SimplePaths);
        EXPECT_EQ(WalkRegion(0, true, poly, use), c.end) << c.paths << "x" << c.nodes;
        EXPECT_LE(use.count, MaxPathUsage);
        EXPECT_LE(poly.ct, MaxGiantPolyPoints);
        // The plain scan is quadratic per failing walk; the big open ring is for the index only.
        for (bool indexed : {false, true}) {
            if (!indexed && c.paths > MaxPathUsage)
                continue;
            Build(indexed);
            EXPECT_EQ(Regions.CT, c.end == TWalkEnd::Closed ? 2 : 0) << c.paths << "x" << c.nodes;
        }
        if (c.end == TWalkEnd::Closed)
            EXPECT_EQ(Regions.GP[0].ct, c.paths * c.nodes);
    }
    delete &poly;
    delete &use;
}

TEST(Regions, WalkThatCyclesWithoutReturningIsAbandoned)
{
    // Path 0 ends 0.005 px east of B, where a triangle B-C-D meets. From path 0 only
    // the triangle's end at B links (tolerance 0.01, not 0.0001); coming round the
    // triangle back to B, its sharpest right turn is the triangle again, not path 0.
    const TPointF A(200, 100), B(100, 100), C(100, 0), D(0, 150);
    SetDrawing({{{A, {100.005f, 100}}, false}, {{B, C}, false}, {{C, D}, false}, {{D, B}, false}});
    BuildSimplePaths(SimplePaths);
    TGiantPoly &poly = *new TGiantPoly;
    TPathUseage &use = *new TPathUseage;
    for (bool indexed : {false, true}) {
        const TSimplePathEnds ends(SimplePaths);
        EXPECT_EQ(WalkRegion(0, true, poly, use, indexed ? &ends : nullptr), TWalkEnd::Cycling);
        EXPECT_EQ(use.count, 5);
        EXPECT_EQ(use.PU[4].id, 3);
    }
    BuildSimplePaths(SimplePaths);
    EXPECT_EQ(TraceRegions(0), 0);
    EXPECT_EQ(Regions.CT, 0);
    BuildBothWays();
    EXPECT_EQ(Regions.CT, 2) << "the triangle itself, from its own paths";
    delete &poly;
    delete &use;
}

TEST(Regions, FullGroupTakesNoMore)
{
    // A 33 x 33 grid of cells: more faces than the group holds.
    std::vector<Seg> segs = BorderSegs(2000, 2000);
    for (int i = 1; i < 33; ++i) {
        const float v = 50 + i * (1900.0f / 33);
        segs.push_back({{v, 50}, {v, 1950}, false});
        segs.push_back({{50, v}, {1950, v}, false});
    }
    SetDrawing(SplitNetwork(segs));
    BuildBothWays();
    EXPECT_EQ(Regions.CT, MaxRegions);
    const int last = SimplePaths.ct - 1;
    EXPECT_EQ(TraceRegions(last), 0);
    EXPECT_EQ(Regions.CT, MaxRegions);
}

TEST(Regions, PointInPolygonAndSelection)
{
    TGiantPoly &p = *new TGiantPoly(InitGiantPoly());
    EXPECT_EQ(p.ct, 0);
    EXPECT_FALSE(p.Selected);
    EXPECT_TRUE(Bits(GiantPolyBounds(p), TRectF(0, 0, 0, 0)));
    p.P[0] = {0, 0};
    p.P[1] = {10, 0};
    p.ct = 2;
    EXPECT_FALSE(PointInGiantPoly(TPointF(5, 0), p));
    p.P[2] = {10, 10};
    p.P[3] = {0, 10};
    p.ct = 4;
    // Points on the outline: the top and left sides are inside, the bottom and right are not.
    const struct {
        TPointF at;
        bool inside;
    } rows[] = {{{5, 5}, true}, {{15, 5}, false}, {{5, 0}, true}, {{0, 5}, true}, {{5, 10}, false}, {{10, 5}, false}};
    for (const auto &r : rows)
        EXPECT_EQ(PointInGiantPoly(r.at, p), r.inside) << r.at.X << "," << r.at.Y;
    EXPECT_TRUE(Bits(GiantPolyBounds(p), TRectF(0, 0, 10, 10)));

    Regions.CT = 0;
    EXPECT_EQ(FindRegionAt(TPointF(5, 5)), -1);
    SelectRegion(-1);
    p.bound = GiantPolyBounds(p);
    p.boundex = TRectF(-20, -20, 30, 30);
    Regions.GP[0] = p;
    Regions.GP[1] = OffsetGiantPoly(p, TPointF(5, 0));
    Regions.CT = 2;
    EXPECT_EQ(FindRegionAt(TPointF(7, 5)), 0) << "overlap resolves to the lowest index";
    EXPECT_EQ(FindRegionAt(TPointF(12, 5)), 1);
    SelectRegion(1);
    EXPECT_FALSE(Regions.GP[0].Selected);
    EXPECT_TRUE(Regions.GP[1].Selected);
    SelectRegion(-1);
    EXPECT_FALSE(Regions.GP[0].Selected || Regions.GP[1].Selected);
    SelectRegion(0);
    ClearRegionSelection();
    EXPECT_FALSE(Regions.GP[0].Selected);
    Regions.CT = 0;
    delete &p;
}

TEST(Regions, OffsetAndScaleCopies)
{
    TGiantPoly &p = *new TGiantPoly;
    p.P[0] = {1, 2};
    p.P[1] = {3, 4};
    p.P[2] = {7, 7};  // beyond ct
    p.ct = 2;
    p.bound = TRectF(1, 2, 3, 4);
    p.boundex = TRectF(-19, -18, 23, 24);
    p.Selected = true;
    TGiantPoly &o = *new TGiantPoly(OffsetGiantPoly(p, TPointF(10, -1)));
    EXPECT_TRUE(Bits(o.P[0], TPointF(11, 1)) && Bits(o.P[1], TPointF(13, 3)) && Bits(o.P[2], TPointF(7, 7)));
    EXPECT_TRUE(Bits(o.bound, TRectF(11, 1, 13, 3)));
    EXPECT_TRUE(Bits(o.boundex, TRectF(-9, -19, 33, 23)));
    EXPECT_TRUE(o.Selected);
    TGiantPoly &s = *new TGiantPoly(ScaleGiantPoly(p, 0.5f));
    EXPECT_TRUE(Bits(s.P[0], TPointF(0.5f, 1)) && Bits(s.P[1], TPointF(1.5f, 2)) && Bits(s.P[2], TPointF(7, 7)));
    EXPECT_TRUE(Bits(s.bound, TRectF(0.5f, 1, 1.5f, 2)));
    EXPECT_TRUE(Bits(s.boundex, TRectF(-9.5f, -9, 11.5f, 12)));
    EXPECT_TRUE(Bits(p.P[0], TPointF(1, 2))) << "the source stays";
    delete &p;
    delete &o;
    delete &s;
}

TEST(Regions, DrawsOnlySelectedOutlines)
{
    std::vector<PathSpec> d = Border(400, 400);
    d.push_back({{{200, 10}, {200, 50}}, false});
    d.push_back({{{200, 50}, {200, 350}}, false});
    d.push_back({{{200, 350}, {200, 390}}, false});
    d[0].pts[1] = {200, 50};
    d[2].pts[1] = {200, 350};
    d.push_back({{{200, 50}, {350, 50}}, true});
    d.push_back({{{200, 350}, {50, 350}}, true});
    SetDrawing(d);
    ASSERT_EQ(Build(), 2);
    SelectRegion(1);
    QImage img(400, 400, QImage::Format_ARGB32);
    img.fill(0);
    QPainter painter(&img);
    painter.setPen(QPen(QColor(Qt::red), 1.5));
    DrawSelectedRegions(painter, TPointF(0, 0), 1.0f);
    EXPECT_EQ(painter.pen().widthF(), 1.5) << "thickness restored";
    EXPECT_EQ(painter.pen().color().rgba(), DisplayOption.ColorLineRegionSelected);
    EXPECT_EQ(painter.opacity(), 1.0);
    painter.end();
    const QRgb edge = img.pixel(275, 350);  // on the right region's bottom side
    EXPECT_GT(qAlpha(edge), 150);
    EXPECT_LT(qAlpha(edge), 255) << "stroked at opacity 0.75";
    EXPECT_GT(qGreen(edge), 200);
    EXPECT_EQ(qAlpha(img.pixel(275, 200)), 0) << "nothing filled";
    EXPECT_EQ(qAlpha(img.pixel(125, 350)), 0) << "the unselected region is not drawn";
    // Offset and scale map the points.
    img.fill(0);
    QPainter p2(&img);
    DrawGiantPoly(p2, Regions.GP[1], TPointF(-200, -50), 0.5f);
    p2.end();
    EXPECT_GT(qAlpha(img.pixel(0, 75)), 0);
    EXPECT_EQ(qAlpha(img.pixel(120, 120)), 0);
}

struct Drawing {
    const char *name;
    std::vector<PathSpec> paths;
};

// Drawings that stress the end index: chords, near-misses of both
// tolerances, dangling, far-out and non-finite ends, crowded junctions.
std::vector<Drawing> IndexDrawings()
{
    std::vector<Drawing> drawings;
    drawings.push_back({"chords", SplitNetwork([] {
                            auto s = BorderSegs(2000, 2000);
                            auto c = RandomChords(25, 7, 2000, 2000);
                            s.insert(s.end(), c.begin(), c.end());
                            return s;
                        }())});
    // Near-misses of both tolerances, dangling paths, far-out and non-finite ends.
    std::vector<PathSpec> odd = Border(2000, 2000);
    const float nan = std::nanf("");
    odd.push_back({{{50, 50}, {400, 400}}, false});
    odd.push_back({{{400.005f, 400}, {800, 300}}, false});
    odd.push_back({{{800, 300}, {400.004f, 400.003f}}, false});
    odd.push_back({{{400, 400}, {50, 1950}}, false});
    odd.push_back({{{800, 300}, {1950, 50}}, false});
    odd.push_back({{{800, 300}, {900, 900}}, false});
    odd.push_back({{{3e7f, 3e7f}, {800, 300}}, false});
    odd.push_back({{{nan, 0}, {400, 400}}, false});
    odd.push_back({{{1950, 1950}, {std::numeric_limits<float>::infinity(), 5}}, false});
    odd.push_back({{{1e6f, 1e6f}, {1000000.5f, 1e6f}}, false});
    odd.push_back({{{1000000.5f, 1e6f}, {1e6f, 1e6f}}, false});
    odd.push_back({{{-3.999f, 0}, {-4.0001f, 0}}, false});
    odd.push_back({{{-4.0001f, 0}, {-3.999f, 0}}, false});
    drawings.push_back({"odd", odd});
    // Crowded ends, all inside about 2 x 2 px: a chain linked end to start whose
    // walks never close, a ring of the same spacing that closes, and that ring
    // with a path hanging into it from one junction, refused from every start.
    std::vector<PathSpec> chain = Border(2000, 2000);
    const auto raster = [](int i) {
        const int r = i / 11, c = i % 11;
        return TPointF(1000.0f + 0.02f * float(r % 2 ? 10 - c : c), 1000.0f + 0.02f * float(r));
    };
    for (int i = 0; i < 120; ++i)
        chain.push_back({{raster(i), raster(i + 1)}, false});
    drawings.push_back({"crowded chain", chain});
    std::vector<PathSpec> ring = Ring(300, 1000, 1000, 1.0f);
    drawings.push_back({"crowded ring", ring});
    ring.push_back({{ring[0].pts[0], {1000.5f, 1000}}, false});
    drawings.push_back({"crowded ring with a dangling path", ring});
    return drawings;
}

TEST(Regions, IndexedBuildMatchesPlainScan)
{
    const std::vector<Drawing> drawings = IndexDrawings();
    for (const Drawing &d : drawings) {
        SCOPED_TRACE(d.name);
        SetDrawing(d.paths);
        BuildBothWays();
    }
    EXPECT_EQ(Regions.CT, 0) << "the dangling path refuses the ring both ways";
    SetDrawing(drawings[drawings.size() - 2].paths);
    EXPECT_EQ(Build(), 2);
}

// After deleting paths, marking again only the paths near a deleted end
// gives the marks of a full marking: for the dangling paths (what Trim All
// deletes) and for random choices of paths.
TEST(Regions, MarksAfterDeletionMatchAFullMarking)
{
    std::mt19937 rng(14);
    for (const Drawing &d : IndexDrawings()) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(d.name) + ", round " + std::to_string(round));
            SetDrawing(d.paths);
            BuildSimplePaths(SimplePaths);
            {
                const TSimplePathEnds ends(SimplePaths);
                MarkSingleHeads(&ends);
            }
            const int32_t n = SimplePaths.ct;
            std::vector<bool> doomed(static_cast<size_t>(n)), marks(static_cast<size_t>(n));
            std::vector<TPointF> gone;
            std::bernoulli_distribution pick(0.1 * round);
            for (int32_t i = 0; i < n; ++i) {
                const Tsimplepath &s = SimplePaths.sp[i];
                marks[size_t(i)] = s.IsSingleHead;
                doomed[size_t(i)] = round == 0 ? s.IsSingleHead : pick(rng);
                if (doomed[size_t(i)]) {
                    gone.push_back(s.P0);
                    gone.push_back(s.P1);
                }
            }
            DeleteCrackPaths(doomed);
            BuildSimplePaths(SimplePaths);
            const TSimplePathEnds ends(SimplePaths);
            MarkSingleHeads(&ends);
            std::vector<bool> full;
            for (int32_t k = 0; k < SimplePaths.ct; ++k)
                full.push_back(SimplePaths.sp[k].IsSingleHead);
            for (int32_t k = 0; k < SimplePaths.ct; ++k)
                SimplePaths.sp[k].IsSingleHead = !full[size_t(k)];  // a stale mark must not survive
            MarkSingleHeadsAfterDeletion(ends, marks, doomed, gone);
            for (int32_t k = 0; k < SimplePaths.ct; ++k)
                EXPECT_EQ(SimplePaths.sp[k].IsSingleHead, full[size_t(k)]) << "path " << k;
        }
    }
}

// A large drawing is marked on several threads: every path gets the mark of
// its own two link searches, with some paths switched off so that their
// neighbours dangle.
TEST(Regions, MarksOnSeveralThreadsAreEachPathsOwn)
{
    auto segs = BorderSegs(4000, 4000);
    const auto chords = RandomChords(110, 3, 4000, 4000);
    segs.insert(segs.end(), chords.begin(), chords.end());
    SetDrawing(SplitNetwork(segs));
    BuildSimplePaths(SimplePaths);
    ASSERT_GE(SimplePaths.ct, 4096) << "too few paths to share among threads";
    std::mt19937 rng(5);
    std::bernoulli_distribution off(0.05);
    for (int32_t k = 0; k < SimplePaths.ct; ++k)
        if (off(rng))
            SimplePaths.sp[k].enabled = false;
    const TSimplePathEnds ends(SimplePaths);
    MarkSingleHeads(&ends);
    int dangling = 0;
    for (int32_t k = 0; k < SimplePaths.ct; ++k) {
        const Tsimplepath &s = SimplePaths.sp[k];
        const bool linked = FindLinkedSimplePath(k, 0, &ends).found && FindLinkedSimplePath(k, 1, &ends).found;
        const bool closed = PointsEqual(s.P0, s.P1);
        ASSERT_EQ(s.IsSingleHead, !linked && !closed) << "path " << k;
        dangling += s.IsSingleHead;
    }
    EXPECT_GT(dangling, 0);
}

// Junctions whose ends lie on either side of a round coordinate link, with and
// without the index, and a triangle joined that way has its two regions.
TEST(Regions, JunctionsAcrossRoundCoordinates)
{
    for (const bool alongY : {false, true}) {
        SCOPED_TRACE(alongY ? "y = 100" : "x = 100");
        const auto P = [alongY](float a, float b) { return alongY ? TPointF(b, a) : TPointF(a, b); };
        // Path 1 ends at B, path 2 at B2: 0.005 apart, on either side of 100.
        const TPointF A = P(50, 0), B = P(99.9975f, 300), B2 = P(100.0025f, 300);
        SetDrawing({{{A, P(-200, 150)}, false}, {{P(-200, 150), B}, false}, {{A, B2}, false}});
        BuildSimplePaths(SimplePaths);
        const TSimplePathEnds index(SimplePaths);
        for (const TSimplePathEnds *ends : {(const TSimplePathEnds *)nullptr, &index}) {
            const TSPlinkResult r = FindLinkedSimplePath(1, 1, ends);
            EXPECT_TRUE(r.found);
            EXPECT_EQ(r.spid, 2);
            EXPECT_EQ(r.LinkedP, 1);
        }
        EXPECT_EQ(BuildBothWays().polys.size(), 2u);
    }
}

// The traced regions of a line network inside the border are its faces: counted by
// Euler's formula, told apart by which side of every chord they lie on, and
// tiling the border rectangle when walked in one direction.
TEST(Regions, RegionsAreTheFacesOfTheLineNetwork)
{
    const float W = 2000, H = 1600;
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const std::vector<Seg> chords = RandomChords(6 + 3 * int(seed), seed, W, H);
        std::vector<Seg> segs = BorderSegs(W, H);
        segs.insert(segs.end(), chords.begin(), chords.end());
        const std::vector<PathSpec> paths = SplitNetwork(segs);
        SetDrawing(paths);
        BuildBothWays();

        std::set<std::pair<float, float>> vertices;
        for (const PathSpec &p : paths)
            for (TPointF q : {p.pts.front(), p.pts.back()})
                vertices.insert({q.X, q.Y});
        const int faces = int(paths.size()) - int(vertices.size()) + 1;
        ASSERT_EQ(Regions.CT, faces);

        double total = 0;
        for (int i = 0; i < Regions.CT; ++i) {
            const double a = SignedArea(Regions.GP[i]);
            EXPECT_GT(a, 0) << "every region is walked the same way round";
            total += a;
        }
        EXPECT_NEAR(total, double(W - 100) * (H - 100), 1.0);

        // Sample the rectangle: the side of every chord names the face.
        std::map<std::vector<bool>, int> faceOf;
        std::map<int, std::vector<bool>> signOf;
        std::map<int, int> hits;
        const int n = 150;
        const double dx = (W - 100) / double(n), dy = (H - 100) / double(n);
        for (int ix = 0; ix < n; ++ix) {
            for (int iy = 0; iy < n; ++iy) {
                const TPointF p(float(50 + (ix + 0.37) * dx), float(50 + (iy + 0.61) * dy));
                std::vector<bool> sign;
                bool nearLine = false;
                for (const Seg &c : chords) {
                    const double ex = double(c.b.X) - c.a.X, ey = double(c.b.Y) - c.a.Y;
                    const double cr = (ex * (p.Y - c.a.Y) - ey * (p.X - c.a.X)) / std::hypot(ex, ey);
                    nearLine |= std::fabs(cr) < 0.05;
                    sign.push_back(cr > 0);
                }
                if (nearLine)
                    continue;
                int region = -1, containing = 0;
                for (int i = 0; i < Regions.CT; ++i)
                    if (PointInGiantPoly(p, Regions.GP[i])) {
                        region = i;
                        ++containing;
                    }
                ASSERT_EQ(containing, 1) << p.X << "," << p.Y;
                EXPECT_EQ(FindRegionAt(p), region);
                auto [it, fresh] = faceOf.emplace(sign, region);
                EXPECT_EQ(it->second, region) << "one face, one region";
                auto [jt, fresh2] = signOf.emplace(region, sign);
                EXPECT_TRUE(jt->second == sign) << "one region, one face";
                ++hits[region];
            }
        }
        // Each region's area against its share of the samples.
        for (auto [region, count] : hits) {
            const TGiantPoly &g = Regions.GP[region];
            double perimeter = 0;
            for (int i = 1; i < g.ct; ++i)
                perimeter += std::hypot(double(g.P[i].X) - g.P[i - 1].X, double(g.P[i].Y) - g.P[i - 1].Y);
            EXPECT_NEAR(count * dx * dy, SignedArea(g), perimeter * std::max(dx, dy) + dx * dy) << region;
        }
    }
}

TEST(Regions, WigglyGridTilesTheRectangle)
{
    // A grid whose pieces carry extra nodes, so regions have many points and are not convex.
    const float W = 1200, H = 1200;
    const int n = 6;
    const float step = (W - 100) / n;
    std::vector<PathSpec> paths;
    auto wiggle = [&](TPointF a, TPointF b, bool border) {
        Points q{a};
        if (!border) {
            const TPointF m((a.X + b.X) / 2, (a.Y + b.Y) / 2);
            const bool horizontal = a.Y == b.Y;
            q.push_back(horizontal ? TPointF(m.X - 20, m.Y + 15) : TPointF(m.X - 15, m.Y - 20));
            q.push_back(horizontal ? TPointF(m.X + 20, m.Y - 15) : TPointF(m.X + 15, m.Y + 20));
        }
        q.push_back(b);
        paths.push_back({q, border});
    };
    auto at = [&](int i) { return 50 + i * step; };
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j < n; ++j) {
            const bool border = i == 0 || i == n;
            wiggle({at(j), at(i)}, {at(j + 1), at(i)}, border);
            wiggle({at(i), at(j)}, {at(i), at(j + 1)}, border);
        }
    SetDrawing(paths);
    BuildBothWays();
    ASSERT_EQ(Regions.CT, n * n);
    double total = 0;
    for (int i = 0; i < Regions.CT; ++i)
        total += std::fabs(SignedArea(Regions.GP[i]));
    EXPECT_NEAR(total, double(W - 100) * (H - 100), 1.0);
    // Every cell centre lies in exactly one region.
    std::set<int> seen;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int r = FindRegionAt(TPointF(at(i) + step / 2, at(j) + step / 2));
            ASSERT_GE(r, 0);
            seen.insert(r);
        }
    EXPECT_EQ(int(seen.size()), n * n);
}

TEST(Regions, ClearRegionGroupsEmptiesBoth)
{
    SetDrawing(Border(400, 400));
    BuildSimplePaths(SimplePaths);
    Regions.CT = 3;
    ClearRegionGroups();
    EXPECT_EQ(SimplePaths.ct, 0);
    EXPECT_EQ(Regions.CT, 0);
}

namespace {

// Where two segments' lines cross, when they do inside both.
bool Crossing(const Seg &s, const Seg &u, double &x, double &y)
{
    const double rx = double(s.b.X) - s.a.X, ry = double(s.b.Y) - s.a.Y;
    const double qx = double(u.b.X) - u.a.X, qy = double(u.b.Y) - u.a.Y;
    const double den = rx * qy - ry * qx;
    if (den == 0)
        return false;
    const double wx = double(u.a.X) - s.a.X, wy = double(u.a.Y) - s.a.Y;
    const double t1 = (wx * qy - wy * qx) / den, t2 = (wx * ry - wy * rx) / den;
    x = s.a.X + t1 * rx;
    y = s.a.Y + t1 * ry;
    return t1 > 0 && t1 < 1 && t2 > 0 && t2 < 1;
}

}  // namespace

TEST(Regions, CommittedLineAcrossTheRectangle)
{
    CreateDrawingObjects();
    NewProject(QStringLiteral("t"), 2000, 2000, 50.8f);
    ASSERT_TRUE(CommitCrackPath(Straight({1000, 10}, {1000, 1990})));
    ASSERT_EQ(CrackPaths.ct, 9) << "the line in three, both border paths in two";
    BuildBothWays();
    ASSERT_EQ(Regions.CT, 2);
    int singles = 0;
    for (int i = 0; i < SimplePaths.ct; ++i)
        if (SimplePaths.sp[i].IsSingleHead) {
            ++singles;
            EXPECT_FALSE(SimplePaths.sp[i].isborder);
            const float y = std::min(SimplePaths.sp[i].P0.Y, SimplePaths.sp[i].P1.Y);
            EXPECT_TRUE(y == 10.0f || y > 1900) << "an outer piece of the line";
        }
    EXPECT_EQ(singles, 2);
    const int left = FindRegionAt(TPointF(500, 1000)), right = FindRegionAt(TPointF(1500, 1000));
    EXPECT_GE(left, 0);
    EXPECT_GE(right, 0);
    EXPECT_NE(left, right);
    EXPECT_NEAR(SignedArea(Regions.GP[left]), 950.0 * 1900.0, 1.0);
    EXPECT_NEAR(SignedArea(Regions.GP[right]), 950.0 * 1900.0, 1.0);
}

// Lines drawn across the whole picture and committed one by one: the regions are
// the faces inside the border, counted by Euler's formula over the paths that are
// not single heads, and they tile the border rectangle.
TEST(Regions, CommittedDrawingsTileTheBorderRectangle)
{
    const float W = 1800, H = 1400;
    CreateDrawingObjects();
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        NewProject(QStringLiteral("t"), int(W), int(H), 50.8f);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> ux(100, W - 100), uy(100, H - 100);
        std::vector<Seg> lines;
        int tries = 0;
        while (lines.size() < 8 + seed % 5 && ++tries < 1000) {
            const Seg s = rng() % 2 ? Seg{{ux(rng), 20}, {ux(rng), H - 20}, false}
                                    : Seg{{20, uy(rng)}, {W - 20, uy(rng)}, false};
            // Keep crossings well inside the border, so every face lies within it.
            bool ok = true;
            for (const Seg &o : lines) {
                double x, y;
                if (Crossing(s, o, x, y) && (x < 60 || x > W - 60 || y < 60 || y > H - 60))
                    ok = false;
            }
            if (!ok)
                continue;
            lines.push_back(s);
            ASSERT_TRUE(CommitCrackPath(Straight(s.a, s.b)));
        }
        BuildBothWays();

        int edges = 0;
        std::set<std::pair<float, float>> vertices;
        for (int i = 0; i < SimplePaths.ct; ++i) {
            if (SimplePaths.sp[i].IsSingleHead)
                continue;
            ++edges;
            vertices.insert({SimplePaths.sp[i].P0.X, SimplePaths.sp[i].P0.Y});
            vertices.insert({SimplePaths.sp[i].P1.X, SimplePaths.sp[i].P1.Y});
        }
        ASSERT_EQ(Regions.CT, edges - int(vertices.size()) + 1);
        double total = 0;
        for (int i = 0; i < Regions.CT; ++i) {
            EXPECT_GT(SignedArea(Regions.GP[i]), 0);
            total += SignedArea(Regions.GP[i]);
        }
        EXPECT_NEAR(total, double(W - 100) * (H - 100), 2.0);
        // Points away from the lines lie in exactly one region.
        std::mt19937 pick(seed);
        for (int k = 0; k < 400; ++k) {
            const TPointF p(50.5f + float(pick() % 1699), 50.5f + float(pick() % 1299));
            int containing = 0;
            for (int i = 0; i < Regions.CT; ++i)
                containing += PointInGiantPoly(p, Regions.GP[i]);
            EXPECT_EQ(containing, 1) << p.X << "," << p.Y;
        }
    }
}
