// The new-project window and the main window's "New".
#include "WindowTestSupport.h"

#include "Startup.h"
#include "Unit1.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufabout.h"

#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

namespace {
// Builds the full resolution text the window shows; callers pass the number already formatted,
// leading blanks included, so a comparison checks the padding as well as the digits.
QString screenPPI(const QString &number) { return QStringLiteral("Display res: ") + number + QStringLiteral("  Pixels per Inch"); }

// The system locale's decimal separator, so expected texts match whatever locale the run uses;
// resolutionLabelFollowsTheLocale pins explicit locales instead.
QString dp() { return QLocale::system().decimalPoint(); }

// Fills the four inputs and presses the create button, which runs project creation at once;
// nothing here checks the outcome, so each caller inspects messages, Prjcfg and window visibility
// itself.
void createProject(const QString &name, int w, int h, double ppi)
{
    Fnewproject->Edit_name->setText(name);
    Fnewproject->SpinBox_PRJwidth->setValue(w);
    Fnewproject->SpinBox_PRJheight->setValue(h);
    Fnewproject->SpinBox_PPI->setValue(ppi);
    Fnewproject->Button2->click();
}
}  // namespace

class TestNewProject : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ShowMainWindow();
        // Only Fnewproject and fmaincrop visibility is checked below; the about window is hidden
        // after the main window comes up.
        fabout->hide();
    }

    // Messages caught by the test dialog hook pile up across tests, so each test starts from an
    // empty list and compares only its own.
    void init() { TestDialogs().Messages.clear(); }

    void controlsCarryTheirCaptions()
    {
        // Pairs of object name and caption; each label is looked up by name, and a missing one
        // fails with that name through QVERIFY2.
        const QList<QPair<const char *, QString>> labels = {{"Label3", "Common"},
                                                             {"Label4", "Name"},
                                                             {"Label5", "Dimension"},
                                                             {"Label1", "Width Pixels"},
                                                             {"Label2", "Height Pixels"}};
        for (const auto &[name, text] : labels) {
            auto *l = Fnewproject->findChild<QLabel *>(QString::fromLatin1(name));
            QVERIFY2(l, name);
            QCOMPARE(l->text(), text);
        }
        QVERIFY(Fnewproject->Label3->font().bold());
        QVERIFY(Fnewproject->Label5->font().bold());
        QVERIFY(!Fnewproject->Label4->font().bold());
        QCOMPARE(Fnewproject->findChild<QLineEdit *>("Edit_name")->text(), QStringLiteral("New Drawing"));
        QCOMPARE(Fnewproject->findChild<QPushButton *>("Button2")->text(),
                 QStringLiteral("Create Project and Load Source Pic >>"));
        // The PPI box stops at 300, while the width box stops at 4000, as
        // widthTypedAboveTheLimitIsHeld checks.
        QCOMPARE(Fnewproject->SpinBox_PPI->maximum(), 300.0);
        QCOMPARE(Fnewproject->SpinBox_PRJwidth->value(), 2000);
        QCOMPARE(Fnewproject->SpinBox_PRJheight->value(), 2000);
        QCOMPARE(Fnewproject->windowTitle(), QStringLiteral("New Project"));
        QCOMPARE(Fnewproject->size(), QSize(361, 316));
    }

    // QtTest runs slots in declaration order, and this one relies on coming before any project is
    // created, so the shown resolution is still the startup 50.8.
    void newRightAfterStartShowsTheDisplayResolution()
    {
        QVERIFY(!Fnewproject->isVisible());
        Form1->BT_NewPrj->click();
        QVERIFY(Fnewproject->isVisible());
        QVERIFY(Fnewproject->isWindow());
        QCOMPARE(Fnewproject->parentWidget(), static_cast<QWidget *>(Form1));
        // The number takes five places, so 50.8 is shown with one leading blank.
        QCOMPARE(Fnewproject->Label_screenppi->text(), screenPPI(" 50" + dp() + "8"));
        QCOMPARE(Fnewproject->SpinBox_PPI->value(), 50.8);
        QCOMPARE(Fnewproject->SpinBox_PPI->text(), "50" + dp() + "8");
        // Also compared as a float, the type DrawingPPI holds, so the value in the box converts
        // back to exactly 50.8f.
        QCOMPARE(float(Fnewproject->SpinBox_PPI->value()), 50.8f);
        SaveScreenshot(Fnewproject, "new-project.png");
    }

    void resolutionLabelFollowsTheLocale()
    {
        const QLocale de(QLocale::German, QLocale::Germany);
        // ScreenPPIText takes its locale as an argument: German gives a comma, C a point, one
        // decimal in each case.
        QCOMPARE(ScreenPPIText(50.8f, de), screenPPI(" 50,8"));
        // 300 fills the five places; a small value is padded with blanks.
        QCOMPARE(ScreenPPIText(300.0f, de), screenPPI("300,0"));
        QCOMPARE(ScreenPPIText(7.0f, QLocale::c()), screenPPI("  7.0"));
    }

    void zeroResolutionIsRefused()
    {
        Form1->BT_NewPrj->click();
        // A copy of the configuration and the path count, taken before the refused attempt, proves
        // that nothing changed.
        const Tprjcfg before = Prjcfg;
        const int paths = CrackPaths.ct;
        createProject("Nothing", 3000, 1500, 0.0);
        QCOMPARE(TestDialogs().Messages, QStringList{"The resolution must be more than 0 pixels per inch."});
        QCOMPARE(Prjcfg.WidthPx, before.WidthPx);
        QCOMPARE(Prjcfg.ppi, before.ppi);
        QCOMPARE(DrawingPPI, 50.8f);
        QCOMPARE(CrackPaths.ct, paths);
        QVERIFY(Fnewproject->isVisible());
        QVERIFY(!fmaincrop->isVisible());
    }

    void creatingAProjectSetsUpEverything()
    {
        Form1->BT_NewPrj->click();
        // Something on the layers that the new project must clear.
        Form1->Image_mosaic->Bitmap.fill(0xFF123456u);
        // And cells of the previous design.
        for (int i = 0; i < 3; ++i) {
            // Non-default centres and tile IDs, so a reset is visible later: cell 2 must come back
            // with TileID -1 and Center.X 0.
            CellPlan.Cells[i] = InitCell();
            CellPlan.Cells[i].Center = TPointF(10.0f * i, 5.0f);
            CellPlan.Cells[i].TileID = i;
        }
        CellPlan.ct = 3;
        createProject("Mural", 3000, 1500, 100.0);
        QCOMPARE(TestDialogs().Messages, QStringList());

        QCOMPARE(Prjcfg.name.toQString(), QStringLiteral("Mural"));
        QCOMPARE(Prjcfg.WidthPx, 3000);
        QCOMPARE(Prjcfg.HeightPx, 1500);
        QCOMPARE(Prjcfg.ppi, 100.0f);
        // Millimetres follow from pixels and PPI: 3000 / 100 = 30 inches, times 25.4 = 762 mm;
        // 1500 / 100 = 15 inches = 381 mm.
        QCOMPARE(Prjcfg.WidthMM, 762.0f);
        QCOMPARE(Prjcfg.HeightMM, 381.0f);
        QCOMPARE(Prjcfg.HCC, 30);
        QCOMPARE(Prjcfg.VCC, 15);
        QCOMPARE(DrawingPPI, 100.0f);
        QVERIFY(ProjectOpen);

        // Layers and rulers at the new size.
        for (TLayerImage *l : {Form1->Image_Ref, Form1->Image_Edge, Form1->Image_mosaic, Form1->Image_vector})
            QCOMPARE(l->Bitmap.size(), QSize(3000, 1500));
        // The mosaic layer is cleared to fully transparent white, while the reference layer is
        // opaque white.
        QCOMPARE(Form1->Image_mosaic->Bitmap.pixel(1500, 750), 0x00FFFFFFu);
        QCOMPARE(Form1->Image_Ref->Bitmap.pixel(1500, 750), 0xFFFFFFFFu);
        // Rulers are 20 pixels thick, each running the full length of its side.
        QCOMPARE(Form1->Image_rulerx->Bitmap.size(), QSize(3000, 20));
        QCOMPARE(Form1->Image_rulery->Bitmap.size(), QSize(20, 1500));
        // Labels up to 3000 across and 1500 down.
        QVERIFY(HasDarkPixel(Form1->Image_rulerx->Bitmap, 2960, 3000, 0, 20));
        QVERIFY(HasDarkPixel(Form1->Image_rulery->Bitmap, 0, 20, 1460, 1500));
        QCOMPARE(BmpMosaic.size(), QSize(3000, 1500));

        // Only the four border paths, drawn into the vector layer.
        QCOMPARE(CrackPaths.ct, 4);
        // Scans column 1500 from the top for the border colour, since only the border paths exist;
        // the middle of the picture must stay transparent.
        bool border = false;
        for (int y = 0; y < 1500 && !border; ++y)
            border = Form1->Image_vector->Bitmap.pixel(1500, y) == DisplayOption.ColorLineBorder;
        QVERIFY(border);
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(1500, 750)), 0);

        // The cell plan is empty again.
        QCOMPARE(CellPlan.ct, 0);
        QCOMPARE(CellPlan.Cells[2].TileID, -1);
        QCOMPARE(CellPlan.Cells[2].Center.X, 0.0f);

        // Straight on to the image loader; this window closes.
        QVERIFY(!Fnewproject->isVisible());
        // Creating a project goes straight on to the image loader, parented to the main window
        // like the new-project window.
        QVERIFY(fmaincrop->isVisible());
        QCOMPARE(fmaincrop->parentWidget(), static_cast<QWidget *>(Form1));
        QCOMPARE(fmaincrop->lb_prjsize->text(), QStringLiteral("Project Size: 3000 x 1500 Pixels"));
        fmaincrop->hide();
    }

    // Relies on the previous test: the fields still hold "Mural" and its size, while the
    // resolution label shows the current DrawingPPI of 100.
    void valuesAreOfferedAgainButTheResolutionIsRefreshed()
    {
        Form1->BT_NewPrj->click();
        QCOMPARE(Fnewproject->Edit_name->text(), QStringLiteral("Mural"));
        QCOMPARE(Fnewproject->SpinBox_PRJwidth->value(), 3000);
        QCOMPARE(Fnewproject->SpinBox_PRJheight->value(), 1500);
        QCOMPARE(Fnewproject->Label_screenppi->text(), screenPPI("100" + dp() + "0"));
        createProject("Fine", 1000, 1000, 300.0);
        fmaincrop->hide();
        // Setting 72 by hand is overwritten when the window opens again: the box is refilled from
        // the new current resolution, 300, shown without a decimal part, while the label shows
        // 300.0.
        Fnewproject->SpinBox_PPI->setValue(72.0);
        Form1->BT_NewPrj->click();
        QCOMPARE(Fnewproject->Label_screenppi->text(), screenPPI("300" + dp() + "0"));
        QCOMPARE(Fnewproject->SpinBox_PPI->value(), 300.0);
        QCOMPARE(Fnewproject->SpinBox_PPI->text(), QStringLiteral("300"));
        Fnewproject->hide();
    }

    // Typing 5000 and pressing Return leaves the box at its maximum of 4000.
    void widthTypedAboveTheLimitIsHeld()
    {
        Form1->BT_NewPrj->click();
        QSpinBox *box = Fnewproject->SpinBox_PRJwidth;
        QCOMPARE(box->maximum(), 4000);
        // Keys have to go to the spin box's inner line edit, found as its child.
        auto *edit = box->findChild<QLineEdit *>();
        QVERIFY(edit);
        box->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "5000");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(box->value(), 4000);
        // Put back to the default 2000 so later tests start from it.
        box->setValue(2000);
        Fnewproject->hide();
    }

    // No Return here: the create command takes the typed text itself, holds it to 4000, and the
    // box then shows 4000 too.
    void typedWidthIsTakenByTheCommand()
    {
        Form1->BT_NewPrj->click();
        QSpinBox *box = Fnewproject->SpinBox_PRJwidth;
        auto *edit = box->findChild<QLineEdit *>();
        box->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "5000");
        Fnewproject->Button2->click();
        QCOMPARE(Prjcfg.WidthPx, 4000);
        QCOMPARE(Fnewproject->SpinBox_PRJwidth->value(), 4000);
        fmaincrop->hide();
    }

    // An empty name brings no message and is stored as empty.
    void emptyNameIsAccepted()
    {
        Form1->BT_NewPrj->click();
        createProject(QString(), 1200, 1100, 50.8);
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(Prjcfg.name.toQString(), QString());
        QCOMPARE(Prjcfg.WidthPx, 1200);
        QCOMPARE(Prjcfg.HeightPx, 1100);
        QCOMPARE(fmaincrop->lb_prjsize->text(), QStringLiteral("Project Size: 1200 x 1100 Pixels"));
        fmaincrop->hide();
    }

    // Sizes, colours and a path unlike anything a new project would produce, so any reset shows
    // up.
    void sourcePicturesAreKept()
    {
        // A new project leaves the loaded and cropped pictures alone.
        BmpSrcOrg = QImage(10, 10, QImage::Format_ARGB32);
        BmpSrcOrg.fill(0xFF0000FFu);
        BmpSrcReady = QImage(20, 20, QImage::Format_ARGB32);
        BmpSrcReady.fill(0xFF00FF00u);
        ProjectPath = QStringLiteral("/somewhere");
        Form1->BT_NewPrj->click();
        createProject("Keep", 2000, 2000, 50.8);
        QCOMPARE(BmpSrcOrg.size(), QSize(10, 10));
        QCOMPARE(BmpSrcReady.pixel(5, 5), 0xFF00FF00u);
        QCOMPARE(ProjectPath, QStringLiteral("/somewhere"));
        fmaincrop->hide();
    }

    // "New" at the size already open clears the layers' own pictures where
    // they lie, and gives what fresh pictures give (the plain form), byte for
    // byte; a picture that another holds too is left to its holder.
    void newAtTheSameSizeClearsAsFreshPicturesWould()
    {
        // Builds a project, commits a cut line, draws over the layers, then creates a new project
        // at the same size; plain chooses the fresh-picture path whose result the other run must
        // match.
        const auto newWith = [](bool plain) {
            createProject("Old", 1300, 1100, 50.8);
            fmaincrop->hide();
            QVERIFY(CommitCrackPath(MakePath({{40, 40}, {1250, 1000}})));
            Form1->RedrawVectorLayer();
            ScribbleOnLayerPictures();
            // QImage assignment shares the picture data, so BmpSrcReady and the reference layer
            // hold the same picture when the new project starts.
            BmpSrcReady = Form1->Image_Ref->Bitmap;  // as after "Use Crop"
            const QImage ready = BmpSrcReady.copy();
            // The buffer address tells a clear in place (same address) from a fresh picture (new
            // address).
            const uchar *vectorBits = Form1->Image_vector->Bitmap.constBits();
            Form1->PlainProjectSetup = plain;
            createProject("New", 1300, 1100, 50.8);
            // Set back at once, so the rest of the run uses the default setup.
            Form1->PlainProjectSetup = false;
            fmaincrop->hide();
            QCOMPARE(BmpSrcReady, ready);
            QCOMPARE(Form1->Image_vector->Bitmap.constBits() == vectorBits, !plain);
        };
        newWith(true);
        // Deep copies, because the next run clears the layer pictures in place and would change
        // shared data under this snapshot.
        const TNamedPictures plain = CopiesOf(LayerPictures());
        newWith(false);
        ComparePictures(CopiesOf(LayerPictures()), plain);
        // Pictures derived from the project size still follow it after the same-size path.
        QCOMPARE(BmpMosaic.size(), QSize(1300, 1100));
        QCOMPARE(Form1->Image_rulery->Bitmap.size(), QSize(20, 1100));
    }
};

QUORVANI_TEST_MAIN(TestNewProject)
#include "tst_newproject.moc"
