/*
 * Builds tile outlines and polylines in the plane and moves them with 3 x 3 homogeneous matrices.
 * MakeTileShape (or TileFromID, through a size table) makes an outline centred on the origin.
 * PlaceTile shifts it to a centre and turns it about that centre through TransformVertex, and
 * DrawTile strokes the result on a QPainter. TooPolyLine stores its points 1-based in fixed slots.
 * Its drawing and tiling calls both forward to Core, with target 0 or 10.
 */
#include "OOPolyBasic.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
inline float F32(double v) { return static_cast<float>(v); }
// Clamps Pcount to 0..MaxTileVertices so that a negative or oversized count never indexes outside
// points.
inline int32_t VertexCount(const TooTile &t) { return std::clamp<int32_t>(t.Pcount, 0, MaxTileVertices); }
// count is a public field: never walk past the slots whatever it holds.
inline int32_t PointsInUse(int32_t count) { return std::clamp<int32_t>(count, 0, TooPolyLineSlots); }
} // namespace

TVertex MakeVertex(float X, float Y)
{
    return TVertex{X, Y};
}

// r starts all zero, from its member initializer, so the += loop gives the plain product r[i][j] =
// sum of A[i][k]*B[k][j].
Tmat33 MatMul33(const Tmat33 &A, const Tmat33 &B)
{
    Tmat33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += A.m[i][k] * B.m[k][j];
    return r;
}

Tmat31 MatMulVec3(const Tmat33 &M, const Tmat31 &V)
{
    Tmat31 r;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            r.m[i] += M.m[i][k] * V.m[k];
    return r;
}

// M = T1·R·T2 rotates by angle radians about (cx, cy). For example, V=(2,1), centre (1,1) and
// angle pi/2 gives (1,2), up to float rounding.
TVertex TransformVertex(const TVertex &V, double cx, double cy, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const Tmat33 T1{{{1, 0, cx}, {0, 1, cy}, {0, 0, 1}}};
    const Tmat33 R{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
    const Tmat33 T2{{{1, 0, -cx}, {0, 1, -cy}, {0, 0, 1}}};
    const Tmat33 M = MatMul33(MatMul33(T1, R), T2);
    const Tmat31 p = MatMulVec3(M, Tmat31{{double(V.X), double(V.Y), 1.0}});
    return TVertex{F32(p.m[0]), F32(p.m[1])};
}

double NormalAngle(const TVertex &P0, const TVertex &P1)
{
    const double dy = double(P1.Y) - double(P0.Y);
    double a;
    if (dy != 0.0)
        a = std::atan((double(P1.X) - double(P0.X)) / dy);
    else
        a = P1.X <= P0.X ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    return P1.Y > P0.Y ? a + std::numbers::pi / 2 : a - std::numbers::pi / 2;
}

// A and B are the full width and height. Codes 0 to 3 give a rectangle, a diamond through the edge
// midpoints, a triangle with its apex at y=-b, and a 36-point ellipse.
TooTile MakeTileShape(int32_t Code, float A, float B)
{
    TooTile t;
    t.Center = TVertex{0.0f, 0.0f};
    t.Rotate = 0.0;
    const float a = A / 2, b = B / 2;
    switch (Code) {
    case 0:
        t.Pcount = 4;
        t.points[0] = {-a, -b};
        t.points[1] = {a, -b};
        t.points[2] = {a, b};
        t.points[3] = {-a, b};
        break;
    case 1:
        t.Pcount = 4;
        t.points[0] = {0, -b};
        t.points[1] = {a, 0};
        t.points[2] = {0, b};
        t.points[3] = {-a, 0};
        break;
    case 2:
        t.Pcount = 3;
        t.points[0] = {0, -b};
        t.points[1] = {a, b};
        t.points[2] = {-a, b};
        break;
    case 3:
        t.Pcount = 36;
        for (int k = 1; k <= 36; ++k) {
            // Steps of 10 degrees starting at k=1, so the last point, at 2*pi, lands back on (a,
            // 0).
            const double theta = F32(k * std::numbers::pi / 18);
            t.points[k - 1] = {F32(a * std::cos(theta)), F32(b * std::sin(theta))};
        }
        break;
    default:
        // Unknown shapes have no outline.
        t.Pcount = 0;
        break;
    }
    return t;
}

namespace {
struct TileSize {
    float A, B;
};
constexpr TileSize TileSizes[] = {{10, 10}, {15, 10}, {10, 15}, {15, 15}, {20, 15}, {15, 20}, {20, 20}, {25, 25}};

const TileSize &SizeOfID(int32_t ID)
{
    // Any ID outside 0..6, negatives included, takes the 25 x 25 entry.
    return (ID >= 0 && ID <= 6) ? TileSizes[ID] : TileSizes[7];
}
} // namespace

// Width plus a gap of 5: ID 4 gives 25, and ID 9 gives 30.
float TileIDToStep(int32_t ID)
{
    return SizeOfID(ID).A + 5.0f;
}

TooTile TileFromID(int32_t ID)
{
    const TileSize &s = SizeOfID(ID);
    return MakeTileShape(0, s.A, s.B);
}

// Shifting by C and then rotating about C equals rotating about the origin and then moving to C.
// Rotate is copied from Tile unchanged.
TooTile PlaceTile(const TooTile &Tile, const TVertex &C, float Angle)
{
    TooTile t = Tile;
    t.Center = C;
    const int32_t n = VertexCount(t);
    for (int32_t i = 0; i < n; ++i) {
        const TVertex moved{t.points[i].X + C.X, t.points[i].Y + C.Y};
        t.points[i] = TransformVertex(moved, C.X, C.Y, Angle);
    }
    return t;
}

void DrawTile(const TooTile &Tile, QPainter &Canvas)
{
    // The outline of the vertices in use; every placed tile has four.
    const int32_t n = VertexCount(Tile);
    // Returning here leaves the painter untouched for an empty or one-point outline.
    if (n < 2)
        return;
    QPolygonF poly;
    poly.reserve(n);
    for (int32_t i = 0; i < n; ++i)
        poly.append(QPointF(Tile.points[i].X, Tile.points[i].Y));
    // Saved and restored so the caller's painter state is the same afterwards; the outline is
    // drawn opaque and unfilled with the current pen.
    const qreal oldOpacity = Canvas.opacity();
    const QBrush oldBrush = Canvas.brush();
    Canvas.setOpacity(1.0);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawPolygon(poly);
    Canvas.setBrush(oldBrush);
    Canvas.setOpacity(oldOpacity);
}

// The count rises first, so the resize makes the new last element, which then receives the copy.
void TooTileGroup::addtile(const TooTile &newtile)
{
    ++TileCount;
    Tiles.resize(size_t(TileCount));
    Tiles.back() = newtile;
}

void TooTileGroup::draw(QPainter &)
{
    // Draws nothing: the group is a store of tiles only.
}

// Semi-axis L lies along x and W along y. For example, theta=0 with Rotate=0 gives (Center.X+L,
// Center.Y).
TVertex TooEllipse::getpoint(double theta) const
{
    const TVertex p{F32(Center.X + L * std::cos(theta)), F32(Center.Y + W * std::sin(theta))};
    return TransformVertex(p, Center.X, Center.Y, Rotate);
}

void TooPolyLine::Core(int32_t, TooTileGroup *, QPainter *, int32_t, double, double, double, double, double, bool)
{
}

void TooPolyLine::draw2(QPainter &canvas, int32_t tiletype, double width, double height, double spacefactor,
                        double InitRotate, double StepRotate, bool followtan)
{
    Core(0, nullptr, &canvas, tiletype, width, height, spacefactor, InitRotate, StepRotate, followtan);
}

void TooPolyLine::applytile(TooTileGroup *tg, int32_t tiletype, double width, double height, double spacefactor,
                            double InitRotate, double StepRotate, bool followtan)
{
    Core(10, tg, nullptr, tiletype, width, height, spacefactor, InitRotate, StepRotate, followtan);
}

// Offset is zeroed afterwards so that a second call does not shift the points again.
void TooPolyLine::applyOffest()
{
    const int32_t n = PointsInUse(count);
    for (int32_t k = 1; k <= n; ++k) {
        points[k - 1].X += Offset.X;
        points[k - 1].Y += Offset.Y;
    }
    Offset = TVertex{0.0f, 0.0f};
}

// Leaves the points and CloseLine as they are.
void TooPolyLine::clear()
{
    count = 0;
    color = 0xFF000000;
    highlightedPoint = 0;
    DragPoint = 0;
    MoveStartPoint = TVertex{0.0f, 0.0f};
    Offset = TVertex{0.0f, 0.0f};
}

void TooPolyLine::addpoint(const TVertex &v)
{
    // A full polyline keeps its points.
    if (count >= TooPolyLineSlots)
        return;
    ++count;
    points[count - 1] = v;
}

// Returns the 1-based index of the last point whose squared distance, truncated, is at most 99, or
// -1 if there is none. For example, a point 10 pixels away gives 100 and misses.
int32_t TooPolyLine::findpoint(int32_t x, int32_t y) const
{
    int32_t result = -1;
    const int32_t n = PointsInUse(count);
    for (int32_t k = 1; k <= n; ++k) {
        const double dx = double(x) - points[k - 1].X, dy = double(y) - points[k - 1].Y;
        if (std::trunc(dx * dx + dy * dy) <= 99.0)
            result = k;
    }
    return result;
}
