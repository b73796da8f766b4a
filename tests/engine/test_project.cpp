#include "OOBasic2026.h"
#include "OODrawing.h"

#include <gtest/gtest.h>

TEST(NewProject, UntitledDefaultProject)
{
    CreateDrawingObjects();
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
    EXPECT_EQ(Prjcfg.HCC, 21);
    NewProject(QStringLiteral("p"), 4000, 1000, 300.0f);
    EXPECT_NEAR(Prjcfg.WidthMM, 338.6667f, 1e-3);
    NewProject(QString(300, QLatin1Char('x')), 1000, 3000, 50.8f);
    EXPECT_EQ(Prjcfg.name.len, 250);
    EXPECT_EQ(Prjcfg.name.toQString(), QString(250, QLatin1Char('x')));
    EXPECT_EQ(Prjcfg.HCC, 10);
    EXPECT_EQ(Prjcfg.VCC, 30);
}

TEST(Basics, SizeUnitName)
{
    EXPECT_EQ(SizeUnitName(0), QStringLiteral("mm"));
    EXPECT_EQ(SizeUnitName(1), QStringLiteral("inch"));
    EXPECT_EQ(SizeUnitName(2), QStringLiteral("pixel"));
    EXPECT_EQ(SizeUnitName(7), QStringLiteral("Unknown"));
    EXPECT_EQ(SizeUnitName(-1), QStringLiteral("Unknown"));
}
