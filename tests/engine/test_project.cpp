/*
 * Tests NewProject against the global state it sets up: the Prjcfg sizes and ruler counts,
 * DrawingPPI, ProjectOpen, the work lines, the line drawing, crack border paths and the mosaic
 * bitmap. It also checks which globals NewProject must leave alone. These globals persist between
 * tests, so each test calls CreateDrawingObjects first, and the test that seeds leftovers resets
 * them at its end.
 */
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <gtest/gtest.h>

TEST(NewProject, UntitledDefaultProject)
{
    CreateDrawingObjects();
    // 2000 px at 50.8 ppi is 2000/50.8 × 25.4 = 1000 mm. The centre is half of each side, and 2000
    // px over a spacing of 100 gives 20 rulers each way.
    NewProject(QStringLiteral("untitled"), 2000, 2000, 50.8f);
    EXPECT_FLOAT_EQ(Prjcfg.WidthMM, 1000.0f);
    EXPECT_FLOAT_EQ(Prjcfg.HeightMM, 1000.0f);
    EXPECT_FLOAT_EQ(Prjcfg.Centerpx.X, 1000.0f);
    EXPECT_FLOAT_EQ(Prjcfg.Centerpx.Y, 1000.0f);
    EXPECT_EQ(Prjcfg.HCC, 20);
    EXPECT_EQ(Prjcfg.VCC, 20);
    EXPECT_EQ(Prjcfg.RulerSpacepx, 100);
    EXPECT_FLOAT_EQ(DrawingPPI, 50.8f);
    EXPECT_TRUE(ProjectOpen);
    EXPECT_EQ(Prjcfg.name.toQString(), QStringLiteral("untitled"));
}

TEST(NewProject, EdgeFigures)
{
    CreateDrawingObjects();
    NewProject(QStringLiteral("p"), 2050, 1000, 50.8f);
    // 2050/100 is 20.5, which becomes 21.
    EXPECT_EQ(Prjcfg.HCC, 21);
    NewProject(QStringLiteral("p"), 4000, 1000, 300.0f);
    // 4000/300 × 25.4 ≈ 338.667 mm.
    EXPECT_NEAR(Prjcfg.WidthMM, 338.6667f, 1e-3);
    // A 300-character name is cut to 250 bytes. 1000 × 3000 px gives 10 and 30 rulers.
    NewProject(QString(300, QLatin1Char('x')), 1000, 3000, 50.8f);
    EXPECT_EQ(Prjcfg.name.len, 250);
    EXPECT_EQ(Prjcfg.name.toQString(), QString(250, QLatin1Char('x')));
    EXPECT_EQ(Prjcfg.HCC, 10);
    EXPECT_EQ(Prjcfg.VCC, 30);
}

TEST(NewProject, FreshLinesAndObjects)
{
    const TNewLine l = InitNewLine();
    EXPECT_TRUE(l.empty);
    EXPECT_FALSE(l.Selected);
    EXPECT_EQ(l.Color, 0xFF000000u);
    EXPECT_EQ(l.CPCount, 0);
    EXPECT_EQ(l.PCount, 0);
    EXPECT_FALSE(l.hooked);

    CreateDrawingObjects();
    ASSERT_TRUE(WorkLine && WorkLine2 && Painting && WorkElement);
    // The painting background is white with zero alpha.
    EXPECT_EQ(Painting->BgColor, 0x00FFFFFFu);
}

TEST(NewProject, ResetsTheDrawingAndLeavesTheRestAlone)
{
    CreateDrawingObjects();
    NewProject(QStringLiteral("before"), 800, 600, 50.8f);
    // Leftovers of the previous project.
    WorkLine->AddCtrlPoint(TPointF(1, 2), 0);
    WorkLine2->AddCtrlPoint(TPointF(3, 4), 0);
    LineDrawing.BasicLineThick = 9.0;
    LineDrawing.Lines[0].empty = false;
    LineDrawing.Lines[1000].CPCount = 5;
    LineDrawing.Lines[1000].Color = 0xFF123456u;
    CrackPaths.ct = 7;
    BmpMosaic = QImage(30, 20, QImage::Format_ARGB32);
    BmpMosaic.fill(0xFF336699u);
    BmpSrcReady = QImage(10, 10, QImage::Format_ARGB32);
    BmpSrcReady.fill(0xFFAABBCCu);
    ProjectPath = QStringLiteral("/somewhere/kept");
    ClearCells();
    CellPlan.ct = 3;
    ProjectOpen = false;

    // NewProject must empty both work lines and every stored line up to index 1000, including its
    // colour. It also resets the line thickness to 2.0 and rebuilds the crack paths for a
    // 1200-wide project. The mosaic is cleared to transparent, while the source image, project
    // path and cell plan stay as they were.
    NewProject(QStringLiteral("after"), 1200, 900, 72.0f);
    EXPECT_EQ(WorkLine->cpcount, 0);
    EXPECT_EQ(WorkLine2->cpcount, 0);
    EXPECT_EQ(LineDrawing.BasicLineThick, 2.0);
    EXPECT_TRUE(LineDrawing.Lines[0].empty);
    EXPECT_EQ(LineDrawing.Lines[1000].CPCount, 0);
    EXPECT_EQ(LineDrawing.Lines[1000].Color, 0xFF000000u);
    EXPECT_EQ(CrackPaths.ct, 4);  // the four border paths
    EXPECT_EQ(CrackPaths.cp[2].pn[0].Pos.X, 1150.0f);
    EXPECT_EQ(BmpMosaic.size(), QSize(30, 20));  // cleared, not resized
    EXPECT_EQ(BmpMosaic.pixel(5, 5), 0x00000000u);
    EXPECT_EQ(BmpSrcReady.pixel(5, 5), 0xFFAABBCCu);
    EXPECT_EQ(ProjectPath, QStringLiteral("/somewhere/kept"));
    EXPECT_EQ(CellPlan.ct, 3);
    EXPECT_FLOAT_EQ(DrawingPPI, 72.0f);
    EXPECT_TRUE(ProjectOpen);

    // Restores the defaults so later tests start from an untitled 2000×2000 project.
    ClearCells();
    ProjectPath.clear();
    BmpMosaic = QImage();
    BmpSrcReady = QImage();
    NewProject(QStringLiteral("untitled"), 2000, 2000, 50.8f);
}

TEST(NewProject, NameIsCutAtACharacterBoundary)
{
    CreateDrawingObjects();
    // 249 single bytes and then a two-byte character: it does not fit whole.
    NewProject(QString(249, QLatin1Char('a')) + QChar(0x00E9), 100, 100, 50.8f);
    EXPECT_EQ(Prjcfg.name.len, 249);
    NewProject(QString(248, QLatin1Char('a')) + QChar(0x00E9), 100, 100, 50.8f);
    EXPECT_EQ(Prjcfg.name.len, 250);
    EXPECT_EQ(Prjcfg.name.toQString().right(1), QString(QChar(0x00E9)));
}

TEST(Basics, SizeUnitName)
{
    // Only unit codes 0–2 have names. Any other code, negative ones included, gives "Unknown".
    EXPECT_EQ(SizeUnitName(0), QStringLiteral("mm"));
    EXPECT_EQ(SizeUnitName(1), QStringLiteral("inch"));
    EXPECT_EQ(SizeUnitName(2), QStringLiteral("pixel"));
    EXPECT_EQ(SizeUnitName(7), QStringLiteral("Unknown"));
    EXPECT_EQ(SizeUnitName(-1), QStringLiteral("Unknown"));
}
