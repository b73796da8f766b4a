// Cells for tests.
#pragma once

#include "uTileMosaic2026.h"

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
