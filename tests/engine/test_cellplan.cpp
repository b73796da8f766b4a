/*
 * Tests the global cell plan, its helper operations and its file format, plus the starting state
 * of other document globals. All tests share the one CellPlan, so the helpers reset it first:
 * SetPlan clears every slot and copies cells in. PlanSnapshot captures the count and the first
 * eight slots as raw bytes, so a refused command can be shown to change nothing. Cells are
 * compared with memcmp, padding included, which relies on InitCell zeroing its padding as
 * DefaultCell checks. The file tests write into a temporary folder, expect a 4-byte count followed
 * by 408-byte cell images, and require every malformed file to be refused before the plan is
 * touched.
 */
#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooPatternMatching2026.h"
#include "uTileMosaic2026.h"

#include "CellBuilders.h"

#include "PlatformException.h"
#include "ooRegionTrace.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Compares whole cells byte by byte, so padding and the exact bits of every float must match, not
// just the field values.
bool SameBytes(const TSimpleCell &a, const TSimpleCell &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A cell filled with one nonzero byte pattern, so any slot a reset misses fails the byte
// comparison.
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
    // Four slots spread from the first to the last are dirtied, and ct is set as though three
    // cells were in use.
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
    // CreateBrickObjects leaves the brick with empty paths and null images, whatever it held
    // before.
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
    // Fresh globals: no images or tiles loaded, no source map, and dithering off with a zero
    // range.
    EXPECT_EQ(ImageLib.ct, 0);
    EXPECT_EQ(TileLib.TileCount, 0);
    EXPECT_TRUE(SrcMapBmp.isNull());
    EXPECT_FALSE(TileMosaicCfg.render_dither);
    EXPECT_EQ(TileMosaicCfg.render_ditherRange, 0.0f);
    // The column comes first in a sample plane.
    EXPECT_EQ(MatIndex(3, 7), 307);
}

// ---- Cell plan operations ----

namespace {

// Clears the plan first, so earlier tests leave no cells behind. The caller must keep the list
// within CellPlanCapacity.
void SetPlan(const std::vector<TSimpleCell> &Cells)
{
    ClearCells();
    for (const TSimpleCell &c : Cells)
        CellPlan.Cells[CellPlan.ct++] = c;
}

// Region IDs of the cells in use, in slot order.
std::vector<int32_t> RegionIds()
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < CellPlan.ct; ++i)
        ids.push_back(CellPlan.Cells[i].RegionID);
    return ids;
}

// The plan's count and its first slots, to show that a command left it alone.
QByteArray PlanSnapshot()
{
    // Count and cells are read as raw memory, so a byte change anywhere in the first eight slots
    // shows up, padding included; later slots are not covered.
    return QByteArray(reinterpret_cast<const char *>(&CellPlan.ct), 4)
           + QByteArray(reinterpret_cast<const char *>(CellPlan.Cells), 8 * int(sizeof(TSimpleCell)));
}

}  // namespace

TEST(CellPlan, DeleteCellsOfRegionKeepsTheOthersInOrder)
{
    struct Case {
        std::vector<int32_t> regions;
        int32_t remove;
        std::vector<int32_t> left;
    };
    // Removing region 3 from 3, 1, 3, 2 leaves 1, 2 in their order. An absent region, a negative
    // ID and an empty plan are covered too.
    const Case cases[] = {
        {{3, 1, 3, 2}, 3, {1, 2}},
        {{3, 1, 3, 2}, 5, {3, 1, 3, 2}},
        {{3, 3, 3}, 3, {}},
        {{-1, 0, -1}, -1, {0}},
        {{}, 0, {}},
    };
    for (const Case &k : cases) {
        std::vector<TSimpleCell> cells;
        // Cells are laid out along x = i with radius 1, each carrying its case's region ID.
        for (size_t i = 0; i < k.regions.size(); ++i)
            cells.push_back(SquareCell(float(i), 0, 1, k.regions[i]));
        SetPlan(cells);
        DeleteCellsOfRegion(k.remove);
        EXPECT_EQ(RegionIds(), k.left) << "removing region " << k.remove;
        // The freed slots hold the default cell again.
        for (size_t i = k.left.size(); i < k.regions.size(); ++i)
            EXPECT_TRUE(SameBytes(CellPlan.Cells[i], InitCell())) << i;
    }
}

TEST(CellPlan, DeleteCellMovesLaterCellsDown)
{
    SetPlan({SquareCell(1, 0, 1, 1), SquareCell(2, 0, 1, 2), SquareCell(3, 0, 1, 3)});
    DeleteCell(2);  // the last: nothing moves, its slot is reset
    EXPECT_EQ(RegionIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(SameBytes(CellPlan.Cells[2], InitCell()));
    DeleteCell(0);
    EXPECT_EQ(RegionIds(), (std::vector<int32_t>{2}));
    EXPECT_EQ(CellPlan.Cells[0].Center.X, 2.0f);

    // An index outside the plan removes nothing (not the last cell either).
    const QByteArray before = PlanSnapshot();
    // With one cell left, index 1 is already past the count; the other indices are negative or
    // beyond the plan.
    for (int32_t bad : {-1, 1, 5, CellPlanCapacity})
        DeleteCell(bad);
    EXPECT_EQ(PlanSnapshot(), before);
    ClearCells();
    // Deleting from an empty plan also changes nothing.
    DeleteCell(0);
    EXPECT_EQ(CellPlan.ct, 0);
}

TEST(CellPlan, AssignCellRegionsBindsByCentre)
{
    // Both cells start in region 7, which they keep while there are no regions.
    SetPlan({SquareCell(60, 60, 2, 7), SquareCell(10, 10, 2, 7)});
    Regions.CT = 0;
    AssignCellRegions();
    EXPECT_EQ(RegionIds(), (std::vector<int32_t>{7, 7})) << "no regions: nothing changes";

    // One square region from (100, 100) to (200, 200) picture pixels: the
    // first centre (60, 60) lies in it once doubled, the second does not.
    const auto square = [](TGiantPoly &G, float L, float T, float R, float B) {
        G.ct = 4;
        G.P[0] = TPointF(L, T);
        G.P[1] = TPointF(R, T);
        G.P[2] = TPointF(R, B);
        G.P[3] = TPointF(L, B);
        G.bound = TRectF(L, T, R, B);
        G.boundex = G.bound.Grown(20);
    };
    square(Regions.GP[0], 100, 100, 200, 200);
    Regions.CT = 1;
    // The cell outside every region gets -1, not its old 7.
    AssignCellRegions();
    EXPECT_EQ(RegionIds(), (std::vector<int32_t>{0, -1}));

    // A smaller region inside the first, drawn after it, takes the centre.
    square(Regions.GP[1], 110, 110, 150, 150);
    Regions.CT = 2;
    AssignCellRegions();
    EXPECT_EQ(RegionIds(), (std::vector<int32_t>{1, -1}));
    // Regions is global, so CT goes back to 0 and later tests see no regions.
    Regions.CT = 0;
}

TEST(CellPlan, SampleSquareInWholePixels)
{
    struct Case {
        float x, y, radius;
        bool any;
        QRect rect;
    };
    const float nan = std::nanf("");
    // A cell's square spans twice its centre plus or minus twice its radius in pixels, with edges
    // rounded inward. Centre 10 with radius 2.5 gives 15..25; radius 2.4 gives 15.2..24.8, rounded
    // to 16..24 with side 8. The square is then clipped to the 100 x 100 picture, so centre 49
    // gives 93..103, cut to 93..100. Centre 10.3 with radius 0.1 spans 20.4..20.8, which holds no
    // whole pixel.
    const Case cases[] = {
        {10, 10, 2.5f, true, QRect(15, 15, 10, 10)},
        {10, 10, 2.4f, true, QRect(16, 16, 8, 8)},   // rounds inward
        {10, 10, 2.6f, true, QRect(15, 15, 10, 10)},
        {1, 1, 2.5f, true, QRect(0, 0, 7, 7)},       // cut at the picture's top left
        {49, 49, 2.5f, true, QRect(93, 93, 7, 7)},   // and at its bottom right (100 x 100)
        {200, 10, 2.5f, false, QRect()},             // wholly outside
        {10.3f, 10, 0.1f, false, QRect()},           // too small for a whole pixel
        {nan, 10, 2.5f, false, QRect()},
        {1e30f, 10, 2.5f, false, QRect()},
        {10, 10, 1e30f, true, QRect(0, 0, 100, 100)},
    };
    for (const Case &k : cases) {
        const TSimpleCell c = SquareCell(k.x, k.y, k.radius);
        QRect r;
        // A NaN or huge centre yields no pixels, while a huge radius covers the whole picture.
        EXPECT_EQ(CellSampleRect(c, 100, 100, r), k.any) << k.x << "," << k.y << " r " << k.radius;
        if (k.any)
            EXPECT_EQ(r, k.rect) << k.x << "," << k.y << " r " << k.radius;
    }
}

TEST(CellPlan, SampleCellColorsTakesTheMeanInsideThePicture)
{
    QImage pic(100, 100, QImage::Format_ARGB32);
    pic.fill(0xFF204060u);
    // Left half of the picture another colour: a cell there samples only it.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            pic.setPixel(x, y, 0xFFC08040u);
    // Cell 0 covers pixels 15..25 in the left half and cell 1 covers 75..85 in the right half.
    // Cell 2 spans -7..3, clipped to 0..3 on the left, and cell 3 lies wholly outside.
    SetPlan({SquareCell(10, 10, 2.5f), SquareCell(40, 10, 2.5f), SquareCell(-1, 10, 2.5f), SquareCell(500, 500, 2.5f)});
    // Cell 3 gets marker colours so the test can see that sampling leaves it alone.
    CellPlan.Cells[3].CellColor_org = TRGBAgs{1, 2, 3, 4, 5};
    SampleCellColors(pic);

    const TSimpleCell &a = CellPlan.Cells[0];
    EXPECT_EQ(a.CellColor_org.R, 0xC0);
    EXPECT_EQ(a.CellColor_org.G, 0x80);
    EXPECT_EQ(a.CellColor_org.B, 0x40);
    EXPECT_EQ(a.CellColor_org.A, 255);
    // The grey channel comes from GreyOfFloat, and the dithered colour starts as a copy of the
    // sampled colour.
    EXPECT_EQ(a.CellColor_org.GS, GreyOfFloat(0xC0, 0x80, 0x40));
    EXPECT_EQ(std::memcmp(&a.CellColor_dithered, &a.CellColor_org, sizeof(TRGBAgs)), 0);
    EXPECT_EQ(a.CellColor_AC, 0xFFC08040u);
    EXPECT_EQ(CellPlan.Cells[1].CellColor_AC, 0xFF204060u);
    // Partly outside: only the part on the picture counts, so no dark rim.
    EXPECT_EQ(CellPlan.Cells[2].CellColor_AC, 0xFFC08040u);
    // Wholly outside: nothing to sample, the cell keeps its colours.
    EXPECT_EQ(CellPlan.Cells[3].CellColor_org.R, 1);
    EXPECT_EQ(CellPlan.Cells[3].CellColor_AC, 0xFFFFFFFFu);

    const QByteArray before = PlanSnapshot();
    SampleCellColors(QImage());
    EXPECT_EQ(PlanSnapshot(), before) << "no picture, no change";
}

TEST(CellPlan, ResetCellTilesKeepsTheLastMatch)
{
    SetPlan({SquareCell(1, 1, 1), SquareCell(5, 5, 1)});
    for (int i = 0; i < 2; ++i) {
        // Tiles 4 and 5 differ, and the dithered colour is far from the original, so each part of
        // the reset is visible.
        CellPlan.Cells[i].TileID = CellPlan.Cells[i].OrgTileID = 4 + i;
        CellPlan.Cells[i].CellColor_org = TRGBAgs{uint8_t(10 * i), 20, 30, 255, 0};
        CellPlan.Cells[i].CellColor_dithered = TRGBAgs{99, 99, 99, 255, 99};
    }
    ResetCellTiles();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CellPlan.Cells[i].TileID, -1);
        EXPECT_EQ(CellPlan.Cells[i].OrgTileID, 4 + i);
        // The dithered colour goes back to the original, compared across its five channel bytes.
        EXPECT_EQ(std::memcmp(&CellPlan.Cells[i].CellColor_dithered, &CellPlan.Cells[i].CellColor_org, 5), 0);
    }
}

// ---- The cell plan file ----

class CellFile : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, removed with the fixture, so file names can repeat
    // across tests.
    QTemporaryDir tmp;
    QString Path(const char *name) const { return tmp.filePath(QString::fromLatin1(name)); }
    // Gives an empty array when the file cannot be opened, so a missing file compares as empty.
    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed assertion here only returns from this helper, and the calling test carries on.
    static void WriteAll(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(CellFile, SizesAndRecordImages)
{
    ClearCells();
    // An empty plan is saved as just its count: four zero bytes.
    SaveCells(Path("empty.Celldata"));
    EXPECT_EQ(ReadAll(Path("empty.Celldata")), QByteArray(4, '\0'));

    SetPlan({SquareCell(3, 4, 1.5f, 2), SquareCell(7, 8, 2.0f, 5)});
    CellPlan.Cells[0].pad = 0x77;  // the spare byte is part of the image
    SaveCells(Path("two.Celldata"));
    const QByteArray bytes = ReadAll(Path("two.Celldata"));
    // Two cells take 4 + 2 * 408 = 820 bytes. The count comes first as its raw 4 bytes, here 2 in
    // little-endian order.
    ASSERT_EQ(bytes.size(), 820);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("02000000"));
    EXPECT_EQ(std::memcmp(bytes.constData() + 4, &CellPlan.Cells[0], 408), 0);

    const TSimpleCell saved0 = CellPlan.Cells[0], saved1 = CellPlan.Cells[1];
    ClearCells();
    // Loading restores both cells byte for byte, padding and the spare byte included.
    LoadCells(Path("two.Celldata"));
    EXPECT_EQ(CellPlan.ct, 2);
    EXPECT_TRUE(SameBytes(CellPlan.Cells[0], saved0));
    EXPECT_TRUE(SameBytes(CellPlan.Cells[1], saved1));
}

TEST_F(CellFile, AFullPlanLoadsAndOneCellMoreIsRefused)
{
    // Every slot is filled with cells on a grid 100 wide, using seven region IDs.
    std::vector<TSimpleCell> cells;
    for (int i = 0; i < CellPlanCapacity; ++i)
        cells.push_back(SquareCell(float(i % 100), float(i / 100), 0.5f, i % 7));
    SetPlan(cells);
    SaveCells(Path("full.Celldata"));
    const QByteArray full = ReadAll(Path("full.Celldata"));
    ClearCells();
    LoadCells(Path("full.Celldata"));
    ASSERT_EQ(CellPlan.ct, CellPlanCapacity);
    EXPECT_TRUE(SameBytes(CellPlan.Cells[CellPlanCapacity - 1], cells.back()));

    // The same file with one more whole cell announced and present.
    const int32_t more = CellPlanCapacity + 1;
    // The file keeps the full body and appends a copy of its first cell, with the count raised by
    // one, so only the count exceeds the plan.
    WriteAll(Path("more.Celldata"),
             QByteArray(reinterpret_cast<const char *>(&more), 4) + full.mid(4) + full.mid(4, 408));
    const QByteArray before = PlanSnapshot();
    // The file is refused before any cell is copied, so the full plan from the previous load stays
    // as it was.
    EXPECT_THROW(LoadCells(Path("more.Celldata")), Exception);
    EXPECT_EQ(PlanSnapshot(), before);
}

TEST_F(CellFile, CountZeroLeavesTheSlots)
{
    SetPlan({SquareCell(3, 4, 1.5f, 2)});
    const TSimpleCell slot0 = CellPlan.Cells[0];
    // A count of 0 sets ct to 0 but, unlike ClearCells, does not reset the slots.
    WriteAll(Path("zero.Celldata"), QByteArray(4, '\0'));
    LoadCells(Path("zero.Celldata"));
    EXPECT_EQ(CellPlan.ct, 0);
    EXPECT_TRUE(SameBytes(CellPlan.Cells[0], slot0));
}

TEST_F(CellFile, MalformedFilesAreRefusedAndChangeNothing)
{
    // Writes a count in the same raw 4-byte form that SaveCells uses.
    const auto count = [](int32_t n) { return QByteArray(reinterpret_cast<const char *>(&n), 4); };
    TSimpleCell wide = SquareCell(1, 1, 1);
    // A polygon corner count of 21 and a physics corner count of -1 make otherwise normal records
    // invalid.
    wide.Poly.pct = 21;
    TSimpleCell widePE = SquareCell(1, 1, 1);
    widePE.PEShape.pct = -1;
    const QByteArray oneCell(reinterpret_cast<const char *>(&wide), 408);
    const QByteArray goodCell = [] {
        const TSimpleCell c = SquareCell(2, 2, 1);
        return QByteArray(reinterpret_cast<const char *>(&c), 408);
    }();
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // Covers a missing or short count, a negative count, a count above the plan, a body cut off
    // mid-cell, and corner counts out of range in either polygon.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"half a count", QByteArray(2, '\x01')},
        {"negative count", count(-1)},
        {"count above the plan", count(10001) + QByteArray(408, '\0')},
        {"shorter than its count", count(2) + goodCell + goodCell.left(200)},
        {"corner count above the record", count(2) + goodCell + oneCell},
        {"physics corner count below 0",
         count(1) + QByteArray(reinterpret_cast<const char *>(&widePE), 408)},
    };
    SetPlan({SquareCell(3, 4, 1.5f, 2), SquareCell(9, 9, 1, 1)});
    const QByteArray before = PlanSnapshot();
    for (const Case &k : cases) {
        const QString path = Path("bad.Celldata");
        WriteAll(path, k.bytes);
        try {
            LoadCells(path);
            ADD_FAILURE() << k.what << ": accepted";
        } catch (const Exception &e) {
            // Each refusal names the file in its message.
            EXPECT_TRUE(e.Message().contains(path)) << k.what << ": " << e.Message().toStdString();
        }
        // The plan is untouched after every refusal, even when the bad cell comes after a good
        // one.
        EXPECT_EQ(PlanSnapshot(), before) << k.what;
    }
    // A missing file throws as well.
    EXPECT_THROW(LoadCells(Path("missing.Celldata")), Exception);
    EXPECT_EQ(PlanSnapshot(), before);
}

TEST_F(CellFile, BytesAfterTheLastCellAreIgnored)
{
    ClearCells();
    int32_t one = 1;
    const TSimpleCell c = SquareCell(2, 2, 1);
    WriteAll(Path("long.Celldata"), QByteArray(reinterpret_cast<const char *>(&one), 4)
                                        + QByteArray(reinterpret_cast<const char *>(&c), 408) + QByteArray(100, 'x'));
    // One cell is announced and 100 stray bytes follow it: the load takes the one cell and ignores
    // the rest.
    LoadCells(Path("long.Celldata"));
    EXPECT_EQ(CellPlan.ct, 1);
    EXPECT_TRUE(SameBytes(CellPlan.Cells[0], c));
}

TEST_F(CellFile, FailedSaveKeepsTheOldFile)
{
    SetPlan({SquareCell(3, 4, 1.5f, 2)});
    SaveCells(Path("plan.Celldata"));
    const QByteArray old = ReadAll(Path("plan.Celldata"));
    // A save into a folder that does not exist throws, and the file saved earlier at another path
    // stays as it was.
    EXPECT_THROW(SaveCells(Path("no-such-folder/plan.Celldata")), Exception);
    EXPECT_EQ(ReadAll(Path("plan.Celldata")), old);
}
