// The PLT import window: a plot file made here goes into the painting and the vector layer.
#include "WindowTestSupport.h"

#include "Controls.h"
#include "UFloadplt.h"
#include "Unit1.h"
#include "ufabout.h"

#include "OODrawing.h"
#include "ooGlassCrack.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Writes the bytes into the test documents folder under the given name and returns the full path.
// It returns an empty string when the file cannot be opened or not every byte was written, so
// callers check for an empty path before using it.
QString writePlot(const QString &name, const QByteArray &text)
{
    const QString path = QDir(TestDocuments().path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

// The vector layer's bitmap, returned by reference, so a test can fill it directly and compare it
// before and after an import.
QImage &vectorLayer() { return Form1->Image_vector->Bitmap; }

// A rectangle 100 x 50 plotter units with a line down its middle: fitted into
// 2000 x 2000 it spans 2000 x 1000 from (0, 500).
const QByteArray Box = "IN;\r\nSP1;\r\nPU0 0;\r\nPD100 0;\r\nPD100 50;\r\nPD0 50;\r\nPD0 0;\r\nPU50 0;\r\nPD50 50;\r\nSP0;\r\n";
}  // namespace

class TestPltImport : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests; the loader window checked below is a child of Form1, so the main
    // window is shown first.
    void initTestCase()
    {
        ShowMainWindow();
        fabout->hide();
    }

    // Each test checks Messages only for what its own import reported, so the list is emptied
    // before each test. Queued file answers and recorded file requests are left as they are.
    void init() { TestDialogs().Messages.clear(); }

    // Checks the loader's fixed layout and the limits of its spin boxes. Each box is driven past
    // both ends to show that it clamps, then put back to its starting value so later tests start
    // from the defaults.
    void layoutAndBounds()
    {
        QVERIFY(Floadplt);
        QCOMPARE(Floadplt->windowTitle(), QStringLiteral("PLT Loader"));
        QCOMPARE(Floadplt->parentWidget(), static_cast<QWidget *>(Form1));
        QVERIFY(Floadplt->isWindow());
        QVERIFY(!Floadplt->isVisible());  // no command shows it
        QCOMPARE(Floadplt->size(), QSize(294, 289));
        const QList<QPair<const char *, QString>> labels = {
            {"Label1", "Line Size (mm)"}, {"Label2", "Head (Percent)"}, {"Label3", "Tail "}};
        for (const auto &[name, text] : labels) {
            auto *l = Floadplt->findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY2(l, name);
            QCOMPARE(l->text(), text);
        }
        QCOMPARE(Floadplt->CheckBox_Spline->text(), QStringLiteral("Spline Mode"));
        QVERIFY(!Floadplt->CheckBox_Spline->isChecked());
        QCOMPARE(Floadplt->Button_importPlt->text(), QStringLiteral("Load PLT"));
        QCOMPARE(Floadplt->Button_importPlt->geometry(), QRect(120, 192, 80, 41));

        // Expected minimum, maximum, starting value and step of each box. For example, the width
        // box holds 0.1 to 5.0 and starts at 1.5 with steps of 0.5, so setValue(100.0) leaves 5.0
        // and setValue(-3.0) leaves 0.1.
        struct Box {
            QDoubleSpinBox *box;
            double lo, hi, value, step;
        } boxes[] = {{Floadplt->SpinBox_defaultWidth, 0.1, 5.0, 1.5, 0.5},
                     {Floadplt->SpinBox_defaultHead, 0.01, 0.5, 0.1, 0.1},
                     {Floadplt->SpinBox_DefaultTail, 0.01, 0.5, 0.15, 0.1}};
        for (const Box &b : boxes) {
            QCOMPARE(b.box->minimum(), b.lo);
            QCOMPARE(b.box->maximum(), b.hi);
            QCOMPARE(b.box->value(), b.value);
            QCOMPARE(b.box->singleStep(), b.step);
            b.box->setValue(100.0);
            QCOMPARE(b.box->value(), b.hi);
            b.box->setValue(-3.0);
            QCOMPARE(b.box->value(), b.lo);
            b.box->setValue(b.value);
        }
    }

    // No file answer is queued, so the chooser comes back with nothing, like a cancel. The old
    // imported lines, the painting's line count and every pixel of the layer must stay as they
    // were, and the window stays open.
    void cancellingChangesNothing()
    {
        PltLines = QStringList{QStringLiteral("kept")};
        // Filled with the same transparent white that later checks read as the painting's
        // background, so the comparison starts from a known picture.
        vectorLayer().fill(0x00FFFFFFu);
        const QImage before = vectorLayer().copy();
        const size_t lines = Painting->lines.size();
        Floadplt->show();
        Floadplt->Button_importPlt->click();
        // The request is recorded under the chooser's title even though it returned no file.
        QCOMPARE(TestDialogs().FileRequests.last(), QStringLiteral("Load PLT"));
        QCOMPARE(PltLines, QStringList{QStringLiteral("kept")});
        QCOMPARE(Painting->lines.size(), lines);
        QVERIFY(vectorLayer() == before);
        QVERIFY(Floadplt->isVisible());
    }

    // Imports the 100 x 50 box with width 2.5 and spline mode on. PU0 0 followed by four PD
    // commands gives the frame's 5 points, and PU50 0 then PD50 50 gives the middle line's 2.
    // Scaled by 20 into 2000 x 2000 and centred, the middle line starts at (1000, 500).
    void importsIntoThePaintingAndTheVectorLayer()
    {
        const QString file = writePlot("box.plt", Box);
        QVERIFY(!file.isEmpty());
        // Remembered to show that the import leaves the drawing's crack paths alone.
        const int32_t paths = CrackPaths.ct;
        Floadplt->show();
        Floadplt->SpinBox_defaultWidth->setValue(2.5);
        Floadplt->CheckBox_Spline->setChecked(true);
        SaveScreenshot(Floadplt, "plt-loader.png");

        // The queued path is what the chooser returns when the button asks for a file.
        TestDialogs().FileAnswers << file;
        Floadplt->Button_importPlt->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        // The command lines that were imported; "IN;" and "SP1;" are not kept.
        QCOMPARE(PltLines.size(), 7);
        // Seven lines remain, so the closing SP0; is dropped as well: the first kept line is PU0
        // 0; and the last is PD50 50;.
        QCOMPARE(PltLines[0], QStringLiteral("PU0 0;"));
        QCOMPARE(PltLines[6], QStringLiteral("PD50 50;"));
        QCOMPARE(Painting->lines.size(), size_t(2));
        QCOMPARE(Painting->lines[0]->cpcount, 5);
        QCOMPARE(Painting->lines[1]->cpcount, 2);
        QCOMPARE(Painting->lines[0]->data.BaseWidth, 2.5f);
        QCOMPARE(int(Painting->lines[0]->data.CP[1].PointType), 0);  // spline mode: ordinary points
        QCOMPARE(Painting->lines[1]->data.CP[0].Pos.X, 1000.0f);
        QCOMPARE(Painting->lines[1]->data.CP[0].Pos.Y, 500.0f);
        QCOMPARE(CrackPaths.ct, paths);  // the drawing is not touched

        const QImage &img = vectorLayer();
        QCOMPARE(img.pixel(500, 200), 0x00FFFFFFu);  // the painting's background
        // The middle line runs from (1000, 500) to (1000, 1500), so a small square around (1000,
        // 1000) must hold a dark pixel.
        QVERIFY(HasDarkPixel(img, 998, 1003, 998, 1003));           // the middle line
        QCOMPARE(img.pixel(0, 200), 0xFFFF0000u);     // the picture's frame
        QCOMPARE(img.pixel(1999, 200), 0xFFFF0000u);
        // A successful import closes the window, unlike a cancel or a refused file.
        QVERIFY(!Floadplt->isVisible());
        // The main scale is lowered only for the screenshot and then restored to 1.0, and spline
        // mode is switched off again, so later tests see the defaults.
        Form1->track_mainscale->SetValue(0.45);
        SaveScreenshot(Form1, "plt-import.png");
        Form1->track_mainscale->SetValue(1.0);
        Floadplt->CheckBox_Spline->setChecked(false);
    }

    // The import reads the boxes as they stand on screen, including text that was typed but not
    // yet confirmed.
    void importTakesTheBoxesAsShown()
    {
        const QString file = writePlot("settings.plt", Box);
        Floadplt->show();
        Floadplt->SpinBox_defaultHead->setValue(0.2);
        Floadplt->SpinBox_DefaultTail->setValue(0.35);
        // A width typed below the box's smallest and not confirmed: the box
        // holds it as typed, and the import takes the smallest.
        QDoubleSpinBox *width = Floadplt->SpinBox_defaultWidth;
        width->setValue(1.5);
        auto *edit = width->findChild<QLineEdit *>();
        QVERIFY(edit);
        width->setFocus();
        edit->selectAll();
        // 0.05 is below the width box's minimum of 0.1. The import clamps it to 0.1, and
        // afterwards both the lines and the box hold 0.1.
        QTest::keyClicks(edit, "0.05");
        TestDialogs().FileAnswers << file;
        Floadplt->Button_importPlt->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(Painting->lines.size(), size_t(2));
        for (const auto &l : Painting->lines) {
            QCOMPARE(l->data.BaseWidth, 0.1f);
            QCOMPARE(l->data.HeadPct, 0.2f);
            QCOMPARE(l->data.TailPct, 0.35f);
        }
        QCOMPARE(width->value(), 0.1);
        // All three boxes are put back to their starting values for the later tests.
        width->setValue(1.5);
        Floadplt->SpinBox_defaultHead->setValue(0.1);
        Floadplt->SpinBox_DefaultTail->setValue(0.15);
    }

    // A file holding only IN; and SP1; still gives one painting line, with no control points. The
    // layer gets its frame while the centre stays background, and the window closes.
    void aFileWithoutPenCommandsDrawsOnlyTheFrame()
    {
        const QString file = writePlot("empty.plt", "IN;\nSP1;\n");
        Floadplt->show();
        TestDialogs().FileAnswers << file;
        Floadplt->Button_importPlt->click();
        QCOMPARE(Painting->lines.size(), size_t(1));
        QCOMPARE(Painting->lines[0]->cpcount, 0);
        QCOMPARE(vectorLayer().pixel(1000, 1000), 0x00FFFFFFu);
        QCOMPARE(vectorLayer().pixel(0, 1000), 0xFFFF0000u);
        QVERIFY(!Floadplt->isVisible());
    }

    // Loads the box first, so there is a two-line painting and a drawn layer. Each bad file must
    // then leave those, the imported lines and the open window as they were, with exactly one
    // message.
    void badFilesChangeNothingAndKeepTheWindowOpen()
    {
        // Something in the painting and on the layer to keep.
        TestDialogs().FileAnswers << writePlot("box2.plt", Box);
        Floadplt->show();
        Floadplt->Button_importPlt->click();
        QCOMPARE(Painting->lines.size(), size_t(2));
        const QImage before = vectorLayer().copy();
        const QStringList lines = PltLines;

        struct Case {
            QString file;
            QString says;
        } cases[] = {
            {writePlot("comma.plt", "PU0 0;\nPD10 10;\nPU10,20;\n"),
             QStringLiteral("Plot file line 3 (\"PU10,20;\"): '' is not a valid integer value.")},
            {QDir(TestDocuments().path()).filePath("missing.plt"), QStringLiteral("Cannot open")},
        };
        // The first case is refused at its third line, whose coordinates are separated by a comma,
        // even though its first two lines are good. The second case names a file that does not
        // exist.
        for (const Case &c : cases) {
            TestDialogs().Messages.clear();
            // The successful load above hid the window, so it is shown again before each attempt.
            Floadplt->show();
            TestDialogs().FileAnswers << c.file;
            Floadplt->Button_importPlt->click();
            QCOMPARE(TestDialogs().Messages.size(), 1);
            QVERIFY2(TestDialogs().Messages[0].contains(c.says), qPrintable(TestDialogs().Messages[0]));
            QCOMPARE(Painting->lines.size(), size_t(2));
            QCOMPARE(Painting->lines[0]->cpcount, 5);
            QCOMPARE(PltLines, lines);
            QVERIFY(vectorLayer() == before);
            QVERIFY(Floadplt->isVisible());
        }
        // Hidden so that the next test starts with the window closed.
        Floadplt->hide();
    }

    // Uses the painting left by the previous tests, where lines[1] is the middle line whose first
    // point is (1000, 500).
    void penToolsAskThePainting()
    {
        // A press in a pen mode near a painting line still adds the point to the working line.
        MouseMode = mmBSPLine;
        WorkLine->clear();
        const TPointF onLine = Painting->lines[1]->data.CP[0].Pos;
        // The press is 5 units below a painting point. In mmBSPLine mode it still adds exactly one
        // point to WorkLine rather than picking the painting's point.
        Form1->PaintBox1MouseDown(mbLeft, TShiftState{false, false, false, true}, onLine.X, onLine.Y + 5);
        QCOMPARE(WorkLine->cpcount, 1);
        WorkLine->clear();
        // The line picker's highlight names the painting's control point near the pointer.
        MouseMode = mmLinePicker;
        // The pointer is 3 units to the right of lines[1]'s first point, so the highlight becomes
        // 1 and 0, matching that line and that point. At (5, 5) no point is near, and X goes back
        // to -1.
        Form1->PaintBox1MouseMove(TShiftState{}, onLine.X + 3, onLine.Y);
        QCOMPARE(Painting->HighlightLP.X, 1);
        QCOMPARE(Painting->HighlightLP.Y, 0);
        Form1->PaintBox1MouseMove(TShiftState{}, 5, 5);
        QCOMPARE(Painting->HighlightLP.X, -1);
    }
};

QUORVANI_TEST_MAIN(TestPltImport)
#include "tst_pltimport.moc"
