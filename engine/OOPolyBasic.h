// Small plane geometry for tiles laid along a line: vertices, tile outlines,
// 3 x 3 matrices, and a few shape classes.
#pragma once

#include "PlatformTypes.h"

#include <QPainter>
#include <cstdint>
#include <vector>

using TColor = uint32_t;

// Two floats, held to 8 bytes by the assert below.
struct TVertex {
    float X = 0.0f;
    float Y = 0.0f;
};
static_assert(sizeof(TVertex) == 8);

constexpr int MaxTileVertices = 100;

// Only the first Pcount entries of points are an outline, and the .cpp clamps Pcount to the array
// size.
struct TooTile {
    TVertex Center;
    double Rotate = 0.0;
    int32_t Pcount = 0;
    TColor Color = 0;
    TVertex points[MaxTileVertices];
};
// 8+8+4+4+800 = 824, so the struct has no padding; changing a field or MaxTileVertices stops the
// build.
static_assert(sizeof(TooTile) == 824);

// Row by row.
struct Tmat33 {
    // Indexed m[row][col]; MatMul33 and MatMulVec3 rely on the zero start.
    double m[3][3] = {};
};
struct Tmat31 {
    double m[3] = {};
};
struct TooRect {
    TVertex p[4];
};

TVertex MakeVertex(float X, float Y);
TVertex TransformVertex(const TVertex &V, double cx, double cy, double angle);
Tmat33 MatMul33(const Tmat33 &A, const Tmat33 &B);
Tmat31 MatMulVec3(const Tmat33 &M, const Tmat31 &V);
double NormalAngle(const TVertex &P0, const TVertex &P1);
TooTile MakeTileShape(int32_t Code, float A, float B);
float TileIDToStep(int32_t ID);
TooTile TileFromID(int32_t ID);
TooTile PlaceTile(const TooTile &Tile, const TVertex &C, float Angle);
void DrawTile(const TooTile &Tile, QPainter &Canvas);

class TooTileGroup {
public:
    TooTileGroup() = default;
    virtual ~TooTileGroup() = default;
    void addtile(const TooTile &newtile);
    void draw(QPainter &canvas);

    // addtile keeps this equal to Tiles.size() when the two already agree.
    int32_t TileCount = 0;
    std::vector<TooTile> Tiles;
};

class TooEllipse {
public:
    TooEllipse() = default;
    virtual ~TooEllipse() = default;
    TVertex getpoint(double theta) const;
    void draw(QPainter &) {}

    TVertex Center;
    // Semi-axis along x before rotation; W is the one along y, and Rotate is in radians about
    // Center.
    double L = 0.0;
    double W = 0.0;
    double Rotate = 0.0;
};

// count is clamped against this whenever the points are walked, and addpoint stops at it.
constexpr int TooPolyLineSlots = 101;

class TooPolyLine {
public:
    TooPolyLine() { clear(); }
    virtual ~TooPolyLine() = default;

    void Core(int32_t Target, TooTileGroup *tgtTG, QPainter *canvas, int32_t tiletype, double width,
              double height, double spacefactor, double InitRotate, double StepRotate, bool followtan);
    void Draw(QPainter &) {}
    void draw2(QPainter &canvas, int32_t tiletype, double width, double height, double spacefactor,
               double InitRotate, double StepRotate, bool followtan);
    void applytile(TooTileGroup *tg, int32_t tiletype, double width, double height, double spacefactor,
                   double InitRotate, double StepRotate, bool followtan);
    void applyOffest();
    void clear();
    void addpoint(const TVertex &v);
    void delPoint(int32_t) {}
    int32_t findpoint(int32_t x, int32_t y) const;
    // Point k (1..count) lives in the k-th slot.
    const TVertex &Point(int32_t k) const { return points[k - 1]; }

    int32_t highlightedPoint = 0;
    int32_t DragPoint = 0;
    TVertex MoveStartPoint;
    // A pending shift that applyOffest adds to every point in use.
    TVertex Offset;
    bool CloseLine = false;
    TAlphaColor color = 0;
    // Number of points in use; point k is addressed through Point(k) for k in 1..count.
    int32_t count = 0;
    TVertex points[TooPolyLineSlots];
};

class TooArc {
public:
    TooArc() = default;
    virtual ~TooArc() = default;
    void draw(QPainter &) {}

    TVertex Center;
    TVertex StartPoint;
    TVertex EndPoint;
    double L = 0.0;
    double W = 0.0;
};
