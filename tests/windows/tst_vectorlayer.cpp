// The main window's vector layer is kept between redraws: after every press
// and command it shows exactly what a full redraw of the drawing draws.
#include "WindowTestSupport.h"

#include "ufMag.h"

#include "OOBasic2026.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <functional>

namespace {

// This image is the reference: the whole drawing drawn afresh at scale 1 from the origin, the same
// size as the kept layer.
QImage fullRedraw()
{
    QImage img(Form1->Image_vector->Bitmap.size(), QImage::Format_ARGB32);
    DrawCrackPaths(img, TPointF(0, 0), 1.0f);
    return img;
}

TShiftState buttons(bool left)
{
    // Exactly one button is set, left or right.
    TShiftState s;
    (left ? s.Left : s.Right) = true;
    return s;
}

void press(bool left, float x, float y) { Form1->PaintBox1MouseDown(left ? mbLeft : mbRight, buttons(left), x, y); }

// Without held, the move has no buttons down, as a hover does.
void move(float x, float y, bool held = false) { Form1->PaintBox1MouseMove(held ? buttons(true) : TShiftState(), x, y); }

// A release is always of the left button.
void release(float x, float y) { Form1->PaintBox1MouseUp(mbLeft, buttons(true), x, y); }

void key(int k, QChar c = QChar())
{
    // The key is sent with no modifier keys.
    Form1->FormKeyDown(k, c, TShiftState());
}

// What the window shows once its pending paints are done: its painted pixels
// as they stand, not a fresh rendering. A paint may ask for another.
QImage onScreen()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // This grabs the window's pixels from the screen, not from a render.
    return Form1->screen()->grabWindow(Form1->winId()).toImage();
}

}  // namespace

class TestVectorLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    // The steps run in order on one drawing, so each step starts from what the ones before it
    // left. After each step, the kept layer must equal a full redraw, and the step's name is the
    // failure message.
    void followsEveryCommand()
    {
        QTemporaryDir dir;
        // The file lives in the test's temporary folder and is used only by the save and load
        // step.
        const QString file = dir.filePath(QStringLiteral("d.VLdata"));
        struct Step {
            const char *what;
            std::function<void()> act;
        };
        const Step steps[] = {
            {"a press on a fresh drawing", [] { press(true, 400, 400); }},
            {"a polyline committed across the drawing",
             [] {
                 Form1->SpeedButton_polylineClick();
                 // The polyline runs from (10, 300) to (1990, 1700). The right press commits it.
                 press(true, 10, 300);
                 press(true, 1990, 1700);
                 press(false, 1990, 1700);
             }},
            {"a spline committed across it",
             [] {
                 Form1->SpeedButton_splineClick();
                 for (TPointF p : {TPointF(300, 1900), TPointF(900, 200), TPointF(1500, 1800)})
                     press(true, p.X, p.Y);
                 press(false, 1500, 1800);
             }},
            {"a path picked", [] {
                 Form1->SpeedButton_linepickerClick();
                 // Halfway along x, at t = 990 / 1980 = 0.5, the polyline is at y = 300 + 700 =
                 // 1000. The press lands on the line and picks it.
                 press(true, 1000, 300 + 1400.0f * 990 / 1980);
             }},
            {"the picked path deleted", [] { Form1->Button_dellineClick(); }},
            {"line ids shown at the next press", [] {
                 // Display options take effect at the next press, so a press follows each change.
                 DisplayOption.showlineid = true;
                 press(true, 5, 5);
             }},
            {"a wider line in another colour", [] {
                 DisplayOption.CrackPathDrawSize = 5.5f;
                 DisplayOption.ColorLineBasic = 0xFF8040C0u;
                 press(true, 5, 5);
             }},
            {"Trim All", [] { Form1->Button1Click(); }},
            {"saved, cleared and loaded again", [&file] {
                 TestDialogs().FileAnswers = QStringList{file};
                 Form1->Button_SaveRegionClick();
                 // The clear asks for confirmation; the scripted answer says yes.
                 TestDialogs().ConfirmAnswers = QList<bool>{true};
                 Form1->Button_clearClick();
                 TestDialogs().FileAnswers = QStringList{file};
                 Form1->Button_LoadRegionClick();
             }},
            {"the layer painted over elsewhere", [] {
                 // The layer is overwritten with green, so the next press must rebuild it whole
                 // rather than patch it.
                 Form1->Image_vector->Bitmap.fill(0xFF00FF00u);
                 press(true, 5, 5);
             }},
        };
        for (const Step &s : steps) {
            s.act();
            QVERIFY2(Form1->Image_vector->Bitmap == fullRedraw(), s.what);
        }
        // The display options are reset so the next slot starts from the defaults.
        SetDefaultDisplayOption();
    }

    // The canvas repaints only where its drawing can have changed; what it
    // shows must be what a repaint of the whole canvas shows.
    void canvasShowsWhatAWholeRepaintShows_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("at full size") << 1.0;
        // Shrunk, the working line is one device pixel wide: a thin line.
        QTest::newRow("at half size") << 0.5;
    }

    void canvasShowsWhatAWholeRepaintShows()
    {
        QFETCH(double, scale);
        // Each row sets its own scale; the slot resets it to 1 at the end.
        Form1->track_mainscale->SetValue(scale);
        // The drawing is cleared and given one straight path, and the layer is redrawn, so every
        // row starts from the same picture.
        Form1->ClearDrawingConfirmed();
        AddCrackPath(Straight({100, 600}, {700, 650}));
        Form1->RedrawVectorLayer();
        struct Step {
            const char *what;
            std::function<void()> act;
        };
        const Step steps[] = {
            {"a first spline point", [] {
                 Form1->SpeedButton_splineClick();
                 press(true, 300, 300);
             }},
            {"the preview follows the pointer", [] { move(360, 330); }},
            {"more points", [] {
                 press(true, 420, 350);
                 move(500, 280);
                 press(true, 500, 280);
                 move(520, 420);
             }},
            {"a point dragged", [] {
                 press(true, 420, 350);
                 move(440, 390, true);
                 move(470, 330, true);
                 release(470, 330);
             }},
            {"the same press again", [] { press(true, 520, 420); }},
            {"committed", [] { press(false, 520, 420); }},
            {"Escape after an ellipse begun", [] {
                 Form1->SpeedButton_EllipseClick();
                 press(true, 200, 200);
                 move(260, 240);
                 // Escape abandons the ellipse that was begun, and the next step starts a fresh
                 // one.
                 key(Qt::Key_Escape);
             }},
            {"an ellipse with its point count", [] {
                 press(true, 200, 200);
                 move(260, 240);
                 press(true, 260, 240);
                 move(300, 180);
             }},
            {"a path picked", [] {
                 Form1->SpeedButton_linepickerClick();
                 press(true, 400, 625);
             }},
            {"the guides hidden between two moves", [] {
                 Form1->SpeedButton_polylineClick();
                 press(true, 50, 50);
                 DisplayOption.showgrid = false;
                 move(90, 70);
             }},
            {"the guides shown again", [] {
                 DisplayOption.showgrid = true;
                 move(95, 75);
             }},
            {"a path added under the working line and a region's outline", [] {
                 // Both are the canvas's own wide lines; the layer below
                 // repaints only the tiles of the new path, which cut through them.
                 TGiantPoly &g = Regions.GP[0];
                 // Region 0 is rebuilt as four corners and selected, and CT = 1 makes it the only
                 // region.
                 g.ct = 0;
                 for (TPointF p : {TPointF(150, 450), TPointF(650, 470), TPointF(640, 720), TPointF(160, 700)})
                     g.P[g.ct++] = p;
                 g.Selected = true;
                 Regions.CT = 1;
                 Form1->SpeedButton_polylineClick();
                 press(true, 100, 520);
                 press(true, 700, 545);
                 // The working line's paint happens here, before the path is added under it.
                 QCoreApplication::processEvents();
                 AddCrackPath(Straight({380, 560}, {420, 680}));
                 Form1->RedrawVectorLayer();
             }},
            {"the wheel and a key", [] {
                 bool handled = false;
                 // A wheel step of 120 is passed together with a key and a press, to check that
                 // they leave no stale pixels.
                 Form1->PaintBox1MouseWheel(TShiftState(), 120, handled);
                 key(Qt::Key_S, QLatin1Char('s'));
                 press(true, 150, 60);
             }},
        };
        for (const Step &s : steps) {
            s.act();
            const QImage shown = onScreen();
            QVERIFY(!shown.isNull());
            // A repaint of everything under the canvas's scroll box.
            Form1->LayerStack->update();
            QVERIFY2(shown == onScreen(), s.what);
        }
        // The regions, display options and scale are restored for the slots that follow.
        Regions.CT = 0;
        SetDefaultDisplayOption();
        Form1->track_mainscale->SetValue(1.0);
    }
};

QUORVANI_TEST_MAIN(TestVectorLayer)
#include "tst_vectorlayer.moc"
