/*
 * Keeps a cubic B-spline as a 1-based list of control points with knuckle flags, and derives from
 * them a vertex list that Value, the derivatives, KnownX/KnownY, outputPoints and TotalLength
 * evaluate. The vertex list is built lazily: every change to points, knuckles, capacity or mode
 * calls Unbuild, and readers call Rebuild when FBuild is false. Rebuild takes one of two paths.
 * Closed interpolated splines go through a dense periodic solve. Otherwise the points are copied
 * (knuckles tripled), optionally solved as a tridiagonal system in the module-level
 * InterpolationMatrix that every TBSpline shares, and given phantom end vertices. TSplines holds
 * spline pointers; its Clear deletes them.
 */
#include "BSplines.h"

#include <algorithm>
#include <cmath>

namespace {

// Rows 1..N of the open interpolation system. The matrix is tridiagonal and
// stays so under elimination, so each row keeps only its band:
// [0] = M[i][i-1], [1] = M[i][i], [2] = M[i][i+1].
double InterpolationMatrix[InterpolationMatrixRows + 1][3];

// Grow adds this many point slots each time the lists are full.
constexpr int CapacityStep = 25;
// KnownCoord samples the curve at this many equal parameter steps to find where it crosses the
// target.
constexpr int KnownScanSteps = 150;
// Cap on false-position refinements for a single crossing.
constexpr int KnownMaxEstimates = 81;

// TPointF holds floats, so each stored or summed value is narrowed here.
inline float F32(double v) { return static_cast<float>(v); }

// The parameter range is 0..1; anything outside (or NaN) is held at the
// nearest end so no evaluation reaches outside the vertex list.
inline double ClampParameter(double t)
{
    // The negated test also catches NaN, because every comparison with NaN is false.
    if (!(t >= 0.0))
        return 0.0;
    return t > 1.0 ? 1.0 : t;
}

// Uniform cubic B-spline basis at distance d ≥ 0 from a vertex. At d = 0 it gives 2/3, and at d =
// 1 both branches give 1/6; at d ≥ 2 it gives 0.
inline double BasisWeight(double d)
{
    if (d < 1.0)
        return 2.0 / 3.0 - d * d + d * d * d / 2.0;
    if (d < 2.0) {
        const double e = 2.0 - d;
        return e * e * e / 6.0;
    }
    return 0.0;
}

// Slope of BasisWeight(|d|) with respect to the signed d. The pieces agree where the ranges touch,
// so the order of the tests does not matter: at d = 1 both give -0.5, and at d = 0.5 the result is
// -0.625.
inline double FirstWeight(double d)
{
    if (d > -2.0 && d <= -1.0)
        return (d + 2.0) * (d + 2.0) / 2.0;
    if (d >= -1.0 && d <= 0.0)
        return -2.0 * d - 1.5 * d * d;
    if (d >= 0.0 && d <= 1.0)
        return -2.0 * d + 1.5 * d * d;
    if (d >= 1.0 && d < 2.0)
        return -(2.0 - d) * (2.0 - d) / 2.0;
    return 0.0;
}

// Second derivative of BasisWeight(|d|) with respect to d; at d = 0 both touching pieces give -2.
inline double SecondWeight(double d)
{
    if (d >= -2.0 && d <= -1.0)
        return d + 2.0;
    if (d >= -1.0 && d <= 0.0)
        return -3.0 * d - 2.0;
    if (d >= 0.0 && d <= 1.0)
        return 3.0 * d - 2.0;
    if (d >= 1.0 && d <= 2.0)
        return 2.0 - d;
    return 0.0;
}

// The open form at parameter t: the (at most) four vertices around x = (N-1)t + 1,
// each times Weight(k - x), summed in floats.
template <typename Weight>
TPointF WindowSum(const std::vector<TPointF> &V, int32_t N, double t, Weight weight)
{
    // Maps t onto vertex slots: t = 0 gives x = 1, the first real vertex, and t = 1 gives x = N.
    // For N = 5 and t = 0.5, x = 3, so slots 2..5 are read with weights 1/6, 2/3, 1/6 and 0.
    const double x = (N - 1) * t + 1.0;
    // Slot 0 is the leading phantom vertex, so the window never starts before it.
    const int32_t first = std::max<int32_t>(0, int32_t(std::trunc(x)) - 1);
    // At t = 1, first = N - 1, so the cap at the trailing phantom slot N + 1 leaves a three-vertex
    // window.
    const int32_t last = std::min<int32_t>(first + 3, N + 1);
    float sx = 0.0f, sy = 0.0f;
    for (int32_t k = first; k <= last; ++k) {
        const double w = weight(k - x);
        // Each partial sum is rounded to float before the next term is added.
        sx = F32(sx + w * V[size_t(k)].X);
        sy = F32(sy + w * V[size_t(k)].Y);
    }
    return TPointF(sx, sy);
}

// Inclusive in either order, so the target counts whether the segment rises or falls through it,
// or ends on it.
inline bool Between(double v, double a, double b)
{
    return (a <= v && v <= b) || (b <= v && v <= a);
}

} // namespace

// Clear also drops the lists to zero capacity, so a new spline starts empty and unbuilt.
TBSpline::TBSpline()
{
    Clear();
}

TBSpline::~TBSpline()
{
    // Clear is virtual, but a derived part is gone by now: call ours.
    TBSpline::Clear();
}

void TBSpline::IndexError(const char *Suffix, int32_t Index) const
{
    // Throws, so no code after a failed guard runs; the message joins the class name, Suffix and
    // the index.
    throw Exception(QStringLiteral("List index out of bounds in ") + ClassName() + QString::fromLatin1(Suffix)
                    + QString::number(Index) + QStringLiteral(")."));
}

// Only the derived data is dropped; points, knuckles and the mode flags stay. The bounds fall back
// to the unit square until the next Rebuild.
void TBSpline::Unbuild()
{
    FBuild = false;
    FVertexList.clear();
    FVertexList.shrink_to_fit();
    FNoVertices = 0;
    FMin = TPointF(0.0f, 0.0f);
    FMax = TPointF(1.0f, 1.0f);
}

void TBSpline::SetBuild(bool Value)
{
    if (!Value) {
        Unbuild();
        return;
    }
    // The flag promises a current vertex list: make one rather than claim it.
    if (FVertexList.empty())
        Rebuild();
    else
        FBuild = true;
}

// Both lists are 1-based with slot 0 unused, hence Value + 1 slots. Swapping the old lists out
// first means a Value below 1 leaves both lists empty.
void TBSpline::SetCapacity(int32_t Value)
{
    if (Value == FCapacity)
        return;
    std::vector<TPointF> oldPoints;
    std::vector<uint8_t> oldKnuckles;
    oldPoints.swap(FPointList);
    oldKnuckles.swap(FKnuckleList);
    if (Value >= 1) {
        FPointList.assign(size_t(Value) + 1, TPointF());
        FKnuckleList.assign(size_t(Value) + 1, 0);
        // A capacity below the point count drops the points past it.
        const int32_t keep = std::min(FNoPoints, Value);
        for (int32_t i = 1; i <= keep; ++i) {
            FPointList[size_t(i)] = oldPoints[size_t(i)];
            FKnuckleList[size_t(i)] = oldKnuckles[size_t(i)];
        }
        FCapacity = Value;
    } else {
        FCapacity = 0;
    }
    // Points cut off by a smaller capacity invalidate the vertex list.
    if (FNoPoints > FCapacity) {
        FNoPoints = FCapacity;
        Unbuild();
    }
}

void TBSpline::SetFragments(int32_t Value)
{
    if (Value == FFragments)
        return;
    // Only values above MaxSplineFragments are limited; zero or negative values are kept, and
    // outputPoints and TotalLength raise them to 1.
    FFragments = Value >= MaxSplineFragments + 1 ? MaxSplineFragments : Value;
}

void TBSpline::SetInterpolated(bool Value)
{
    // An unchanged flag returns early, so the built vertex list survives.
    if (Value == FInterpolated)
        return;
    FInterpolated = Value;
    Unbuild();
}

void TBSpline::SetClosed(bool Value)
{
    if (Value == FClosed)
        return;
    FClosed = Value;
    Unbuild();
}

// Counts derived vertices, not points, and leaves out phantom slots 0 and N + 1. With fewer than
// two points Rebuild does nothing, so the last count (0 after Unbuild) comes back.
int32_t TBSpline::NumberOfVertices()
{
    if (!FBuild)
        Rebuild();
    return FNoVertices;
}

TPointF TBSpline::FGetPoint(int32_t Index)
{
    // Points are numbered from 1 to FNoPoints.
    if (Index < 1 || Index > FNoPoints)
        IndexError(".FGetPoint. (", Index);
    return FPointList[size_t(Index)];
}

void TBSpline::FSetPoint(int32_t Index, const TPointF &Value)
{
    if (Index < 1 || Index > FNoPoints)
        IndexError(".FSetPoint. (", Index);
    FPointList[size_t(Index)] = Value;
    Unbuild();
}

// Reads the derived vertex list, so the valid range is 0 to FNoVertices + 1 and includes both
// phantom slots.
TPointF TBSpline::FGetpointf(int32_t Index)
{
    if (!FBuild) {
        // With fewer than two points there is no vertex list to read; the origin comes back
        // without an error.
        if (FNoPoints < 2)
            return TPointF(0.0f, 0.0f);
        Rebuild();
    }
    if (Index < 0 || Index > FNoVertices + 1)
        IndexError(".FGetpointf. (", Index);
    return FVertexList[size_t(Index)];
}

void TBSpline::FSetpointf(int32_t Index, const TPointF &Value)
{
    if (!FBuild)
        Rebuild();
    // Rebuild leaves FBuild false with fewer than two points, hence the second test. The write is
    // not followed by Unbuild, so it lasts until the next change to points or mode.
    if (!FBuild || Index < 0 || Index > FNoVertices + 1)
        IndexError(".FSetpointf. (", Index);
    FVertexList[size_t(Index)] = Value;
}

bool TBSpline::FGetKnuckle(int32_t Index)
{
    // The end points count as plain whatever their stored flag, and this check runs before the
    // range check.
    if (Index == 1 || Index == FNoPoints)
        return false;
    if (Index < 1 || Index > FNoPoints)
        IndexError("FGetKnuckle. (", Index);
    return FKnuckleList[size_t(Index)] != 0;
}

void TBSpline::FSetKnuckle(int32_t Index, bool Value)
{
    if (Index < 1 || Index > FNoPoints)
        IndexError(".FSetKnuckle. (", Index);
    FKnuckleList[size_t(Index)] = Value ? 1 : 0;
    Unbuild();
}

void TBSpline::Grow()
{
    // Capacity grows only when full, in steps of 25: 0, 25, 50, and so on.
    if (FNoPoints == FCapacity)
        SetCapacity(FCapacity + CapacityStep);
}

void TBSpline::AddPoint(const TPointF &Vertex)
{
    Grow();
    // The count is raised first so that FSetPoint's range check accepts the new index.
    ++FNoPoints;
    FSetPoint(FNoPoints, Vertex);
    // The reused slot may hold an old flag, so the new point is reset to plain.
    FKnuckleList[size_t(FNoPoints)] = 0;
    Unbuild();
}

void TBSpline::InsertPoint(int32_t Index, const TPointF &Vertex)
{
    // Index must name an existing point, so inserting into an empty spline throws; appending is
    // done by AddPoint.
    if (Index < 1 || Index > FNoPoints)
        throw Exception(QStringLiteral("Index out of range"));
    Grow();
    ++FNoPoints;
    // Shifting from the end down copies each slot before it is overwritten. Grow has already made
    // room for slot FNoPoints.
    for (int32_t i = FNoPoints; i > Index; --i) {
        FPointList[size_t(i)] = FPointList[size_t(i - 1)];
        FKnuckleList[size_t(i)] = FKnuckleList[size_t(i - 1)];
    }
    FPointList[size_t(Index)] = Vertex;
    FKnuckleList[size_t(Index)] = 0;
    Unbuild();
}

void TBSpline::DeletePoint(int32_t Index)
{
    // An index below 1 names no point and removes none.
    if (Index >= 1 && FNoPoints >= 1) {
        --FNoPoints;
        for (int32_t i = Index; i <= FNoPoints; ++i) {
            FPointList[size_t(i)] = FPointList[size_t(i + 1)];
            FKnuckleList[size_t(i)] = FKnuckleList[size_t(i + 1)];
        }
        Unbuild();
    }
    // Removing the last point runs Clear, which also resets fragments, mode flags, colour and
    // vertex display.
    if (FNoPoints == 0)
        Clear();
}

void TBSpline::ApplyOffest()
{
    // Each pass inserts the moved copy at i and deletes the original, which has shifted to i + 1,
    // so the count stays n throughout.
    const int32_t n = FNoPoints;
    for (int32_t i = 1; i <= n; ++i) {
        const TPointF p = FPointList[size_t(i)];
        InsertPoint(i, TPointF(F32(double(p.X) + Offset.X), F32(double(p.Y) + Offset.Y)));
        DeletePoint(i + 1);
    }
    // Offset is zeroed so a second call adds nothing.
    Offset = TPointF(0.0f, 0.0f);
}

// Returns the last point whose truncated squared distance from (x, y) is at most 99, or -1 if none
// is that close. A point 9 units away (81) matches; one 10 units away (100) does not.
int32_t TBSpline::findpoint(int32_t x, int32_t y)
{
    int32_t result = -1;
    for (int32_t i = 1; i <= FNoPoints; ++i) {
        const double dx = double(x) - FPointList[size_t(i)].X;
        const double dy = double(y) - FPointList[size_t(i)].Y;
        if (std::trunc(dx * dx + dy * dy) <= 99.0)
            result = i;
    }
    return result;
}

// Only widens the bounds it is given, so the caller must seed Min and Max. Several splines can be
// folded into one box this way.
void TBSpline::Extents(TPointF &Min, TPointF &Max)
{
    for (int32_t i = 1; i <= FNoPoints; ++i) {
        const TPointF p = FPointList[size_t(i)];
        if (p.X < Min.X)
            Min.X = p.X;
        if (p.X > Max.X)
            Max.X = p.X;
        if (p.Y < Min.Y)
            Min.Y = p.Y;
        if (p.Y > Max.Y)
            Max.Y = p.Y;
    }
}

void TBSpline::Clear()
{
    FNoPoints = 0;
    Unbuild();
    SetCapacity(0);
    FFragments = 100;
    FInterpolated = true;
    FClosed = false;
    FColor = int32_t(0xFF000000u);
    FShowVertices = false;
}

// Rows 1 and N are identity, so the end vertices equal the end points. Each inner row 1/6, 2/3,
// 1/6 makes the curve pass through its point, because that is the basis at a knot. Rebuild zeroes
// the rows first, since only the entries set here are written.
void TBSpline::FFillInterpolationMatrix()
{
    const int32_t N = FNoVertices;
    const auto &V = FVertexList;
    InterpolationMatrix[1][1] = 1.0;
    InterpolationMatrix[N][1] = 1.0;
    for (int32_t i = 2; i <= N - 1; ++i) {
        InterpolationMatrix[i][0] = 1.0 / 6.0;
        InterpolationMatrix[i][1] = 2.0 / 3.0;
        InterpolationMatrix[i][2] = 1.0 / 6.0;
    }
    // Three equal vertices in a row pin the curve to that point.
    const auto same = [](float a, float b) { return std::fabs(double(a) - double(b)) < 1e-5; };
    // Checks the triples (i-1, i, i+1) for i = 3 .. N-2. Points 1, 2, 3 with a knuckle at 2 give
    // the vertices 1, 2, 2, 2, 3 (N = 5): at i = 3 the triple matches, rows 2..4 become identity,
    // and i jumps by two.
    int32_t i = 3;
    while (i < N - 1) {
        const auto &a = V[size_t(i - 1)], &b = V[size_t(i)], &c = V[size_t(i + 1)];
        if (same(b.X, a.X) && same(c.X, b.X) && same(b.Y, a.Y) && same(c.Y, b.Y)) {
            for (int32_t r = i - 1; r <= i + 1; ++r) {
                InterpolationMatrix[r][0] = 0.0;
                InterpolationMatrix[r][1] = 1.0;
                InterpolationMatrix[r][2] = 0.0;
            }
            i += 2;
        } else {
            i += 1;
        }
    }
}

// Tridiagonal elimination, in which the right-hand side is the vertex list of copied points. The
// solved control vertices overwrite it in place, and the band rows of the matrix are changed, so
// the matrix must be refilled before each solve.
void TBSpline::FSolveInterpolation()
{
    const int32_t N = FNoVertices;
    auto &R = FVertexList;
    auto &M = InterpolationMatrix;
    // Forward elimination, no pivoting. Row i has no entry left of column
    // i - 1, so only the band of row i + 1 changes (its entry left of the band
    // is never read again).
    for (int32_t i = 1; i <= N - 1; ++i) {
        // M[i + 1][0] is row i + 1's entry below the diagonal; f clears it against row i.
        const double f = M[i + 1][0] / M[i][1];
        M[i + 1][0] -= f * M[i][1];
        M[i + 1][1] -= f * M[i][2];
        R[size_t(i + 1)].X = F32(double(R[size_t(i + 1)].X) - f * double(R[size_t(i)].X));
        R[size_t(i + 1)].Y = F32(double(R[size_t(i + 1)].Y) - f * double(R[size_t(i)].Y));
    }
    // Back substitution; W overwrites R from the end.
    R[size_t(N)].X = F32(double(R[size_t(N)].X) / M[N][1]);
    R[size_t(N)].Y = F32(double(R[size_t(N)].Y) / M[N][1]);
    for (int32_t i = N - 1; i >= 1; --i) {
        const double inv = 1.0 / M[i][1];
        R[size_t(i)].X = F32(inv * (double(R[size_t(i)].X) - M[i][2] * double(R[size_t(i + 1)].X)));
        R[size_t(i)].Y = F32(inv * (double(R[size_t(i)].Y) - M[i][2] * double(R[size_t(i + 1)].Y)));
    }
}

// Reflects the second vertex through the first: V0 = 2·V1 − V2. At t = 0 the window weights 1/6,
// 2/3, 1/6 on V0, V1, V2 then sum to exactly V1, so the curve starts on its first vertex; the far
// end works the same way.
void TBSpline::FAddPhantomVertices()
{
    const int32_t N = FNoVertices;
    // Slot N - 1 needs at least two vertices.
    if (N < 2)
        return;
    auto &V = FVertexList;
    V[0].X = F32(2.0 * V[1].X - double(V[2].X));
    V[0].Y = F32(2.0 * V[1].Y - double(V[2].Y));
    V[size_t(N + 1)].X = F32(2.0 * V[size_t(N)].X - double(V[size_t(N - 1)].X));
    V[size_t(N + 1)].Y = F32(2.0 * V[size_t(N)].Y - double(V[size_t(N - 1)].Y));
}

// Solves (c[i-1] + 4·c[i] + c[i+1]) / 6 = point i cyclically, so the closed curve passes through
// every point. Dense Gaussian elimination with partial pivoting does the solve, using its own
// storage rather than InterpolationMatrix. Knuckle flags are not read here.
void TBSpline::FInterpolatePeriodic()
{
    const int32_t n = FNoPoints;
    std::vector<double> A(size_t(n) * size_t(n), 0.0);
    std::vector<double> bx(static_cast<size_t>(n)), by(static_cast<size_t>(n));
    auto a = [&](int32_t r, int32_t c) -> double & { return A[size_t(r) * size_t(n) + size_t(c)]; };
    for (int32_t i = 0; i < n; ++i) {
        a(i, i) = 2.0 / 3.0;
        if (n == 2) {
            // Both neighbours are the other point: their weights add up.
            a(i, 1 - i) = 1.0 / 3.0;
        } else {
            a(i, (i + n - 1) % n) = 1.0 / 6.0;
            a(i, (i + 1) % n) = 1.0 / 6.0;
        }
        const TPointF p = FGetPoint(i + 1);
        bx[size_t(i)] = p.X;
        by[size_t(i)] = p.Y;
    }
    // Picks the row with the largest magnitude in column k as the pivot and swaps it up with its
    // right-hand sides.
    for (int32_t k = 0; k <= n - 2; ++k) {
        int32_t p = k;
        for (int32_t r = k + 1; r < n; ++r)
            if (std::fabs(a(r, k)) > std::fabs(a(p, k)))
                p = r;
        if (p != k) {
            for (int32_t j = k; j < n; ++j)
                std::swap(a(k, j), a(p, j));
            std::swap(bx[size_t(k)], bx[size_t(p)]);
            std::swap(by[size_t(k)], by[size_t(p)]);
        }
        for (int32_t i = k + 1; i < n; ++i) {
            const double f = a(i, k) / a(k, k);
            // A zero factor would subtract exact zeros: the row stays as it is.
            if (f == 0.0)
                continue;
            for (int32_t j = k + 1; j < n; ++j)
                a(i, j) -= f * a(k, j);
            bx[size_t(i)] -= f * bx[size_t(k)];
            by[size_t(i)] -= f * by[size_t(k)];
        }
    }
    std::vector<double> cx(static_cast<size_t>(n)), cy(static_cast<size_t>(n));
    // Back substitution on the upper triangle that is left.
    for (int32_t i = n - 1; i >= 0; --i) {
        double sx = 0.0, sy = 0.0;
        for (int32_t j = i + 1; j < n; ++j) {
            sx += a(i, j) * cx[size_t(j)];
            sy += a(i, j) * cy[size_t(j)];
        }
        cx[size_t(i)] = (bx[size_t(i)] - sx) / a(i, i);
        cy[size_t(i)] = (by[size_t(i)] - sy) / a(i, i);
    }
    // k % n wraps indices around the cycle.
    auto c = [&](int32_t k) { return TPointF(F32(cx[size_t(k % n)]), F32(cy[size_t(k % n)])); };
    // Layout: slot 0 = c[n-1], slots 1..n = c[0..n-1], slots n+1..n+5 = c[0..4] taken mod n. Value
    // reads V[s..s+3] with s ≤ n-1, so it stays within this list.
    FNoVertices = n + 4;
    FVertexList.assign(size_t(n) + 6, TPointF());
    FVertexList[0] = c(n - 1);
    for (int32_t i = 0; i < n; ++i)
        FVertexList[size_t(i + 1)] = c(i);
    // The cycle goes on through every slot, so evaluation never meets an
    // unset vertex.
    for (int32_t k = 0; k < 5; ++k)
        FVertexList[size_t(n + 1 + k)] = c(k);
    // Here the bounds cover the solved control vertices; the open path below takes them from the
    // points.
    TPointF lo = FVertexList[1], hi = FVertexList[1];
    for (int32_t i = 2; i <= n; ++i) {
        lo.X = std::min(lo.X, FVertexList[size_t(i)].X);
        lo.Y = std::min(lo.Y, FVertexList[size_t(i)].Y);
        hi.X = std::max(hi.X, FVertexList[size_t(i)].X);
        hi.Y = std::max(hi.Y, FVertexList[size_t(i)].Y);
    }
    FMin = lo;
    FMax = hi;
}

void TBSpline::Rebuild()
{
    const int32_t n = FNoPoints;
    // With fewer than two points FBuild stays false and the old vertex state is left alone.
    if (n < 2)
        return;
    if (FClosed && FInterpolated) {
        FInterpolatePeriodic();
        FBuild = true;
        return;
    }
    FVertexList.clear();
    int32_t N = 0;
    for (int32_t i = 1; i <= n; ++i)
        N += FGetKnuckle(i) ? 3 : 1;
    FNoVertices = N;
    // The two extra slots are the phantom vertices 0 and N + 1.
    FVertexList.assign(size_t(N) + 2, TPointF());
    int32_t v = 1;
    TPointF lo = FGetPoint(1), hi = lo;
    for (int32_t i = 1; i <= n; ++i) {
        const TPointF p = FGetPoint(i);
        const int times = FGetKnuckle(i) ? 3 : 1;
        for (int k = 0; k < times; ++k)
            FVertexList[size_t(v++)] = p;
        lo.X = std::min(lo.X, p.X);
        lo.Y = std::min(lo.Y, p.Y);
        hi.X = std::max(hi.X, p.X);
        hi.Y = std::max(hi.Y, p.Y);
    }
    FMin = lo;
    FMax = hi;
    // Solving needs at least three vertices and must fit the matrix. Otherwise the copied points
    // serve as control vertices as they are, and the curve approximates them.
    if (FInterpolated && N >= 3 && N <= InterpolationMatrixRows - 1) {
        for (int32_t r = 1; r <= N; ++r)
            InterpolationMatrix[r][0] = InterpolationMatrix[r][1] = InterpolationMatrix[r][2] = 0.0;
        FFillInterpolationMatrix();
        FSolveInterpolation();
    }
    FBuild = true;
    // The phantoms are taken from the final vertices, so they are added after any solve.
    FAddPhantomVertices();
}

// The closed interpolated form evaluates one of n periodic segments. For n = 4 and t = 0.6, t·n =
// 2.4, so s = 2 and u = 0.4, and V[2..5] are used. At t = 1, s = n − 1 and u = 1, which gives the
// same point as t = 0, so the loop closes.
TPointF TBSpline::Value(double Parameter)
{
    if (FNoPoints < 2)
        return TPointF(0.0f, 0.0f);
    if (!FBuild)
        Rebuild();
    const double t = ClampParameter(Parameter);
    const auto &V = FVertexList;
    if (FClosed && FInterpolated) {
        const int32_t n = FNoPoints;
        int32_t s;
        double u;
        if (t < 1.0) {
            s = int32_t(std::trunc(t * n));
            u = t * n - s;
        } else {
            s = n - 1;
            u = 1.0;
        }
        const double u2 = u * u, u3 = u2 * u;
        const double b0 = (1.0 - u) * (1.0 - u) * (1.0 - u) / 6.0;
        const double b1 = (3.0 * u3 - 6.0 * u2 + 4.0) / 6.0;
        const double b2 = (-3.0 * u3 + 3.0 * u2 + 3.0 * u + 1.0) / 6.0;
        const double b3 = u3 / 6.0;
        const TPointF &v0 = V[size_t(s)], &v1 = V[size_t(s + 1)], &v2 = V[size_t(s + 2)], &v3 = V[size_t(s + 3)];
        return TPointF(F32(b0 * v0.X + b1 * v1.X + b2 * v2.X + b3 * v3.X),
                       F32(b0 * v0.Y + b1 * v1.Y + b2 * v2.Y + b3 * v3.Y));
    }
    // Every other mode uses the open window with BasisWeight on the distance.
    return WindowSum(V, FNoVertices, t, [](double d) { return BasisWeight(std::fabs(d)); });
}

// Uses the same open window as Value in every mode, with FirstWeight or SecondWeight on the signed
// distance in place of the basis.
TPointF TBSpline::DeriveSum(double Parameter, bool Second)
{
    if (FNoPoints < 2)
        return TPointF(0.0f, 0.0f);
    if (!FBuild)
        Rebuild();
    const double t = ClampParameter(Parameter);
    return WindowSum(FVertexList, FNoVertices, t,
                     [Second](double d) { return Second ? SecondWeight(d) : FirstWeight(d); });
}

TPointF TBSpline::FirstDerive(double Parameter)
{
    return DeriveSum(Parameter, false);
}

TPointF TBSpline::SecondDerive(double Parameter)
{
    return DeriveSum(Parameter, true);
}

// Finds the parameters at which the chosen coordinate equals XValue. Hits are stored 1-based, each
// with its curve point, and the matched coordinate is set exactly to the target. More than
// MaxSplineResults hits throws.
bool TBSpline::KnownCoord(double XValue, T2DResults &Results, bool UseY)
{
    if (!FBuild)
        Rebuild();
    // With fewer than two points Rebuild cannot build, so the search reports no hits.
    if (!FBuild)
        return false;
    const auto coord = [UseY](const TPointF &p) { return double(UseY ? p.Y : p.X); };
    Results.NumberOfHits = 0;
    const auto record = [&](double t) {
        if (Results.NumberOfHits == MaxSplineResults)
            throw Exception(UseY ? QStringLiteral("Max. number of results exceeded in TBSpline.KnownY")
                                 : QStringLiteral("Max. number of results exceeded in TBSpline.KnownX"));
        ++Results.NumberOfHits;
        Results.Parameter[Results.NumberOfHits] = t;
        TPointF p = Value(t);
        if (UseY)
            p.Y = F32(XValue);
        else
            p.X = F32(XValue);
        Results.Point[Results.NumberOfHits] = p;
    };
    if (FNoPoints == 2) {
        const double a = coord(FGetPoint(1)), b = coord(FGetPoint(2));
        if (Between(XValue, a, b))
            record(std::fabs(b - a) < 1e-6 ? 0.5 : (XValue - a) / (b - a));
        return Results.NumberOfHits > 0;
    }
    // prev starts at point 1, where the curve begins at t = 0. Each step whose ends bracket the
    // target is refined on its own.
    TPointF prev = FGetPoint(1);
    for (int32_t i = 1; i <= KnownScanSteps; ++i) {
        const TPointF cur = Value(double(i) / KnownScanSteps);
        if (Between(XValue, coord(prev), coord(cur))) {
            double t0 = double(i - 1) / KnownScanSteps, t1 = double(i) / KnownScanSteps;
            TPointF p0 = prev, p1 = cur;
            double t = t0;
            // False position within [t0, t1]. Each estimate comes from the chord between the
            // bracket ends and is clamped into the bracket. The curve is evaluated there, and the
            // end on the same side of the target is replaced.
            for (int est = 1;; ++est) {
                const double c0 = coord(p0), c1 = coord(p1);
                if (std::fabs(c0 - c1) < 1e-6)
                    t = (t0 + t1) / 2.0;
                else
                    t = t0 + (t1 - t0) * (XValue - c0) / (c1 - c0);
                t = std::clamp(t, t0, t1);
                const TPointF P = Value(t);
                const double pc = coord(P);
                // The error is relative to the target, but absolute when the target is 0, to avoid
                // dividing by zero.
                const double err = XValue == 0.0 ? std::fabs(pc - XValue) : std::fabs((XValue - pc) / XValue);
                // True when the coordinate decreases across the bracket. It decides whether a
                // point above the target replaces t0 or t1.
                const bool falling = c0 > XValue || c1 < XValue;
                if ((pc > XValue) == falling) {
                    t0 = t;
                    p0 = P;
                } else {
                    t1 = t;
                    p1 = P;
                }
                // The last estimate is recorded even when 81 tries run out before the tolerance is
                // met.
                if (err < 1e-5 || est >= KnownMaxEstimates)
                    break;
            }
            record(t);
        }
        prev = cur;
    }
    return Results.NumberOfHits > 0;
}

bool TBSpline::KnownX(double XValue, T2DResults &Results)
{
    return KnownCoord(XValue, Results, false);
}

bool TBSpline::KnownY(double YValue, T2DResults &Results)
{
    return KnownCoord(YValue, Results, true);
}

Toopoints TBSpline::outputPoints()
{
    Toopoints r;
    // Fewer than one step would divide by zero: one step is the least.
    const int32_t frags = std::max<int32_t>(1, FFragments);
    // Samples frags + 1 points at t = i / frags, rounded through float; FFragments = 100 gives t =
    // 0, 0.01, …, 1.
    for (int32_t i = 0; i <= frags; ++i)
        r.points[i] = Value(double(F32(double(i) / frags)));
    r.pointcount = frags + 1;
    return r;
}

// Sums the chord lengths over the same samples as outputPoints, so the result is at most the arc
// length, up to rounding.
double TBSpline::TotalLength()
{
    const int32_t frags = std::max<int32_t>(1, FFragments);
    double len = 0.0;
    TPointF prev = Value(0.0);
    for (int32_t i = 1; i <= frags; ++i) {
        const TPointF cur = Value(double(F32(double(i) / frags)));
        const double dx = double(cur.X) - prev.X, dy = double(cur.Y) - prev.Y;
        len += std::sqrt(dx * dx + dy * dy);
        prev = cur;
    }
    return len;
}

void TBSpline::ExtendVertexListForClosed()
{
    if (FVertexList.empty())
        return;
    const int32_t N = FNoVertices;
    // Copies vertices 1..N and repeats the first three at N+1..N+3, so a window running past the
    // end wraps to the start. Slots 0 and N + 4 stay at the default point.
    std::vector<TPointF> list(size_t(N) + 5, TPointF());
    for (int32_t i = 1; i <= N; ++i)
        list[size_t(i)] = FVertexList[size_t(i)];
    for (int32_t k = 1; k <= 3; ++k)
        list[size_t(N + k)] = FVertexList[size_t(k)];
    FVertexList.swap(list);
    FNoVertices = N + 3;
}

// ---- TSplines ----

TSplines::TSplines(QObject *AOwner) : QObject(AOwner) {}

TSplines::~TSplines() = default;

static void ListIndexError(int32_t Index)
{
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TSplines::AddSpline(TBSpline *BSpline)
{
    // Clear deletes every spline in the list, so a spline added here is destroyed by a later
    // Clear.
    FSplines.append(BSpline);
}

void TSplines::InsertSpline(int32_t Pos, TBSpline *BSpline)
{
    // Pos equal to the size is allowed and appends.
    if (Pos < 0 || Pos > FSplines.size())
        ListIndexError(Pos);
    FSplines.insert(Pos, BSpline);
}

void TSplines::DeleteSpline(TBSpline *BSpline)
{
    // Removes only the first matching entry and does not delete the spline; a pointer not in the
    // list is ignored.
    const qsizetype i = FSplines.indexOf(BSpline);
    if (i >= 0)
        FSplines.removeAt(i);
}

void TSplines::Clear()
{
    for (TBSpline *s : FSplines)
        delete s;
    FSplines.clear();
}

TBSpline *TSplines::FGetSpline(int32_t Index) const
{
    if (Index < 0 || Index >= FSplines.size())
        ListIndexError(Index);
    return FSplines[Index];
}

void TSplines::FSetSpline(int32_t Index, TBSpline *BSpline)
{
    if (Index < 0 || Index >= FSplines.size())
        ListIndexError(Index);
    // The spline previously in the slot is dropped from the list without being deleted.
    FSplines[Index] = BSpline;
}
