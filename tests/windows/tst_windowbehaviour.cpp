// How the windows stand to one another and how pictures are saved: side windows
// owned by the main window and centred on it, the about window at first start,
// the whole region preview, and "Save Pic" names, messages and folders.
#include "WindowTestSupport.h"

#include "AreaShrink.h"
#include "Controls.h"
#include "PictureFile.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "UFloadplt.h"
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

    void sideWindowsAreOwnedAndCentred_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("region preview") << "FormRegionPreview";
        QTest::newRow("magnifier") << "FormMag";
        QTest::newRow("display options") << "formoption";
        QTest::newRow("image loader") << "fmaincrop";
        QTest::newRow("new project") << "Fnewproject";
        QTest::newRow("tile mosaic") << "FormTMRender";
        QTest::newRow("photo mosaic") << "FormMosaicRender";
    }

    void sideWindowsAreOwnedAndCentred()
    {
        QFETCH(QString, window);
        // The user has moved the main window since the start.
        Form1->move(180, 60);
        const QHash<QString, std::pair<QWidget *, std::function<void()>>> openers = {
            {"FormRegionPreview", {FormRegionPreview, [] { Form1->Button_regionbuild->click(); }}},
            {"FormMag", {FormMag, [] { Form1->SpeedButton_mag->click(); }}},
            {"formoption", {formoption, [] { Form1->Button_option->click(); }}},
            {"fmaincrop", {fmaincrop, [] { Form1->bt_loadImageRef->click(); }}},
            {"Fnewproject", {Fnewproject, [] { Form1->BT_NewPrj->click(); }}},
            {"FormTMRender", {FormTMRender, [] { Form1->ButtonTilemosaic->click(); }}},
            {"FormMosaicRender", {FormMosaicRender, [] { Form1->Button_mrender->click(); }}},
        };
        auto [form, open] = openers.value(window);
        open();
        QVERIFY(form->isVisible());
        QCOMPARE(form->parentWidget(), static_cast<QWidget *>(Form1));
        // A tool window is transient for its owner, so window managers keep it above.
        QCOMPARE(form->windowType(), Qt::Tool);
        QVERIFY(form->windowHandle());
        QCOMPARE(form->windowHandle()->transientParent(), Form1->windowHandle());
        QVERIFY2(near(centreOf(form), centreOf(Form1)), qPrintable(where(form) + " / " + where(Form1)));

        // Moved by the user, it is shown again where the user left it.
        form->hide();
        form->move(form->pos() + QPoint(40, 30));
        const QPoint moved = form->pos();
        open();
        if (form != fmaincrop && form != Fnewproject)  // these two are centred at every show
            QCOMPARE(form->pos(), moved);
        form->hide();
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
