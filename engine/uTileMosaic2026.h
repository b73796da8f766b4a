// The cell plan: one cell per tile placed by the tile filler. A cell record is
// also its byte image in a "*.Celldata" file (little-endian, natural
// alignment), so every field offset below is part of that format.
#pragma once

#include "PlatformTypes.h"
#include "ooImageFunc2026.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int32_t CellPolyCapacity = 20;    // outline corners 0..19
constexpr int32_t CellPlanCapacity = 10000; // cell slots 0..9999

// Coordinates are cell units: one unit is two picture pixels.
struct TCellPoly {
    TPointF p[CellPolyCapacity];
    int32_t pct = 0;  // corners 0..pct-1 are in use
};

struct TSimpleCell {
    TPointF Center;
    float Radius = 0.0f;
    float Angle = 0.0f;
    TCellPoly Poly;
    // The tile filler's own record of the tile body (world units); nothing
    // else reads these.
    TPointF PEcenter;
    float PEangle = 0.0f;
    TCellPoly PEShape;
    int32_t ShapeType = 0;
    int32_t RegionID = 0;  // index into Regions, -1 when in none
    TAlphaColor CellColor_AC = 0;
    TRGBAgs CellColor_org;
    TRGBAgs CellColor_dithered;
    TRGBAgs CellColor_new;
    uint8_t pad = 0;
    int32_t CellColorID = 0;
    int32_t AdjR = 0;
    int32_t AdjG = 0;
    int32_t AdjB = 0;
    int32_t TileID = 0;     // index into TileLib, -1 for none
    int32_t OrgTileID = 0;  // the tile of the last matching run
};

// Static storage only: 4 MB.
struct Ttilemosaic_IR_2026 {
    TSimpleCell Cells[CellPlanCapacity];
    int32_t ct = 0;  // cells 0..ct-1 are in use
};

struct TtilemosaicIRcfg {
    bool render_dither = false;
    float render_ditherRange = 0.0f;  // cell units between centres
};

static_assert(std::endian::native == std::endian::little, "a cell is stored as its byte image");
static_assert(std::is_trivially_copyable_v<TSimpleCell> && std::is_standard_layout_v<TSimpleCell>);

static_assert(sizeof(TCellPoly) == 164);
static_assert(offsetof(TCellPoly, p) == 0);
static_assert(offsetof(TCellPoly, pct) == 160);

static_assert(sizeof(TSimpleCell) == 408);
static_assert(offsetof(TSimpleCell, Center) == 0);
static_assert(offsetof(TSimpleCell, Radius) == 8);
static_assert(offsetof(TSimpleCell, Angle) == 12);
static_assert(offsetof(TSimpleCell, Poly) == 16);
static_assert(offsetof(TSimpleCell, PEcenter) == 180);
static_assert(offsetof(TSimpleCell, PEangle) == 188);
static_assert(offsetof(TSimpleCell, PEShape) == 192);
static_assert(offsetof(TSimpleCell, ShapeType) == 356);
static_assert(offsetof(TSimpleCell, RegionID) == 360);
static_assert(offsetof(TSimpleCell, CellColor_AC) == 364);
static_assert(offsetof(TSimpleCell, CellColor_org) == 368);
static_assert(offsetof(TSimpleCell, CellColor_dithered) == 373);
static_assert(offsetof(TSimpleCell, CellColor_new) == 378);
static_assert(offsetof(TSimpleCell, pad) == 383);
static_assert(offsetof(TSimpleCell, CellColorID) == 384);
static_assert(offsetof(TSimpleCell, AdjR) == 388);
static_assert(offsetof(TSimpleCell, AdjG) == 392);
static_assert(offsetof(TSimpleCell, AdjB) == 396);
static_assert(offsetof(TSimpleCell, TileID) == 400);
static_assert(offsetof(TSimpleCell, OrgTileID) == 404);

static_assert(sizeof(Ttilemosaic_IR_2026) == CellPlanCapacity * 408 + 4);

// The plan itself, CellPlan, and TileMosaicCfg are document globals of
// ooDataBridge.

// The default cell. Fields without a default (radius, physics record,
// colours, spare byte) are zero.
TSimpleCell InitCell();
// ct := 0 and every slot, used or not, holds the default cell.
void ClearCells();
