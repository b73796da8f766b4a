/*
 * Checks points against what Box2D's polygon setup would assert on, before handing them over.
 * hullOf rebuilds the welded convex hull, and SetPolygonVertices tests the count, finiteness, hull
 * corners and area before calling b2PolygonShape::Set. BuildRegularPolygonShape places corners on
 * a circle and goes through the same check, so points that fail it give no shape rather than an
 * abort.
 */
#include "UPhysics2DHelper.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
// Twice the signed area of triangle o-a-b, in double precision; it is positive for a
// counterclockwise turn. For o=(0,0), a=(1,0), b=(0,1) it gives 1.
double cross(const b2Vec2 &o, const b2Vec2 &a, const b2Vec2 &b)
{
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// The points that Box2D keeps after welding near neighbours, then their hull
// (monotone chain, collinear points left out): the same corners Box2D's own hull finds.
std::vector<b2Vec2> hullOf(const b2Vec2 *points, int32_t count)
{
    // A point closer than half the linear slop to an already kept point is dropped.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> ps;
    for (int32_t i = 0; i < count; ++i) {
        const bool unique = std::none_of(ps.begin(), ps.end(), [&](const b2Vec2 &q) {
            return b2DistanceSquared(points[i], q) < weld * weld;
        });
        if (unique)
            ps.push_back(points[i]);
    }
    if (ps.size() < 3)
        return {};
    std::sort(ps.begin(), ps.end(), [](const b2Vec2 &a, const b2Vec2 &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> h(2 * ps.size());
    size_t k = 0;
    for (const b2Vec2 &p : ps) {
        // A turn that is not to the left (cross <= 0) pops the last corner, so collinear points
        // never stay on the hull.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p) <= 0.0)
            --k;
        h[k++] = p;
    }
    // The upper chain is walked backwards; t stops it from popping corners of the lower chain.
    for (size_t i = ps.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], ps[i]) <= 0.0)
            --k;
        h[k++] = ps[i];
    }
    // The last point pushed repeats the first, so it is cut off.
    h.resize(k - 1);
    return h;
}
}  // namespace

bool SetPolygonVertices(b2PolygonShape &Shape, const b2Vec2 *Points, int32_t Count)
{
    if (Count < 3 || Count > b2_maxPolygonVertices)
        return false;
    for (int32_t i = 0; i < Count; ++i)
        if (!Points[i].IsValid())
            return false;
    const std::vector<b2Vec2> hull = hullOf(Points, Count);
    if (hull.size() < 3)
        return false;
    double area2 = 0.0;
    for (size_t i = 1; i + 1 < hull.size(); ++i)
        area2 += cross(hull[0], hull[i], hull[i + 1]);
    // Box2D asserts a centroid area above its epsilon; keep a margin for its single precision.
    if (!(0.5 * area2 > 16.0 * b2_epsilon))
        return false;
    // Set gets the original points, not the hull, and welds and hulls them itself.
    Shape.Set(Points, Count);
    return true;
}

std::optional<b2PolygonShape> BuildRegularPolygonShape(int32_t N, float Radius)
{
    if (N < 3 || N > 8)
        return std::nullopt;
    const float step = float(2.0 * std::numbers::pi / N);
    float angle = 0.0f;
    // N is at most 8 here, so the array always has room.
    b2Vec2 v[8];
    for (int32_t k = 0; k < N; ++k) {
        v[k].Set(float(double(Radius) * std::cos(double(angle))), float(double(Radius) * std::sin(double(angle))));
        angle = float(angle + step);
    }
    b2PolygonShape shape;
    if (!SetPolygonVertices(shape, v, N))
        return std::nullopt;
    return shape;
}
