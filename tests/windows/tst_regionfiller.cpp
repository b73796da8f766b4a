// The tile filler: tools, world commands, the region boundary and the cells it saves.
#include "WindowTestSupport.h"

#include "Unit1.h"
#include "ufRegionFiller.h"

#include "OOBasic2026.h"
#include "ooDataBridge.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <numbers>

namespace {
// A closed outline through the corners, in picture pixels, with its bound.
TGiantPoly outline(std::initializer_list<TPointF> corners)
{
    TGiantPoly g = InitGiantPoly();
    for (const TPointF &p : corners)
        g.P[g.ct++] = p;
    // Repeating the first corner closes the outline, so the four corners of rect give ct 5; the
    // bound is taken after the closing point is in.
    g.P[g.ct++] = *corners.begin();
    g.bound = GiantPolyBounds(g);
    return g;
}

// Corners run left-top, right-top, right-bottom, left-bottom. init opens rect(100, 60, 500, 460)
// as region 3, which is 50..250 cell units and world 0..2 on both axes.
TGiantPoly rect(float l, float t, float r, float b) { return outline({{l, t}, {r, t}, {r, b}, {l, b}}); }

// The filler as "Tile Planner" leaves it on a region, without the main window's part.
void openOn(const TGiantPoly &region, int32_t index)
{
    // The world is reset before loading. deleteAllRebuildsTheLastRegion shows a reset leaves no
    // bodies, so the region loads into an empty world and no tile or joint from an earlier test
    // survives.
    ResetFillerWorld();
    FormRF->LoadRegion(region, index);
}

std::vector<b2Body *> bodiesOf(b2BodyType type)
{
    std::vector<b2Body *> out;
    // Walks the world's body list and keeps the bodies of the given type, leaving out the ground.
    // The ground is itself static, so a static count is frozen tiles only.
    for (b2Body *b = FillerWorld->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == type && b != FillerGround)
            out.push_back(b);
    return out;
}

bool allAsleep()
{
    // With no dynamic bodies at all this gives true, so tickUntilAsleep returns after the first
    // tick.
    for (b2Body *b : bodiesOf(b2_dynamicBody))
        if (b->IsAwake())
            return false;
    return true;
}

// Ticks until every dynamic tile sleeps; false when they never do.
bool tickUntilAsleep(int maxTicks = 3000)
{
    // Each tick calls the timer handler by hand, since init stopped the timer. The default of 3000
    // ticks would be 90 seconds of real ticks at the 30 ms interval.
    for (int i = 0; i < maxTicks; ++i) {
        FormRF->Timer1Timer();
        if (allAsleep())
            return true;
    }
    return false;
}

// A pointer position over a world point at the current zoom.
QPointF viewOf(b2Vec2 w) { return WorldToView(w, FillerZoom); }

void clickAt(b2Vec2 w, TShiftState s = {})
{
    // The world point is turned into view coordinates at FillerZoom, so a click hits the same
    // world place at any zoom.
    const QPointF v = viewOf(w);
    FormRF->Image1MouseDown(mbLeft, s, float(v.x()), float(v.y()));
}

// Pixels of the colour's hue: outlines are drawn smooth, so few are the pure colour.
int countPixels(const QImage &img, QRgb c)
{
    // A target channel of 255 matches any value above 128, and any other target, 0 in the colours
    // used here, matches below 100. So 0xFFFF0000 counts every reddish pixel whatever its shade.
    auto near = [](int a, int b) { return b == 255 ? a > 128 : a < 100; };
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += near(qRed(p), qRed(c)) && near(qGreen(p), qGreen(c)) && near(qBlue(p), qBlue(c));
        }
    return n;
}

// Whether the picture shows what the plain redraw (every pair tested, every body
// drawn) gives for the world as it is now.
bool samePixelsAsPlain(const QImage &view)
{
    QImage plain;
    // The reference picture is drawn at zoom 1 with every pair tested. The view is converted to
    // ARGB32 before the comparison.
    RedrawFiller(plain, 1.0f, TOverlapSearch::AllPairs);
    return view.convertToFormat(QImage::Format_ARGB32) == plain;
}

TSimpleCell cellWithShape(std::initializer_list<TPointF> pe, int32_t region)
{
    // The centre is the fixed point (150, 80), which cellUnitsAndRadius shows is world (1, 0.5) in
    // region 3. Poly is a copy of PEShape, so the cases differ only in their corners.
    TSimpleCell c = InitCell();
    c.Center = TPointF(150.0f, 80.0f);
    c.RegionID = region;
    for (const TPointF &p : pe)
        c.PEShape.p[c.PEShape.pct++] = p;
    c.Poly = c.PEShape;
    return c;
}
}  // namespace

// Every test starts from init's region and tools with the timer stopped, so the world moves only
// on explicit Timer1Timer calls.
class TestRegionFiller : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The main window is shown once for all tests, and the filler world must exist after that.
        ShowMainWindow();
        QVERIFY(FillerWorld);
    }

    void init()
    {
        // The scripted dialogs are reset so that cleanup can tell whether this test raised a
        // message.
        TestDialogs() = TScriptedDialogs();
        ClearCells();
        FormRF->show();
        FormRF->Timer1->stop();  // the tests tick by hand
        // A base size of 15 by 15 cell units is 0.15 by 0.15 world units, with FillerUnitScale at
        // 100.
        FormRF->NumberBox_basesizew->setValue(15.0);
        FormRF->NumberBox_basesizeh->setValue(15.0);
        // The maximum goes back to 5 before the value is set, since an earlier region may have
        // capped it; openOn below sets it again for this region.
        FormRF->NumberBox_scale->setMaximum(5.0);
        FormRF->NumberBox_scale->setValue(1.0);
        FormRF->ComboBox_shape->setCurrentIndex(0);
        FillerZoom = 1.0f;
        // Gravity points down the picture, where y grows downwards, and the dial angle of pi/2
        // matches it.
        FillerGravity = {0.0, 9.8};
        GravityDialAngle = float(M_PI / 2);
        // Move is chosen first, so the next click on the add button only selects that tool.
        FormRF->SpeedButton_hand->click();
        // This is region 3: 400 by 400 picture pixels, world 0..2 on each axis, so points such as
        // (1, 1) lie inside it.
        openOn(rect(100, 60, 500, 460), 3);
    }

    // Any message left in the scripted dialogs fails the test that raised it.
    void cleanup() { QCOMPARE(TestDialogs().Messages.size(), 0); }

    void layoutAsDesigned()
    {
        QCOMPARE(FormRF->windowTitle(), QStringLiteral("Tile Filler"));
        QCOMPARE(FormRF->size(), QSize(1057, 827));
        QCOMPARE(FormRF->Button5->text(), QStringLiteral("Delete Free "));
        QCOMPARE(FormRF->ComboBox_shape->count(), 6);
        QCOMPARE(FormRF->ComboBox_shape->itemText(4), QStringLiteral("Eq. Triangle "));
        QCOMPARE(FormRF->Timer1->interval(), 30);
        QCOMPARE(FormRF->NumberBox_basesizew->minimum(), 5.0);
        QCOMPARE(FormRF->NumberBox_scale->minimum(), 0.1);
        QVERIFY(FormRF->SpeedButton_hand->isChecked());
        // FillerUnitScale is the factor between world units and cell units that the cell tests
        // rely on.
        QCOMPARE(FillerUnitScale, 100.0f);
    }

    void addButtonCyclesTheTilesPerClick()
    {
        struct Step {
            QToolButton *button;
            int count;
            const char *text;
        } steps[] = {
            {FormRF->SpeedButton_hand, 1, "Add 1"},      // Move first
            {FormRF->SpeedButton_addtile, 1, "Add 1"},   // only selects the tool
            {FormRF->SpeedButton_addtile, 10, "Add 10"},
            {FormRF->SpeedButton_addtile, 50, "Add 50"},
            {FormRF->SpeedButton_addtile, 1, "Add 1"},
            {FormRF->SpeedButton_hand, 1, "Add 1"},
            {FormRF->SpeedButton_addtile, 1, "Add 1"},   // back from Move: selects again
            {FormRF->SpeedButton_addtile, 10, "Add 10"},
        };
        // Once the add tool is selected, each further click steps the count 1, 10, 50 and back to
        // 1, and the button text follows. Coming back from Move, the first click only reselects
        // the tool.
        for (const Step &s : steps) {
            s.button->click();
            QCOMPARE(FillerAddCount, s.count);
            QCOMPARE(FormRF->SpeedButton_addtile->text(), QString::fromLatin1(s.text));
        }
        QVERIFY(FillerMode == TRFmouseMode::mmTileAdd);
        // One click adds FillerAddCount tiles, all held by the explosion.
        clickAt({1.0f, 1.0f});
        // The count was 10 after the last step, so one click makes ten dynamic tiles, and the
        // controller counts each of them.
        QCOMPARE(int(bodiesOf(b2_dynamicBody).size()), 10);
        QCOMPARE(FillerController->m_bodyCount, 10);
        // The count is cycled back to 1 so that later tests add single tiles.
        while (FillerAddCount != 1)
            FormRF->SpeedButton_addtile->click();
    }

    void ctrlAddGivesFrozenTilesDrawnBlue()
    {
        FormRF->SpeedButton_addtile->click();
        TShiftState ctrl;
        ctrl.Ctrl = true;
        clickAt({1.0f, 1.0f}, ctrl);
        // Ctrl while adding makes the tile static instead of dynamic, and the controller does not
        // take it.
        QCOMPARE(int(bodiesOf(b2_staticBody).size()), 1);
        QCOMPARE(FillerController->m_bodyCount, 0);
        FormRF->Timer1Timer();
        // After one tick, the pixel under the tile's centre is pure blue.
        QCOMPARE(FormRF->Image1Bitmap.pixel(viewOf({1.0f, 1.0f}).toPoint()), 0xFF0000FFu);
    }

    void heightBoxFollowsTheShape()
    {
        // Shapes 2, 3 and 4 disable the height box. tileShapes shows they take their sizes from
        // the width alone: 0.15 by 0.15, 0.15 by 0.075, and an equilateral side of 0.15.
        const bool enabled[] = {true, true, false, false, false, true};
        for (int i = 0; i < 6; ++i) {
            FormRF->ComboBox_shape->setCurrentIndex(i);
            QCOMPARE(FormRF->NumberBox_basesizeh->isEnabled(), enabled[i]);
        }
    }

    void tileShapes()
    {
        struct Case {
            int shape;
            int corners;
            float width, height;  // of the polygon's bounds, world units
        } cases[] = {
            {0, 4, 0.15f, 0.20f}, {1, 4, 0.075f, 0.20f}, {2, 3, 0.15f, 0.15f}, {3, 3, 0.15f, 0.075f},
            {5, 3, 0.0776f, 0.1449f}, {7, 4, 0.15f, 0.20f},  // outside 0..5: the rectangle
        };
        // A width of 15 and a height of 20 become 0.15 by 0.20 world units. Shape 1 halves the
        // width, shape 3 halves the height, and 7 falls back to the rectangle.
        for (const Case &c : cases) {
            b2Body *b = AddTiles(c.shape, true, 1.0f, 1.0f, 15.0f, 20.0f);
            QVERIFY(b);
            const auto *poly = static_cast<const b2PolygonShape *>(b->GetFixtureList()->GetShape());
            QCOMPARE(poly->m_count, c.corners);
            b2AABB box;
            poly->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
            // The polygon's skin radius is removed from both sides of the box, so the size is that
            // of the vertices alone.
            const b2Vec2 size = box.upperBound - box.lowerBound - b2Vec2(2 * poly->m_radius, 2 * poly->m_radius);
            QVERIFY2(std::fabs(size.x - c.width) < 1e-4f && std::fabs(size.y - c.height) < 1e-4f,
                     qPrintable(QStringLiteral("shape %1: %2 x %3").arg(c.shape).arg(size.x).arg(size.y)));
            QCOMPARE(b->GetFixtureList()->GetRestitution(), 0.5f);
            QCOMPARE(b->GetFixtureList()->GetDensity(), 0.1f);
        }
        // The equilateral triangle: side 0.15 with a corner on the positive x axis.
        b2Body *t = AddTiles(4, true, 0.0f, 0.0f, 15.0f, 99.0f);
        // The height of 99 passed above makes no difference to the equilateral triangle.
        const auto *tri = static_cast<const b2PolygonShape *>(t->GetFixtureList()->GetShape());
        QCOMPARE(tri->m_count, 3);
        bool onAxis = false;
        for (int i = 0; i < 3; ++i) {
            // The modulo pairs the last corner with the first, so all three sides are measured.
            QVERIFY(std::fabs(b2Distance(tri->m_vertices[i], tri->m_vertices[(i + 1) % 3]) - 0.15f) < 1e-4f);
            onAxis |= tri->m_vertices[i].x > 0 && std::fabs(tri->m_vertices[i].y) < 1e-7f;
        }
        QVERIFY(onAxis);
    }

    void viewPixels()
    {
        openOn(rect(0, 0, 800, 300), 0);  // 400 cell units wide
        RedrawFiller(FormRF->Image1Bitmap, 1.0f);
        // A region of 400 by 150 cell units is 4 by 1.5 world units. At 100 pixels per unit, plus
        // a 50 pixel margin on each side, that gives 500 by 250.
        QCOMPARE(FormRF->Image1Bitmap.size(), QSize(500, 250));
        QCOMPARE(WorldToView({0, 0}, 1.0f), QPointF(50, 50));
        // At zoom 2 the scale is 200 pixels per unit: 50 + 1 × 200 = 250 and 50 + 0.5 × 200 = 150.
        QCOMPARE(WorldToView({1, 0.5f}, 2.0f), QPointF(250, 150));
        // ViewToWorld is the inverse and maps (250, 150) at zoom 2 back to (1, 0.5) exactly.
        const b2Vec2 w = ViewToWorld(250, 150, 2.0f);
        QCOMPARE(w.x, 1.0f);
        QCOMPARE(w.y, 0.5f);
        // The timer's redraw sizes the view control with the bitmap.
        FormRF->NumberBox_scale->setValue(2.0);
        FormRF->Timer1Timer();
        QCOMPARE(FillerZoom, 2.0f);
        // At zoom 2, 800 by 300 pixels plus the 100 of margin gives 900 by 400.
        QCOMPARE(FormRF->Image1->size(), QSize(900, 400));
    }

    void zoomLimits()
    {
        struct Case {
            float w, h;  // picture pixels: cell units x 2
            double limit;
        } cases[] = {{3200, 1600, 5.0}, {8000, 1600, 2.0}, {1600, 16000, 1.0}, {400, 400, 5.0}, {0, 0, 5.0}};
        // Small regions, and even a zero-size one, keep the maximum at 5. A width of 8000 pixels
        // caps it at 2, and a height of 16000 caps it at 1.
        for (const Case &c : cases) {
            openOn(rect(20, 20, 20 + c.w, 20 + c.h), 0);
            QCOMPARE(FormRF->NumberBox_scale->maximum(), c.limit);
        }
    }

    void gravityDial()
    {
        FormRF->Image2MouseDown(mbLeft, {}, 128.0f, 64.0f);  // right of the centre
        // A press on the dial sets the world gravity, FillerGravity and the dial angle together,
        // with magnitude 9.8, and redraws the dial picture.
        QCOMPARE(FillerWorld->GetGravity(), b2Vec2(9.8f, 0.0f));
        QCOMPARE(FillerGravity.x, 9.8);
        QCOMPARE(GravityDialAngle, 0.0f);
        QCOMPARE(FormRF->Image2Bitmap.pixel(100, 64), 0xFF000000u);  // the pointer to the right
        QCOMPARE(FormRF->Image2Bitmap.pixel(64, 100), 0xFFFFFFFFu);
        // Tiles fall to the right; the next world starts with the dial's gravity.
        b2Body *t = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        for (int i = 0; i < 10; ++i)
            FormRF->Timer1Timer();
        // Ten ticks move the tile to the right while its y stays put.
        QVERIFY(t->GetPosition().x > 1.05f);
        QVERIFY(std::fabs(t->GetPosition().y - 1.0f) < 1e-3f);
        // Button1 builds a new world, which takes the current dial gravity rather than the
        // starting one.
        FormRF->Button1->click();
        QCOMPARE(FillerWorld->GetGravity(), b2Vec2(9.8f, 0.0f));

        // Below the centre: down the picture, as at the start.
        FormRF->Image2MouseDown(mbLeft, {}, 64.0f, 120.0f);
        // At an angle of pi/2 the x part is a cosine close to zero but not exactly zero, hence the
        // tolerance.
        QVERIFY(std::fabs(FillerWorld->GetGravity().x) < 1e-5f);
        QCOMPARE(FillerWorld->GetGravity().y, 9.8f);
        QCOMPARE(GravityDialAngle, float(std::numbers::pi / 2));
        QCOMPARE(FormRF->Image2Bitmap.pixel(64, 100), 0xFF000000u);  // the pointer downwards
        QCOMPARE(FormRF->Image2Bitmap.pixel(100, 64), 0xFFFFFFFFu);
    }

    void shakeTurnsGravityAndTurnsItBack()
    {
        // The dial picture is kept so that the check below shows Shake leaves it as it was.
        const QImage dial = FormRF->Image2Bitmap;
        AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        // The tile is let fall asleep first, so the check below shows that Shake wakes it.
        tickUntilAsleep();
        // The first press flips the world's gravity upward and the second restores it, while
        // FillerGravity is left alone throughout.
        FormRF->Button3->click();
        QCOMPARE(FillerWorld->GetGravity(), b2Vec2(0.0f, -9.8f));
        QVERIFY(bodiesOf(b2_dynamicBody)[0]->IsAwake());
        QCOMPARE(FillerGravity.y, 9.8);  // the dial keeps its direction
        QCOMPARE(FormRF->Image2Bitmap, dial);
        FormRF->Button3->click();
        QCOMPARE(FillerWorld->GetGravity(), b2Vec2(0.0f, 9.8f));
    }

    void deleteFreeFreezeAndUnfreeze()
    {
        FormRF->Button5->click();  // nothing to delete
        AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        AddTiles(2, false, 1.5f, 1.0f, 15, 15);
        // One frozen tile is added; Delete Free then removes the two dynamic tiles only.
        AddTiles(0, true, 0.5f, 1.5f, 15, 15);
        FormRF->Button5->click();
        QCOMPARE(int(bodiesOf(b2_dynamicBody).size()), 0);
        QCOMPARE(int(bodiesOf(b2_staticBody).size()), 1);
        // The ground body and its fixtures survive Delete Free.
        QVERIFY(FillerGround && FillerGround->GetFixtureList());
        QCOMPARE(FillerController->m_bodyCount, 0);

        AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        // Freeze turns the new dynamic tile static beside the frozen one, and the ground stays
        // static through both Freeze and Unfreeze.
        FormRF->Button_freeze->click();
        QCOMPARE(int(bodiesOf(b2_staticBody).size()), 2);
        QCOMPARE(FillerGround->GetType(), b2_staticBody);
        FormRF->ButtonUnfreeze->click();
        QCOMPARE(int(bodiesOf(b2_dynamicBody).size()), 2);
        QCOMPARE(FillerGround->GetType(), b2_staticBody);
        FormRF->Button5->click();  // Unfreeze then Delete Free empties the region
        // Only the ground body is left.
        QCOMPARE(FillerWorld->GetBodyCount(), 1);
    }

    void pickerDragsATile()
    {
        FormRF->Image1MouseUp(mbLeft, {}, 0, 0);  // nothing held: nothing happens
        b2Body *t = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        clickAt({0.3f, 0.3f});  // no tile there
        QVERIFY(!FillerMouseJoint);
        clickAt({1.0f, 1.0f});
        QVERIFY(FillerMouseJoint);
        QCOMPARE(FillerMouseJoint->GetBodyB(), t);
        // The force limit is 1000 times the tile's mass. The stiffness and damping are what
        // b2LinearStiffness gives for 20 Hz and a damping ratio of 0.1 between the ground and the
        // tile.
        QCOMPARE(FillerMouseJoint->GetMaxForce(), 1000.0f * t->GetMass());
        float k, d;
        b2LinearStiffness(k, d, 20.0f, 0.1f, FillerGround, t);
        QCOMPARE(FillerMouseJoint->GetStiffness(), k);
        QCOMPARE(FillerMouseJoint->GetDamping(), d);

        const QPointF v = viewOf({1.5f, 1.2f});
        FormRF->Image1MouseMove({}, float(v.x()), float(v.y()));
        // A move only retargets the joint, and the tile follows during later ticks.
        QCOMPARE(FillerMouseJoint->GetTarget(), ViewToWorld(v.x(), v.y(), FillerZoom));
        bool handled = false;
        // The wheel turns the held tile: away from you clockwise, towards you back.
        const float still = t->GetAngularVelocity();
        // A wheel delta of 120 is a turn away from the user and -120 a turn towards them. The
        // handler sets handled.
        FormRF->Image1MouseWheel({}, 120, handled);
        QVERIFY(handled);
        FormRF->Timer1Timer();
        const float turning = t->GetAngularVelocity();
        QVERIFY(turning > still);
        FormRF->Image1MouseWheel({}, -120, handled);
        FormRF->Timer1Timer();
        QVERIFY(t->GetAngularVelocity() < turning);
        for (int i = 0; i < 60; ++i)
            FormRF->Timer1Timer();
        // After sixty ticks the joint has pulled the tile's centre to within 0.05 of the target.
        QVERIFY(b2Distance(t->GetWorldCenter(), b2Vec2(1.5f, 1.2f)) < 0.05f);
        FormRF->Image1MouseUp(mbLeft, {}, float(v.x()), float(v.y()));
        QVERIFY(!FillerMouseJoint);
        // Releasing the button destroys the joint, so the world holds no joints at all.
        QCOMPARE(FillerWorld->GetJointCount(), 0);

        // A held tile deleted with the free ones takes its joint along.
        clickAt(t->GetWorldCenter());
        QVERIFY(FillerMouseJoint);
        // Deleting the held tile also clears FillerMouseJoint, and the mouse-up that follows finds
        // nothing held.
        FormRF->Button5->click();
        QVERIFY(!FillerMouseJoint);
        FormRF->Image1MouseUp(mbLeft, {}, 0, 0);
    }

    void pickerWithoutGroundHoldsNothing()
    {
        ResetFillerWorld();  // "Tile Planner" with no region selected
        b2Body *t = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        // Without a ground body the picker makes no joint, and the tile is not touched.
        clickAt({1.0f, 1.0f});
        QVERIFY(!FillerMouseJoint);
        QVERIFY(t);
    }

    void ctrlAndShiftMovesFreezeAndMelt()
    {
        b2Body *t = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        const QPointF v = viewOf({1.0f, 1.0f});
        struct Case {
            bool ctrl, shift;
            b2BodyType expect;
        } cases[] = {{true, false, b2_staticBody}, {false, false, b2_staticBody}, {false, true, b2_dynamicBody},
                     {true, false, b2_staticBody}, {true, true, b2_dynamicBody}};
        FormRF->SpeedButton_addtile->click();  // any tool
        // Ctrl and Shift act on mouse move with any tool. Ctrl alone freezes the tile under the
        // pointer, Shift alone melts it, neither key leaves it as it is, and both keys melt it.
        for (const Case &c : cases) {
            TShiftState s;
            s.Ctrl = c.ctrl;
            s.Shift = c.shift;
            FormRF->Image1MouseMove(s, float(v.x()), float(v.y()));
            QCOMPARE(t->GetType(), c.expect);
        }
    }

    void overlappingTilesAreRedInBothSearches()
    {
        FormRF->SpeedButton_addtile->click();
        FormRF->SpeedButton_addtile->click();
        // From Move, the three clicks select the tool and then step the count to 10 and then 50.
        FormRF->SpeedButton_addtile->click();  // 50
        // Fifty tiles dropped at one point all overlap, so every one of them counts as
        // overlapping.
        clickAt({1.0f, 1.0f});
        AddTiles(0, true, 0.3f, 1.8f, 15, 15);
        QImage broad;
        RedrawFiller(broad, 1.0f, TOverlapSearch::BroadPhase);
        // The broad-phase picture matches the all-pairs one and shows red.
        QVERIFY(samePixelsAsPlain(broad));
        QVERIFY(countPixels(broad, 0xFFFF0000u) > 0);
        auto overlapping = [] {
            int n = 0;
            for (b2Body *b : bodiesOf(b2_dynamicBody))
                n += BodyOverlapsAny(b, TOverlapSearch::BroadPhase);
            return n;
        };
        QCOMPARE(overlapping(), 50);
        // The solver pushes them apart; in this small region the pile stays
        // squeezed, so some may stay red, the same in both searches.
        for (int i = 0; i < 300; ++i) {
            FormRF->Timer1Timer();
            // Every 50 ticks, each dynamic tile's result is compared between the two searches.
            if (i % 50 == 0)
                for (b2Body *b : bodiesOf(b2_dynamicBody))
                    QCOMPARE(BodyOverlapsAny(b, TOverlapSearch::BroadPhase), BodyOverlapsAny(b, TOverlapSearch::AllPairs));
        }
        RedrawFiller(broad, 1.0f, TOverlapSearch::BroadPhase);
        QVERIFY(samePixelsAsPlain(broad));
        // After 300 ticks fewer than half of the 50 tiles are still overlapping.
        QVERIFY(overlapping() < 25);
        while (FillerAddCount != 1)
            FormRF->SpeedButton_addtile->click();
    }

    // Two tiles side by side, overlapping, touching or apart by about what the
    // fast search's quick separation test looks for, straight and turned: both
    // searches agree.
    void nearbyTilesInBothSearches()
    {
        // Gaps within ±1e-3 sit close to the quick separation test. For those only agreement
        // between the two searches is checked; outside that band the fast search must report an
        // overlap exactly when the gap is negative.
        const float gaps[] = {-0.01f, -1e-6f, 0.0f, 1e-6f, 9e-4f, 1.1e-3f, 0.015f};
        for (float angle : {0.0f, 0.3f, float(M_PI / 4)})
            for (float gap : gaps) {
                b2Body *a = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
                b2Body *b = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
                // The second tile is placed along the first tile's turned x axis, at 0.15 plus the
                // gap, so the gap runs edge to edge between the 0.15 wide tiles.
                const b2Vec2 step(std::cos(angle) * (0.15f + gap), std::sin(angle) * (0.15f + gap));
                a->SetTransform(a->GetPosition(), angle);
                b->SetTransform(a->GetPosition() + step, angle);
                for (b2Body *t : {a, b})
                    QCOMPARE(BodyOverlapsAny(t, TOverlapSearch::BroadPhase), BodyOverlapsAny(t, TOverlapSearch::AllPairs));
                if (gap < -1e-3f || gap > 1e-3f)
                    QCOMPARE(BodyOverlapsAny(a, TOverlapSearch::BroadPhase), gap < 0.0f);
                // Both tiles are destroyed, so each case starts with only the ground.
                DestroyFillerBody(a);
                DestroyFillerBody(b);
            }
    }

    // The fast redraw keeps its picture while nothing in it changed. Each change
    // below moves no tile or hardly any, and must still show.
    void keptPictureFollowsEveryChange()
    {
        // The two tiles start 0.5 apart near the floor of the region.
        b2Body *a = AddTiles(0, false, 1.0f, 1.8f, 15, 15);
        b2Body *b = AddTiles(0, false, 0.5f, 1.8f, 15, 15);
        // With everything asleep, the fast redraw has a picture it can keep.
        QVERIFY(tickUntilAsleep(600));
        QImage view;
        struct Case {
            const char *what;
            std::function<void()> change;
            bool redrawn;
        } cases[] = {
            {"nothing", [] {}, false},
            {"a tile wakes", [a] { a->SetAwake(true); }, true},
            {"a tile freezes", [b] { b->SetType(b2_staticBody); }, true},
            {"a tile lands on another", [] { AddTiles(0, false, 1.0f, 1.8f, 15, 15); }, true},
            {"nothing again", [] {}, false},
            {"a tile turns in place", [a] { a->SetTransform(a->GetPosition(), 0.001f); }, true},
            {"a tile is deleted", [b] { DestroyFillerBody(b); }, true},
            {"the picture is drawn over", [&view] { view.fill(0xFF000000u); }, true},
        };
        // RedrawFiller returns whether it actually drew, so the first call must draw.
        QVERIFY(RedrawFiller(view, 1.0f, TOverlapSearch::BroadPhase));
        for (const Case &c : cases) {
            c.change();
            // A case expects a redraw only when something changed, and either way the picture must
            // equal the plain redraw.
            QVERIFY2(RedrawFiller(view, 1.0f, TOverlapSearch::BroadPhase) == c.redrawn, c.what);
            QVERIFY2(samePixelsAsPlain(view), c.what);
        }
        // Red pixels are still in the picture after the last change.
        QVERIFY(countPixels(view, 0xFFFF0000u) > 0);
    }

    void restingTileSleepsGreen()
    {
        b2Body *t = AddTiles(0, false, 1.0f, 1.8f, 15, 15);
        // A new tile starts awake. Once asleep it is drawn green, and no red is left.
        QVERIFY(t->IsAwake());
        QVERIFY(tickUntilAsleep(600));
        FormRF->RedrawView();
        QVERIFY(countPixels(FormRF->Image1Bitmap, 0xFF00FF00u) > 0);
        QCOMPARE(countPixels(FormRF->Image1Bitmap, 0xFFFF0000u), 0);
    }

    void tickOnlyWhileShown()
    {
        b2Body *t = AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        FormRF->hide();
        // Hiding the form stops its timer, and a tick while hidden leaves the tile where it was.
        // Showing the form starts the timer again.
        QVERIFY(!FormRF->Timer1->isActive());
        FormRF->Timer1Timer();
        QCOMPARE(t->GetPosition(), b2Vec2(1.0f, 1.0f));
        FormRF->show();
        QVERIFY(FormRF->Timer1->isActive());
        FormRF->Timer1->stop();
        FormRF->Timer1Timer();
        // Once the form is shown again, a manual tick moves the tile down under gravity.
        QVERIFY(t->GetPosition().y > 1.0f);
    }

    // The region's corner (100, 60) picture pixels is (50, 30) cell units.
    void cellUnitsAndRadius()
    {
        // The saved radius stays 7.5 with the height box at 20, so it does not come from the
        // height.
        FormRF->NumberBox_basesizeh->setValue(20.0);
        b2Body *t = AddTiles(0, true, 1.0f, 0.5f, 15, 15);
        const int32_t i = BodyToCell(t, FormRF->CellRadius());
        QCOMPARE(i, 0);
        const TSimpleCell &c = CellPlan.Cells[0];
        // World (1, 0.5) times 100 is (100, 50) cell units. Adding the region corner (50, 30)
        // gives (150, 80).
        QCOMPARE(c.Center.X, 150.0f);
        QCOMPARE(c.Center.Y, 80.0f);
        QCOMPARE(c.Radius, 7.5f);
        QCOMPARE(c.RegionID, 3);
        // PEcenter keeps the world position and not cell units.
        QCOMPARE(c.PEcenter.X, 1.0f);
        QCOMPARE(c.PEShape.pct, 4);
        QCOMPARE(c.Poly.pct, 4);
        float left = 1e9f, top = 1e9f;
        for (int k = 0; k < 4; ++k) {
            left = std::min(left, c.Poly.p[k].X);
            top = std::min(top, c.Poly.p[k].Y);
        }
        // The polygon's left and top edges each lie one radius from the centre.
        QCOMPARE(left, 150.0f - 7.5f);
        QCOMPARE(top, 80.0f - 7.5f);
        // A fresh cell has no tile, shown by a TileID of -1.
        QCOMPARE(c.TileID, -1);

        // Every shape saves with the radius of the boxes, whatever its own size.
        for (int shape = 0; shape < 6; ++shape)
            AddTiles(shape, true, 0.5f + 0.25f * shape, 1.5f, 40, 40);
        ClearCells();
        // ClearCells empties the plan first, so the seven are the earlier frozen tile plus one for
        // each of the six shapes.
        QCOMPARE(FormRF->SaveFillerCells(), 7);
        for (int k = 0; k < CellPlan.ct; ++k)
            QCOMPARE(CellPlan.Cells[k].Radius, 7.5f);

        // A tile outside the outline gives no cell.
        b2Body *out = AddTiles(0, true, 5.0f, 0.5f, 15, 15);
        // World x of 5 lies beyond the region's 0..2, so BodyToCell returns -1.
        QCOMPARE(BodyToCell(out, 7.5f), -1);
    }

    void cellsComeBackWithTheirCentreOfMassInPlace()
    {
        // Rotated triangles whose centroid is not the body origin, and a rectangle,
        // frozen or free; a cell saved from a reloaded tile lands on the same place.
        struct Case {
            int shape;
            float angle;
            bool frozen;
        } cases[] = {{0, 0.0f, true}, {2, 0.7f, true}, {3, -1.2f, false}, {5, 2.5f, false}, {4, 0.3f, true}};
        for (const Case &c : cases) {
            b2Body *t = AddTiles(c.shape, c.frozen, 1.0f, 0.5f, 15, 15);
            t->SetTransform(t->GetPosition(), c.angle);
            // TileCenter is the place the cell must come back to. For a free tile it equals the
            // world centre of mass exactly.
            const b2Vec2 centre = TileCenter(t);
            if (!c.frozen)
                QVERIFY(b2Distance(centre, t->GetWorldCenter()) == 0.0f);
            ClearCells();
            QCOMPARE(BodyToCell(t, 7.5f), 0);
            DestroyFillerBody(t);
            for (int round = 0; round < 3; ++round) {
                // Three rounds of saving and reloading show that no drift builds up. Each reloaded
                // cell is a static body at the same centre and angle.
                b2Body *back = AddCellBody(CellPlan.Cells[0]);
                QVERIFY(back);
                QCOMPARE(back->GetType(), b2_staticBody);
                QVERIFY(b2Distance(TileCenter(back), centre) < 1e-5f);
                QCOMPARE(back->GetAngle(), c.angle);
                ClearCells();
                QCOMPARE(BodyToCell(back, 7.5f), 0);
                DestroyFillerBody(back);
            }
        }
    }

    void cellsThatCannotBeTiles()
    {
        const float nan = std::nanf("");
        struct Case {
            const char *name;
            TSimpleCell cell;
            bool fits;
        } cases[] = {
            {"square", cellWithShape({{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}}, 3), true},
            {"two corners", cellWithShape({{0, 0}, {0.1f, 0}}, 3), false},
            {"nine corners",
             cellWithShape({{1, 0}, {0.77f, 0.64f}, {0.17f, 0.98f}, {-0.5f, 0.87f}, {-0.94f, 0.34f}, {-0.94f, -0.34f},
                            {-0.5f, -0.87f}, {0.17f, -0.98f}, {0.77f, -0.64f}},
                           3),
             false},
            {"collinear", cellWithShape({{0, 0}, {0.1f, 0}, {0.2f, 0}}, 3), false},
            {"not a number", cellWithShape({{0, 0}, {0.1f, nan}, {0, 0.1f}}, 3), false},
            {"far away", cellWithShape({{0, 0}, {1e30f, 0}, {0, 1e30f}}, 3), false},
        };
        // Each case goes through both CellFitsTile and AddCellBody, and the two must agree.
        for (const Case &c : cases) {
            QVERIFY2(CellFitsTile(c.cell) == c.fits, c.name);
            QVERIFY2(bool(AddCellBody(c.cell)) == c.fits, c.name);
        }
        TSimpleCell badCentre = cases[0].cell;
        // An infinite centre fails even with the valid square shape.
        badCentre.Center.X = std::numeric_limits<float>::infinity();
        QVERIFY(!CellFitsTile(badCentre));
    }

    void deleteAllRebuildsTheLastRegion()
    {
        AddTiles(0, false, 1.0f, 1.0f, 15, 15);
        ResetFillerWorld();  // opened again with no region selected
        QCOMPARE(FillerWorld->GetBodyCount(), 0);
        // Button1 rebuilds the last loaded region: one ground body with an edge fixture for each
        // of the rectangle's four sides, and the index 3 from init.
        FormRF->Button1->click();
        QCOMPARE(FillerWorld->GetBodyCount(), 1);
        QVERIFY(FillerGround);
        int edges = 0;
        for (b2Fixture *f = FillerGround->GetFixtureList(); f; f = f->GetNext())
            edges += f->GetType() == b2Shape::e_edge;
        QCOMPARE(edges, 4);
        QCOMPARE(FillerRegionIndex, 3);
    }
};

// Runs the test class through the project's test main.
QUORVANI_TEST_MAIN(TestRegionFiller)
#include "tst_regionfiller.moc"
