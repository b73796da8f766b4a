// The region preview, the magnifier and the display options.
#include "WindowTestSupport.h"

#include "Controls.h"
#include "Startup.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "ufMag.h"
#include "ufOption.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImageReader>
#include <QPushButton>

namespace {
// Some opaque pixel within r pixels of (x, y).
bool drawnNear(const QImage &img, int x, int y, int r = 2)
{
    // Scans the (2r+1) x (2r+1) square; img.valid skips points off the image, so points near the
    // edge are allowed. For example, r 3 at (1999, 1000) checks only x 1996 to 1999.
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i)
            if (img.valid(i, j) && qAlpha(img.pixel(i, j)) == 255)
                return true;
    return false;
}

// Scans the whole image for an exact ARGB match, so even one pixel in that colour counts.
bool anyPixelOf(const QImage &img, QRgb c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c)
                return true;
    return false;
}

}  // namespace

class TestSmallWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    void init()
    {
        // Each test starts with no crack paths, default display options and empty scripted
        // dialogs.
        ResetCrackPaths();
        SetDefaultDisplayOption();
        TestDialogs() = TScriptedDialogs();
    }

    void layoutsAsDesigned()
    {
        QCOMPARE(FormRegionPreview->windowTitle(), QStringLiteral("Region Preview"));
        // Tall enough for the whole picture.
        QCOMPARE(FormRegionPreview->size(), QSize(964, 816));
        QCOMPARE(FormRegionPreview->Image_regionpv->geometry(), QRect(8, 8, 800, 800));
        QCOMPARE(FormRegionPreview->ButtonSavepic->text(), QStringLiteral("Save Pic"));

        QCOMPARE(FormMag->windowTitle(), QStringLiteral("Form3"));
        QCOMPARE(FormMag->size(), QSize(1046, 805));
        QCOMPARE(FormMag->Image_mag->size(), QSize(800, 800));
        // A transparent picture to draw on from the start.
        QCOMPARE(FormMag->Image_mag->Bitmap.size(), QSize(2000, 2000));
        QCOMPARE(FormMag->Image_mag->Bitmap.pixel(0, 0), 0u);
        QCOMPARE(FormMag->Button1->text(), QStringLiteral("Button1"));
        QCOMPARE(FormMag->NumberBoxscale->value(), 2.0);
        QCOMPARE(FormMag->NumberBoxx->value(), 0.0);
        QCOMPARE(FormMag->NumberBoxy->value(), 0.0);

        QCOMPARE(formoption->windowTitle(), QStringLiteral("Option"));
        QCOMPARE(formoption->size(), QSize(272, 649));
        QVERIFY(formoption->CheckBox_showgrid->isChecked());
        QVERIFY(!formoption->CheckBox_lineID->isChecked());
        QCOMPARE(formoption->SpinBox_baselinewidth->value(), 1.5);
        QCOMPARE(formoption->ComboColorBox_line->Color(), 0xFF000000u);
        QCOMPARE(formoption->ComboColorBox_lineselected->Color(), 0xFF00FF00u);
        QCOMPARE(formoption->ComboColorBox_lineborder->Color(), 0xFF191970u);
        QCOMPARE(formoption->ComboColorBox_linesinglehead->Color(), 0xFFEE82EEu);
    }

    void previewSavesAPictureOfTheProjectSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        // Each row gives the format name that QImageReader reports for the written file; ".jpg"
        // reads back as "jpeg".
        QTest::newRow("png") << "preview.png" << QByteArray("png");
        QTest::newRow("jpg") << "preview.jpg" << QByteArray("jpeg");
        QTest::newRow("bmp") << "preview.bmp" << QByteArray("bmp");
    }

    void previewSavesAPictureOfTheProjectSize()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        // One vertical path at x 1000 splits the picture into exactly two regions.
        QVERIFY(CommitCrackPath(MakePath({{1000, 0}, {1000, 2000}})));
        Form1->Button_regionbuild->click();
        QCOMPARE(Regions.CT, 2);
        const QImage shown = FormRegionPreview->Image_regionpv->Bitmap;
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        TestDialogs().FileAnswers = {file};
        FormRegionPreview->ButtonSavepic->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        QImageReader reader(file);
        QCOMPARE(reader.format(), format);
        const QImage img = reader.read();
        // The file holds the full 2000 x 2000 picture, not the 800-pixel view.
        QCOMPARE(img.size(), QSize(2000, 2000));
        // JPEG is lossy, so only PNG and BMP are compared pixel for pixel.
        if (format != "jpeg")
            QCOMPARE(img.pixel(500, 1000), shown.pixel(500, 1000));
        SaveScreenshot(FormRegionPreview, "region-preview.png");
    }

    void previewSaveCancelledOrRefused()
    {
        Form1->Button_regionbuild->click();
        const QImage shown = FormRegionPreview->Image_regionpv->Bitmap;
        QTemporaryDir dir;
        // No file answer is queued, so the dialog returns nothing: no file and no message.
        FormRegionPreview->ButtonSavepic->click();  // cancelled
        // An unknown extension and a folder that does not exist each produce one message. The
        // folder stays empty and the shown preview is unchanged.
        TestDialogs().FileAnswers = {dir.filePath("preview.xyz"), dir.filePath("missing/preview.png")};
        FormRegionPreview->ButtonSavepic->click();
        FormRegionPreview->ButtonSavepic->click();
        QCOMPARE(TestDialogs().Messages.size(), 2);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(FormRegionPreview->Image_regionpv->Bitmap, shown);
    }

    void magnifierDrawsAtItsOffsetAndScale()
    {
        QVERIFY(AddCrackPath(MakePath({{100, 100}, {200, 100}})));
        FormMag->show();
        FormMag->NumberBoxscale->setValue(2.0);
        FormMag->NumberBoxx->setValue(0.0);
        FormMag->NumberBoxy->setValue(0.0);
        FormMag->Button1->click();
        const QImage &bmp = FormMag->Image_mag->Bitmap;
        QCOMPARE(bmp.size(), QSize(2000, 2000));
        // (100, 100)-(200, 100) lands on (200, 200)-(400, 200).
        QCOMPARE(bmp.pixel(300, 200), DisplayOption.ColorLineBasic);
        QVERIFY(!drawnNear(bmp, 300, 150, 3));
        // Where the path lies unscaled, the top border (y 50) shows now.
        QCOMPARE(bmp.pixel(150, 100), DisplayOption.ColorLineBorder);
        // The top border (y 50) at y 100; the right border (x 1950) falls outside.
        QVERIFY(drawnNear(bmp, 1000, 100, 1));
        QVERIFY(!drawnNear(bmp, 1999, 1000, 3));
        // Empty pixels are transparent.
        QCOMPARE(bmp.pixel(1000, 1000), 0u);
        SaveScreenshot(FormMag, "magnifier.png");

        // An offset moves the picture before the scale.
        FormMag->NumberBoxscale->setValue(1.0);
        FormMag->NumberBoxx->setValue(-50.0);
        FormMag->NumberBoxy->setValue(-100.0);
        FormMag->Button1->click();
        QVERIFY(drawnNear(FormMag->Image_mag->Bitmap, 100, 0, 1));
        QVERIFY(!drawnNear(FormMag->Image_mag->Bitmap, 150, 100, 3));
    }

    void magnifierBoxesKeepTheirLimits()
    {
        // Out-of-range values are clamped: scale to at least 0.5, offsets to between -2000 and
        // 2000. The defaults are set again afterwards.
        FormMag->NumberBoxscale->setValue(0.1);
        QCOMPARE(FormMag->NumberBoxscale->value(), 0.5);
        FormMag->NumberBoxx->setValue(5000.0);
        QCOMPARE(FormMag->NumberBoxx->value(), 2000.0);
        FormMag->NumberBoxy->setValue(-5000.0);
        QCOMPARE(FormMag->NumberBoxy->value(), -2000.0);
        FormMag->NumberBoxscale->setValue(2.0);
        FormMag->NumberBoxx->setValue(0.0);
        FormMag->NumberBoxy->setValue(0.0);
    }

    void optionsOkOnUntouchedWindowSetsTheLineSize()
    {
        // Pressing OK without changes copies the spin box's 1.5 into the draw size and leaves
        // every colour as it was.
        const TdisplayOption before = DisplayOption;
        formoption->Button1->click();
        QCOMPARE(DisplayOption.CrackPathDrawSize, 1.5f);
        QCOMPARE(DisplayOption.ColorLineBasic, before.ColorLineBasic);
        QCOMPARE(DisplayOption.ColorLineBorder, before.ColorLineBorder);
        QCOMPARE(DisplayOption.ColorLineSelected, before.ColorLineSelected);
        QCOMPARE(DisplayOption.ColorLineRegionSelected, before.ColorLineRegionSelected);
        QCOMPARE(DisplayOption.ColorLineSingleHead, before.ColorLineSingleHead);
        QCOMPARE(DisplayOption.showgrid, true);
        QCOMPARE(DisplayOption.showlineid, false);
    }

    void optionsSelectedColourSetsPathAndRegionColours()
    {
        // The selected colour sets both the selected-path colour and the selected-region colour;
        // the border colour keeps its default.
        formoption->ComboColorBox_lineselected->SetColor(0xFFFF0000u);
        formoption->ComboColorBox_line->SetColor(0xFF123456u);  // not a named colour
        QCOMPARE(formoption->ComboColorBox_line->Color(), 0xFF123456u);
        formoption->Button1->click();
        QCOMPARE(DisplayOption.ColorLineSelected, 0xFFFF0000u);
        QCOMPARE(DisplayOption.ColorLineRegionSelected, 0xFFFF0000u);
        QCOMPARE(DisplayOption.ColorLineBasic, 0xFF123456u);
        QCOMPARE(DisplayOption.ColorLineBorder, 0xFF191970u);

        // The paths take the colours at the next redraw of the vector layer.
        QVERIFY(AddCrackPath(MakePath({{300, 300}, {600, 300}})));
        QVERIFY(AddCrackPath(MakePath({{300, 400}, {600, 400}})));
        // The test takes the two new paths to be at indices 4 and 5; the wider draw size makes a
        // single pixel check reliable.
        CrackPaths.cp[5].Selected = true;
        DisplayOption.CrackPathDrawSize = 4.0f;
        // With both paths trimmed away, the basic colour must not appear anywhere on the vector
        // layer.
        Form1->Button1->click();  // "Trim All" redraws; both paths dangle and go
        QVERIFY(!anyPixelOf(Form1->Image_vector->Bitmap, 0xFF123456u));
        QVERIFY(AddCrackPath(MakePath({{300, 300}, {600, 300}})));
        QVERIFY(AddCrackPath(MakePath({{300, 400}, {600, 400}})));
        CrackPaths.cp[5].Selected = true;
        CrackPaths.cp[4].Selected = false;
        // Answering No to clear keeps both paths. Deleting the selected path redraws, and the path
        // left at y 300 shows the new basic colour at its midpoint.
        TestDialogs().ConfirmAnswers = {false};
        Form1->Button_clear->click();  // answered No: no redraw
        Form1->Button_delline->click();  // deletes path 5 and redraws
        QCOMPARE(Form1->Image_vector->Bitmap.pixel(450, 300), 0xFF123456u);

        SaveScreenshot(formoption, "display-options.png");
        // The combo boxes are restored so later tests start from the default colours.
        formoption->ComboColorBox_line->SetColor(0xFF000000u);
        formoption->ComboColorBox_lineselected->SetColor(0xFF00FF00u);
    }

    void optionsCheckBoxesStoreAtOnce()
    {
        // The check boxes write DisplayOption at once, without OK.
        formoption->CheckBox_lineID->setChecked(true);
        QVERIFY(DisplayOption.showlineid);
        formoption->CheckBox_showgrid->setChecked(false);
        QVERIFY(!DisplayOption.showgrid);
        // The size waits for "OK".
        formoption->SpinBox_baselinewidth->setValue(7.0);
        // The draw size is still 2.0 from the defaults set in init; only SpinBox1Change copies the
        // spin box value into it.
        QCOMPARE(DisplayOption.CrackPathDrawSize, 2.0f);
        formoption->SpinBox1Change();
        QCOMPARE(DisplayOption.CrackPathDrawSize, 7.0f);
        // "Cancel" does nothing.
        formoption->Button2->click();
        QCOMPARE(DisplayOption.CrackPathDrawSize, 7.0f);
        QVERIFY(DisplayOption.showlineid);

        // Restores the window to its first state for later tests.
        formoption->CheckBox_lineID->setChecked(false);
        formoption->CheckBox_showgrid->setChecked(true);
        formoption->SpinBox_baselinewidth->setValue(1.5);
    }

    void optionsSpinBoxLimits()
    {
        // The spin box range is 0.1 to 50, so out-of-range values are clamped.
        formoption->SpinBox_baselinewidth->setValue(0.0);
        QCOMPARE(formoption->SpinBox_baselinewidth->value(), 0.1);
        formoption->SpinBox_baselinewidth->setValue(80.0);
        QCOMPARE(formoption->SpinBox_baselinewidth->value(), 50.0);
        formoption->SpinBox_baselinewidth->setValue(1.5);
    }

    void windowsKeepTheirPicturesWhileHidden()
    {
        QVERIFY(AddCrackPath(MakePath({{100, 100}, {200, 100}})));
        // Hiding and showing must not redraw or clear the magnifier, so its bitmap stays equal to
        // the drawn one.
        FormMag->Button1->click();
        const QImage mag = FormMag->Image_mag->Bitmap;
        FormMag->hide();
        FormMag->show();
        QCOMPARE(FormMag->Image_mag->Bitmap, mag);
    }
};

QUORVANI_TEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
