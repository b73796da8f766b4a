/*
 * Unit tests for TBSpline and TSplines, checked only through their public interface. Small helpers
 * build curves from point lists, compare points within a tolerance and capture exception messages.
 * A shared table of point sets with 3, 4, 7 and 40 points drives the looped tests. The tests pin
 * down the curve's rules: points and vertices are numbered from 1, interpolation passes through
 * the points while approximation blends them, and knuckles or three equal points force a corner.
 * They also check which edits keep or drop the solved vertices. Two dense eliminations sit beside
 * the tests as bit-exact references for the open and closed vertex solves.
 */
#include "BSplines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Pts = std::vector<TPointF>;

// Returns a heap-owned curve whose mode and closure are set before the points are appended in
// order, so pts[0] becomes Point(1). Nothing is evaluated here, so the curve comes back unbuilt.
std::unique_ptr<TBSpline> MakeCurve(const Pts &pts, bool interpolated = true, bool closed = false)
{
    auto s = std::make_unique<TBSpline>();
    s->SetInterpolated(interpolated);
    s->SetClosed(closed);
    for (const auto &p : pts)
        s->AddPoint(p);
    return s;
}

// Checks each coordinate on its own against the same absolute tolerance. The label is printed with
// either failure, so calls made inside loops can be told apart.
void ExpectNear(TPointF a, TPointF b, double tol, const char *what)
{
    EXPECT_NEAR(a.X, b.X, tol) << what;
    EXPECT_NEAR(a.Y, b.Y, tol) << what;
}

// Runs f and returns the message of the Exception it throws, or a fixed marker text if f returns
// normally, so a missing throw fails the string comparison rather than the whole test. Exceptions
// of any other type are not caught and end the test.
QString MessageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// Builds n points with x stepping by 7, while y follows a pattern that repeats every six points: i
// = 0..5 gives y = 0, 6, 22, -5, 11, 17. x grows strictly and y jumps, which gives a long, bumpy
// curve of any chosen size.
Pts Zigzag(int n)
{
    Pts p;
    for (int i = 0; i < n; ++i)
        p.push_back(TPointF(float(i * 7), float((i % 3) * 11 - (i % 2) * 5)));
    return p;
}

// Built once on the first call and shared by reference among all tests. Tests index the table
// directly, so its order matters: [1] is the four-point set and [2] the seven-point set.
const std::vector<Pts> &PointSets()
{
    static const std::vector<Pts> sets = {
        {{0, 0}, {50, 80}, {100, 0}},
        {{10, 10}, {200, 40}, {150, 300}, {-40, 120}},
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}, {-3, 7}, {100, -20}},
        Zigzag(40),
    };
    return sets;
}

} // namespace

TEST(BSpline, NewCurveDefaultsAndCapacityGrowth)
{
    TBSpline s;
    EXPECT_EQ(s.NumberOfPoints(), 0);
    EXPECT_EQ(s.Fragments(), 100);
    EXPECT_TRUE(s.Interpolated());
    EXPECT_FALSE(s.Closed());
    // Nothing is solved until the curve is evaluated, so a new curve reports unbuilt and keeps the
    // placeholder bounds (0, 0) to (1, 1).
    EXPECT_FALSE(s.Build());
    EXPECT_EQ(s.Min().X, 0.0f);
    EXPECT_EQ(s.Min().Y, 0.0f);
    EXPECT_EQ(s.Max().X, 1.0f);
    EXPECT_EQ(s.Max().Y, 1.0f);
    // Storage is allocated in steps of 25: none before the first point, 25 slots for points 1..25,
    // then 50 once the 26th arrives.
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(uint32_t(s.Color()), 0xFF000000u);
    s.AddPoint(TPointF(1, 2));
    EXPECT_EQ(s.Capacity(), 25);
    for (int i = 2; i <= 25; ++i)
        s.AddPoint(TPointF(float(i), 0));
    EXPECT_EQ(s.Capacity(), 25);
    s.AddPoint(TPointF(26, 0));
    EXPECT_EQ(s.Capacity(), 50);
    EXPECT_EQ(s.NumberOfPoints(), 26);
    EXPECT_EQ(s.Point(1).Y, 2.0f);
    EXPECT_EQ(s.Point(26).X, 26.0f);
}

TEST(BSpline, TwoPointsAreAStraightLineInEitherMode)
{
    for (bool interp : {true, false}) {
        auto s = MakeCurve({{10, 20}, {40, 60}}, interp);
        // With two points both modes reduce to the line. For example, t = 0.25 gives (10 + 7.5, 20
        // + 10) = (17.5, 30), and the length is the hypotenuse of 30 and 40, which is 50.
        for (double t : {0.0, 0.25, 0.5, 0.8, 1.0})
            ExpectNear(s->Value(t), TPointF(float(10 + 30 * t), float(20 + 40 * t)), 1e-4, "line");
        EXPECT_NEAR(s->TotalLength(), 50.0, 1e-4);
        EXPECT_EQ(s->NumberOfVertices(), 2);
    }
}

TEST(BSpline, OpenInterpolatingPassesThroughEveryPoint)
{
    for (const Pts &pts : PointSets()) {
        auto s = MakeCurve(pts);
        const int n = int(pts.size());
        // Point i sits at parameter (i - 1) / (n - 1), spaced evenly whatever the distances
        // between the points are; with three points, point 2 is at t = 0.5.
        for (int i = 1; i <= n; ++i)
            ExpectNear(s->Value(double(i - 1) / (n - 1)), pts[size_t(i - 1)], 1e-3, "open point");
    }
}

TEST(BSpline, ApproximatingKeepsEndsAndAveragesInterior)
{
    const Pts p = {{0, 0}, {60, 90}, {120, 30}};
    auto s = MakeCurve(p, false);
    ExpectNear(s->Value(0.0), p[0], 1e-5, "start");
    ExpectNear(s->Value(1.0), p[2], 1e-5, "end");
    // At a knot, a uniform cubic B-spline blends a vertex with its neighbours as (P1 + 4 P2 + P3)
    // / 6. Here that gives (0 + 240 + 120) / 6 = 60 and (0 + 360 + 30) / 6 = 65.
    const TPointF mid((p[0].X + 4 * p[1].X + p[2].X) / 6, (p[0].Y + 4 * p[1].Y + p[2].Y) / 6);
    ExpectNear(s->Value(0.5), mid, 1e-4, "(P1 + 4 P2 + P3) / 6");
    // 65 is 25 below the middle point's y of 90, which shows the approximating curve does not pass
    // through its interior point.
    EXPECT_GT(std::fabs(s->Value(0.5).Y - p[1].Y), 10.0f);
}

TEST(BSpline, ClosedInterpolatingPassesThroughEveryPointAndCloses)
{
    for (const Pts &pts : PointSets()) {
        // The three-point set is skipped, so closed interpolation is tested here from four points
        // up.
        if (pts.size() < 4)
            continue;
        auto s = MakeCurve(pts, true, true);
        const int n = int(pts.size());
        // A closed curve spaces its n points over [0, 1) as (i - 1) / n, so t = 1 returns to the
        // first point; with four points, point 3 sits at t = 0.5.
        for (int i = 1; i <= n; ++i)
            ExpectNear(s->Value(double(i - 1) / n), pts[size_t(i - 1)], 1e-3, "closed point");
        // Parameters past 1 are held at the end of the loop, which is the first point again, so
        // 1.5 does not wrap round to the middle of the curve.
        for (double t : {1.0, 1.5, 7.0})
            ExpectNear(s->Value(t), pts[0], 1e-3, "closes on the first point");
        // For the seven-point set that is 11 vertices, indexed 0..n + 3. Index 0 mirrors n, and n
        // + 1..n + 3 mirror 1..3.
        EXPECT_EQ(s->NumberOfVertices(), n + 4);
        // The vertex list continues cyclically.
        EXPECT_EQ(s->Vertex(0).X, s->Vertex(n).X);
        EXPECT_EQ(s->Vertex(n + 1).Y, s->Vertex(1).Y);
        EXPECT_EQ(s->Vertex(n + 3).X, s->Vertex(3).X);
    }
}

TEST(BSpline, ClosedApproximatingIsOpen)
{
    const Pts &p = PointSets()[1];
    // For approximating curves the closed flag has no effect: values are compared as exact floats
    // against an open curve on the same points.
    auto closed = MakeCurve(p, false, true);
    auto open = MakeCurve(p, false, false);
    for (double t : {0.0, 0.3, 0.77, 1.0}) {
        EXPECT_EQ(closed->Value(t).X, open->Value(t).X);
        EXPECT_EQ(closed->Value(t).Y, open->Value(t).Y);
    }
    ExpectNear(closed->Value(1.0), p.back(), 1e-4, "ends on the last point");
}

TEST(BSpline, TwoHundredFortyNineInterpolateTwoHundredFiftyApproximate)
{
    const Pts p249 = Zigzag(249);
    auto s = MakeCurve(p249);
    // 249 points still interpolate, with point i at (i - 1) / 248. Both ends and interior points
    // are checked, using a looser 2e-3 tolerance for the long system.
    for (int i : {1, 2, 100, 200, 248, 249})
        ExpectNear(s->Value(double(i - 1) / 248), p249[size_t(i - 1)], 2e-3, "249 points interpolate");

    // From 250 points on, an interpolating curve gives bit-identical values to an approximating
    // one, and its second vertex equals the second point unchanged.
    const Pts p250 = Zigzag(250);
    auto interp = MakeCurve(p250, true);
    auto approx = MakeCurve(p250, false);
    for (double t : {0.0, 0.1234, 0.5, 0.9, 1.0}) {
        EXPECT_EQ(interp->Value(t).X, approx->Value(t).X);
        EXPECT_EQ(interp->Value(t).Y, approx->Value(t).Y);
    }
    EXPECT_EQ(interp->Vertex(2).Y, p250[1].Y);
}

TEST(BSpline, KnucklePassesThroughItsPoint)
{
    const Pts p = {{0, 0}, {40, 50}, {80, -10}, {120, 60}, {160, 0}};
    for (bool interp : {true, false}) {
        for (int k : {2, 3, 4}) {
            auto s = MakeCurve(p, interp);
            s->SetKnuckle(k, true);
            EXPECT_TRUE(s->Knuckle(k));
            // A knuckle adds two vertices, so five points give N = 7 and vertex k + 1 sits at
            // parameter k / 6. For k = 3 that is t = 0.5, which must hit point 3 in both modes.
            const int N = s->NumberOfVertices();
            ASSERT_EQ(N, int(p.size()) + 2);
            // Point k is the middle of its vertex triple: vertex k + 1.
            ExpectNear(s->Value(double(k) / (N - 1)), p[size_t(k - 1)], 1e-3, "knuckle point");
        }
    }
}

// A knuckle on the second-to-last point: its triple of vertices ends one before
// the last vertex, so the window near the end sees it whole. The approximating
// curve is straight from the point before into the knuckle and from the knuckle
// to the last point, and passes through the knuckle itself.
TEST(BSpline, KnuckleNextToTheEndPinsTheCurve)
{
    const Pts p = {{0, 0}, {40, 50}, {80, -10}, {120, 60}, {160, 0}};
    auto s = MakeCurve(p, false);
    s->SetKnuckle(4, true);
    const int N = s->NumberOfVertices();
    ASSERT_EQ(N, 7);
    const double at = 4.0 / (N - 1);  // vertex 5, the middle of the triple
    ExpectNear(s->Value(at), p[3], 1e-4, "knuckle point");
    // Distance from q to the line through a and b: the size of the cross product divided by the
    // length from a to b, all in double.
    const auto offLine = [](TPointF a, TPointF b, TPointF q) {
        const double cross = (double(b.X) - a.X) * (double(q.Y) - a.Y) - (double(b.Y) - a.Y) * (double(q.X) - a.X);
        return std::fabs(cross) / std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
    };
    // u runs from 0 to 1 in eleven steps, covering one vertex spacing of 1 / (N - 1) = 1/6 on each
    // side of the knuckle.
    for (int i = 0; i <= 10; ++i) {
        const double u = i / 10.0;
        SCOPED_TRACE(u);
        EXPECT_LT(offLine(p[2], p[3], s->Value(at - u / (N - 1))), 1e-3) << "into the knuckle";
        EXPECT_LT(offLine(p[3], p[4], s->Value(at + u / (N - 1))), 1e-3) << "out of the knuckle";
    }
}

TEST(BSpline, ThreeEqualPointsBehaveLikeAKnuckle)
{
    const Pts withKnuckle = {{0, 0}, {40, 50}, {80, -10}, {120, 60}, {160, 0}};
    Pts repeated = withKnuckle;
    // Two more copies of point 3 go in right after it, so points 3, 4 and 5 are equal and there
    // are seven in all. That matches the vertex count of the five-point curve with a knuckle,
    // whose vertices must be equal bit for bit.
    repeated.insert(repeated.begin() + 2, 2, withKnuckle[2]);
    auto a = MakeCurve(withKnuckle);
    a->SetKnuckle(3, true);
    auto b = MakeCurve(repeated);
    ASSERT_EQ(a->NumberOfVertices(), b->NumberOfVertices());
    // The loop runs from vertex 0 to N + 1, so the extensions beyond both ends of the solved range
    // must match too.
    for (int i = 0; i <= a->NumberOfVertices() + 1; ++i) {
        EXPECT_EQ(a->Vertex(i).X, b->Vertex(i).X) << i;
        EXPECT_EQ(a->Vertex(i).Y, b->Vertex(i).Y) << i;
    }
}

TEST(BSpline, KnuckleFlagOnAnEndHasNoEffect)
{
    const Pts &p = PointSets()[1];
    auto plain = MakeCurve(p);
    auto flagged = MakeCurve(p);
    // Knuckle flags on the first and last points are dropped: the first reads back false, and
    // neither changes the vertex count or the value at 0.42.
    flagged->SetKnuckle(1, true);
    flagged->SetKnuckle(int(p.size()), true);
    EXPECT_FALSE(flagged->Knuckle(1));
    EXPECT_EQ(flagged->NumberOfVertices(), plain->NumberOfVertices());
    EXPECT_EQ(flagged->Value(0.42).X, plain->Value(0.42).X);
}

// The straightforward dense elimination of the open interpolation system,
// kept to hold the banded solve to identical vertices.
static std::vector<TPointF> DenseReferenceVertices(const Pts &pts)
{
    // The matrix is (N + 1) square with row and column 0 unused, to match the 1-based vertex
    // numbering. R holds the right-hand sides and ends up holding the solution.
    const int N = int(pts.size());
    std::vector<std::vector<double>> M(size_t(N + 1), std::vector<double>(size_t(N + 1), 0.0));
    std::vector<TPointF> R(size_t(N + 2));
    for (int i = 1; i <= N; ++i)
        R[size_t(i)] = pts[size_t(i - 1)];
    // The end rows are identity rows, so the first and last vertices equal the end points.
    // Interior rows weight the neighbours 1/6, 2/3 and 1/6, the value of a uniform cubic B-spline
    // at a knot.
    M[1][1] = 1;
    M[size_t(N)][size_t(N)] = 1;
    for (int i = 2; i <= N - 1; ++i) {
        M[size_t(i)][size_t(i - 1)] = 1.0 / 6.0;
        M[size_t(i)][size_t(i)] = 2.0 / 3.0;
        M[size_t(i)][size_t(i + 1)] = 1.0 / 6.0;
    }
    // Forward elimination works only below the diagonal. For i = 1 the factor is (1/6) / 1, and
    // for i = N - 1 it is 0 because the last row is an identity row. Each right-hand side is
    // rounded to float after every step, and the exact comparison in the banded test depends on
    // that rounding.
    for (int i = 1; i <= N - 1; ++i) {
        const double f = M[size_t(i + 1)][size_t(i)] / M[size_t(i)][size_t(i)];
        for (int j = 1; j <= N; ++j)
            M[size_t(i + 1)][size_t(j)] -= f * M[size_t(i)][size_t(j)];
        R[size_t(i + 1)].X = float(R[size_t(i + 1)].X - f * R[size_t(i)].X);
        R[size_t(i + 1)].Y = float(R[size_t(i + 1)].Y - f * R[size_t(i)].Y);
    }
    // Back substitution starts at the last row, which holds only its diagonal after elimination,
    // then walks upward using the single entry right of each diagonal.
    R[size_t(N)].X = float(R[size_t(N)].X / M[size_t(N)][size_t(N)]);
    R[size_t(N)].Y = float(R[size_t(N)].Y / M[size_t(N)][size_t(N)]);
    for (int i = N - 1; i >= 1; --i) {
        const double inv = 1.0 / M[size_t(i)][size_t(i)];
        R[size_t(i)].X = float(inv * (R[size_t(i)].X - M[size_t(i)][size_t(i + 1)] * R[size_t(i + 1)].X));
        R[size_t(i)].Y = float(inv * (R[size_t(i)].Y - M[size_t(i)][size_t(i + 1)] * R[size_t(i + 1)].Y));
    }
    return R;
}

TEST(BSpline, BandedSolveMatchesDenseElimination)
{
    // Covers 7, 100 and 249 points; 249 is the largest count that still interpolates.
    for (const Pts &pts : {PointSets()[2], Zigzag(100), Zigzag(249)}) {
        auto s = MakeCurve(pts);
        const auto ref = DenseReferenceVertices(pts);
        for (int i = 1; i <= int(pts.size()); ++i) {
            // Exact float equality, so the banded solver must round the same way as the reference
            // at every step.
            EXPECT_EQ(s->Vertex(i).X, ref[size_t(i)].X) << i;
            EXPECT_EQ(s->Vertex(i).Y, ref[size_t(i)].Y) << i;
        }
    }
}

// The straightforward pivoted dense solve of the closed system, every row
// eliminated, kept to hold the solver to identical vertices.
static std::vector<TPointF> DensePeriodicReference(const Pts &pts)
{
    // Indices are zero-based here, unlike the curve's vertices. The wrap-around neighbours put 1/6
    // in the top-right and bottom-left corners.
    const int n = int(pts.size());
    std::vector<std::vector<double>> A(size_t(n), std::vector<double>(size_t(n), 0.0));
    const size_t un = static_cast<size_t>(n);
    std::vector<double> bx(un), by(un), cx(un), cy(un);
    for (int i = 0; i < n; ++i) {
        A[size_t(i)][size_t(i)] = 2.0 / 3.0;
        A[size_t(i)][size_t((i + n - 1) % n)] = 1.0 / 6.0;
        A[size_t(i)][size_t((i + 1) % n)] = 1.0 / 6.0;
        bx[size_t(i)] = pts[size_t(i)].X;
        by[size_t(i)] = pts[size_t(i)].Y;
    }
    // Partial pivoting: the largest entry at or below the diagonal in column k is swapped up
    // before eliminating. Only columns k and to its right are swapped, because entries to the left
    // are no longer read.
    for (int k = 0; k <= n - 2; ++k) {
        int p = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(A[size_t(r)][size_t(k)]) > std::fabs(A[size_t(p)][size_t(k)]))
                p = r;
        if (p != k) {
            for (int j = k; j < n; ++j)
                std::swap(A[size_t(k)][size_t(j)], A[size_t(p)][size_t(j)]);
            std::swap(bx[size_t(k)], bx[size_t(p)]);
            std::swap(by[size_t(k)], by[size_t(p)]);
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = A[size_t(i)][size_t(k)] / A[size_t(k)][size_t(k)];
            for (int j = k + 1; j < n; ++j)
                A[size_t(i)][size_t(j)] -= f * A[size_t(k)][size_t(j)];
            bx[size_t(i)] -= f * bx[size_t(k)];
            by[size_t(i)] -= f * by[size_t(k)];
        }
    }
    // Unlike the open reference, values stay in double until the final conversion to float.
    for (int i = n - 1; i >= 0; --i) {
        double sx = 0, sy = 0;
        for (int j = i + 1; j < n; ++j) {
            sx += A[size_t(i)][size_t(j)] * cx[size_t(j)];
            sy += A[size_t(i)][size_t(j)] * cy[size_t(j)];
        }
        cx[size_t(i)] = (bx[size_t(i)] - sx) / A[size_t(i)][size_t(i)];
        cy[size_t(i)] = (by[size_t(i)] - sy) / A[size_t(i)][size_t(i)];
    }
    std::vector<TPointF> V(un);
    for (int i = 0; i < n; ++i)
        V[size_t(i)] = TPointF(float(cx[size_t(i)]), float(cy[size_t(i)]));
    return V;
}

TEST(BSpline, ClosedSolveMatchesDenseElimination)
{
    // Sets of 4, 7, 40 and 100 points. Curve vertex i is compared with ref[i - 1] because the
    // reference is zero-based.
    for (const Pts &pts : {PointSets()[1], PointSets()[2], Zigzag(40), Zigzag(100)}) {
        auto s = MakeCurve(pts, true, true);
        const auto ref = DensePeriodicReference(pts);
        for (int i = 1; i <= int(pts.size()); ++i) {
            EXPECT_EQ(s->Vertex(i).X, ref[size_t(i - 1)].X) << i;
            EXPECT_EQ(s->Vertex(i).Y, ref[size_t(i - 1)].Y) << i;
        }
    }
}

TEST(BSpline, FragmentsAreCappedAt600)
{
    struct Case {
        int set, reads;
    } cases[] = {{1000, 600}, {601, 600}, {600, 600}, {199, 199}, {5, 5}};
    // Values above 600 read back as 600, while values at or below it pass through unchanged,
    // checked down to 5.
    for (const Case &c : cases) {
        TBSpline s;
        s.SetFragments(c.set);
        EXPECT_EQ(s.Fragments(), c.reads) << c.set;
    }
    auto s = MakeCurve(PointSets()[1]);
    s->SetFragments(1000);
    // Sampling yields Fragments + 1 points, so the cap of 600 gives 601 samples running from the
    // first point to the last.
    const Toopoints out = s->outputPoints();
    ASSERT_EQ(out.pointcount, 601);
    ExpectNear(out.points[0], PointSets()[1].front(), 1e-4, "first sample");
    ExpectNear(out.points[600], PointSets()[1].back(), 1e-4, "last sample");
}

TEST(BSpline, OutputAndLengthWithoutPoints)
{
    // One point is too few for a curve. The output still has the default 100 + 1 samples, all
    // zero, and every query gives zero or false without building.
    TBSpline s;
    s.AddPoint(TPointF(5, 5));
    const Toopoints out = s.outputPoints();
    EXPECT_EQ(out.pointcount, 101);
    EXPECT_EQ(out.points[100].X, 0.0f);
    EXPECT_EQ(s.TotalLength(), 0.0);
    EXPECT_EQ(s.Value(0.5).X, 0.0f);
    T2DResults r;
    EXPECT_FALSE(s.KnownX(5, r));
    EXPECT_FALSE(s.Build());
}

TEST(BSpline, KnownXOnTwoPoints)
{
    // This line has x = 10 - 10 t, so x = 2 gives t = 0.8 and y = 8. x = 11 lies off the curve and
    // sets the hit count back to 0. Hits are numbered from 1.
    auto s = MakeCurve({{10, 0}, {0, 10}});
    T2DResults r;
    ASSERT_TRUE(s->KnownX(2, r));
    ASSERT_EQ(r.NumberOfHits, 1);
    EXPECT_NEAR(r.Parameter[1], 0.8, 1e-12);
    EXPECT_EQ(r.Point[1].X, 2.0f);
    EXPECT_NEAR(r.Point[1].Y, 8.0f, 1e-5);
    EXPECT_FALSE(s->KnownX(11, r));
    EXPECT_EQ(r.NumberOfHits, 0);
}

TEST(BSpline, KnownXAndKnownYScan)
{
    // An arch over x = 0..200: x = 50 is crossed once, y = 20 twice.
    auto s = MakeCurve({{0, 0}, {100, 100}, {200, 0}});
    T2DResults r;
    ASSERT_TRUE(s->KnownX(50, r));
    ASSERT_EQ(r.NumberOfHits, 1);
    EXPECT_NEAR(s->Value(r.Parameter[1]).X, 50.0, 50.0 * 1e-5);
    // The hit's Point holds the requested coordinate exactly, while its Parameter is only close.
    // So each check evaluates the curve at the parameter again and uses a relative tolerance.
    ASSERT_TRUE(s->KnownY(20, r));
    ASSERT_EQ(r.NumberOfHits, 2);
    for (int h = 1; h <= 2; ++h) {
        EXPECT_EQ(r.Point[h].Y, 20.0f);
        EXPECT_NEAR(s->Value(r.Parameter[h]).Y, 20.0, 20.0 * 1e-5);
    }
    EXPECT_LT(r.Parameter[1], r.Parameter[2]);
    EXPECT_FALSE(s->KnownY(150, r));
    EXPECT_EQ(r.NumberOfHits, 0);
}

TEST(BSpline, KnownXOnAStepBoundaryIsReportedTwice)
{
    // A straight three-point line: x = 2 t, so x = 1 is exactly t = 75/150.
    auto s = MakeCurve({{0, 0}, {1, 5}, {2, 10}});
    ASSERT_EQ(s->Value(0.5).X, 1.0f);
    T2DResults r;
    ASSERT_TRUE(s->KnownX(1, r));
    // The crossing falls exactly where one scan step ends and the next begins, and both steps
    // report it, giving two hits with the same parameter.
    ASSERT_EQ(r.NumberOfHits, 2);
    EXPECT_NEAR(r.Parameter[1], 0.5, 1e-6);
    EXPECT_NEAR(r.Parameter[2], 0.5, 1e-6);
}

TEST(BSpline, FindPoint)
{
    struct Case {
        Pts pts;
        int x, y, expect;
    } cases[] = {
        {{{3, 4}, {6, 8}}, 0, 0, 1},
        {{{6, 8}}, 0, 0, -1},
        {{{1, 1}, {2, 2}, {50, 50}}, 0, 0, 2},
        {{{10, 0}}, 0, 0, -1},     // exactly 10 away
        {{{9.9f, 0}}, 0, 0, 1},    // 98.01
        {{}, 0, 0, -1},
    };
    // A point is found when its squared distance is below 100: (3, 4) at 25 is found, while (6, 8)
    // at exactly 100 is not. With (1, 1) and (2, 2) both in range the answer is 2, so the later
    // point wins, not the nearest. An empty curve gives -1.
    for (const Case &c : cases) {
        auto s = MakeCurve(c.pts);
        EXPECT_EQ(s->findpoint(c.x, c.y), c.expect);
    }
}

TEST(BSpline, DeletingTheLastPointClears)
{
    for (int points : {0, 1}) {
        TBSpline s;
        s.SetInterpolated(false);
        s.SetClosed(true);
        s.SetFragments(7);
        for (int i = 0; i < points; ++i)
            s.AddPoint(TPointF(1, 1));
        // With no points or one, deleting point 1 leaves the curve empty and also restores every
        // setting to its default, including fragments, mode and closure.
        s.DeletePoint(1);
        EXPECT_EQ(s.NumberOfPoints(), 0);
        EXPECT_EQ(s.Fragments(), 100);
        EXPECT_TRUE(s.Interpolated());
        EXPECT_FALSE(s.Closed());
        EXPECT_EQ(s.Capacity(), 0);
    }
}

TEST(BSpline, InsertAndDeletePoints)
{
    auto s = MakeCurve({{1, 0}, {2, 0}, {3, 0}});
    s->SetKnuckle(2, true);
    // Inserting at 2 shifts the old point 2 and its knuckle flag to position 3; the new point
    // starts without a knuckle.
    s->InsertPoint(2, TPointF(9, 9));
    EXPECT_EQ(s->NumberOfPoints(), 4);
    EXPECT_EQ(s->Point(2).X, 9.0f);
    EXPECT_FALSE(s->Knuckle(2));
    EXPECT_TRUE(s->Knuckle(3));
    EXPECT_EQ(s->Point(3).X, 2.0f);
    s->DeletePoint(1);
    EXPECT_EQ(s->Point(1).X, 9.0f);
    s->DeletePoint(40);  // past the end: the last point goes
    EXPECT_EQ(s->NumberOfPoints(), 2);
    EXPECT_EQ(s->Point(2).X, 2.0f);
    s->DeletePoint(0);  // names no point
    EXPECT_EQ(s->NumberOfPoints(), 2);
}

TEST(BSpline, ApplyOffsetMovesPointsAndDropsKnuckles)
{
    auto s = MakeCurve({{1, 2}, {3, 4}, {5, 6}});
    s->SetKnuckle(2, true);
    s->Offset = TPointF(10, -1);
    // Offset is added to every point, so (1, 2) becomes (11, 1). Knuckle flags are dropped and
    // Offset is zeroed afterwards.
    s->ApplyOffest();
    EXPECT_EQ(s->NumberOfPoints(), 3);
    EXPECT_EQ(s->Point(1).X, 11.0f);
    EXPECT_EQ(s->Point(3).Y, 5.0f);
    EXPECT_FALSE(s->Knuckle(2));
    EXPECT_EQ(s->Offset.X, 0.0f);
    EXPECT_EQ(s->Offset.Y, 0.0f);
}

TEST(BSpline, ExtentsWidenOnly)
{
    auto s = MakeCurve({{5, -3}, {2, 8}});
    TPointF lo(0, 0), hi(4, 4);
    // Extents only widens the box it is given. lo.X stays at 0 because no point lies to its left,
    // while the points stretch y down to -3 and the upper corner to (5, 8).
    s->Extents(lo, hi);
    EXPECT_EQ(lo.X, 0.0f);
    EXPECT_EQ(lo.Y, -3.0f);
    EXPECT_EQ(hi.X, 5.0f);
    EXPECT_EQ(hi.Y, 8.0f);
}

TEST(BSpline, BuildStateFollowsChanges)
{
    auto s = MakeCurve({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_FALSE(s->Build());
    s->Value(0.5);
    EXPECT_TRUE(s->Build());
    EXPECT_EQ(s->Min().X, 0.0f);
    EXPECT_EQ(s->Max().Y, 10.0f);
    s->SetFragments(50);
    EXPECT_TRUE(s->Build());
    s->SetInterpolated(true);  // unchanged
    EXPECT_TRUE(s->Build());
    // Editing a vertex keeps the build and the new vertex. Editing a point, as below, drops the
    // build and resets the bounds to their placeholders.
    s->SetVertex(1, TPointF(-5, -5));
    EXPECT_TRUE(s->Build());
    EXPECT_EQ(s->Vertex(1).X, -5.0f);
    s->SetPoint(2, TPointF(11, 0));
    EXPECT_FALSE(s->Build());
    EXPECT_EQ(s->Max().X, 1.0f);
    // Asking for the vertex count rebuilds, since Build reads true straight after.
    EXPECT_EQ(s->NumberOfVertices(), 3);
    EXPECT_TRUE(s->Build());
    s->SetBuild(false);
    EXPECT_FALSE(s->Build());
    // SetBuild(true) solves again from the points, so the earlier SetVertex is lost and vertex 3
    // comes back as the end point's x of 10.
    s->SetBuild(true);
    EXPECT_TRUE(s->Build());
    EXPECT_EQ(s->Vertex(3).X, 10.0f);
}

TEST(BSpline, IndexErrorMessages)
{
    auto s = MakeCurve({{0, 0}, {1, 1}, {2, 0}});
    TBSpline empty;
    struct Case {
        std::function<void()> f;
        const char *message;
    } cases[] = {
        {[&] { empty.Point(0); }, "List index out of bounds in TBSpline.FGetPoint. (0)."},
        {[&] { s->Point(4); }, "List index out of bounds in TBSpline.FGetPoint. (4)."},
        {[&] { s->SetPoint(-1, {}); }, "List index out of bounds in TBSpline.FSetPoint. (-1)."},
        {[&] { s->Vertex(5); }, "List index out of bounds in TBSpline.FGetpointf. (5)."},
        {[&] { s->SetVertex(-1, {}); }, "List index out of bounds in TBSpline.FSetpointf. (-1)."},
        {[&] { empty.SetVertex(0, {}); }, "List index out of bounds in TBSpline.FSetpointf. (0)."},
        {[&] { s->Knuckle(7); }, "List index out of bounds in TBSplineFGetKnuckle. (7)."},
        {[&] { s->SetKnuckle(0, true); }, "List index out of bounds in TBSpline.FSetKnuckle. (0)."},
        {[&] { s->InsertPoint(4, {}); }, "Index out of range"},
        {[&] { empty.InsertPoint(1, {}); }, "Index out of range"},
    };
    // Each bad index throws an Exception whose message names the accessor and the index.
    // InsertPoint refuses positions past the count, on an empty curve too, and no failed call
    // changes the point count.
    for (const Case &c : cases) {
        EXPECT_EQ(MessageOf(c.f), QString::fromLatin1(c.message));
    }
    EXPECT_EQ(s->NumberOfPoints(), 3);
}

TEST(BSpline, KnuckleAndVertexReadsThatDoNotRaise)
{
    // Knuckle reads on an empty curve do not throw, both at index 0 and past the end. A Vertex
    // read far past the end gives zero rather than an exception.
    TBSpline empty;
    EXPECT_FALSE(empty.Knuckle(0));  // 0 is the point count
    EXPECT_FALSE(empty.Knuckle(1));
    empty.AddPoint(TPointF(3, 3));
    EXPECT_EQ(empty.Vertex(99).X, 0.0f);
    auto s = MakeCurve({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(s->Vertex(s->NumberOfVertices() + 1).X, 3.0f);  // phantom 2 V[3] - V[2]
}

TEST(BSpline, DerivativesOfAStraightLine)
{
    // Weights are taken with respect to k - x, which runs against the
    // parameter; no scale factor is applied.
    auto s = MakeCurve({{0, 0}, {10, 20}});
    ExpectNear(s->FirstDerive(0.5), TPointF(-10, -20), 1e-5, "first");
    ExpectNear(s->SecondDerive(0.5), TPointF(0, 0), 1e-5, "second");
    TBSpline empty;
    EXPECT_EQ(empty.FirstDerive(0.5).X, 0.0f);
}

TEST(BSpline, ExtendVertexListForClosed)
{
    auto s = MakeCurve({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false);
    ASSERT_EQ(s->NumberOfVertices(), 4);
    // Copies of the first three vertices are appended after the last, so four vertices become
    // seven: vertex 5 repeats vertex 1, vertex 6 repeats vertex 2 and vertex 7 repeats vertex 3.
    s->ExtendVertexListForClosed();
    EXPECT_EQ(s->NumberOfVertices(), 7);
    EXPECT_EQ(s->Vertex(5).X, 0.0f);
    EXPECT_EQ(s->Vertex(6).X, 10.0f);
    EXPECT_EQ(s->Vertex(7).Y, 10.0f);
}

TEST(BSpline, ClosedTwoPointsPassThroughBoth)
{
    // Two closed points sit at 0 and 1/2, following the (i - 1) / n spacing of every closed curve.
    auto s = MakeCurve({{0, 0}, {10, 4}}, true, true);
    ExpectNear(s->Value(0.0), TPointF(0, 0), 1e-4, "first");
    ExpectNear(s->Value(0.5), TPointF(10, 4), 1e-4, "second");
}

TEST(BSpline, ParameterOutsideTheRangeIsHeldAtTheEnds)
{
    auto s = MakeCurve(PointSets()[1]);
    // Parameters are clamped: values below 0 and NaN act as 0, values above 1 act as 1, and the
    // results are compared bit for bit.
    EXPECT_EQ(s->Value(-3).X, s->Value(0).X);
    EXPECT_EQ(s->Value(9).Y, s->Value(1).Y);
    EXPECT_EQ(s->Value(std::nan("")).X, s->Value(0).X);
}

namespace {
// Counts its own destructions, so the list test can see how many elements Clear destroys.
struct CountedSpline : TBSpline {
    static inline int destroyed = 0;
    ~CountedSpline() override { ++destroyed; }
};
} // namespace

TEST(Splines, ListOperations)
{
    TSplines list;
    auto *a = new CountedSpline, *b = new CountedSpline, *c = new CountedSpline;
    list.AddSpline(a);
    list.AddSpline(b);
    list.InsertSpline(0, c);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0), c);
    EXPECT_EQ(list.Items(2), b);
    // A spline that is not in the list is ignored by DeleteSpline.
    TBSpline stranger;
    list.DeleteSpline(&stranger);
    EXPECT_EQ(list.Count(), 3);
    list.DeleteSpline(a);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), b);
    EXPECT_EQ(MessageOf([&] { list.Items(2); }), QStringLiteral("List index out of bounds (2)"));
    // SetItems puts a back in b's place, which takes b out of the list. The test deletes b itself
    // at the end, and Clear must destroy exactly the two it still holds, c and a.
    list.SetItems(1, a);
    CountedSpline::destroyed = 0;
    list.Clear();
    EXPECT_EQ(CountedSpline::destroyed, 2);
    EXPECT_EQ(list.Count(), 0);
    delete b;
}

TEST(BSpline, CapacitySetByHand)
{
    auto s = MakeCurve({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    // Growing keeps the points. Shrinking below the count drops the points past it along with the
    // build. The next AddPoint then grows by 25 from the capacity that was set, from 2 to 27.
    s->SetCapacity(60);
    EXPECT_EQ(s->Capacity(), 60);
    EXPECT_EQ(s->Point(4).X, 4.0f);
    s->Value(0.5);
    s->SetCapacity(2);  // below the count: the points past it go
    EXPECT_EQ(s->NumberOfPoints(), 2);
    EXPECT_FALSE(s->Build());
    EXPECT_EQ(s->Point(2).Y, 2.0f);
    s->AddPoint(TPointF(9, 9));
    EXPECT_EQ(s->Capacity(), 27);
    s->SetCapacity(0);
    EXPECT_EQ(s->NumberOfPoints(), 0);
    EXPECT_EQ(s->Value(0.5).X, 0.0f);
}

TEST(BSpline, KnownXOnAVerticalTwoPointLine)
{
    // Every point has x = 5, and the single hit sits in the middle, at parameter 0.5 and y = 5.
    auto s = MakeCurve({{5, 0}, {5, 10}});
    T2DResults r;
    ASSERT_TRUE(s->KnownX(5, r));
    ASSERT_EQ(r.NumberOfHits, 1);
    EXPECT_EQ(r.Parameter[1], 0.5);
    EXPECT_NEAR(r.Point[1].Y, 5.0f, 1e-5);
}
