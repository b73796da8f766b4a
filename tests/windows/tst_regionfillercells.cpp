// "Tile Planner" on a traced region and "Save Changes": the tiles become the
// region's cells and are drawn into the mosaic layer.
#include "WindowTestSupport.h"

#include "Unit1.h"
#include "ufRegionFiller.h"

#include "OOBasic2026.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
// Commits one crack path through the given points; because QVERIFY inside a void helper only
// returns from the helper, a failed commit marks the test failed but the caller keeps running.
void drawLine(std::initializer_list<TPointF> points) { QVERIFY(CommitCrackPath(MakePath(points))); }

// "Tile Planner" with the timer stopped: the tests tick by hand.
void openTilePlanner()
{
    // Button3 is "Tile Planner"; it opens FormRF on the selected region, or refuses when none is
    // selected.
    Form1->Button3->click();
    // With Timer1 stopped, the physics moves only when tickUntilAsleep calls Timer1Timer, so every
    // run sees the same number of steps.
    FormRF->Timer1->stop();
}

// Counts bodies of one type, leaving out the ground; each match adds the bool as 1. For example,
// ground plus three frozen tiles gives 3 for b2_staticBody.
int tileCount(b2BodyType type)
{
    int n = 0;
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        n += b != FillerGround && b->GetType() == type;
    return n;
}

// Steps the filler once per pass and returns true right after the first step that leaves no awake
// dynamic body. A world with no dynamic bodies returns true after a single step; false means
// maxTicks steps were not enough.
bool tickUntilAsleep(int maxTicks)
{
    for (int i = 0; i < maxTicks; ++i) {
        FormRF->Timer1Timer();
        bool asleep = true;
        // The loop stops at the first awake dynamic body, because one is enough to keep ticking.
        for (b2Body *b = FillerWorld->GetBodyList(); b && asleep; b = b->GetNext())
            asleep = !(b->GetType() == b2_dynamicBody && b->IsAwake());
        if (asleep)
            return true;
    }
    return false;
}

// Returns the plan indices of the region's cells in ascending order, so callers can index
// CellPlan.Cells directly and compare counts.
std::vector<int> cellsOfRegion(int32_t region)
{
    std::vector<int> out;
    for (int i = 0; i < CellPlan.ct; ++i)
        if (CellPlan.Cells[i].RegionID == region)
            out.push_back(i);
    return out;
}

// Only the centre and the region ID differ from InitCell; a region of -1 leaves the cell unbound.
TSimpleCell cellAt(float x, float y, int32_t region)
{
    TSimpleCell c = InitCell();
    c.Center = TPointF(x, y);
    c.RegionID = region;
    return c;
}

// Writes at ct and then increments it without looking at the capacity, so callers keep the count
// at most CellPlanCapacity; fullCellPlanRefusesTheSave stops one short of it.
void addCell(const TSimpleCell &c) { CellPlan.Cells[CellPlan.ct++] = c; }
}  // namespace

class TestRegionFillerCells : public QObject {
    Q_OBJECT
    int topLeft = -1;  // the region 50..1000 x 50..1000 picture pixels
    // The region found at picture point (1500, 1500), the bottom-right quarter; cells placed there
    // must never be changed by a save on topLeft.
    int other = -1;

private slots:
    void initTestCase()
    {
        ShowMainWindow();
        // The picture cut into four quarters.
        drawLine({{1000, 0}, {1000, 2000}});
        drawLine({{0, 1000}, {2000, 1000}});
        // Traces the regions from the two committed paths; the test cases share these regions, so
        // no test changes the crack paths.
        Form1->Button_regionbuild->click();
        topLeft = FindRegionAt({500, 500});
        other = FindRegionAt({1500, 1500});
        QVERIFY(topLeft >= 0 && other >= 0 && topLeft != other);
        // The asserted bound (left 50, bottom 1000) is what the filler's scaled and local bounds
        // are checked against in tilePlannerOpensOnTheSelectedRegion.
        QCOMPARE(Regions.GP[topLeft].bound.Left, 50.0f);
        QCOMPARE(Regions.GP[topLeft].bound.Bottom, 1000.0f);
    }

    void init()
    {
        // Every test starts from empty scripted dialogs, no cells, topLeft selected, 15 x 15 base
        // tiles, downward gravity and the hand tool, so no earlier test's state carries over.
        TestDialogs() = TScriptedDialogs();
        ClearCells();
        SelectRegion(topLeft);
        FormRF->NumberBox_basesizew->setValue(15.0);
        FormRF->NumberBox_basesizeh->setValue(15.0);
        FillerGravity = {0.0, 9.8};
        FormRF->SpeedButton_hand->click();
    }

    // Fails any test that left a message dialog behind; a test that expects one must clear
    // Messages itself, as fullCellPlanRefusesTheSave does.
    void cleanup() { QCOMPARE(TestDialogs().Messages.size(), 0); }

    void tilePlannerOpensOnTheSelectedRegion()
    {
        openTilePlanner();
        QVERIFY(FormRF->isVisible());
        QCOMPARE(FormRF->parentWidget(), Form1);
        QVERIFY(FormRF->isWindow());
        QCOMPARE(FillerRegionIndex, topLeft);
        // The filler works at half the picture scale: the left edge at 50 becomes 25. The local
        // copy is shifted to start at 0 and is (1000 - 50) / 2 = 475 wide.
        QCOMPARE(FillerScaledRegion.bound.Left, 25.0f);
        QCOMPARE(FillerLocalRegion.bound.Left, 0.0f);
        QCOMPARE(FillerLocalRegion.bound.Width(), 475.0f);
        QVERIFY(FillerGround);
        int edges = 0;
        // The ground is built from edge fixtures only; at least four edges are needed to close the
        // outline.
        for (b2Fixture *f = FillerGround->GetFixtureList(); f; f = f->GetNext()) {
            QCOMPARE(f->GetType(), b2Shape::e_edge);
            ++edges;
        }
        QVERIFY(edges >= 4);
        QCOMPARE(FormRF->NumberBox_scale->maximum(), 5.0);

        // With no region selected nothing opens, the world stays as it was,
        // and the status line says what to do.
        AddTiles(0, true, 2.0f, 2.0f, 15, 15);
        FormRF->close();
        ClearRegionSelection();
        openTilePlanner();
        QVERIFY(!FormRF->isVisible());
        // An unchanged body count and region index show that the refused open did not rebuild the
        // world.
        QCOMPARE(FillerWorld->GetBodyCount(), 2);
        QCOMPARE(FillerRegionIndex, topLeft);
        QCOMPARE(Form1->StatusBar1->currentMessage(), TForm1::PickRegionFirstText);
        // The refusal comes before any save question is asked.
        QCOMPARE(TestDialogs().SaveQuestions.size(), 0);
    }

    // Tiles added since the last Save Changes are asked about before "Tile
    // Planner" starts the filler again, even when the filler was closed.
    void unsavedTilesAreAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("dynamic");    // tiles left in the world
        QTest::addColumn<int>("frozen");
        QTest::addColumn<int>("cells");      // the region's cells in the plan
        // Save freezes the tile and writes it as one cell, Discard removes it and writes nothing,
        // and Cancel leaves the running filler as it was with the tile still dynamic.
        QTest::newRow("Save") << int(TSaveChoice::Save) << 0 << 1 << 1;
        QTest::newRow("Discard") << int(TSaveChoice::Discard) << 0 << 0 << 0;
        QTest::newRow("Cancel") << int(TSaveChoice::Cancel) << 1 << 0 << 0;
    }

    void unsavedTilesAreAskedAbout()
    {
        QFETCH(int, answer);
        QFETCH(int, dynamic);
        QFETCH(int, frozen);
        QFETCH(int, cells);
        openTilePlanner();
        // The dialogs are reset after the first open, so the counts below cover only the second
        // open.
        TestDialogs() = TScriptedDialogs();
        FormRF->SpeedButton_addtile->click();
        QCOMPARE(FillerAddCount, 1);
        // Converts world point (2.0, 4.6) to view coordinates at the current zoom, so the click
        // lands at the same place in the region whatever the zoom.
        const QPointF v = WorldToView({2.0f, 4.6f}, FillerZoom);
        // A left press in add mode drops the armed tile, which makes the world differ from the
        // last save.
        FormRF->Image1MouseDown(mbLeft, {}, float(v.x()), float(v.y()));
        QCOMPARE(tileCount(b2_dynamicBody), 1);
        FormRF->close();

        TestDialogs().SaveAnswers = {TSaveChoice(answer)};
        openTilePlanner();
        QCOMPARE(TestDialogs().SaveQuestions.size(), 1);
        QVERIFY(TestDialogs().SaveQuestions[0].contains(QStringLiteral("Save Changes")));
        QVERIFY(FormRF->isVisible());  // cancelled: the filler as it was
        QCOMPARE(tileCount(b2_dynamicBody), dynamic);
        QCOMPARE(tileCount(b2_staticBody), frozen);
        QCOMPARE(int(cellsOfRegion(topLeft).size()), cells);

        // Saved or dropped, nothing is left to ask about; cancelled, the tile still is.
        FormRF->close();
        // The second round answers Discard. Only the Cancel row still has an unsaved tile, so only
        // there does the question count reach 2.
        TestDialogs().SaveAnswers = {TSaveChoice::Discard};
        openTilePlanner();
        QCOMPARE(TestDialogs().SaveQuestions.size(), answer == int(TSaveChoice::Cancel) ? 2 : 1);
        FormRF->SpeedButton_hand->click();
    }

    // Trace, open, add 50 tiles, let them settle, save: the region's cells appear
    // in the cell plan and in the mosaic layer.
    void settledTilesBecomeTheRegionsCells()
    {
        // Cell coordinates are half of picture pixels (the mosaic check below reads pixel Center *
        // 2), so (750, 750) lies at picture (1500, 1500) inside other; opening the filler must
        // bind it there.
        addCell(cellAt(750, 750, -1));  // a cell of the right part, bound when the filler opens
        openTilePlanner();
        QCOMPARE(CellPlan.Cells[0].RegionID, other);
        QCOMPARE(tileCount(b2_staticBody), 0);  // the region had no cells

        for (int i = 0; i < 3; ++i)
            FormRF->SpeedButton_addtile->click();
        // Three clicks arm 50 tiles, per this assertion; a single mouse press then drops all of
        // them.
        QCOMPARE(FillerAddCount, 50);
        const QPointF v = WorldToView({2.4f, 1.0f}, FillerZoom);
        FormRF->Image1MouseDown(mbLeft, {}, float(v.x()), float(v.y()));
        QCOMPARE(tileCount(b2_dynamicBody), 50);
        // Up to 3000 manual steps for 50 tiles to come to rest; saving before they rest would
        // store positions that are still moving.
        QVERIFY(tickUntilAsleep(3000));
        SaveScreenshot(FormRF, QStringLiteral("tile-filler-settled.png"));

        // Button4 is "Save Changes".
        FormRF->Button4->click();
        const std::vector<int> mine = cellsOfRegion(topLeft);
        QCOMPARE(int(mine.size()), 50);
        // 51 = the 50 new cells plus the cell already bound to other.
        QCOMPARE(CellPlan.ct, 51);
        // The label is checked straight after the click, so the count must be updated in the same
        // call, not by a later redraw.
        QVERIFY(Form1->Label_countinfo->text().endsWith(QStringLiteral("Cell Count:51")));  // at once
        QCOMPARE(CellPlan.Cells[0].RegionID, other);  // untouched
        const QImage &mosaic = Form1->Image_mosaic->Bitmap;
        for (int i : mine) {
            const TSimpleCell &c = CellPlan.Cells[i];
            // Multiplying the centre by WorkScale takes it back to picture pixels, where it must
            // fall inside the region's traced polygon.
            QVERIFY(PointInGiantPoly(TPointF(c.Center.X * WorkScale, c.Center.Y * WorkScale), Regions.GP[topLeft]));
            // A radius of 7.5 is half of the 15-unit base size set in init, and 4 corners make a
            // rectangular tile.
            QCOMPARE(c.Radius, 7.5f);
            QCOMPARE(c.Poly.pct, 4);
            QCOMPARE(qAlpha(mosaic.pixel(int(c.Center.X * 2), int(c.Center.Y * 2))), 255);
        }
        // Picture pixel (1500, 200) is in the top-right quarter, where no cell was made, so it
        // stays transparent.
        QCOMPARE(qAlpha(mosaic.pixel(1500, 200)), 0);  // nothing outside the cells
        Form1->TrackBar_mosaicop->SetValue(Form1->TrackBar_mosaicop->Max());
        SaveScreenshot(Form1->Image_mosaic->Bitmap.copy(0, 0, 1050, 1050), QStringLiteral("tile-filler-mosaic.png"));

        // Saving again replaces the same cells; nothing changed in the world.
        const QByteArray first = CellsToBytes(CellPlan);
        FormRF->Button4->click();
        QCOMPARE(CellsToBytes(CellPlan), first);

        // Opening again brings the cells back as frozen tiles, in place.
        std::vector<TPointF> centres;
        for (int i : mine)
            centres.push_back(CellPlan.Cells[i].Center);
        // Reopening turns the saved cells into 50 static tiles and no dynamic ones. Saving them
        // again must give cells within 1e-3 of the earlier centres.
        openTilePlanner();
        QCOMPARE(tileCount(b2_staticBody), 50);
        QCOMPARE(tileCount(b2_dynamicBody), 0);
        FormRF->Button4->click();
        QCOMPARE(int(cellsOfRegion(topLeft).size()), 50);
        for (int i : cellsOfRegion(topLeft)) {
            const TPointF c = CellPlan.Cells[i].Center;
            QVERIFY(std::any_of(centres.begin(), centres.end(), [c](const TPointF &p) {
                return std::fabs(p.X - c.X) < 1e-3f && std::fabs(p.Y - c.Y) < 1e-3f;
            }));
        }
    }

    void meltedTileSavedAgainIsOneCellAtItsNewPlace()
    {
        openTilePlanner();
        // The returned body is kept so the test can later move this same tile.
        b2Body *t = AddTiles(0, false, 2.0f, 4.6f, 15, 15);
        QVERIFY(tickUntilAsleep(600));
        FormRF->Button4->click();
        QCOMPARE(int(cellsOfRegion(topLeft).size()), 1);
        const TPointF before = CellPlan.Cells[cellsOfRegion(topLeft)[0]].Center;

        // Switching to static and back to dynamic stands for freezing and melting; the tile is
        // then placed at x 1.0, one world unit left of where it was dropped.
        t->SetType(b2_staticBody);  // frozen with Ctrl, melted with Shift, moved
        t->SetType(b2_dynamicBody);
        t->SetTransform(b2Vec2(1.0f, 4.6f), 0.0f);
        QVERIFY(tickUntilAsleep(600));
        FormRF->Button4->click();
        const std::vector<int> mine = cellsOfRegion(topLeft);
        QCOMPARE(int(mine.size()), 1);
        // One world unit is expected to equal 100 cell units, so the single cell must sit about
        // 100 to the left of its first saved place, within 0.5.
        QVERIFY(std::fabs(CellPlan.Cells[mine[0]].Center.X - (before.X - 100.0f)) < 0.5f);
    }

    void tilesOutsideTheOutlineAreDropped()
    {
        openTilePlanner();
        AddTiles(0, true, 2.0f, 2.0f, 15, 15);
        // At 100 local units per world unit, x 7.0 is 700, past the region's local width of 475,
        // and y -1.0 is negative; neither tile may become a cell.
        AddTiles(0, true, 7.0f, 2.0f, 15, 15);  // right of the region
        AddTiles(0, true, 2.0f, -1.0f, 15, 15);  // above it
        FormRF->Button4->click();
        QCOMPARE(int(cellsOfRegion(topLeft).size()), 1);
        // The last line of Memo1 reports the split between saved tiles and tiles left out.
        QCOMPARE(FormRF->Memo1->toPlainText().split(QLatin1Char('\n')).last(),
                 QStringLiteral("1 tiles saved, 2 left out (outside the region)."));
    }

    void cellsThatCannotBeTilesAreKept()
    {
        TSimpleCell odd = cellAt(200, 200, topLeft);
        odd.PEShape.pct = 12;  // no Box2D polygon holds twelve corners
        // The colour makes this exact cell recognisable after the save.
        odd.CellColor_AC = 0xFF123456u;
        addCell(odd);
        addCell(cellAt(800, 800, other));
        openTilePlanner();
        // No frozen tiles are made: the twelve-corner cell cannot be a tile, and the (800, 800)
        // cell belongs to other.
        QCOMPARE(tileCount(b2_staticBody), 0);
        AddTiles(0, true, 2.0f, 2.0f, 15, 15);
        // Saving twice checks that the kept cell is not duplicated: 2 means the kept cell plus the
        // one new tile. The kept cell is expected to stay ahead of the new one (mine[0]).
        FormRF->Button4->click();
        FormRF->Button4->click();
        const std::vector<int> mine = cellsOfRegion(topLeft);
        QCOMPARE(int(mine.size()), 2);
        QCOMPARE(CellPlan.Cells[mine[0]].CellColor_AC, 0xFF123456u);
        QCOMPARE(CellPlan.Cells[mine[0]].PEShape.pct, 12);
        QCOMPARE(int(cellsOfRegion(other).size()), 1);
    }

    void fullCellPlanRefusesTheSave()
    {
        // Fills the plan to one short of capacity with cells outside topLeft, so two new tiles
        // need one more slot than is free.
        for (int i = 0; i < CellPlanCapacity - 1; ++i)
            addCell(cellAt(1500, 1500, -1));
        openTilePlanner();
        AddTiles(0, true, 2.0f, 2.0f, 15, 15);
        AddTiles(0, true, 2.5f, 2.0f, 15, 15);
        const QByteArray before = CellsToBytes(CellPlan);
        FormRF->Button4->click();
        // The refusal raises a single message whose text must contain "10000", and the plan stays
        // byte-for-byte unchanged.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("10000")));
        // Cleared so that cleanup, which expects no messages, passes.
        TestDialogs().Messages.clear();
        QCOMPARE(CellsToBytes(CellPlan), before);

        // Box2D puts each new body at the head of the list, so this removes the second tile. The
        // one tile left fills the last free slot.
        DestroyFillerBody(FillerWorld->GetBodyList());  // one tile fits
        FormRF->Button4->click();
        QCOMPARE(CellPlan.ct, CellPlanCapacity);
    }

    void saveBeforeAnyRegionChangesNothing()
    {
        addCell(cellAt(200, 200, 0));
        // With no region, Delete All removes every body, even the ground, leaving an empty world.
        FillerHasRegion = false;
        ResetFillerWorld();
        FormRF->Button1->click();  // Delete All: no outline to rebuild
        QCOMPARE(FillerWorld->GetBodyCount(), 0);
        AddTiles(0, true, 2.0f, 2.0f, 15, 15);
        // The save must leave the single (200, 200) cell untouched, because there is no outline to
        // test tiles against.
        FormRF->Button4->click();
        QCOMPARE(CellPlan.ct, 1);
        QCOMPARE(CellPlan.Cells[0].Center.X, 200.0f);
        // FillerHasRegion is shared global state, so it is restored for the tests that follow.
        FillerHasRegion = true;
    }
};

QUORVANI_TEST_MAIN(TestRegionFillerCells)
#include "tst_regionfillercells.moc"
