#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooPatternMatching2026.h"
#include "uTileMosaic2026.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
bool SameBytes(const TSimpleCell &a, const TSimpleCell &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TSimpleCell DirtyCell()
{
    TSimpleCell c;
    std::memset(&c, 0x5A, sizeof c);
    return c;
}
}  // namespace

TEST(CellPlan, DefaultCell)
{
    const TSimpleCell c = InitCell();
    EXPECT_EQ(c.Center.X, 0.0f);
    EXPECT_EQ(c.Center.Y, 0.0f);
    EXPECT_EQ(c.Angle, 0.0f);
    EXPECT_EQ(c.Poly.pct, 0);
    for (const TPointF &p : c.Poly.p) {
        EXPECT_EQ(p.X, 0.0f);
        EXPECT_EQ(p.Y, 0.0f);
    }
    EXPECT_EQ(c.ShapeType, 0);
    EXPECT_EQ(c.RegionID, 0);
    EXPECT_EQ(c.CellColor_AC, 0xFFFFFFFFu);
    EXPECT_EQ(c.CellColorID, 0);
    EXPECT_EQ(c.AdjR, 0);
    EXPECT_EQ(c.AdjG, 0);
    EXPECT_EQ(c.AdjB, 0);
    EXPECT_EQ(c.TileID, -1);
    EXPECT_EQ(c.OrgTileID, -1);
    // The fields without a default are zero, padding included.
    EXPECT_EQ(c.Radius, 0.0f);
    EXPECT_EQ(c.PEangle, 0.0f);
    EXPECT_EQ(c.PEShape.pct, 0);
    EXPECT_EQ(c.CellColor_org.R + c.CellColor_dithered.G + c.CellColor_new.GS, 0);
    EXPECT_EQ(c.pad, 0);
}

TEST(CellPlan, ClearCellsResetsEverySlot)
{
    for (int i : {0, 1, 5000, CellPlanCapacity - 1})
        CellPlan.Cells[i] = DirtyCell();
    CellPlan.ct = 3;
    ClearCells();
    EXPECT_EQ(CellPlan.ct, 0);
    const TSimpleCell d = InitCell();
    for (int i : {0, 1, 5000, CellPlanCapacity - 1})
        EXPECT_TRUE(SameBytes(CellPlan.Cells[i], d)) << i;
    EXPECT_EQ(CellPlan.Cells[CellPlanCapacity - 1].TileID, -1);
    EXPECT_EQ(CellPlan.Cells[CellPlanCapacity - 1].CellColor_AC, 0xFFFFFFFFu);
    EXPECT_EQ(CellPlan.Cells[CellPlanCapacity - 1].RegionID, 0);
}

TEST(Brick, CreateBrickObjectsEmptiesItsObjects)
{
    Brick.pd_org.addRect(0, 0, 10, 10);
    Brick.pd_mask.moveTo(1, 1);
    Brick.pd_trimmed.lineTo(2, 2);
    Brick.Bmp_src = QImage(4, 4, QImage::Format_ARGB32);
    Brick.bmp_mask = QImage(4, 4, QImage::Format_ARGB32);
    Brick.bmp_maskedSrc = QImage(4, 4, QImage::Format_ARGB32);
    CreateBrickObjects(Brick);
    EXPECT_TRUE(Brick.pd_org.isEmpty());
    EXPECT_TRUE(Brick.pd_mask.isEmpty());
    EXPECT_TRUE(Brick.pd_trimmed.isEmpty());
    EXPECT_TRUE(Brick.Bmp_src.isNull());
    EXPECT_TRUE(Brick.bmp_mask.isNull());
    EXPECT_TRUE(Brick.bmp_maskedSrc.isNull());
}

TEST(DocumentGlobals, LibrariesStartEmpty)
{
    EXPECT_EQ(ImageLib.ct, 0);
    EXPECT_EQ(TileLib.TileCount, 0);
    EXPECT_TRUE(SrcMapBmp.isNull());
    EXPECT_FALSE(TileMosaicCfg.render_dither);
    EXPECT_EQ(TileMosaicCfg.render_ditherRange, 0.0f);
    // The column comes first in a sample plane.
    EXPECT_EQ(MatIndex(3, 7), 307);
}
