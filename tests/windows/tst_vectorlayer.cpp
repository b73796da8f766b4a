// The main window's vector layer is kept between redraws: after every press
// and command it shows exactly what a full redraw of the drawing draws.
#include "WindowTestSupport.h"

#include "ufMag.h"

#include "OOBasic2026.h"
#include "ooGlassCrack.h"

#include <QPlainTextEdit>
#include <functional>

namespace {

QImage fullRedraw()
{
    QImage img(Form1->Image_vector->Bitmap.size(), QImage::Format_ARGB32);
    DrawCrackPaths(img, TPointF(0, 0), 1.0f);
    return img;
}

TShiftState buttons(bool left)
{
    TShiftState s;
    (left ? s.Left : s.Right) = true;
    return s;
}

void press(bool left, float x, float y) { Form1->PaintBox1MouseDown(left ? mbLeft : mbRight, buttons(left), x, y); }

}  // namespace

class TestVectorLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    void followsEveryCommand()
    {
        QTemporaryDir dir;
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
                 press(true, 1000, 300 + 1400.0f * 990 / 1980);
             }},
            {"the picked path deleted", [] { Form1->Button_dellineClick(); }},
            {"line ids shown at the next press", [] {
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
                 TestDialogs().ConfirmAnswers = QList<bool>{true};
                 Form1->Button_clearClick();
                 TestDialogs().FileAnswers = QStringList{file};
                 Form1->Button_LoadRegionClick();
             }},
            {"the layer painted over elsewhere", [] {
                 Form1->Image_vector->Bitmap.fill(0xFF00FF00u);
                 press(true, 5, 5);
             }},
        };
        for (const Step &s : steps) {
            s.act();
            QVERIFY2(Form1->Image_vector->Bitmap == fullRedraw(), s.what);
        }
        SetDefaultDisplayOption();
    }
};

QUORVANI_TEST_MAIN(TestVectorLayer)
#include "tst_vectorlayer.moc"
