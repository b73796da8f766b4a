// Cells for tests.
#pragma once

#include "uTileMosaic2026.h"

#include <algorithm>
#include <cmath>
#include <random>

// A square cell of side 2 * Radius around (x, y), in region Region.
inline TSimpleCell SquareCell(float x, float y, float Radius, int32_t Region = 0)
{
    TSimpleCell c = InitCell();
    c.Center = TPointF(x, y);
    c.Radius = Radius;
    c.RegionID = Region;
    c.Poly.pct = 4;
    c.Poly.p[0] = TPointF(x - Radius, y - Radius);
    c.Poly.p[1] = TPointF(x + Radius, y - Radius);
    c.Poly.p[2] = TPointF(x + Radius, y + Radius);
    c.Poly.p[3] = TPointF(x - Radius, y + Radius);
    return c;
}

// A cell of Corners corners around (x, y), alternately Outer and Inner cell
// units from it (a star when Inner < Outer), turned by Turn radians.
inline TSimpleCell StarCell(float x, float y, float Outer, float Inner, int Corners, float Turn)
{
    TSimpleCell c = InitCell();
    c.Center = TPointF(x, y);
    c.Radius = Inner;
    c.Poly.pct = std::clamp(Corners, 0, int(CellPolyCapacity));
    for (int k = 0; k < c.Poly.pct; ++k) {
        const double a = double(Turn) + 2.0 * 3.141592653589793 * k / c.Poly.pct;
        const double r = k % 2 == 0 ? Outer : Inner;
        c.Poly.p[k] = TPointF(float(x + r * std::cos(a)), float(y + r * std::sin(a)));
    }
    return c;
}

// Plans of Count cells for a PicW x PicH picture (cell units are two pixels),
// coloured at random (opaque), with random tiles of a full library when Tiled.
// Normal: turned squares side by side in a grid over the picture, as the tile
// filler lays them. Crafted: 20-corner stars of radius Reach cell units centred
// anywhere in the picture, so that they reach up to Reach past its edges.
inline void FillCell(TSimpleCell &c, std::mt19937 &rng, bool Tiled)
{
    const TRGBAgs colour{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255, 0};
    c.CellColor_org = c.CellColor_dithered = colour;
    c.CellColor_AC = 0xFF000000u | uint32_t(colour.R) << 16 | uint32_t(colour.G) << 8 | colour.B;
    c.TileID = c.OrgTileID = Tiled ? int32_t(rng() % 1001u) : -1;
}

inline void NormalPlan(Ttilemosaic_IR_2026 &Plan, int Count, int PicW, int PicH, bool Tiled, uint32_t Seed = 11)
{
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<float> turn(-0.3f, 0.3f);
    const float w = float(PicW) / 2.0f, h = float(PicH) / 2.0f;
    const int cols = std::max(1, int(std::ceil(std::sqrt(double(Count) * w / h))));
    const int rows = (Count + cols - 1) / cols;
    const float side = std::min(w / float(cols), h / float(rows));
    Plan.ct = 0;
    for (int i = 0; i < Count && i < CellPlanCapacity; ++i) {
        const float x = (float(i % cols) + 0.5f) * side, y = (float(i / cols) + 0.5f) * side;
        TSimpleCell c = StarCell(x, y, side * 0.6f, side * 0.6f, 4, 0.7853982f + turn(rng));
        FillCell(c, rng, Tiled);
        Plan.Cells[Plan.ct++] = c;
    }
}

// Thin: stars of spikes alone (inner radius 2 to 5 % of the outer), hiding
// nothing of each other.
inline void CraftedStarPlan(Ttilemosaic_IR_2026 &Plan, int Count, int PicW, int PicH, float Reach, bool Tiled,
                            bool Thin = false, uint32_t Seed = 13)
{
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<float> x(0.0f, float(PicW) / 2.0f), y(0.0f, float(PicH) / 2.0f);
    std::uniform_real_distribution<float> inner(Thin ? 0.02f : 0.3f, Thin ? 0.05f : 0.6f), turn(0.0f, 6.2831853f);
    Plan.ct = 0;
    for (int i = 0; i < Count && i < CellPlanCapacity; ++i) {
        TSimpleCell c = StarCell(x(rng), y(rng), Reach, Reach * inner(rng), 20, turn(rng));
        FillCell(c, rng, Tiled);
        Plan.Cells[Plan.ct++] = c;
    }
}
