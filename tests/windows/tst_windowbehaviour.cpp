// How the windows stand to one another and how pictures are saved: side windows
// owned by the main window and beside its canvas, the about window at first start,
// the whole region preview, and "Save Pic" names, messages and folders.
#include "WindowTestSupport.h"

#include "SideWindows.h"

#include "AreaShrink.h"
#include "Controls.h"
#include "FormUtils.h"
#include "PictureFile.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "UFloadplt.h"
#include "ufRegionFiller.h"
#include "ufMag.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufOption.h"
#include "ufabout.h"

#include "OOBasic2026.h"
#include "ooDataBridge.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QWindow>
#include <functional>

namespace {
// A screen larger than the main window, so that placing it shows.
QString screenConfig()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.json"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1200,
                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return path;
}

QPoint centreOf(const QWidget *w) { return w->frameGeometry().center(); }

// Within the few pixels that a frame added at the first show moves a centre.
bool near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 3 && std::abs(a.y() - b.y()) <= 3; }

QString where(const QWidget *w)
{
    const QRect r = w->frameGeometry();
    return QStringLiteral("%1 at (%2, %3) %4 x %5")
        .arg(w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}
}  // namespace

class TestWindowBehaviour : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ShowMainWindow();
        QCOMPARE(Form1->screen()->geometry(), QRect(0, 0, 1920, 1200));
    }

    void init() { TestDialogs() = TScriptedDialogs(); }

    void aboutWindowAtFirstStartIsCentredOnTheMainWindow()
    {
        // The main window is placed at its first show, before the window manager
        // would place it, and the about window is centred on where it stands.
        QVERIFY2(near(centreOf(Form1), Form1->screen()->availableGeometry().center()), qPrintable(where(Form1)));
        QVERIFY(fabout->isVisible());
        QVERIFY2(near(centreOf(fabout), centreOf(Form1)), qPrintable(where(fabout)));
        fabout->hide();
    }

    void sideWindowsStandBesideTheCanvas_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("region preview") << "FormRegionPreview";
        QTest::newRow("magnifier") << "FormMag";
        QTest::newRow("display options") << "formoption";
        QTest::newRow("image loader") << "fmaincrop";
        QTest::newRow("new project") << "Fnewproject";
        QTest::newRow("tile mosaic") << "FormTMRender";
        QTest::newRow("photo mosaic") << "FormMosaicRender";
        QTest::newRow("tile filler") << "FormRF";
        QTest::newRow("plot import") << "Floadplt";
    }

    void sideWindowsStandBesideTheCanvas()
    {
        QFETCH(QString, window);
        // The user has moved the main window since the start.
        Form1->move(340, 100);
        const auto openers = SideWindowOpeners();
        auto [form, open] = openers.value(window);
        open();
        QVERIFY(form->isVisible());
        QCOMPARE(form->parentWidget(), static_cast<QWidget *>(Form1));
        // A tool window is transient for its owner, so window managers keep it above.
        QCOMPARE(form->windowType(), Qt::Tool);
        QVERIFY(form->windowHandle());
        QCOMPARE(form->windowHandle()->transientParent(), Form1->windowHandle());
        // Once its frame is known: wholly on the screen, clear of the canvas's
        // centre, where the placing puts it.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QRect screen = Form1->screen()->availableGeometry();
        const QRect canvas(Form1->ScrollBox1->mapToGlobal(QPoint(0, 0)), Form1->ScrollBox1->size());
        QTRY_VERIFY2(screen.contains(form->frameGeometry()), qPrintable(where(form)));
        QVERIFY2(!form->frameGeometry().contains(canvas.center()), qPrintable(where(form)));
        const QSize frame = form->frameGeometry().size();
        QCOMPARE(form->pos(), PlaceBesideCanvas(screen, Form1->frameGeometry(), canvas, frame));

        // Moved by the user, it is shown again where the user left it.
        form->hide();
        form->move(form->pos() + QPoint(form->x() > 500 ? -40 : 40, form->y() > 300 ? -30 : 30));
        const QPoint moved = form->pos();
        open();
        QCOMPARE(form->pos(), moved);
        form->hide();
    }

    void besideTheCanvasWhereTheScreenHasRoom_data()
    {
        // A 1920 x 1080 screen; the main window's frame and its canvas.
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("canvas");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("expected");
        const QRect centred(360, 50, 1200, 985), canvas(625, 150, 935, 860);  // canvas centre (1092, 579)
        QTest::newRow("room on the right") << centred << canvas << QSize(274, 675) << QPoint(1560, 150);
        QTest::newRow("room on the left only") << QRect(700, 50, 1200, 985) << QRect(965, 150, 935, 860)
                                               << QSize(274, 675) << QPoint(426, 150);
        // Too wide for either side: the right edge would cover the centre, the left edge does not.
        QTest::newRow("magnifier, main window centred")
            << centred << canvas << QSize(1048, 830) << QPoint(0, 150);
        QTest::newRow("magnifier, main window on the left")
            << QRect(0, 50, 1200, 985) << QRect(265, 150, 935, 860) << QSize(1048, 830) << QPoint(872, 150);
        QTest::newRow("taller than the room below the canvas top")
            << centred << canvas << QSize(300, 1000) << QPoint(1560, 80);
        // Wider than either side of the centre: it covers the least of the canvas.
        QTest::newRow("wider than either side") << centred << canvas << QSize(1150, 830) << QPoint(0, 150);
        QTest::newRow("wider than either side, main window on the left")
            << QRect(0, 50, 1200, 985) << QRect(265, 150, 935, 860) << QSize(1250, 830) << QPoint(670, 150);
        QTest::newRow("larger than the screen") << centred << canvas << QSize(2000, 1200) << QPoint(0, 0);
        // A frame reported before the window manager placed the owner.
        QTest::newRow("owner reported off the screen")
            << QRect(-1480, -1208, 1200, 985) << QRect(-1215, -1108, 935, 860) << QSize(966, 845) << QPoint(0, 0);
    }

    void besideTheCanvasWhereTheScreenHasRoom()
    {
        QFETCH(QRect, owner);
        QFETCH(QRect, canvas);
        QFETCH(QSize, frame);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QPoint at = PlaceBesideCanvas(screen, owner, canvas, frame);
        QCOMPARE(at, expected);
        if (frame.width() <= screen.width() && frame.height() <= screen.height())
            QVERIFY(screen.contains(QRect(at, frame)));
    }

    void centredWindowsStayOnTheScreen()
    {
        const QRect screen(0, 0, 1920, 1080);
        QCOMPARE(PlaceCentred(screen, QRect(360, 50, 1200, 985), QSize(669, 494)), QPoint(625, 296));
        // Centred on a main window dragged half off the screen, it is moved in.
        QCOMPARE(PlaceCentred(screen, QRect(-900, 600, 1200, 985), QSize(669, 494)), QPoint(0, 586));
        QCOMPARE(KeepInside(screen, QPoint(-280, -248), QSize(966, 845)), QPoint(0, 0));
        QCOMPARE(KeepInside(screen, QPoint(1500, 900), QSize(966, 845)), QPoint(954, 235));
    }

    void windowsThatNoCommandShowsAreOwnedToo()
    {
        // The plot import (owned from its creation) and the library builder
        // (through the handler that no button calls).
        Form1->Button_imglibClick();
        for (QWidget *form : {static_cast<QWidget *>(Floadplt), static_cast<QWidget *>(FormImglib)}) {
            QCOMPARE(form->parentWidget(), static_cast<QWidget *>(Form1));
            QCOMPARE(form->windowType(), Qt::Tool);
        }
        FormImglib->hide();
    }

    void regionPreviewShowsTheWholePicture()
    {
        Form1->Button_regionbuild->click();
        const QRect picture = FormRegionPreview->Image_regionpv->geometry();
        QCOMPARE(picture.size(), QSize(800, 800));
        QVERIFY2(FormRegionPreview->rect().contains(picture),
                 qPrintable(QStringLiteral("client %1 x %2").arg(FormRegionPreview->width()).arg(FormRegionPreview->height())));
        FormRegionPreview->hide();
    }

    void zoomedOutLayersShowAnAreaAverage()
    {
        TLayerImage *layer = Form1->Image_vector;
        QPainter(&layer->Bitmap).drawLine(0, 700, 1999, 700);  // one pixel wide
        const QImage own = layer->Bitmap;
        for (double scale : {0.2, 0.3, 0.4, 0.5}) {
            Form1->track_mainscale->SetValue(scale);
            const int n = int(std::lround(2000 * scale));
            const QImage shown = layer->Shown();
            QCOMPARE(shown, ShrinkByAreaAverage(own, n, n));
            // Kept for the next paint while neither the layer nor the scale changes.
            QCOMPARE(layer->Shown().cacheKey(), shown.cacheKey());
            const int row = int(700 * scale);
            int sum = 0;
            for (int d = -1; d <= 1; ++d)
                sum += qAlpha(shown.pixel(n / 3, row + d));
            QVERIFY2(std::abs(sum - int(std::lround(255 * scale))) <= 2, qPrintable(QString::number(sum)));
            // And it is what the screen shows: the line darkens the white below.
            const QImage screen = Form1->LayerStack->grab(QRect(0, 0, n, n)).toImage();
            int darkest = 255;
            for (int d = -1; d <= 1; ++d)
                darkest = std::min(darkest, qGray(screen.pixel(n / 3, row + d)));
            QVERIFY2(darkest < 245, qPrintable(QString::number(darkest)));
        }
        // A change of the layer makes a new one; the layer's own pixels never change.
        const qint64 before = layer->Shown().cacheKey();
        layer->Bitmap.setPixel(5, 5, 0xFF000000u);
        QVERIFY(layer->Shown().cacheKey() != before);
        layer->Bitmap.setPixel(5, 5, own.pixel(5, 5));
        QCOMPARE(layer->Bitmap, own);
        Form1->track_mainscale->SetValue(1.0);
        QCOMPARE(layer->Shown().cacheKey(), layer->Bitmap.cacheKey());
        Form1->RedrawVectorLayer();
    }

    void savePicAddsPngToANameWithoutExtension_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("main, no extension") << false << "mosaic" << "mosaic.png" << QByteArray("png");
        QTest::newRow("main, bmp") << false << "mosaic.bmp" << "mosaic.bmp" << QByteArray("bmp");
        QTest::newRow("preview, no extension") << true << "regions" << "regions.png" << QByteArray("png");
        QTest::newRow("preview, dotted folder") << true << "v1.2/regions" << "v1.2/regions.png" << QByteArray("png");
        QTest::newRow("preview, jpg") << true << "regions.jpg" << "regions.jpg" << QByteArray("jpeg");
    }

    void savePicAddsPngToANameWithoutExtension()
    {
        QFETCH(bool, preview);
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("v1.2")));
        if (preview)
            Form1->Button_regionbuild->click();
        TestDialogs().FileAnswers = {dir.filePath(answer)};
        (preview ? FormRegionPreview->ButtonSavepic : Form1->Button_savemosaicpic)->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        QImageReader reader(dir.filePath(written));
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), QSize(Prjcfg.WidthPx, Prjcfg.HeightPx));
        FormRegionPreview->hide();
    }

    void aFailedSaveIsAWarning()
    {
        QTemporaryDir dir;
        TestDialogs().FileAnswers = {dir.filePath("missing/mosaic.png"), dir.filePath("mosaic.xyz")};
        Form1->Button_savemosaicpic->click();
        Form1->Button_savemosaicpic->click();
        QCOMPARE(TestDialogs().Warnings.size(), 2);
        QCOMPARE(TestDialogs().Messages, TestDialogs().Warnings);
        QVERIFY(TestDialogs().Warnings[0].contains("missing/mosaic.png"));
        QVERIFY(TestDialogs().Warnings[1].contains("xyz"));
    }

    void fileDialogsStartInTheProgramsFolder()
    {
        QCOMPARE(StartFolder(QString()), RootFolder);
        QCOMPARE(StartFolder(QStringLiteral("/somewhere/else")), QStringLiteral("/somewhere/else"));
        QVERIFY(QFileInfo(RootFolder).isDir());
        QCOMPARE(WithPictureSuffix(QString()), QString());
    }

    void cleanupTestCase() { DestroyAllWindows(); }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig().toLocal8Bit());
    TApplication app(argc, argv);
    CheckDrawingStamps();
    TestWindowBehaviour tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv) + ExpectNoMissedStamps();
}
#include "tst_windowbehaviour.moc"
