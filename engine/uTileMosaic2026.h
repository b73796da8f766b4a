// The cell plan: one cell per tile placed by the tile filler. A cell record is
// also its byte image in a "*.Celldata" file (little-endian, natural
// alignment), so every field offset below is part of that format.
#pragma once

#include "PlatformTypes.h"
#include "ooImageFunc2026.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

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

// Removes cell Index (0..ct-1): later cells move down one slot, the freed last
// slot gets the default cell. An index outside the plan removes nothing.
void DeleteCell(int32_t Index);
// Removes every cell bound to region RegionIndex; the others keep their order.
void DeleteCellsOfRegion(int32_t RegionIndex);
// Binds every cell to the region containing its centre (-1 for none); does
// nothing while there are no regions.
void AssignCellRegions();
// Sets the sampled, dithered and display colours of every cell from the mean
// of its sample square in Bmp (project pixels). Only the part of the square
// inside the picture counts; a cell whose square holds no pixel of it keeps
// its colours.
void SampleCellColors(const QImage &Bmp);
// A cell's sample square in whole pixels of a PicW x PicH picture: Center
// +- Radius, times two, shrunk to whole pixels and cut to the picture. False
// when no pixel is left.
bool CellSampleRect(const TSimpleCell &Cell, int32_t PicW, int32_t PicH, QRect &Out);
// Every cell loses its tile and gets its sampled colour back for matching.
void ResetCellTiles();

// The "*.Celldata" file: an Int32 count, then that many 408-byte cell images.
// Both throw Exception with a message naming the file; a refused file leaves
// the plan exactly as it was, a failed save leaves the old file.
void SaveCells(const QString &FileName);
void LoadCells(const QString &FileName);
// The same into Plan.
void LoadCells(Ttilemosaic_IR_2026 &Plan, const QString &FileName);
// The cells of a file, read and checked as LoadCells does, for a plan that is
// replaced later (UseCells); throws the same Exception.
std::vector<TSimpleCell> ReadCellFile(const QString &FileName);
// Cells 0..n-1 of Plan become Cells (at most a full plan); the slots after keep
// what they held.
void UseCells(Ttilemosaic_IR_2026 &Plan, const std::vector<TSimpleCell> &Cells);
// The same byte image in memory. CellsFromBytes throws Exception and changes
// Plan only when it accepts the whole image.
QByteArray CellsToBytes(const Ttilemosaic_IR_2026 &Plan);
void CellsFromBytes(Ttilemosaic_IR_2026 &Plan, const QByteArray &Bytes);
std::vector<TSimpleCell> CellsFromBytes(const QByteArray &Bytes);

// ---- Matching, error spreading and drawing ----

// Index of the nearest enabled tile of TileLib (lowest index on a tie), 0 when
// no tile is enabled. Reads SqrDiffTable.
int32_t FindNearestTile(const TRGBAgs &Color);
// Spreads cell Index's colour error (its dithered colour minus TileColor) in
// equal shares to the first 101 untiled cells, in plan order, whose centres
// lie closer than Range (cell units). A scan of the whole plan.
void DiffuseCellError(int32_t Index, const TRGBAgs &TileColor, float Range);
// Matches every cell in plan order, spreading errors when TileMosaicCfg asks
// for it. Finds tiles and neighbours through indexes that give the same
// results as the scans.
void AssignTilesToCells();
// The same through the plain scans (tile list and whole plan per cell).
void AssignTilesToCellsByScan();

// Bounding rectangle of Count corners (Count >= 1).
TRectF PolygonBounds(const TPointF *Corners, int32_t Count);
// Draws one cell that has a tile: mode 0 a flat polygon in the cell's display
// colour, mode 10 the tile's sample cut to the outline. Cells without usable
// corners or tile draw nothing.
void DrawCellTile(const TSimpleCell &Cell, QImage &Bmp, TPointF Offset, int32_t Mode, float Scale);
// Draws the whole plan into Bmp (cleared first) unless the plan is empty.
// Offset and Scale do not change the drawing. Bands of the picture are drawn
// on threads of their own (up to one per core), with the pixels of drawing
// it on one thread.
void DrawTileMosaic(QImage &Bmp, TPointF Offset, int32_t Mode, float Scale);
// The same in Bands bands of rows, each on a thread of its own (one: on the
// calling thread alone).
void DrawTileMosaicInBands(QImage &Bmp, int32_t Mode, int32_t Bands);
// The same, one cell at a time through DrawCellTile with its own bitmaps:
// the plain form the fast drawing must equal.
void DrawTileMosaicPerCell(QImage &Bmp, TPointF Offset, int32_t Mode, float Scale);
