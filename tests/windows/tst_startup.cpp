// The program's start-up and the main window's frame: windows, first show,
// layers, rulers, sliders and scrolling.
#include "WindowTestSupport.h"

#include "Startup.h"
#include "UFloadplt.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ufArray.h"
#include "ufMag.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufOption.h"
#include "ufRegionFiller.h"
#include "ufabout.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooImageFunc2026.h"
#include "ooPatternMatching2026.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>

namespace {
// Opaque ARGB colours that the ruler checks compare against. Ticks and labels read Black, and the
// ruler's unmarked area reads Green.
constexpr QRgb Black = 0xFF000000u;
constexpr QRgb Green = 0xFF00FF00u;


// The layer stack as it shows at one point (over its own background).
QRgb composedAt(TForm1 *f, int x, int y)
{
    // The 1x1 target is filled with opaque blue first. render then paints only the one-pixel
    // source region (x, y) of the stack and places it at the target's origin, because the offset
    // is QPoint().
    QImage out(1, 1, QImage::Format_ARGB32);
    out.fill(0xFF0000FFu);
    f->LayerStack->render(&out, QPoint(), QRegion(x, y, 1, 1), QWidget::DrawChildren);
    return out.pixel(0, 0);
}

void setScale(double v)
{
    Form1->track_mainscale->SetValue(v);
    QCOMPARE(ViewScale, float(v));
}
}  // namespace

// Private slots run in declaration order and share one set of windows and globals, so each test
// depends on the state the earlier ones leave. The first show opens the project that the layer and
// ruler tests inspect. Tests that change scale, scroll position or project put back what later
// tests expect.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // The test environment is prepared before any window exists. Windows are created once for the
    // whole case but not shown, which creationLeavesNoProject relies on.
    void initTestCase()
    {
        PrepareWindowTest();
        CreateAllWindows();
    }

    void windowsAreCreatedOnceInOrder()
    {
        // AllWindows must list the forms in exactly this order. The second comparison checks that
        // each global pointer is the same object at the same index.
        const QStringList expected = {"Form1", "Fnewproject", "fmaincrop", "Floadplt", "Farray",
                                      "Form2", "FormRegionPreview", "FormImglib", "FormMosaicRender", "FormMag",
                                      "fabout", "formoption", "FormRF", "FormTMRender"};
        QStringList names;
        for (QWidget *w : AllWindows())
            names << w->objectName();
        QCOMPARE(names, expected);
        const QList<QWidget *> vars = {Form1, Fnewproject, fmaincrop, Floadplt, Farray, Form2,
                                       FormRegionPreview, FormImglib, FormMosaicRender, FormMag,
                                       fabout, formoption, FormRF, FormTMRender};
        QCOMPARE(vars, AllWindows());
        // Spot checks of the concrete type at the first, eleventh and last index.
        QVERIFY(qobject_cast<TForm1 *>(AllWindows()[0]));
        QVERIFY(qobject_cast<Tfabout *>(AllWindows()[10]));
        QVERIFY(qobject_cast<TFormTMRender *>(AllWindows()[13]));
        for (QWidget *w : AllWindows())
            QVERIFY2(!w->windowTitle().isEmpty(), qPrintable(w->objectName()));
    }

    void windowCaptionsGetNoProgramName()
    {
        // Some platforms append the display name to every caption: none is set,
        // so the shown name follows the program's name.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Quorvani 2026"));
        // Changing the application name and reading the display name back shows that no separate
        // display name is set. The real name is put back before the comparison, so a failing check
        // cannot leave the probe name behind for later tests.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(QStringLiteral("Quorvani 2026"));
        QCOMPARE(shown, QStringLiteral("probe"));
        QCOMPARE(FormRF->windowTitle(), QStringLiteral("Tile Filler"));
    }

    void creationLeavesNoProject()
    {
        // Creation alone must not run the first-show work: the flag and the project stay off and
        // the width stays 0 until Form1 is shown.
        QVERIFY(!FirstShowDone);
        QVERIFY(!ProjectOpen);
        QCOMPARE(Prjcfg.WidthPx, 0);
        QCOMPARE(MouseMode, mmBSPLine);
        QCOMPARE(UIMode.LinePointType, 0);
        QVERIFY(UIMode.LineisArray);
        QVERIFY(PltLines.isEmpty());
        QCOMPARE(ViewScale, 1.0f);
        QCOMPARE(ScreenScale, 1.0f);
        QCOMPARE(DrawingPPI, 50.8f);
        QCOMPARE(WorkScale, 2.0f);
        // WorkScaleInv is the reciprocal of WorkScale: 1 / 2.0 = 0.5.
        QCOMPARE(WorkScaleInv, 0.5f);
        QCOMPARE(GlassParam.crackDirM, 0.0f);
        QCOMPARE(GlassParam.CrackDirS, 0.1f);
        QCOMPARE(GlassParam.LengthM, 20.0f);
        QCOMPARE(GlassParam.LengthS, 0.1f);
        QVERIFY(DisplayOption.showgrid);
        QVERIFY(WorkLine && WorkLine2 && Painting && WorkElement);
        QVERIFY(QFileInfo(PathJoin(RootFolder, "Projects")).isDir());
        // Before the first show the width box allows 8000; sizeBoxesAreCappedAt4000 finds it
        // lowered to 4000 afterwards.
        QVERIFY(Fnewproject->SpinBox_PRJwidth->maximum() == 8000);
        QVERIFY(!fabout->isVisible());
        // Pattern sizes, the matcher's table and an empty cell plan of default cells.
        QCOMPARE(PatternMarchConfig.ImgLibPatsize, 50);
        QCOMPARE(PatternMarchConfig.MosaicRegionPatsizeL1, 30);
        QCOMPARE(PatternMarchConfig.MosaicRegionPatsizeL2, 0);
        // The values are squared differences of the two indices: (0 - 255)² = 65025 and (7 - 4)² =
        // 9.
        QCOMPARE(SqrDiffTable2[0][255], 65025);
        QCOMPARE(SqrDiffTable2[7][4], 9);
        QCOMPARE(CellPlan.ct, 0);
        // Every cell of the empty plan holds defaults, with no tile (-1) and an all-ones colour.
        // This is checked at the first index and at the last index, CellPlanCapacity - 1.
        QCOMPARE(CellPlan.Cells[0].TileID, -1);
        QCOMPARE(CellPlan.Cells[CellPlanCapacity - 1].CellColor_AC, 0xFFFFFFFFu);
    }

    void firstShowOpensTheUntitledProject()
    {
        // The first show runs the start-up work. It must open the untitled 2000 by 2000 project
        // without any message box, size the window and unpack files into the fresh folders.
        Form1->show();
        QVERIFY(FirstShowDone);
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(Form1->size(), QSize(1200, 960));
        QVERIFY(ProjectOpen);
        QCOMPARE(Prjcfg.name.toQString(), QStringLiteral("untitled"));
        QCOMPARE(Prjcfg.WidthPx, 2000);
        QCOMPARE(Prjcfg.HeightPx, 2000);
        QCOMPARE(Prjcfg.ppi, 50.8f);
        QCOMPARE(Prjcfg.HCC, 20);
        QCOMPARE(Prjcfg.VCC, 20);
        QCOMPARE(CrackPaths.ct, 4);
        QCOMPARE(MouseMode, mmBSPLine);
        QVERIFY(Form1->SpeedButton_spline->isChecked());
        // The embedded files were unpacked into the fresh folder.
        QVERIFY(QFileInfo::exists(PathJoin(RootFolder, "WyndrapellManual.pdf")));
        QVERIFY(QFileInfo::exists(PathJoin(TileLibFolder, "info.ini")));
    }

    void aboutWindowIsShownAboveTheMainWindow()
    {
        // Relies on the first show above, which showed fabout as a separate top-level window that
        // has Form1 as its parent and stays on top.
        QVERIFY(fabout->isVisible());
        QCOMPARE(fabout->parentWidget(), static_cast<QWidget *>(Form1));
        QVERIFY(fabout->isWindow());
        QVERIFY(fabout->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void sizeBoxesAreCappedAt4000()
    {
        for (QSpinBox *box : {Fnewproject->SpinBox_PRJwidth, Fnewproject->SpinBox_PRJheight}) {
            QCOMPARE(box->minimum(), 1000);
            QCOMPARE(box->maximum(), 4000);
            // setValue clamps to the range, so 5000 reads back as 4000. Each box is then set back
            // to 2000 so later tests see the default.
            box->setValue(5000);
            QCOMPARE(box->value(), 4000);
            box->setValue(2000);
        }
    }

    void layersAreSizedAndCleared()
    {
        // layers[i] pairs with cleared[i], the colour expected at the centre pixel (1000, 1000) of
        // that layer.
        TLayerImage *const layers[] = {Form1->Image_Ref, Form1->Image_Edge, Form1->Image_mosaic, Form1->Image_vector};
        // The vector layer has been drawn since; it is see-through away from the paths.
        const QRgb cleared[] = {0xFFFFFFFFu, 0x01010101u, 0x00FFFFFFu, 0x00000000u};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(layers[i]->Bitmap.size(), QSize(2000, 2000));
            QCOMPARE(layers[i]->size(), QSize(2000, 2000));
            QCOMPARE(layers[i]->pos(), QPoint(0, 0));
            // On failure the message gives the layer's object name and the actual pixel in hex.
            QVERIFY2(layers[i]->Bitmap.pixel(1000, 1000) == cleared[i],
                     qPrintable(layers[i]->objectName() + " " + QString::number(layers[i]->Bitmap.pixel(1000, 1000), 16)));
        }
        QCOMPARE(BmpMosaic.size(), QSize(2000, 2000));
        QCOMPARE(Form1->PaintBox1->size(), QSize(2000, 2000));
        QCOMPARE(Form1->PaintBox1->cursor().shape(), Qt::CrossCursor);
        // The paint box lies on top and takes the mouse; the images do not.
        QCOMPARE(Form1->LayerStack->childAt(500, 500), static_cast<QWidget *>(Form1->PaintBox1));
        // Opacities stay at their start values although the sliders show 20, 20 and 60.
        QCOMPARE(Form1->Image_Ref->Opacity(), 0.5f);
        QCOMPARE(Form1->Image_Edge->Opacity(), 0.5f);
        QCOMPARE(Form1->Image_mosaic->Opacity(), 1.0f);
        QCOMPARE(Form1->Image_vector->Opacity(), 1.0f);
        // The sliders run from 0 to 100: opacitySlidersSetTheLayers shows 35 giving an opacity of
        // 0.35.
        QCOMPARE(Form1->TrackBar_refOp->Value(), 20.0);
        QCOMPARE(Form1->TrackBar_sobelOp->Value(), 20.0);
        QCOMPARE(Form1->TrackBar_mosaicop->Value(), 60.0);
        QCOMPARE(Form1->track_mainscale->Value(), 1.0);
    }

    void vectorLayerShowsTheBorder()
    {
        const QImage &v = Form1->Image_vector->Bitmap;
        bool found = false;
        // The border is searched in rows 47 to 53 of column 1000, so the check holds wherever the
        // line falls within that band. The centre of the layer must stay fully transparent.
        for (int y = 47; y <= 53; ++y)
            found = found || v.pixel(1000, y) == DisplayOption.ColorLineBorder;
        QVERIFY(found);
        QCOMPARE(qAlpha(v.pixel(1000, 1000)), 0);
    }

    void rulersAreDrawn()
    {
        const QImage &rx = Form1->Image_rulerx->Bitmap;
        const QImage &ry = Form1->Image_rulery->Bitmap;
        // Each ruler is as long as the picture (2000) and 20 pixels deep, and at scale 1 its
        // widget matches its bitmap.
        QCOMPARE(rx.size(), QSize(2000, 20));
        QCOMPARE(ry.size(), QSize(20, 2000));
        QCOMPARE(Form1->Image_rulerx->size(), QSize(2000, 20));
        QCOMPARE(Form1->Image_rulery->size(), QSize(20, 2000));
        // Ticks every 100 pixels; only their last row shows below the white label boxes.
        for (int i = 0; i < 20; ++i) {
            // Row 19 is the ruler's last row. At multiples of 100 it is a tick (Black), and
            // halfway between ticks it is background (Green).
            QCOMPARE(rx.pixel(i * 100, 19), Black);
            QCOMPARE(rx.pixel(i * 100 + 50, 19), Green);
            QCOMPARE(ry.pixel(19, i * 100), Black);
            QCOMPARE(ry.pixel(19, i * 100 + 50), Green);
        }
        // A white box under every label 100 ... 2000, none at 0.
        for (int i = 1; i <= 20; ++i) {
            // Column i * 100 - 9 lies inside the white box just before tick i, for example column
            // 291 for the 300 label. HasDarkPixel looks for label text in the span just before
            // each tick.
            QCOMPARE(rx.pixel(i * 100 - 9, 0), 0xFFFFFFFFu);
            QCOMPARE(ry.pixel(0, i * 100 - 9), 0xFFFFFFFFu);
            QVERIFY2(HasDarkPixel(rx, i * 100 - 15, i * 100, 1, 18), qPrintable(QString::number(i)));
            QVERIFY2(HasDarkPixel(ry, 0, 20, i * 100 - 9, i * 100), qPrintable(QString::number(i)));
        }
        QCOMPARE(rx.pixel(0, 5), Black);  // the tick at 0
        // Column 0 is left out of the search because the tick there is dark over the full depth.
        // Columns 1 to 40 holding nothing dark means no label is drawn for 0.
        QVERIFY(!HasDarkPixel(rx, 1, 40, 0, 20));
        QCOMPARE(rx.pixel(5, 5), Green);
    }

    void labelsKeepTheirTextsAtEveryScale()
    {
        // The same label drawn at half the spacing: the horizontal ruler's label
        // boxes hold the same pixels, shifted.
        const QImage before = Form1->Image_rulerx->Bitmap.copy(300 - 9, 0, 18, 19);
        setScale(0.5);
        const QImage after = Form1->Image_rulerx->Bitmap.copy(150 - 9, 0, 18, 19);
        QCOMPARE(after, before);
        setScale(1.0);
    }

    void displayScaleHalvesLayersAndTickSpacing()
    {
        setScale(0.5);
        // The four layers and the paint box all take the display scale and shrink their widgets,
        // 2000 * 0.5 = 1000, while the bitmaps keep the picture size.
        for (TLayerControl *c : std::initializer_list<TLayerControl *>{
                 Form1->Image_Ref, Form1->Image_Edge, Form1->Image_mosaic, Form1->Image_vector, Form1->PaintBox1}) {
            QCOMPARE(c->Scale(), 0.5f);
            QCOMPARE(c->size(), QSize(1000, 1000));
        }
        QCOMPARE(Form1->LayerStack->size(), QSize(1000, 1000));
        const QImage &rx = Form1->Image_rulerx->Bitmap;
        // The ruler bitmap keeps its 2000 width at every scale, and its ticks move closer together
        // instead. At 0.5 they fall every 50 pixels, giving 21 ticks from 0 to 1000 for a
        // 2000-pixel picture.
        QCOMPARE(rx.size(), QSize(2000, 20));
        QCOMPARE(Form1->Image_rulerx->size(), QSize(2000, 20));
        for (int i = 0; i <= 20; ++i) {
            QCOMPARE(rx.pixel(i * 50, 19), Black);
            QCOMPARE(Form1->Image_rulery->Bitmap.pixel(19, i * 50), Black);
        }
        // Column 75 lies between the ticks at 50 and 100. Past column 1000 the scaled picture has
        // ended, so column 1500 is background both in the tick row and in the label rows.
        QCOMPARE(rx.pixel(75, 19), Green);
        QCOMPARE(rx.pixel(1500, 19), Green);  // nothing beyond the last label
        QCOMPARE(rx.pixel(1500, 5), Green);
        // The paint box maps pointer positions back to picture pixels.
        QCOMPARE(Form1->PaintBox1->PicturePos(QPointF(100, 50)), QPointF(200, 100));
        // The extreme scales of the slider.
        setScale(0.2);
        // At 0.2 a 2000-pixel picture is 400 wide, and a tick every 100 picture pixels lands every
        // 20 ruler pixels.
        QCOMPARE(Form1->Image_Ref->size(), QSize(400, 400));
        QCOMPARE(rx.pixel(20, 19), Black);
        setScale(1.0);
        QCOMPARE(Form1->Image_Ref->size(), QSize(2000, 2000));
        // At scale 1 pointer and picture positions coincide; at 0.5 they were doubled, so (100,
        // 50) mapped to (200, 100).
        QCOMPARE(Form1->PaintBox1->PicturePos(QPointF(100, 50)), QPointF(100, 50));
    }

    void scrollingMovesTheRulers()
    {
        QScrollBar *h = Form1->ScrollBox1->horizontalScrollBar();
        QScrollBar *v = Form1->ScrollBox1->verticalScrollBar();
        // A 1200 by 960 window shows only part of the 2000-pixel picture, so both bars must reach
        // the values set below.
        QVERIFY(h->maximum() >= 300 && v->maximum() >= 200);
        h->setValue(300);
        // The horizontal ruler moves by minus the horizontal scroll value. The vertical ruler
        // stays put until its own bar moves.
        QCOMPARE(Form1->Image_rulerx->x(), -300);
        QCOMPARE(Form1->Image_rulery->y(), 0);
        v->setValue(200);
        QCOMPARE(Form1->Image_rulery->y(), -200);
        QCOMPARE(Form1->Image_rulerx->x(), -300);
        // The ruler's 400 label stays over picture pixel 400.
        const QPoint rulerAt400 = Form1->Image_rulerx->mapTo(Form1, QPoint(400, 0));
        const QPoint pictureAt400 = Form1->Image_vector->mapTo(Form1, QPoint(400, 0));
        QCOMPARE(rulerAt400.x(), pictureAt400.x());
        const QPoint rulerYAt700 = Form1->Image_rulery->mapTo(Form1, QPoint(0, 700));
        const QPoint pictureYAt700 = Form1->Image_vector->mapTo(Form1, QPoint(0, 700));
        QCOMPARE(rulerYAt700.y(), pictureYAt700.y());
        // The bars go back to 0 so later tests find the rulers at their origin.
        h->setValue(0);
        v->setValue(0);
        QCOMPARE(Form1->Image_rulerx->pos(), QPoint(0, 0));
        QCOMPARE(Form1->Image_rulery->pos(), QPoint(0, 0));
    }

    void opacitySlidersSetTheLayers()
    {
        // Opaque red makes the blend with the background easy to predict. The layer is refilled
        // with white at the end of the test.
        Form1->Image_Ref->Bitmap.fill(0xFFFF0000u);
        // What lies below the reference layer: the stack's own background.
        const QColor bg = Form1->LayerStack->palette().color(Form1->LayerStack->backgroundRole());
        auto near = [](QRgb c, double r, double g, double b) {
            return qAbs(qRed(c) - r) <= 3 && qAbs(qGreen(c) - g) <= 3 && qAbs(qBlue(c) - b) <= 3;
        };
        // (1100, 1060) lies clear of the guide figure that the paint box draws.
        // Before a slider moves the reference layer shows at one half.
        QRgb c = composedAt(Form1, 1100, 1060);
        // At the starting opacity of 0.5, red over the background gives the mean of each channel:
        // (255 + bg.red()) / 2 for red, and half of green and blue. Each channel may be off by up
        // to 3 levels for rounding.
        QVERIFY2(near(c, (255 + bg.red()) / 2.0, bg.green() / 2.0, bg.blue() / 2.0), qPrintable(QString::number(c, 16)));
        // At 0 the layer disappears and only the background shows; at 100 the pixel is the layer's
        // pure red.
        Form1->TrackBar_refOp->SetValue(0);
        QCOMPARE(Form1->Image_Ref->Opacity(), 0.0f);
        c = composedAt(Form1, 1100, 1060);
        QVERIFY2(near(c, bg.red(), bg.green(), bg.blue()), qPrintable(QString::number(c, 16)));
        Form1->TrackBar_refOp->SetValue(100);
        QCOMPARE(Form1->Image_Ref->Opacity(), 1.0f);
        c = composedAt(Form1, 1100, 1060);
        QVERIFY2(near(c, 255, 0, 0), qPrintable(QString::number(c, 16)));

        Form1->TrackBar_sobelOp->SetValue(35);
        QCOMPARE(Form1->Image_Edge->Opacity(), 0.35f);
        Form1->TrackBar_mosaicop->SetValue(0);
        QCOMPARE(Form1->Image_mosaic->Opacity(), 0.0f);
        // The vector layer stays at 1 whatever the other sliders are set to.
        QCOMPARE(Form1->Image_vector->Opacity(), 1.0f);
        Form1->Image_Ref->Bitmap.fill(0xFFFFFFFFu);
    }

    void statusBarAndPanel()
    {
        QCOMPARE(Form1->Label_SBXY->text(), QStringLiteral(" X Y"));
        QCOMPARE(Form1->Label_SelectedRegion->text(), QStringLiteral("RID"));
        // Brought up to date by the commands before.
        QCOMPARE(Form1->Label_countinfo->text(), QStringLiteral("Line Count:%1, Region Count:%2, Cell Count:%3")
                                                     .arg(CrackPaths.ct)
                                                     .arg(Regions.CT)
                                                     .arg(CellPlan.ct));
        QCOMPARE(Form1->TabControl1->count(), 2);
        QCOMPARE(Form1->TabControl1->tabText(0), QStringLiteral("Drawing"));
        QCOMPARE(Form1->TabControl1->tabText(1), QStringLiteral("Reference"));
        const QList<QPair<const char *, const char *>> captions = {
            {"BT_NewPrj", "New"}, {"BT_Load", "Load"}, {"BT_Save", "Save"}, {"Button_savemosaicpic", "Save Pic"},
            {"Button_option", "DisplayOption"}, {"ButtonAbout", "Info"}, {"Button_clear", "Clear"},
            {"Button_LoadRegion", "Load"}, {"Button_SaveRegion", "Save"}, {"SpeedButton_spline", "Spline"},
            {"SpeedButton_polyline", "Polyline"}, {"SpeedButton_teaser", "Tearer"},
            {"SpeedButton_spregion", "ClosedSP"}, {"SpeedButton_polygon", "Polygon"},
            {"SpeedButton_Ellipse", "Ellipse"}, {"SpeedButton_linepicker", "Line"},
            {"SpeedButton_regionpicker", "Region"}, {"Button_delline", "Del Line"}, {"Button1", "Trim All"},
            {"Button_regionbuild", "Rebuild"}, {"Button3", "Tile Planner"}, {"Button_autobreak", "autobreak"},
            {"Button_pointcheck", "pointcheck"}, {"Button4", "redraw"},
            {"bt_loadImageRef", "1. Load Pic ( Crop / Org)"}};
        // Buttons are looked up by object name, so a missing button fails with its name in the
        // message.
        for (const auto &[name, caption] : captions) {
            auto *b = Form1->findChild<QAbstractButton *>(QString::fromLatin1(name));
            QVERIFY2(b, name);
            QCOMPARE(b->text(), QString::fromLatin1(caption));
        }
        for (QAbstractButton *b : {static_cast<QAbstractButton *>(Form1->Button_autobreak),
                                   static_cast<QAbstractButton *>(Form1->Button_pointcheck),
                                   static_cast<QAbstractButton *>(Form1->Button4)})
            QVERIFY(!b->isEnabled());
        QVERIFY(Form1->findChild<QAbstractButton *>("SpeedButton_mag"));
        QVERIFY(Form1->findChild<QAbstractButton *>("Button_mrender"));
        QVERIFY(Form1->findChild<QAbstractButton *>("ButtonTilemosaic"));
        QVERIFY(Form1->findChild<QPlainTextEdit *>("Memo1"));
        QCOMPARE(Form1->Image_orgsrc->size(), QSize(200, 200));
        QCOMPARE(Form1->Image_cropsrc->size(), QSize(200, 200));
        // The tool buttons are one radio group.
        Form1->SpeedButton_regionpicker->click();
        QVERIFY(Form1->SpeedButton_regionpicker->isChecked());
        QVERIFY(!Form1->SpeedButton_spline->isChecked());
        Form1->SpeedButton_spline->click();
        QVERIFY(Form1->SpeedButton_spline->isChecked());
    }

    void rulerCountsFromADamagedProjectStayBounded()
    {
        // Counts far past the bitmap draw exactly what a count just past it draws.
        NewProject(QStringLiteral("rulers"), 2000, 2000, 50.8f);
        Form1->SetupLayers();
        // The reference count reaches well past the bitmap at every scale.
        for (int32_t spacing : {100, 7, 1})
            for (double scale : {1.0, 0.2}) {
                setScale(scale);
                // past is a count whose last tick lies beyond 2300 ruler pixels. For example,
                // spacing 7 at scale 0.2 gives ceil(2300 / 1.4) = 1643 ticks, 1.4 pixels apart,
                // which run past the 2000-pixel bitmap.
                const int past = int(std::ceil(2300.0 / (scale * spacing)));
                Prjcfg.RulerSpacepx = spacing;
                Prjcfg.HCC = past;
                Prjcfg.VCC = past;
                Form1->DrawRulers();
                const QImage rx = Form1->Image_rulerx->Bitmap.copy();
                const QImage ry = Form1->Image_rulery->Bitmap.copy();
                // With the counts at the largest int32 value, the drawing must match the bounded
                // one pixel for pixel, so drawing ends at the bitmap's edge whatever the count.
                Prjcfg.HCC = 2147483647;
                Prjcfg.VCC = 2147483647;
                Form1->DrawRulers();
                QCOMPARE(Form1->Image_rulerx->Bitmap, rx);
                QCOMPARE(Form1->Image_rulery->Bitmap, ry);
            }
        setScale(1.0);
        // A spacing of zero or below, or labels past 32 bits, end as well.
        for (int32_t spacing : {0, -100, 2000000000}) {
            Prjcfg.HCC = 2147483647;
            Prjcfg.VCC = 2147483647;
            Prjcfg.RulerSpacepx = spacing;
            Form1->DrawRulers();
            QCOMPARE(Form1->Image_rulerx->Bitmap.pixel(0, 19), Black);
        }
        // Negative counts draw no ticks at all, not even the one at 0.
        Prjcfg.HCC = -5;
        Prjcfg.VCC = -5;
        Prjcfg.RulerSpacepx = 100;
        Form1->DrawRulers();
        QCOMPARE(Form1->Image_rulerx->Bitmap.pixel(0, 19), Green);  // no tick at all
        // The default project and rulers are restored for the tests that follow.
        NewProject(QStringLiteral("rulers"), 2000, 2000, 50.8f);
        Form1->SetupLayers();
    }

    void setupLayersFollowsTheProjectSize()
    {
        // Scale and opacity are changed and the vector layer is painted first. This shows that
        // SetupLayers keeps the first two and clears the third.
        setScale(0.5);
        Form1->TrackBar_refOp->SetValue(70);
        Form1->Image_vector->Bitmap.fill(0xFF123456u);
        NewProject(QStringLiteral("tall"), 1000, 3000, 50.8f);
        Form1->SetupLayers();
        // The counts follow the size at 100 pixels a tick: 1000 / 100 = 10 and 3000 / 100 = 30.
        QCOMPARE(Prjcfg.HCC, 10);
        QCOMPARE(Prjcfg.VCC, 30);
        for (TLayerImage *l : {Form1->Image_Ref, Form1->Image_Edge, Form1->Image_mosaic, Form1->Image_vector}) {
            QCOMPARE(l->Bitmap.size(), QSize(1000, 3000));
            QCOMPARE(l->size(), QSize(500, 1500));
        }
        QCOMPARE(Form1->Image_vector->Bitmap.pixel(10, 10), 0x00FFFFFFu);
        QCOMPARE(BmpMosaic.size(), QSize(1000, 3000));
        QCOMPARE(Form1->PaintBox1->size(), QSize(500, 1500));
        // The rulers follow the new picture size but keep their 20-pixel depth.
        QCOMPARE(Form1->Image_rulerx->Bitmap.size(), QSize(1000, 20));
        QCOMPARE(Form1->Image_rulery->Bitmap.size(), QSize(20, 3000));
        QCOMPARE(Form1->Image_rulerx->size(), QSize(1000, 20));
        QCOMPARE(Form1->Image_rulery->size(), QSize(20, 3000));
        // Ticks at the current display scale: every 50 bitmap pixels, 31 on the vertical ruler.
        QCOMPARE(Form1->Image_rulery->Bitmap.pixel(19, 1500), Black);
        QCOMPARE(Form1->Image_rulery->Bitmap.pixel(19, 1550), Green);
        // Scale and opacity are kept.
        QCOMPARE(ViewScale, 0.5f);
        QCOMPARE(Form1->Image_Ref->Opacity(), 0.7f);
        setScale(1.0);
    }

    void aBitmapThatCannotBeMadeStopsSetupLayers()
    {
        TestDialogs().Messages.clear();
        // No bitmap 600000000 pixels wide can be made. SetupLayers must stop under RunGuarded with
        // one message that names the width.
        NewProject(QStringLiteral("huge"), 600000000, 10, 50.8f);
        QVERIFY(!RunGuarded([] { Form1->SetupLayers(); }));
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TestDialogs().Messages[0].contains("600000000"));
        // The layers keep their last size.
        QCOMPARE(Form1->Image_Ref->Bitmap.size(), QSize(1000, 3000));
        TestDialogs().Messages.clear();
    }

    void aSecondShowChangesNothing()
    {
        // The test opens its own project and hides the about window before showing Form1 again.
        // Any repeat of the first-show work would bring back the untitled project, a width of 2000
        // or a visible about window.
        NewProject(QStringLiteral("kept"), 1000, 1000, 100.0f);
        Form1->SetupLayers();
        fabout->hide();
        Form1->hide();
        Form1->show();
        QCOMPARE(Prjcfg.name.toQString(), QStringLiteral("kept"));
        QCOMPARE(Prjcfg.WidthPx, 1000);
        QCOMPARE(Form1->Image_Ref->Bitmap.size(), QSize(1000, 1000));
        QVERIFY(!fabout->isVisible());
    }

    // Windows are destroyed once, after every slot has run.
    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
