// The pen tools driven through the paint box with real mouse events: points,
// snapping, drags, commits with their cuts, keys, wheel and the magnifier list.
#include "WindowTestSupport.h"

#include "Startup.h"
#include "Unit1.h"
#include "ufMag.h"
#include "Controls.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooGlassCrack.h"
#include "ooDataBridge.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"
#include "Random.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <cmath>
#include <numbers>

namespace {
// Every mouse event goes to the paint box; positions are compared straight with picture
// coordinates, as the main scale is 1 here (the screenshot test puts it back to 1.0 after its
// grab).
QWidget *Box() { return Form1->PaintBox1; }

// QTest::mouseClick sends a press and a release at the same point, with no move in between.
void click(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {})
{
    QTest::mouseClick(Box(), b, m, p);
}

// The default point lies away from the test drawings; in the pens a right click commits or
// discards the line being drawn.
void rightClick(QPoint p = QPoint(1000, 1800)) { click(p, Qt::RightButton); }

// A pointer move with no button held.
void hover(QPoint p)
{
    // Sent directly, so the handler runs before the call returns; moves update the preview line
    // WorkLine2, snapping and the cursor text.
    QMouseEvent me(QEvent::MouseMove, QPointF(p), Box()->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(Box(), &me);
}

void wheel(int delta)
{
    // Every wheel event goes to one fixed point; 120 is one notch up, -120 one notch down.
    const QPointF at(500, 500);
    QWheelEvent we(at, Box()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(Box(), &we);
}

// Clicks every point (moving to it first, as a hand would).
void draw(std::initializer_list<QPoint> points)
{
    for (const QPoint &p : points) {
        hover(p);
        click(p);
    }
}

TPointF P(float x, float y) { return TPointF(x, y); }
// Exact float equality, used where a clicked or snapped point must come through untouched; Near is
// for computed crossings and samples.
bool Exactly(TPointF a, TPointF b) { return a.X == b.X && a.Y == b.Y; }
// Straight-line distance, within 0.01 by default.
bool Near(TPointF a, TPointF b, float tol = 0.01f) { return std::hypot(a.X - b.X, a.Y - b.Y) <= tol; }
const TcrackPathA &Path(int i) { return CrackPaths.cp[i]; }
TPointF First(int i) { return Path(i).pn[0].Pos; }
TPointF Last(int i) { return Path(i).pn[Path(i).ct - 1].Pos; }

// Checks paths from to to-1 (the end is exclusive), every node at energy 1000.
bool EnergiesAre1000(int from, int to)
{
    for (int i = from; i < to; ++i)
        for (int k = 0; k < Path(i).ct; ++k)
            if (Path(i).pn[k].Energy != 1000.0f)
                return false;
    return true;
}

// A straight path committed with the 2-point spline pen.
void straight(QPoint a, QPoint b)
{
    // The pen button also clears both working lines, so any line in progress is dropped, and the
    // spline pen stays selected afterwards.
    Form1->SpeedButton_spline->click();
    draw({a, b});
    rightClick();
}
}  // namespace

class TestPenTools : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    void init()
    {
        // Each test starts from a fresh 2000 x 2000 project whose four border paths take indices 0
        // to 3, so drawn paths begin at index 4.
        NewProject(QStringLiteral("untitled"), 2000, 2000, DrawingPPI);
        Form1->SetupLayers();
        // Point type 0, so the S key in escapeAndOptionKeys starts from a known value.
        UIMode.LinePointType = 0;
        TestDialogs().Messages.clear();
        Form1->SpeedButton_spline->click();
        QCOMPARE(CrackPaths.ct, 4);
    }

    void splineOfFivePointsBecomesOnePathOf100Nodes()
    {
        draw({{300, 400}, {500, 600}, {700, 500}, {900, 700}, {1100, 600}});
        QCOMPARE(WorkLine->cpcount, 5);
        rightClick();
        QCOMPARE(CrackPaths.ct, 5);
        const TcrackPathA &p = Path(4);
        QCOMPARE(p.ct, 100);
        QCOMPARE(p.Level, 0);
        QCOMPARE(p.cpid, 4);
        QVERIFY(!p.IsBorder);
        QVERIFY(Exactly(p.pn[0].Pos, P(300, 400)));
        QVERIFY(Exactly(p.pn[99].Pos, P(1100, 600)));
        // The last node has no later sample to point from, so it repeats the direction of the node
        // before.
        QCOMPARE(p.pn[99].Dir, p.pn[98].Dir);
        QVERIFY(EnergiesAre1000(4, 5));
        // Every second sample, pointing back from the sample after the next.
        Tooline same;
        same.LineType = LTbSPLine;
        for (const QPoint &q : {QPoint(300, 400), QPoint(500, 600), QPoint(700, 500), QPoint(900, 700),
                                QPoint(1100, 600)})
            same.AddCtrlPoint(P(q.x(), q.y()), 0);
        // 200 smooth samples over control points 0 to 4; the committed path keeps sample 2i as
        // node i for i up to 98, and sample 199 as node 99.
        const Tcp200 S = same.GetSmoothPoints(0, 4, 1.0, 0.0, 0.0);
        for (int i = 0; i <= 98; ++i) {
            QVERIFY(Exactly(p.pn[i].Pos, S.p[2 * i].Pos));
            // Each direction is computed in double and then cast to float, which is why an exact
            // comparison is possible; it points from sample 2i+2 back to sample 2i.
            QCOMPARE(p.pn[i].Dir, float(std::atan2(double(S.p[2 * i].Pos.Y) - S.p[2 * i + 2].Pos.Y,
                                                   double(S.p[2 * i].Pos.X) - S.p[2 * i + 2].Pos.X)));
        }
        QVERIFY(Exactly(p.pn[99].Pos, S.p[199].Pos));
        QCOMPARE(WorkLine->cpcount, 0);
        QCOMPARE(Form1->Label_countinfo->text(), QStringLiteral("Line Count:5, Region Count:0, Cell Count:0"));
    }

    void rightClickOnOnePointDiscardsIt()
    {
        draw({{500, 500}});
        // A single point is not a line: the right click drops it and commits nothing.
        rightClick();
        QCOMPARE(WorkLine->cpcount, 0);
        QCOMPARE(CrackPaths.ct, 4);
        // Cleared first, so the text proves the right click on an empty line rewrote it.
        Form1->Label_countinfo->clear();
        rightClick();  // an empty line: nothing, but the counts are shown
        QCOMPARE(Form1->Label_countinfo->text(), QStringLiteral("Line Count:4, Region Count:0, Cell Count:0"));
    }

    void twoPointSplineAcrossStraightPathGivesFourPieces()
    {
        straight({300, 1000}, {1700, 1000});
        QCOMPARE(CrackPaths.ct, 5);
        // The direction points back toward the start: dy = 0, dx = 300 - 1700 = -1400, so atan2
        // gives pi.
        QCOMPARE(Path(4).pn[0].Dir, float(std::atan2(0.0, -1400.0)));
        // The vertical line crosses path 4 at (1000, 1000): path 4 keeps its first piece, the new
        // line takes index 5, and the two far pieces are appended as 6 and 7, so 5 + 3 = 8.
        straight({1000, 500}, {1000, 1500});
        QCOMPARE(CrackPaths.ct, 8);
        const TPointF x = P(1000, 1000);
        QVERIFY(Exactly(First(4), P(300, 1000)) && Near(Last(4), x));
        QVERIFY(Exactly(First(5), P(1000, 500)) && Near(Last(5), x));
        QVERIFY(Near(First(6), x) && Exactly(Last(6), P(1700, 1000)));
        QVERIFY(Near(First(7), x) && Exactly(Last(7), P(1000, 1500)));
        for (int i = 4; i < 8; ++i) {
            // Cut pieces carry level 1, and cpid equals each path's own index.
            QCOMPARE(Path(i).Level, 1);
            QCOMPARE(Path(i).cpid, i);
            QCOMPARE(Path(i).ct, 2);
            QVERIFY(!Path(i).IsBorder);
        }
        QVERIFY(EnergiesAre1000(4, 8));
    }

    void polylineOfThreePointsGivesTwoPathsMeetingExactly()
    {
        Form1->SpeedButton_polyline->click();
        draw({{300, 300}, {600, 400}, {900, 300}});
        rightClick();
        // Three points give two segments of two nodes each, sharing the middle point exactly.
        QCOMPARE(CrackPaths.ct, 6);
        QCOMPARE(Path(4).ct, 2);
        QCOMPARE(Path(5).ct, 2);
        QVERIFY(Exactly(Last(4), First(5)));
        QVERIFY(Exactly(First(4), P(300, 300)));
        QVERIFY(Exactly(Last(5), P(900, 300)));
        QCOMPARE(Path(4).Level, 0);
        QCOMPARE(Path(5).Level, 0);
        // Directions point back along the line; the last point repeats the one before.
        QCOMPARE(Path(5).pn[1].Dir, Path(5).pn[0].Dir);
        // Back from (600, 400) to (300, 300): dy = -100, dx = -300.
        QCOMPARE(Path(4).pn[0].Dir, float(std::atan2(-100.0, -300.0)));
        QVERIFY(EnergiesAre1000(4, 6));
    }

    void polygonOfFourGivesClosedRing()
    {
        Form1->SpeedButton_polygon->click();
        draw({{400, 400}, {800, 400}, {800, 800}, {400, 800}});
        rightClick();
        // Four corners give four segments, the last one closing back to the first corner: 4 + 4 =
        // 8 paths.
        QCOMPARE(CrackPaths.ct, 8);
        for (int k = 0; k < 4; ++k) {
            const int i = 4 + k, next = 4 + (k + 1) % 4;
            QCOMPARE(Path(i).ct, 2);
            QCOMPARE(Path(i).Level, 0);
            QVERIFY(Exactly(Last(i), First(next)));
        }
        // The closing node points from the first corner back to the last.
        QCOMPARE(Path(7).pn[1].Dir, float(std::atan2(400.0, 0.0)));
    }

    void polylineCrossingItself()
    {
        Form1->SpeedButton_polyline->click();
        draw({{300, 300}, {900, 300}, {900, 600}, {600, 100}});
        rightClick();
        // First segment cut by the third: 3 segments + 2 pieces.
        QCOMPARE(CrackPaths.ct, 9);
        QVERIFY(Exactly(First(4), P(300, 300)));
        QVERIFY(Near(Last(4), P(720, 300)));
        QVERIFY(Near(Last(6), P(720, 300)));
        QVERIFY(Near(First(8), P(720, 300)));
        QVERIFY(Exactly(Last(8), P(600, 100)));
    }

    void circleAcrossLineGivesThreeAndThreePieces()
    {
        straight({200, 1100}, {1800, 1100});
        Form1->SpeedButton_Ellipse->click();
        draw({{1000, 1000}});
        hover({1300, 1000});
        // After the centre, a move gives a preview of two points, the centre and the rim point
        // under the pointer.
        QCOMPARE(WorkLine2->cpcount, 2);
        rightClick();
        QCOMPARE(WorkLine->cpcount, 0);
        QCOMPARE(WorkLine2->cpcount, 0);
        QCOMPARE(CrackPaths.ct, 10);
        // Radius 300 from the centre (1000, 1000) to the rim hover; the line lies 100 below the
        // centre, so the crossings are sqrt(90000 - 10000), about 282.8, to each side.
        const float dx = std::sqrt(300.0f * 300.0f - 100.0f * 100.0f);
        const TPointF left = P(1000 - dx, 1100), right = P(1000 + dx, 1100);
        // The line: its start to the left crossing, right crossing to its end, between them.
        QVERIFY(Near(Last(4), left, 0.5f));
        QVERIFY(Near(First(6), right, 0.5f) && Exactly(Last(6), P(1800, 1100)));
        QVERIFY(Near(First(7), left, 0.5f) && Near(Last(7), right, 0.5f));
        // The circle: starts and ends at its start point, cut at both crossings.
        QVERIFY(Exactly(Last(5), First(9)));
        QVERIFY(Exactly(Last(9), First(8)));
        // The circle's last node is computed, so it comes back to its start within 0.01 rather
        // than exactly.
        QVERIFY(Near(Last(8), First(5), 0.01f));
        QVERIFY(Near(First(5), P(1000, 1300), 0.01f));
        int circleNodes = 0;
        for (int i : {5, 8, 9})
            circleNodes += Path(i).ct;
        // The circle alone has 125 nodes; its two cuts add each crossing point to both halves, 2 x
        // 2 = 4 more.
        QCOMPARE(circleNodes, 125 + 4);  // each cut adds the crossing to both halves
        QVERIFY(EnergiesAre1000(5, 6));
    }

    void closedSplineOfFourPointsIsClosed()
    {
        Form1->SpeedButton_spregion->click();
        draw({{400, 400}, {800, 400}, {800, 800}, {400, 800}});
        rightClick();
        QCOMPARE(CrackPaths.ct, 5);
        QCOMPARE(Path(4).ct, 100);
        // Four points close the spline: its computed end meets its start within 0.01.
        QVERIFY(Near(Last(4), First(4), 0.01f));

        // Of three points the closed spline stays open and ends on its last point.
        NewProject(QStringLiteral("untitled"), 2000, 2000, DrawingPPI);
        Form1->SpeedButton_spregion->click();
        draw({{400, 400}, {800, 400}, {800, 800}});
        rightClick();
        QCOMPARE(CrackPaths.ct, 5);
        QCOMPARE(Path(4).ct, 100);
        QVERIFY(Exactly(First(4), P(400, 400)));
        QVERIFY(Exactly(Last(4), P(800, 800)));
    }

    void damagedTearCountIsHeldToTheControlPoints()
    {
        Tooline tear;
        tear.LineType = LTtearer;
        for (int i = 0; i < MaxLineCtrlPoints; ++i) {
            tear.data.CP[i].Pos = P(100 + 10 * i, 1000 + (i % 2) * 5);
            tear.data.CP[i].Dir = 0.5f;
        }
        // A count of 150 beyond MaxLineCtrlPoints; the commit must read only MaxLineCtrlPoints
        // points and copy their positions and directions.
        tear.cpcount = 150;
        QVERIFY(CommitCurveLine(tear));
        QCOMPARE(CrackPaths.ct, 5);
        QCOMPARE(Path(4).ct, MaxLineCtrlPoints);
        QVERIFY(Exactly(Last(4), tear.data.CP[MaxLineCtrlPoints - 1].Pos));
        QCOMPARE(Path(4).pn[0].Dir, 0.5f);
        QVERIFY(EnergiesAre1000(4, 5));
    }

    void snapping_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("snaps");
        // Points snap to a path end closer than 20: 19 snaps, 20 does not; on the slant, (12, 16)
        // is exactly 20 away and (12, 12) is about 16.97.
        QTest::newRow("19 below") << QPoint(300, 1019) << true;
        QTest::newRow("20 below") << QPoint(300, 1020) << false;
        QTest::newRow("20 on a slant") << QPoint(312, 1016) << false;
        QTest::newRow("17 on a slant") << QPoint(312, 1012) << true;
    }

    void snapping()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, snaps);
        straight({300, 1000}, {1700, 1000});
        Form1->SpeedButton_polyline->click();
        draw({at});
        QCOMPARE(WorkLine->cpcount, 1);
        const TPointF expected = snaps ? P(300, 1000) : P(at.x(), at.y());
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, expected));
        // The preview snaps the same way.
        hover(at + QPoint(1400, 0));
        QCOMPARE(WorkLine2->cpcount, 2);
        QVERIFY(Exactly(WorkLine2->data.CP[1].Pos, snaps ? P(1700, 1000) : P(at.x() + 1400, at.y())));
    }

    void snappedPolylineIsNotCutAtTheSharedEnd()
    {
        straight({300, 1000}, {1700, 1000});
        Form1->SpeedButton_polyline->click();
        // (1710, 1005) is about 11.2 from the end (1700, 1000), so it snaps there; sharing that
        // point exactly is not a crossing, so path 4 stays level 0 and only the new path is added.
        draw({{1710, 1005}, {1700, 1400}});
        rightClick();
        QCOMPARE(CrackPaths.ct, 6);
        QVERIFY(Exactly(First(5), Last(4)));
        QCOMPARE(Path(4).Level, 0);
    }

    void clickNearControlPointDragsIt()
    {
        draw({{400, 400}, {800, 400}});
        // The press is about 14.1 from the control point (800, 400), so it starts a drag instead
        // of adding a third point.
        QTest::mousePress(Box(), Qt::LeftButton, {}, QPoint(810, 410));
        QVERIFY(DraggingCP);
        QTest::mouseMove(Box(), QPoint(900, 600));
        QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(900, 600));
        QCOMPARE(WorkLine->cpcount, 2);
        QVERIFY(Exactly(WorkLine->data.CP[1].Pos, P(900, 600)));
        QVERIFY(!DraggingCP);
        // The working line's base width equals DisplayOption.CrackPathDrawSize and its head
        // fraction is 0.1.
        QCOMPARE(WorkLine->data.BaseWidth, DisplayOption.CrackPathDrawSize);
        QCOMPARE(WorkLine->data.HeadPct, 0.1f);
    }

    void ctrlDragMovesBothWorkingLines()
    {
        draw({{400, 400}, {600, 400}});
        hover({800, 500});
        QCOMPARE(WorkLine2->cpcount, 3);
        // A Ctrl press starts panning: moves only change PanOffset, and the release adds the
        // offset (100, 50) to every control point of both working lines, then resets it.
        QTest::mousePress(Box(), Qt::LeftButton, Qt::ControlModifier, QPoint(1000, 1000));
        QVERIFY(Panning);
        QTest::mouseMove(Box(), QPoint(1100, 1050));
        QVERIFY(Exactly(PanOffset, P(100, 50)));
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(400, 400)));  // shown shifted, not yet moved
        QTest::mouseRelease(Box(), Qt::LeftButton, Qt::ControlModifier, QPoint(1100, 1050));
        QVERIFY(!Panning);
        QVERIFY(Exactly(PanOffset, P(0, 0)));
        QCOMPARE(WorkLine->cpcount, 2);
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(500, 450)));
        QVERIFY(Exactly(WorkLine->data.CP[1].Pos, P(700, 450)));
        // The third preview point, (800, 500), moves by the same offset.
        QVERIFY(Exactly(WorkLine2->data.CP[2].Pos, P(900, 550)));
        QCOMPARE(CrackPaths.ct, 4);
    }

    void deleteRemovesTheFirstControlPoint()
    {
        draw({{400, 400}, {600, 400}, {800, 400}});
        // Delete takes the first control point off the front; on an empty line it does nothing.
        QTest::keyClick(Form1, Qt::Key_Delete);
        QCOMPARE(WorkLine->cpcount, 2);
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(600, 400)));
        QVERIFY(Exactly(WorkLine->data.CP[1].Pos, P(800, 400)));
        QTest::keyClick(Form1, Qt::Key_Delete);
        QTest::keyClick(Form1, Qt::Key_Delete);
        QCOMPARE(WorkLine->cpcount, 0);
        QTest::keyClick(Form1, Qt::Key_Delete);
        QCOMPARE(WorkLine->cpcount, 0);
    }

    void escapeAndOptionKeys()
    {
        draw({{400, 400}, {600, 400}});
        hover({700, 700});
        // Escape clears both the line and its preview.
        QTest::keyClick(Form1, Qt::Key_Escape);
        QCOMPARE(WorkLine->cpcount, 0);
        QCOMPARE(WorkLine2->cpcount, 0);

        const bool array = UIMode.LineisArray;
        // A flips array mode in the UI state and on the working line; a second press, here with
        // Shift, brings it back.
        QTest::keyClick(Form1, Qt::Key_A);
        QCOMPARE(UIMode.LineisArray, !array);
        QCOMPARE(WorkLine->IsArrayed, !array);
        QTest::keyClick(Form1, Qt::Key_A, Qt::ShiftModifier);
        QCOMPARE(UIMode.LineisArray, array);

        // S switches the point type between 0 and 10, and new points take the current type.
        QTest::keyClick(Form1, Qt::Key_S);
        QCOMPARE(UIMode.LinePointType, 10);
        draw({{400, 400}});
        QCOMPARE(WorkLine->data.CP[0].PointType, uint8_t(10));
        QTest::keyClick(Form1, Qt::Key_S);
        QCOMPARE(UIMode.LinePointType, 0);
    }

    void wheelChangesBaseWidthWithinLimits()
    {
        WorkLine->data.BaseWidth = 2.0f;
        wheel(120);
        // One notch up takes 2 to 8; further notches stop at 50, and notches down stop at 0.5.
        QCOMPARE(WorkLine->data.BaseWidth, 8.0f);
        for (int i = 0; i < 10; ++i)
            wheel(120);
        QCOMPARE(WorkLine->data.BaseWidth, 50.0f);
        for (int i = 0; i < 10; ++i)
            wheel(-120);
        QCOMPARE(WorkLine->data.BaseWidth, 0.5f);
    }

    void hundredPointLineTakesNoMore()
    {
        // 101 clicks on a grid of 10 columns, 150 apart; the working line stops at 100 points and
        // the last click is dropped.
        for (int i = 0; i < 101; ++i)
            click(QPoint(100 + (i % 10) * 150, 100 + (i / 10) * 150 + 30));
        QCOMPARE(WorkLine->cpcount, 100);
    }

    void tearerCommitsTheLastTearDrawn()
    {
        // The tear follows random steps, so a fixed seed makes it the same on each run.
        platform::Randomize(7);  // a short tear far from every path, the same each run
        Form1->SpeedButton_teaser->click();
        draw({{800, 1000}});
        QCOMPARE(WorkLine->cpcount, 1);
        // Each move makes a new tear preview toward the pointer; the commit copies the preview's
        // points exactly.
        hover({1100, 1000});
        hover({1200, 1000});
        const int n = WorkLine2->cpcount;
        QVERIFY(n >= 2);
        QCOMPARE(WorkLine2->LineType, LTtearer);
        std::vector<TPointF> tear;
        for (int i = 0; i < n; ++i)
            tear.push_back(WorkLine2->data.CP[i].Pos);
        rightClick();
        QCOMPARE(WorkLine->cpcount, 0);
        QCOMPARE(WorkLine2->cpcount, 0);
        QCOMPARE(CrackPaths.ct, 5);
        QCOMPARE(Path(4).ct, n);
        for (int i = 0; i < n; ++i)
            QVERIFY(Exactly(Path(4).pn[i].Pos, tear[size_t(i)]));
        QVERIFY(EnergiesAre1000(4, 5));
    }

    void tearWalksFromItsStart()
    {
        Tooline line;
        // A far target, so the walk ends by its own limit: steps of about 20 units, each taken
        // along its own direction, and 99 points at most.
        GenerateTearPath(line, P(100, 100), P(100000, 100));
        QCOMPARE(line.LineType, LTtearer);
        QVERIFY(line.cpcount >= 2 && line.cpcount <= 99);
        QVERIFY(Exactly(line.data.CP[0].Pos, P(100, 100)));
        QCOMPARE(line.data.CP[0].Dir, 0.0f);
        for (int i = 1; i < line.cpcount; ++i) {
            const TCtrlPoint &a = line.data.CP[i - 1], &b = line.data.CP[i];
            QVERIFY(std::abs(std::hypot(b.Pos.X - a.Pos.X, b.Pos.Y - a.Pos.Y) - 20.0f) < 1.0f);
            QVERIFY(Near(b.Pos, P(a.Pos.X + 20 * std::cos(b.Dir), a.Pos.Y + 20 * std::sin(b.Dir)), 1.0f));
        }
        // A first step that already passes the target is not kept.
        GenerateTearPath(line, P(100, 100), P(105, 100));
        QCOMPARE(line.cpcount, 1);
    }

    void tearsReachNinetyNinePointsAndNoMore()
    {
        int longest = 0;
        // Over 200 seeds no tear exceeds 99 points, and at least one reaches exactly 99.
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            platform::Randomize(seed);
            Tooline line;
            GenerateTearPath(line, P(100, 100), P(100000, 100));
            QVERIFY2(line.cpcount <= 99, qPrintable(QString::number(seed)));
            longest = std::max(longest, int(line.cpcount));
        }
        QCOMPARE(longest, 99);
    }

    void openSplineEndsExactlyAtItsLastPoint()
    {
        Tooline line;
        line.LineType = LTbSPLine;
        for (const TPointF &p : {P(100, 100), P(700, 1300), P(1900, 100)})
            line.AddCtrlPoint(p, 0);
        // The last of the 200 samples equals the last control point, and the committed node 99
        // keeps it exactly.
        const Tcp200 s = line.GetSmoothPoints(0, 2, 1.0, 0.0, 0.0);
        QVERIFY(Exactly(s.p[199].Pos, P(1900, 100)));
        QVERIFY(CommitCurveLine(line));
        const TcrackPathA &path = Path(4);
        QCOMPARE(path.ct, 100);
        QVERIFY(Exactly(path.pn[99].Pos, P(1900, 100)));
    }

    void tearOfOnePointCommitsNothing()
    {
        Form1->SpeedButton_teaser->click();
        draw({{800, 1000}});
        // A pointer 5 away gives a one-point tear, which a right click discards without
        // committing.
        hover({805, 1000});
        QCOMPARE(WorkLine2->cpcount, 1);
        rightClick();
        QCOMPARE(WorkLine->cpcount, 0);
        QCOMPARE(CrackPaths.ct, 4);
    }

    void tearerClickReplacesItsStart()
    {
        Form1->SpeedButton_teaser->click();
        // The tearer keeps only its start, and each click replaces it.
        draw({{300, 1000}, {500, 1200}});
        QCOMPARE(WorkLine->cpcount, 1);
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(500, 1200)));
    }

    void ellipseKeepsCentreAndOneRimPoint()
    {
        Form1->SpeedButton_Ellipse->click();
        // The ellipse keeps the centre and the latest rim point: the third click replaces the
        // second.
        draw({{1000, 1000}, {1300, 1000}, {1000, 1200}});
        QCOMPARE(WorkLine->cpcount, 2);
        QVERIFY(Exactly(WorkLine->data.CP[1].Pos, P(1000, 1200)));
        hover({1400, 1000});
        QCOMPARE(WorkLine2->cpcount, 3);  // the ellipse through the pointer
    }

    void toolButtonsSetModeAndLines()
    {
        struct Case {
            QToolButton *button;
            TmouseMode mode;
            TLineType type;
        };
        // Each pen button, with the mouse mode and line type it must set; one point is drawn
        // before each click to show that the click clears both working lines.
        const Case cases[] = {{Form1->SpeedButton_polyline, mmpolyline, LTpolyline},
                              {Form1->SpeedButton_teaser, mmtearer, LTtearer},
                              {Form1->SpeedButton_spregion, mmSpRegion, LTSpRegion},
                              {Form1->SpeedButton_polygon, mmPolygon, LTPolygon},
                              {Form1->SpeedButton_Ellipse, mmRound, LTEllipse},
                              {Form1->SpeedButton_spline, mmBSPLine, LTbSPLine}};
        for (const Case &c : cases) {
            draw({{400, 400}});
            c.button->click();
            QCOMPARE(MouseMode, c.mode);
            QCOMPARE(WorkLine->LineType, c.type);
            QCOMPARE(WorkLine->cpcount, 0);
            QCOMPARE(WorkLine2->cpcount, 0);
            QVERIFY(c.button->isChecked());
        }
        // "Region" keeps the line being drawn, "Line" discards it.
        draw({{400, 400}});
        Form1->SpeedButton_regionpicker->click();
        QCOMPARE(MouseMode, mmRegionPicker);
        QCOMPARE(WorkLine->cpcount, 1);
        Form1->SpeedButton_linepicker->click();
        QCOMPARE(MouseMode, mmLinePicker);
        QCOMPARE(WorkLine->cpcount, 0);
    }

    void linePickerTogglesPathAndLayerIsRedrawn()
    {
        straight({300, 1000}, {1700, 1000});
        // The press that committed redrew the vector layer.
        QVERIFY(qAlpha(Form1->Image_vector->Bitmap.pixel(1000, 1000)) > 0);
        Form1->SpeedButton_linepicker->click();
        // A click 5 below selects the path and redraws it in the selection colour; 5 above toggles
        // it off; 30 away changes nothing.
        click({1000, 1005});
        QVERIFY(Path(4).Selected);
        QCOMPARE(Form1->Image_vector->Bitmap.pixel(1000, 1000), DisplayOption.ColorLineSelected);
        click({1000, 995});
        QVERIFY(!Path(4).Selected);
        click({1000, 1030});  // too far
        QVERIFY(!Path(4).Selected);
    }

    void ctrlDragInTearerModeMovesStartAndTear()
    {
        Form1->SpeedButton_teaser->click();
        draw({{800, 1000}});
        hover({1200, 1000});
        const int n = WorkLine2->cpcount;
        // A Ctrl drag by (0, 200) moves the start from (800, 1000) to (800, 1200) and shifts every
        // tear point by the same amount, without making a new tear.
        const TPointF end = WorkLine2->data.CP[n - 1].Pos;
        QTest::mousePress(Box(), Qt::LeftButton, Qt::ControlModifier, QPoint(500, 500));
        QTest::mouseMove(Box(), QPoint(500, 700));
        QTest::mouseRelease(Box(), Qt::LeftButton, Qt::ControlModifier, QPoint(500, 700));
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(800, 1200)));
        QCOMPARE(WorkLine2->cpcount, n);
        QVERIFY(Exactly(WorkLine2->data.CP[0].Pos, P(800, 1200)));
        QVERIFY(Exactly(WorkLine2->data.CP[n - 1].Pos, P(end.X, end.Y + 200)));
    }

    void regionPickerSelectsOneRegion()
    {
        Form1->SpeedButton_polygon->click();
        draw({{400, 400}, {800, 400}, {800, 800}, {400, 800}});
        rightClick();
        // The square plus the border gives at least an inner and an outer region; a click inside
        // selects only the region FindRegionAt reports for that point, and a click outside every
        // region clears all selection.
        QVERIFY(BuildRegionsFromCrackPaths(nullptr) >= 2);
        Form1->SpeedButton_regionpicker->click();
        click({600, 600});
        const int inner = FindRegionAt(P(600, 600));
        QVERIFY(inner >= 0);
        QCOMPARE(Form1->Label_SelectedRegion->text(), QStringLiteral("Region:%1").arg(inner));
        for (int i = 0; i < Regions.CT; ++i)
            QCOMPARE(Regions.GP[i].Selected, i == inner);
        click({20, 20});
        for (int i = 0; i < Regions.CT; ++i)
            QVERIFY(!Regions.GP[i].Selected);
    }

    void regionPickerOutsideEveryRegion()
    {
        Form1->SpeedButton_regionpicker->click();
        click({20, 20});
        // With no regions built, no region is found and the label shows -1.
        QCOMPARE(Form1->Label_SelectedRegion->text(), QStringLiteral("Region:-1"));
    }

    void magnifierListsPathEndsNear()
    {
        Form1->SpeedButton_mag->click();
        QCOMPARE(MouseMode, mmMag);
        QVERIFY(FormMag->isVisible());
        // At scale 2, the click at (60, 60) is 10 units from the corner (50, 50), which the
        // magnifier shows 20 pixels up and left of its centre (400, 400).
        FormMag->NumberBoxscale->setValue(2.0);
        Form1->Memo1->clear();
        click({60, 60});
        const QStringList lines = Form1->Memo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);  // path 0 starts and path 3 ends at the corner
        QVERIFY(lines[0].startsWith(QStringLiteral("ID 0 Length")));
        QVERIFY(lines[1].startsWith(QStringLiteral("ID 3 Length")));
        // The clicked point lands at (400, 400) of the magnifier's picture:
        // the corner (50, 50) at scale 2 lies 20 pixels up and left of it.
        const QImage &mag = FormMag->Image_mag->Bitmap;
        QCOMPARE(mag.size(), QSize(2000, 2000));
        // Samples 100 pixels along each path from the corner, and one spot off both paths that
        // must stay transparent.
        QVERIFY(qAlpha(mag.pixel(380 + 100, 380)) > 0);   // path 0 runs right from the corner
        QVERIFY(qAlpha(mag.pixel(380, 380 + 100)) > 0);   // path 3 runs down to it
        QCOMPARE(qAlpha(mag.pixel(300, 300)), 0);
        hover({700, 800});
        QCOMPARE(WorkLine->cpcount, 1);
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(700, 800)));
    }

    void statusShowsCursorPosition()
    {
        hover({123, 456});
        QCOMPARE(Form1->Label_SBXY->text(), QStringLiteral("Cursor Pos: X123 Y456"));
        // Fractions are cut toward zero, also left of and above the picture.
        const struct {
            QPointF at;
            const char *text;
        } cases[] = {{{123.9, 456.5}, "Cursor Pos: X123 Y456"}, {{-5.7, 3.2}, "Cursor Pos: X-5 Y3"},
                     {{-0.4, -0.9}, "Cursor Pos: X0 Y0"}};
        for (const auto &c : cases) {
            QMouseEvent me(QEvent::MouseMove, c.at, Box()->mapToGlobal(c.at), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(Box(), &me);
            QCOMPARE(Form1->Label_SBXY->text(), QString::fromLatin1(c.text));
        }
    }

    void fullDrawingRefusesCommitAndKeepsIt()
    {
        straight({300, 1000}, {1700, 1000});
        // Short filler paths fill the list until two slots are left.
        TcrackPathA filler = InitCrackPath();
        filler.ct = 2;
        filler.pn[0].Pos = P(10, 10);
        filler.pn[1].Pos = P(20, 10);
        while (CrackPaths.ct < MaxCrackPaths - 2)
            QVERIFY(AddCrackPath(filler));
        // The paths as bytes, so the refused commit is shown to change nothing at all.
        const QByteArray before = CrackPathsToBytes(CrackPaths);
        // The new path and two pieces need 3 slots; 2 are left.
        draw({{1000, 500}, {1000, 1500}});
        rightClick();
        QCOMPARE(CrackPathsToBytes(CrackPaths), before);
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QCOMPARE(WorkLine->cpcount, 2);  // kept, so nothing drawn is lost
        // A line crossing nothing still fits.
        Form1->SpeedButton_spline->click();
        draw({{1200, 1200}, {1400, 1400}});
        rightClick();
        // The pen click dropped the kept line; the new line crosses nothing and takes one slot.
        QCOMPARE(CrackPaths.ct, MaxCrackPaths - 1);
    }

    void gridOverlayFollowsTheOption()
    {
        QImage img(2000, 2000, QImage::Format_ARGB32);
        auto paint = [&img] {
            img.fill(0xFFFFFFFFu);
            QPainter c(&img);
            Form1->PaintBox1Paint(c, QRectF(0, 0, 2000, 2000));
        };
        DisplayOption.showgrid = false;
        paint();
        QCOMPARE(img.pixel(500, 300), 0xFFFFFFFFu);
        DisplayOption.showgrid = true;
        paint();
        bool marked = false;
        // Searches 40 rows, since a dashed line can leave a gap at any single pixel.
        for (int y = 290; y < 330 && !marked; ++y)
            marked = img.pixel(500, y) != 0xFFFFFFFFu;
        QVERIFY(marked);  // the dashed quarter line x = 500
    }

    void guideFigureHasItsLinesEllipsesAndRays()
    {
        QImage img(2000, 2000, QImage::Format_ARGB32);
        // True if any pixel in the 9 x 9 block around the point is not white.
        auto markedNear = [&img](double x, double y) {
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx)
                    if (img.pixel(int(x) + dx, int(y) + dy) != 0xFFFFFFFFu)
                        return true;
            return false;
        };
        // Any style but 10 only sets the stroke.
        img.fill(0xFFFFFFFFu);
        {
            QPainter c(&img);
            DrawOverlays(c, 3);
            // Style 3 leaves a pen of alpha 0xA0 and width 1, and the picture stays all white.
            QCOMPARE(c.pen().color().rgba(), 0xA0404040u);
            QCOMPARE(c.pen().widthF(), 1.0);
        }
        QCOMPARE(img, [] {
            QImage w(2000, 2000, QImage::Format_ARGB32);
            w.fill(0xFFFFFFFFu);
            return w;
        }());
        {
            QPainter c(&img);
            // Style 10 draws a solid figure: quarter lines at 500, 1000 and 1500, four nested
            // ellipses and 16 rays around the centre.
            DrawOverlays(c, 10);
            QCOMPARE(c.pen().style(), Qt::SolidLine);
        }
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(markedNear(500.0 * i, 60));   // vertical quarter lines
            QVERIFY(markedNear(60, 500.0 * i));   // horizontal ones
        }
        const double a30 = std::numbers::pi / 6.0;
        for (int i = 0; i <= 3; ++i) {
            // Radii 1000, 750, 500 and 250, each sampled at 30 degrees.
            const double r = 1000.0 - 250.0 * i;  // nested ellipses, circles on a square picture
            QVERIFY2(markedNear(1000 + r * std::cos(a30), 1000 + r * std::sin(a30)), qPrintable(QString::number(i)));
        }
        for (int k = 0; k < 16; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 16.0;
            // Each ray is sampled at radius 690, and the point halfway to the next ray must stay
            // white.
            QVERIFY2(markedNear(1000 + 690 * std::cos(a), 1000 + 690 * std::sin(a)), qPrintable(QString::number(k)));
            const double between = a + std::numbers::pi / 16.0;  // halfway to the next ray
            QVERIFY2(!markedNear(1000 + 690 * std::cos(between), 1000 + 690 * std::sin(between)),
                     qPrintable(QString::number(k)));
        }
    }

    // A scripted drawing, grabbed; kept where QUORVANI_SCREENSHOTS points.
    void aControlPointWinsOverANearerPathEnd()
    {
        straight({300, 1000}, {1700, 1000});
        Form1->SpeedButton_spline->click();
        // (330, 1010) is sqrt(900 + 100), about 31.6, from the path start (300, 1000), which is
        // beyond the snap distance of 20.
        draw({{330, 1010}});  // 31.6 from the path's start: not snapped
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(330, 1010)));
        // 12.6 from the path end, 19.0 from the control point: a drag, no new point.
        QTest::mousePress(Box(), Qt::LeftButton, {}, QPoint(312, 1004));
        // Both targets are within 20 of the press, and the control point is taken first even
        // though the path end is nearer.
        QVERIFY(DraggingCP);
        QCOMPARE(WorkLine->DraggingCPID, 0);
        QCOMPARE(WorkLine->cpcount, 1);
        QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(312, 1004));
        QVERIFY(Exactly(WorkLine->data.CP[0].Pos, P(330, 1010)));
    }

    void rightClickOnOnePointInEveryPen_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keepsLines");
        // In the pens a right click drops a single point; in the pickers it leaves the line alone.
        QTest::newRow("spline") << "SpeedButton_spline" << false;
        QTest::newRow("closed spline") << "SpeedButton_spregion" << false;
        QTest::newRow("polyline") << "SpeedButton_polyline" << false;
        QTest::newRow("polygon") << "SpeedButton_polygon" << false;
        QTest::newRow("ellipse") << "SpeedButton_Ellipse" << false;
        QTest::newRow("line picker") << "SpeedButton_linepicker" << true;
        QTest::newRow("region picker") << "SpeedButton_regionpicker" << true;
    }

    void rightClickOnOnePointInEveryPen()
    {
        QFETCH(QString, button);
        QFETCH(bool, keepsLines);
        Form1->findChild<QToolButton *>(button)->click();
        if (keepsLines) {
            // The pickers add nothing themselves: the line comes from before.
            WorkLine->AddCtrlPoint(P(500, 500), 0);
            WorkLine2->assign(*WorkLine);
        } else {
            draw({{500, 500}});
        }
        QCOMPARE(WorkLine->cpcount, 1);
        Form1->Label_countinfo->clear();
        rightClick();
        QCOMPARE(WorkLine->cpcount, keepsLines ? 1 : 0);
        QCOMPARE(CrackPaths.ct, 4);
        QCOMPARE(Form1->Label_countinfo->text(), QStringLiteral("Line Count:4, Region Count:0, Cell Count:0"));
        WorkLine->clear();
        WorkLine2->clear();
    }

    void countLabelShowsTheCellPlan()
    {
        // The label reads the cell count from CellPlan.ct whenever a move refreshes it; after
        // ClearCells, a right click shows 0.
        CellPlan.ct = 7;
        hover({500, 500});
        QCOMPARE(Form1->Label_countinfo->text(), QStringLiteral("Line Count:4, Region Count:0, Cell Count:7"));
        ClearCells();
        rightClick();
        QCOMPARE(Form1->Label_countinfo->text(), QStringLiteral("Line Count:4, Region Count:0, Cell Count:0"));
    }

    void mouseDoesNothingWithoutAProject()
    {
        draw({{400, 400}, {600, 400}});
        const QString xy = Form1->Label_SBXY->text();
        // With no open project, clicks, drags, the wheel, right clicks and even the cursor text
        // are ignored; ProjectOpen is set back at the end so the rest of the run has a project.
        ProjectOpen = false;
        const float width = WorkLine->data.BaseWidth;
        draw({{800, 800}});
        QTest::mousePress(Box(), Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mouseRelease(Box(), Qt::LeftButton, {}, QPoint(400, 400));
        wheel(120);
        rightClick();
        QVERIFY(!DraggingCP);
        QCOMPARE(WorkLine->cpcount, 2);
        QCOMPARE(WorkLine->data.BaseWidth, width);
        QCOMPARE(CrackPaths.ct, 4);
        QCOMPARE(Form1->Label_SBXY->text(), xy);
        // The keys still act.
        QTest::keyClick(Form1, Qt::Key_Escape);
        QCOMPARE(WorkLine->cpcount, 0);
        ProjectOpen = true;
    }

    void screenshot()
    {
        straight({150, 700}, {1850, 700});
        Form1->SpeedButton_spline->click();
        draw({{200, 300}, {600, 900}, {1000, 400}, {1400, 1100}, {1800, 600}});
        rightClick();
        Form1->SpeedButton_polygon->click();
        draw({{300, 1200}, {900, 1000}, {800, 1700}, {350, 1600}});
        rightClick();
        Form1->SpeedButton_Ellipse->click();
        draw({{1400, 1400}});
        hover({1650, 1400});
        rightClick();
        // A fixed seed makes the tear in the screenshot the same on each run.
        platform::Randomize(3);
        Form1->SpeedButton_teaser->click();
        draw({{1000, 1900}});
        hover({1100, 1300});
        rightClick();
        BuildRegionsFromCrackPaths(nullptr);
        Form1->SpeedButton_regionpicker->click();
        click({1400, 1450});
        QVERIFY(Form1->Label_SelectedRegion->text() != QStringLiteral("Region:-1"));
        Form1->SpeedButton_spline->click();
        draw({{400, 150}, {800, 250}});
        hover({1200, 150});
        // The grab is taken at scale 0.45 and a fixed window size; the scale is set back before
        // the check below, so a failing check cannot leave later tests at 0.45.
        Form1->track_mainscale->SetValue(0.45);
        Form1->resize(1200, 960);
        QApplication::processEvents();
        const QImage shot = Form1->grab().toImage();
        Form1->track_mainscale->SetValue(1.0);
        QVERIFY(!shot.isNull());
        SaveScreenshot(shot, QStringLiteral("pen-tools.png"));
    }
};

QUORVANI_TEST_MAIN(TestPenTools)
#include "tst_pentools.moc"
