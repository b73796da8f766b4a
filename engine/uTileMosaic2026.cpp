#include "uTileMosaic2026.h"

#include "ooDataBridge.h"

#include <algorithm>

TSimpleCell InitCell()
{
    TSimpleCell c{};
    c.Center = TPointF(0.0f, 0.0f);
    c.Angle = 0.0f;
    c.Poly = TCellPoly{};
    c.ShapeType = 0;
    c.RegionID = 0;
    c.CellColor_AC = 0xFFFFFFFFu;  // white until its colour is sampled
    c.CellColorID = 0;
    c.AdjR = 0;
    c.AdjG = 0;
    c.AdjB = 0;
    c.TileID = -1;
    c.OrgTileID = -1;
    return c;
}

void ClearCells()
{
    CellPlan.ct = 0;
    std::fill(std::begin(CellPlan.Cells), std::end(CellPlan.Cells), InitCell());
}
