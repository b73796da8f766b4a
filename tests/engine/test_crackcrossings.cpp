/*
 * Tests the crack-path crossing routines: segment intersection, collecting and sorting crossings
 * between two paths, splitting a path at a crossing, growing a random path until it hits another,
 * and committing new paths so every crossing cuts both paths into numbered pieces. CrossingsTest
 * pins the growth parameters so that, after platform::Randomize, growth repeats exactly. GrowPlain
 * is a step-by-step reference that must match GrowCrackPath node for node. In the fixture's
 * drawing the first new path lands at index 4, after four border paths, and cp[0] is the top
 * border at y = 50.
 */
#include "EngineTestSupport.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "Random.h"
#include "ooGlassCrack.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

class CrossingsTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        // Fixed growth parameters; with them the growth test expects every step to be about 20
        // units long, so a seed alone decides the path.
        GlassParam = TglassParam{0.0f, 0.1f, 20.0f, 0.1f};
    }
};

// Nodes alternate above and below y = 0, so every segment crosses the x axis.
TcrackPathA ZigZag(int segments, float x0, float y0)
{
    // Node k sits at x0 + k, alternately one unit above and below y0. For example, ZigZag(3, 0.5,
    // 0) gives (0.5,1), (1.5,-1), (2.5,1), (3.5,-1), and segment k crosses y = 0 at x = 1 + k.
    TcrackPathA p = InitCrackPath();
    p.ct = segments + 1;
    for (int k = 0; k <= segments; ++k)
        p.pn[k].Pos = TPointF(x0 + float(k), y0 + (k % 2 ? -1.0f : 1.0f));
    return p;
}

// The tolerance grows with the expected value: at x = 1950 it is about 0.195, and near 0 it is
// 1e-4.
void ExpectPoint(TPointF p, float x, float y)
{
    // Crossings are computed in a rotated frame: allow its rounding.
    EXPECT_NEAR(p.X, x, 1e-4 * (1 + std::fabs(x)));
    EXPECT_NEAR(p.Y, y, 1e-4 * (1 + std::fabs(y)));
}

// Only the two start-node indexes and the two distances are set, which is all the sort routines
// below read.
TintercheckResult Entry(int cp1p1, int cp2p1, float d0, float d1)
{
    TintercheckResult r;
    r.cp1p1 = cp1p1;
    r.cp2p1 = cp2p1;
    r.distanceCP[0] = d0;
    r.distanceCP[1] = d1;
    return r;
}

// Batches match only if path index, count and overflow flag agree and the first ct entries are
// equal byte for byte, so float fields must agree exactly.
bool SameBatches(const std::vector<TCrossingBatch> &a, const std::vector<TCrossingBatch> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].PathIndex != b[k].PathIndex || a[k].R.ct != b[k].R.ct || a[k].R.TooMany != b[k].R.TooMany)
            return false;
        if (std::memcmp(a[k].R.icr, b[k].R.icr, sizeof(TintercheckResult) * size_t(a[k].R.ct)) != 0)
            return false;
    }
    return true;
}

}  // namespace

// Rules the table pins: shared endpoints never count; a segment ending on L1 counts only when its
// other end lies on the negative side; passing exactly through either end of L1 counts. Collinear,
// parallel, zero-length or NaN segments never cross.
TEST(SegmentIntersection, Cases)
{
    struct Row {
        const char *what;
        TPointF a1, a2, b1, b2;
        bool cross;
        TPointF p;
    } const rows[] = {
        {"X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},
        {"shared end", {0, 0}, {10, 10}, {10, 10}, {20, 0}, false, {}},
        {"shared start", {0, 0}, {10, 10}, {0, 0}, {10, 0}, false, {}},
        {"end on the line, to the negative side", {0, 0}, {10, 0}, {5, 0}, {5, -3}, true, {5, 0}},
        {"end on the line, to the positive side", {0, 0}, {10, 0}, {5, 0}, {5, 3}, false, {}},
        {"through the end of L1", {0, 0}, {10, 0}, {10, -1}, {10, 1}, true, {10, 0}},
        {"through the start of L1", {0, 0}, {10, 0}, {0, -1}, {0, 1}, true, {0, 0}},
        {"past the end of L1", {0, 0}, {10, 0}, {11, -1}, {11, 1}, false, {}},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false, {}},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, {}},
        {"L1 a point", {3, 3}, {3, 3}, {0, 0}, {10, 10}, false, {}},
        {"L2 a point", {0, 0}, {10, 10}, {5, 5}, {5, 5}, false, {}},
        {"slanted", {100, 100}, {300, 200}, {200, 100}, {200, 200}, true, {200, 150}},
        {"NaN end", {0, 0}, {10, 0}, {5, -1}, {5, std::nanf("")}, false, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The point is preset and is checked only for rows that cross.
        TPointF p(-1, -1);
        EXPECT_EQ(SegmentIntersection(Make2DLine(r.a1, r.a2), Make2DLine(r.b1, r.b2), p), r.cross);
        if (r.cross)
            ExpectPoint(p, r.p.X, r.p.Y);
    }
}

// The line from (-1,0) to (200,0) crosses segment k of the zig-zag at x = 1 + k. Collection stops
// at 100 entries, and reaching exactly 100 also raises TooMany, while 99 does not.
TEST(CollectIntersections, StopsAtOneHundredWithTheFlag)
{
    struct Row { int segments; int ct; bool tooMany; } const rows[] = {
        {150, 100, true}, {100, 100, true}, {99, 99, false}, {1, 1, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.segments);
        TcrackPathA line = MakePath({{-1, 0}, {200, 0}});
        line.cpid = 7;
        TcrackPathA zig = ZigZag(r.segments, 0.5f, 0.0f);
        zig.cpid = 3;
        // Arguments 0 and 1 select the segment of the first path between its nodes 0 and 1.
        const TicrsArray a = CollectIntersections(line, zig, 0, 1);
        EXPECT_EQ(a.ct, r.ct);
        EXPECT_EQ(a.TooMany, r.tooMany);
        for (int k = 0; k < a.ct; ++k) {
            const TintercheckResult &e = a.icr[k];
            ASSERT_EQ(e.cp2p1, k);
            EXPECT_EQ(e.cp2p2, k + 1);
            EXPECT_EQ(e.cp1id, 7);
            EXPECT_EQ(e.cp2id, 3);
            EXPECT_EQ(e.cp1p1, 0);
            EXPECT_EQ(e.cp1p2, 1);
            // Worked distances: the crossing at (1+k, 0) lies 2 + k from the line's start at
            // (-1,0), and sqrt(0.5² + 1²) = sqrt(1.25) from zig node k at (0.5 + k, ±1).
            ExpectPoint(e.p, 1.0f + float(k), 0.0f);
            EXPECT_NEAR(e.distanceCP[0], 2.0f + float(k), 1e-4);
            EXPECT_NEAR(e.distanceCP[1], std::sqrt(1.25f), 1e-4);
        }
    }
    // A one-node path has no segment, so nothing can cross it.
    TcrackPathA single = MakePath({{0, 0}});
    EXPECT_EQ(CollectIntersections(MakePath({{0, 0}, {1, 1}}), single, 0, 1).ct, 0);

    // Node indexes outside the slots find nothing rather than read past them.
    const TcrackPathA line = MakePath({{-1, 0}, {200, 0}});
    const TcrackPathA zig = ZigZag(3, 0.5f, 0.0f);
    TintercheckResult r;
    // -1 and MaxPathNodes are both outside the node slots, whichever path they index.
    for (const auto &[i, j] : {std::pair{-1, 0}, std::pair{0, MaxPathNodes}, std::pair{MaxPathNodes, 0}}) {
        // Encodes the pair into one number for the trace.
        SCOPED_TRACE(i * 1000 + j);
        EXPECT_EQ(CollectIntersections(line, zig, i, j).ct, 0);
        EXPECT_FALSE(FirstIntersection(line, zig, i, j, r));
    }
}

// Each sort orders by the start-node index of its path and breaks ties by the distance along that
// path, nearest first.
TEST(SortIntercheck, SelectionSortOrders)
{
    TicrsArray a;
    a.icr[0] = Entry(0, 3, 0, 5);
    a.icr[1] = Entry(0, 1, 0, 9);
    a.icr[2] = Entry(0, 3, 0, 2);
    a.ct = 3;
    SortIntercheckByPath2(a);
    const float want2[3][2] = {{1, 9}, {3, 2}, {3, 5}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.icr[k].cp2p1, int(want2[k][0]));
        EXPECT_EQ(a.icr[k].distanceCP[1], want2[k][1]);
    }

    TicrsArray b;
    b.icr[0] = Entry(2, 0, 4, 0);
    b.icr[1] = Entry(0, 0, 7, 0);
    b.icr[2] = Entry(2, 0, 1, 0);
    b.icr[3] = Entry(0, 0, 3, 0);
    b.ct = 4;
    SortIntercheckByPath1(b);
    const float want1[4][2] = {{0, 3}, {0, 7}, {2, 1}, {2, 4}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b.icr[k].cp1p1, int(want1[k][0]));
        EXPECT_EQ(b.icr[k].distanceCP[0], want1[k][1]);
    }
    // After sorting, entries 0 and 3 hold distances 3 and 4, so the swap is visible as 4 and 3.
    SwapIntercheck(b, 0, 3);
    EXPECT_EQ(b.icr[0].distanceCP[0], 4.0f);
    EXPECT_EQ(b.icr[3].distanceCP[0], 3.0f);
}

TEST_F(CrossingsTest, SplittingAFiveNodePath)
{
    // Distinct directions and energies per node show which node's values each piece inherits.
    TcrackPathA p = MakePath({{100, 100}, {200, 100}, {300, 100}, {400, 100}, {500, 100}});
    for (int k = 0; k < 5; ++k) {
        p.pn[k].Dir = float(k);
        p.pn[k].Energy = 10.0f * float(k);
    }
    p.Level = 3;
    p.IsBorder = true;
    ASSERT_TRUE(AddCrackPath(p));
    const TRectF boundBefore = CrackPaths.cp[4].bound;

    // Splitting segment 2 (nodes 2 to 3, x 300 to 400) at x = 350: the head keeps nodes 0 to 3
    // with node 3 moved to the cut, and the tail is appended at index 5.
    ASSERT_TRUE(SplitCrackPathAt(CrackPaths.cp[4], 2, TPointF(350, 100)));
    ASSERT_EQ(CrackPaths.ct, 6);
    const TcrackPathA &head = CrackPaths.cp[4];
    const TcrackPathA &tail = CrackPaths.cp[5];
    EXPECT_EQ(head.ct, 4);
    // Both pieces go one level up, from 3 to 4.
    EXPECT_EQ(head.Level, 4);
    ExpectPoint(head.pn[3].Pos, 350, 100);
    EXPECT_EQ(head.pn[3].Dir, 3.0f);  // the old node 3 keeps its direction and energy
    EXPECT_EQ(head.pn[3].Energy, 30.0f);
    EXPECT_EQ(head.bound.Right, boundBefore.Right);  // not recomputed

    EXPECT_EQ(tail.ct, 3);
    EXPECT_EQ(tail.Level, 4);
    EXPECT_EQ(tail.cpid, 5);
    EXPECT_TRUE(tail.IsBorder);
    ExpectPoint(tail.pn[0].Pos, 350, 100);
    // The tail starts with the direction of old node 2, the start of the cut segment.
    EXPECT_EQ(tail.pn[0].Dir, 2.0f);
    ExpectPoint(tail.pn[1].Pos, 400, 100);
    ExpectPoint(tail.pn[2].Pos, 500, 100);
    // The tail's expanded bound reaches 20 units left of its start: 350 - 20 = 330.
    EXPECT_FLOAT_EQ(tail.BoundEx.Left, 330.0f);

    // A sub-path copies nodes 1 to 3 and raises the level like a split, but gets cpid 0 and is not
    // added to the drawing.
    const TcrackPathA sub = SubCrackPath(p, 1, 3);
    EXPECT_EQ(sub.ct, 3);
    EXPECT_EQ(sub.Level, 4);
    EXPECT_EQ(sub.cpid, 0);
    EXPECT_TRUE(sub.IsBorder);
    ExpectPoint(sub.pn[0].Pos, 200, 100);

    // Not a segment of the path: nothing happens.
    const QByteArray before = CrackPathsToBytes(CrackPaths);
    // cp[5] has three nodes, so segment 2 would need node 3; both calls must leave the drawing
    // unchanged byte for byte.
    EXPECT_FALSE(SplitCrackPathAt(CrackPaths.cp[5], 2, TPointF(0, 0)));
    EXPECT_FALSE(SplitCrackPathAt(CrackPaths.cp[5], -1, TPointF(0, 0)));
    EXPECT_EQ(CrackPathsToBytes(CrackPaths), before);
}

TEST_F(CrossingsTest, FirstIntersectionAnswersTheHighestCrossedSegment)
{
    TcrackPathA line = MakePath({{-1, 0}, {10, 0}});
    line.cpid = 9;
    const TcrackPathA zig = ZigZag(3, 0.5f, 0.0f);
    TintercheckResult r;
    // All three zig-zag segments cross the line, and the expected answer is segment 2 at x = 3,
    // the highest index rather than the nearest. Along the line that crossing lies 3 - (-1) = 4
    // from the start.
    ASSERT_TRUE(FirstIntersection(line, zig, 0, 1, r));
    EXPECT_EQ(r.cp2p1, 2);
    EXPECT_EQ(r.cp1id, 9);
    ExpectPoint(r.p, 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(r.distanceCP[0], 4.0f);
    EXPECT_FLOAT_EQ(r.distanceCP[1], 4.0f);

    TcrackPathA far = MakePath({{-1, 50}, {10, 50}});
    // On a miss the result is reset: cp2id reads -1 rather than the earlier hit's value.
    EXPECT_FALSE(FirstIntersection(far, zig, 0, 1, r));
    EXPECT_EQ(r.cp2id, -1);
}

TEST_F(CrossingsTest, GrowCrackPath)
{
    // Repeatable from a seed.
    platform::Randomize(42);
    const TcrackPathA a = GrowCrackPath(TPointF(1000, 1000), 5, 77, 0.3f, 500.0f);
    platform::Randomize(42);
    const TcrackPathA b = GrowCrackPath(TPointF(1000, 1000), 5, 77, 0.3f, 500.0f);
    ASSERT_EQ(a.ct, b.ct);
    EXPECT_EQ(std::memcmp(a.pn, b.pn, sizeof(Tpathnode) * size_t(a.ct)), 0);
    EXPECT_EQ(a.cpid, 77);
    EXPECT_EQ(a.Level, 5);
    EXPECT_FALSE(a.IsBorder);

    // Seed 3 with limit 0 checks that growth runs to the 100-node cap when no energy is ever
    // spent.
    struct Row { const char *what; uint64_t seed; float limit; } const rows[] = {
        {"energy runs out", 1, 500.0f}, {"energy runs out", 2, 500.0f}, {"no energy spent", 3, 0.0f}};
    // With no paths at all, not even the borders, only energy or the node cap can end growth.
    CrackPaths.ct = 0;  // nothing in reach
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        platform::Randomize(r.seed);
        const TcrackPathA g = GrowCrackPath(TPointF(0, 0), 0, 1, 0.0f, r.limit);
        ASSERT_GE(g.ct, 2);
        ASSERT_LE(g.ct, 100);
        double total = 0;
        for (int k = 1; k < g.ct; ++k) {
            total += g.pn[k].Energy;
            const float dx = g.pn[k].Pos.X - g.pn[k - 1].Pos.X, dy = g.pn[k].Pos.Y - g.pn[k - 1].Pos.Y;
            const float len = std::sqrt(dx * dx + dy * dy);
            // Each step must be about 20 long and must point along the direction stored in its end
            // node.
            EXPECT_NEAR(len, 20.0, 1.0);
            EXPECT_NEAR(dx / len, std::cos(g.pn[k].Dir), 1e-3);
            EXPECT_NEAR(dy / len, std::sin(g.pn[k].Dir), 1e-3);
        }
        // Growth stops on the first step that pushes spent energy past the limit, so the total
        // exceeds the limit but the total before that step does not. A path stopped at 100 nodes
        // only has to stay within the limit.
        if (g.ct < 100) {
            EXPECT_GT(total, r.limit * (1 - 1e-6));
            EXPECT_LE(total - g.pn[g.ct - 1].Energy, r.limit * (1 + 1e-6));
        } else {
            EXPECT_LE(total - g.pn[99].Energy, r.limit * (1 + 1e-6));
        }
        if (r.limit == 0.0f)
            EXPECT_EQ(g.ct, 100);
    }

    // Grows up into the top border and ends on it.
    NewProject(QStringLiteral("untitled"), 2000, 2000, 50.8f);
    platform::Randomize(7);
    // Starting 50 above the top border and heading toward smaller y with a huge energy limit,
    // growth must hit the border within a few 20-unit steps and snap its last node onto y = 50.
    const TcrackPathA h = GrowCrackPath(TPointF(1000, 100), 0, 4, float(-M_PI / 2), 1e9f);
    ASSERT_LT(h.ct, 6);
    EXPECT_NEAR(h.pn[h.ct - 1].Pos.Y, 50.0f, 1e-3);
    EXPECT_GT(h.pn[h.ct - 2].Pos.Y, 50.0f);
}

// Crack growth as written out step by step: every path of the drawing is
// tested, with no bounds skipped.
TcrackPathA GrowPlain(TPointF Start, int32_t Level, int32_t Id, float Dir, float Limit)
{
    TcrackPathA path = InitCrackPath();
    path.pn[0].Pos = Start;
    path.pn[0].Dir = Dir;
    path.Level = Level;
    path.cpid = Id;
    double total = 0.0;
    int32_t i = 0;
    for (;;) {
        // The draws come in the order direction, length, energy, as GrowCrackPath uses them; the
        // node-for-node comparison below depends on that order.
        const float d = path.pn[i].Dir + float(RandG(GlassParam.crackDirM, GlassParam.CrackDirS));
        const float step = float(RandG(GlassParam.LengthM, GlassParam.LengthS));
        // Each step spends about 1% of the limit, so a limit of 0 never ends growth by energy.
        const double e = double(Limit) * RandG(1.0, 0.5) * 0.01;
        total += e;
        Tpathnode &to = path.pn[i + 1];
        to.Pos = TPointF(path.pn[i].Pos.X + step * std::cos(d), path.pn[i].Pos.Y + step * std::sin(d));
        to.Dir = d;
        to.Energy = float(e);
        bool hit = false;
        TintercheckResult best;
        // Every path is tried, and the hit nearest the new segment's start along the growing path
        // wins.
        for (int32_t j = 0; j < CrackPaths.ct; ++j) {
            TintercheckResult r;
            if (FirstIntersection(path, CrackPaths.cp[j], i, i + 1, r) &&
                (!hit || r.distanceCP[0] < best.distanceCP[0])) {
                best = r;
                hit = true;
            }
        }
        if (hit)
            to.Pos = best.p;
        ++i;
        // Stops after a hit, at 100 nodes (i reaching 99), or once spent energy exceeds the limit.
        if (hit || i >= 99 || total > double(Limit))
            break;
    }
    path.ct = i + 1;
    return path;
}

TEST_F(CrossingsTest, GrowthSkippingFarPathsEndsAsTheFullTestDoes)
{
    // A dense field of short random paths around the start.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> at(700.0f, 1300.0f), off(-40.0f, 40.0f);
    // Three hundred short paths within 40 of points between 700 and 1300 crowd around the start at
    // (1000,1000), so many steps pass near or across some.
    for (int k = 0; k < 300; ++k) {
        const TPointF a(at(rng), at(rng));
        ASSERT_TRUE(AddCrackPath(MakePath({a, {a.X + off(rng), a.Y + off(rng)}, {a.X + off(rng), a.Y + off(rng)}})));
    }
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        platform::Randomize(seed);
        // The seed also serves as the start direction in radians, spreading the 20 walks.
        const TcrackPathA fast = GrowCrackPath(TPointF(1000, 1000), 2, 9, float(seed), 500.0f);
        platform::Randomize(seed);
        const TcrackPathA plain = GrowPlain(TPointF(1000, 1000), 2, 9, float(seed), 500.0f);
        ASSERT_EQ(fast.ct, plain.ct);
        EXPECT_EQ(std::memcmp(fast.pn, plain.pn, sizeof(Tpathnode) * size_t(fast.ct)), 0);
    }
}

TEST_F(CrossingsTest, CommitCutsBothPathsAtTheCrossing)
{
    // With no crossing the path is added whole at level 0.
    ASSERT_TRUE(CommitCrackPath(MakePath({{500, 400}, {500, 600}})));  // 4: crosses nothing
    EXPECT_EQ(CrackPaths.ct, 5);
    EXPECT_EQ(CrackPaths.cp[4].Level, 0);

    ASSERT_TRUE(CommitCrackPath(MakePath({{400, 500}, {600, 500}})));  // 5
    // One crossing at (500,500) cuts both paths, adding two pieces for 5 + 3 = 8 paths, all four
    // at level 1.
    ASSERT_EQ(CrackPaths.ct, 8);
    // 4: the crossed path up to the crossing; 5: the new path up to it;
    // 6: the rest of the crossed path; 7: the rest of the new path.
    const float want[4][4] = {{500, 400, 500, 500}, {400, 500, 500, 500}, {500, 500, 500, 600}, {500, 500, 600, 500}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const TcrackPathA &p = CrackPaths.cp[4 + k];
        EXPECT_EQ(p.ct, 2);
        EXPECT_EQ(p.Level, 1);
        EXPECT_EQ(p.cpid, 4 + k);
        EXPECT_FALSE(p.IsBorder);
        ExpectPoint(p.pn[0].Pos, want[k][0], want[k][1]);
        ExpectPoint(p.pn[1].Pos, want[k][2], want[k][3]);
    }
}

TEST_F(CrossingsTest, CommitLayouts)
{
    // A new path crossing the top border: the border's pieces stay border paths.
    ASSERT_TRUE(CommitCrackPath(MakePath({{300, 10}, {300, 90}})));
    ASSERT_EQ(CrackPaths.ct, 7);
    EXPECT_EQ(CrackPaths.cp[0].Level, 101);
    ExpectPoint(CrackPaths.cp[0].pn[1].Pos, 300, 50);
    EXPECT_TRUE(CrackPaths.cp[5].IsBorder);
    EXPECT_EQ(CrackPaths.cp[5].Level, 101);
    ExpectPoint(CrackPaths.cp[5].pn[1].Pos, 1950, 50);
    EXPECT_FALSE(CrackPaths.cp[6].IsBorder);
    ExpectPoint(CrackPaths.cp[6].pn[0].Pos, 300, 50);

    // A polygon ring: no cuts at its corners.
    NewProject(QStringLiteral("untitled"), 2000, 2000, 50.8f);
    // Adjacent sides only share corners, which never count as crossings, so the four sides add
    // exactly four paths.
    const TcrackPathA ring[4] = {MakePath({{100, 100}, {200, 100}}), MakePath({{200, 100}, {200, 200}}),
                                 MakePath({{200, 200}, {100, 200}}), MakePath({{100, 200}, {100, 100}})};
    ASSERT_TRUE(CommitCrackPathSequence(ring, 4));
    EXPECT_EQ(CrackPaths.ct, 8);

    // A polyline whose third segment crosses its first: both are cut.
    NewProject(QStringLiteral("untitled"), 2000, 2000, 50.8f);
    // The third segment crosses the first at (200,100) and the top border at (200,50). Each
    // crossing adds two pieces: 4 borders + 3 segments + 2 + 2 = 11.
    const TcrackPathA poly[3] = {MakePath({{100, 100}, {300, 100}}), MakePath({{300, 100}, {200, 200}}),
                                 MakePath({{200, 200}, {200, 0}})};
    ASSERT_TRUE(CommitCrackPathSequence(poly, 3));
    ASSERT_EQ(CrackPaths.ct, 4 + 3 + 2 + 2);  // the third also crosses the top border
    ExpectPoint(CrackPaths.cp[4].pn[1].Pos, 200, 100);
}

// One expected piece: its index in the drawing, its level and its node positions in order.
struct PieceRow {
    int index;
    int level;
    std::vector<TPointF> nodes;
};

void ExpectPieces(const std::vector<PieceRow> &rows)
{
    // Rows must run to the last path in the drawing, since the count is taken from the final row's
    // index.
    ASSERT_EQ(CrackPaths.ct, rows.back().index + 1);
    for (const PieceRow &r : rows) {
        SCOPED_TRACE(r.index);
        const TcrackPathA &p = CrackPaths.cp[r.index];
        EXPECT_EQ(p.cpid, r.index);
        EXPECT_EQ(p.Level, r.level);
        EXPECT_FALSE(p.IsBorder);
        ASSERT_EQ(p.ct, int(r.nodes.size()));
        for (int k = 0; k < p.ct; ++k)
            ExpectPoint(p.pn[k].Pos, r.nodes[size_t(k)].X, r.nodes[size_t(k)].Y);
    }
}

TEST_F(CrossingsTest, CommitNumbersThePiecesPathByPathThenTheNewPathFromItsEnd)
{
    ASSERT_TRUE(AddCrackPath(MakePath({{100, 300}, {500, 300}, {900, 300}})));  // 4
    ASSERT_TRUE(AddCrackPath(MakePath({{100, 600}, {900, 600}})));              // 5
    // Down across both, then back up across both: two crossings with each.
    ASSERT_TRUE(CommitCrackPath(MakePath({{200, 200}, {200, 700}, {800, 200}})));  // 6
    // Crossings are at x = 200 on the way down, and on the diagonal from (200,700) to (800,200) at
    // x = 200 + 100·1.2 = 320 on y = 600 and at x = 200 + 400·1.2 = 680 on y = 300. The piece cut
    // off k-th from a path's end has level k, and what stays in place carries the path's cut
    // count.
    ExpectPieces({
        {4, 2, {{100, 300}, {200, 300}}},
        {5, 2, {{100, 600}, {200, 600}}},
        {6, 4, {{200, 200}, {200, 300}}},
        // Path 4 from its farthest crossing back, then path 5 the same way.
        {7, 1, {{680, 300}, {900, 300}}},
        {8, 2, {{200, 300}, {500, 300}, {680, 300}}},
        {9, 1, {{320, 600}, {900, 600}}},
        {10, 2, {{200, 600}, {320, 600}}},
        // The new path from its end back to its first crossing.
        {11, 1, {{680, 300}, {800, 200}}},
        {12, 2, {{320, 600}, {680, 300}}},
        {13, 3, {{200, 600}, {200, 700}, {320, 600}}},
        {14, 4, {{200, 300}, {200, 600}}},
    });
}

TEST_F(CrossingsTest, CommitOfAPathCrossingItselfCutsBothOfItsSegments)
{
    // The last segment comes back down across the first.
    ASSERT_TRUE(CommitCrackPath(MakePath({{100, 100}, {300, 100}, {300, 200}, {200, 200}, {200, 60}})));
    // The last segment crosses the first at (200,100). The first path keeps its start to the
    // crossing; its tail (index 5) and the loop between the two cuts (index 6) follow.
    ExpectPieces({
        {4, 2, {{100, 100}, {200, 100}}},
        {5, 1, {{200, 100}, {200, 60}}},
        {6, 2, {{200, 100}, {300, 100}, {300, 200}, {200, 200}, {200, 100}}},
    });
}

TEST_F(CrossingsTest, CommitCutsEveryCrossingPastOneHundred)
{
    // The zig-zag spans x 100.5 to 250.5 around y = 1000. The line from 99 to 300 crosses all 150
    // segments at x = 101 + k, beyond the 100 that CollectIntersections keeps.
    TcrackPathA zig = ZigZag(150, 100.5f, 1000.0f);
    ASSERT_TRUE(CommitCrackPath(zig));  // 4
    ASSERT_TRUE(CommitCrackPath(MakePath({{99, 1000}, {300, 1000}})));  // 5
    // 4 borders, the two paths, then 150 pieces of each: zig-zag pieces at 6 to 155, the line's at
    // 156 to 305.
    ASSERT_EQ(CrackPaths.ct, 4 + 1 + 1 + 150 + 150);
    for (int k = 4; k < CrackPaths.ct; ++k) {
        SCOPED_TRACE(k);
        // Zig-zag pieces run crossing, tip, crossing; the line's pieces are straight.
        EXPECT_EQ(CrackPaths.cp[k].ct, k >= 7 && k <= 155 ? 3 : 2);
        EXPECT_EQ(CrackPaths.cp[k].cpid, k);
    }
    // Each cut raises the level of what remains, so the zig-zag climbs to 150.
    EXPECT_EQ(CrackPaths.cp[4].Level, 150);
    EXPECT_EQ(CrackPaths.cp[5].Level, 150);
    EXPECT_EQ(CrackPaths.cp[6].Level, 1);
    // The new path keeps its start up to the first crossing; its pieces follow
    // from the farthest back to the nearest.
    ExpectPoint(CrackPaths.cp[5].pn[1].Pos, 101.0f, 1000.0f);
    ExpectPoint(CrackPaths.cp[156].pn[0].Pos, 250.0f, 1000.0f);
    ExpectPoint(CrackPaths.cp[156].pn[1].Pos, 300.0f, 1000.0f);
    ExpectPoint(CrackPaths.cp[305].pn[0].Pos, 101.0f, 1000.0f);
    ExpectPoint(CrackPaths.cp[305].pn[1].Pos, 102.0f, 1000.0f);
}

TEST_F(CrossingsTest, CommitRefusesPastCapacityAndLeavesTheDrawing)
{
    ASSERT_TRUE(AddCrackPath(MakePath({{500, 400}, {500, 600}})));  // 4: to be crossed
    // Short ticks along y = 1200, 10 apart in 90 columns, fill the drawing to 9995 without
    // touching the steps below.
    for (int i = CrackPaths.ct; i < MaxCrackPaths - 5; ++i)
        ASSERT_TRUE(AddCrackPath(MakePath({{1000 + float(i % 90) * 10, 1200}, {1000 + float(i % 90) * 10, 1205}})));
    // 9995 is MaxCrackPaths - 5, so five slots remain free.
    ASSERT_EQ(CrackPaths.ct, 9995);

    // Crossing the vertical (3 slots), a clear stretch (1), then crossing again (3): 10002.
    const TcrackPathA steps[3] = {MakePath({{400, 500}, {600, 500}}), MakePath({{600, 500}, {600, 550}}),
                                  MakePath({{600, 550}, {400, 550}})};
    const QByteArray before = CrackPathsToBytes(CrackPaths);
    // The whole sequence is refused up front: no step is kept, and the first unused slot is still
    // empty.
    EXPECT_FALSE(CommitCrackPathSequence(steps, 3));
    EXPECT_EQ(CrackPaths.ct, 9995);
    EXPECT_EQ(CrackPathsToBytes(CrackPaths), before);
    EXPECT_EQ(CrackPaths.cp[9995].ct, 0);

    // Two of them fit exactly.
    EXPECT_TRUE(CommitCrackPathSequence(steps, 2));
    EXPECT_EQ(CrackPaths.ct, 9999);
    const QByteArray full = CrackPathsToBytes(CrackPaths);
    // Step three would cut the vertical's remaining piece and needs three slots where only one is
    // free.
    EXPECT_FALSE(CommitCrackPath(steps[2]));
    EXPECT_EQ(CrackPathsToBytes(CrackPaths), full);
    EXPECT_TRUE(CommitCrackPath(MakePath({{10, 10}, {20, 20}})));
    EXPECT_EQ(CrackPaths.ct, MaxCrackPaths);
    EXPECT_FALSE(CommitCrackPath(MakePath({{10, 30}, {20, 40}})));
    // With the drawing full, a split is refused too, since its tail would need a new slot.
    EXPECT_FALSE(SplitCrackPathAt(CrackPaths.cp[4], 0, TPointF(500, 450)));
    EXPECT_EQ(CrackPaths.ct, MaxCrackPaths);
}

TEST(CommitCrossings, PrefilterFindsExactlyWhatTheFullSearchFinds)
{
    // The group lives on the heap, and its paths are rebuilt each round.
    auto group = std::make_unique<TCrackPathGroup>();
    std::mt19937 rng(12345);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Small integer grids make touching ends, nodes on lines and collinear
        // overlaps common; other rounds use large and fractional coordinates.
        const float scale = round % 3 == 0 ? 1.0f : round % 3 == 1 ? 37.25f : 1.0e5f;
        const int grid = round % 2 ? 12 : 400;
        std::uniform_int_distribution<int> coord(0, grid);
        std::uniform_int_distribution<int> nodes(2, 12);
        const auto pt = [&] { return TPointF(float(coord(rng)) * scale, float(coord(rng)) * scale); };
        // A 12-step grid gets 60 paths and a 400-step grid gets 300, which keeps crossings
        // frequent in both.
        group->ct = grid < 100 ? 60 : 300;  // small grids are dense
        for (int j = 0; j < group->ct; ++j) {
            TcrackPathA &p = group->cp[j];
            p = InitCrackPath();
            p.cpid = j;
            p.ct = nodes(rng);
            for (int k = 0; k < p.ct; ++k)
                p.pn[k].Pos = pt();
        }
        // A NaN node and an infinite node must give the same batches under both searches.
        group->cp[5].pn[1].Pos.X = std::nanf("");  // damaged paths must not upset the filter
        group->cp[6].pn[0].Pos.Y = INFINITY;
        TcrackPathA fresh = InitCrackPath();
        fresh.cpid = group->ct;
        fresh.ct = 16;
        for (int k = 0; k < fresh.ct; ++k)
            fresh.pn[k].Pos = pt();
        const auto fast = CollectCommitCrossings(*group, fresh);
        const auto full = CollectCommitCrossingsExhaustive(*group, fresh);
        // A non-empty exhaustive result keeps the comparison from passing trivially on two empty
        // lists.
        EXPECT_FALSE(full.empty());
        EXPECT_TRUE(SameBatches(fast, full));
    }
}
