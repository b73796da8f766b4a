// The layer stack on a display whose device pixel ratio is 2: controls are sized
// in units, bitmaps and paint-box positions stay in picture pixels.
#include "WindowTestSupport.h"

#include "Startup.h"
#include "Unit1.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"

#include "OODrawing.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

// Qt Test case run at the device pixel ratio of 2 that is given to the main macro at the end.
class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    void layersUseUnitsAndPicturePixels()
    {
        // ScreenScale must read the 2 given below. The 2000-pixel project then gives bitmaps 2000
        // wide and widgets 1000 units wide, while the ruler's height of 20 is the same in both,
        // since only its length is scaled.
        QCOMPARE(ScreenScale, 2.0f);
        QCOMPARE(Prjcfg.WidthPx, 2000);
        QCOMPARE(Form1->Image_vector->Bitmap.size(), QSize(2000, 2000));
        QCOMPARE(Form1->Image_vector->size(), QSize(1000, 1000));
        QCOMPARE(Form1->PaintBox1->size(), QSize(1000, 1000));
        QCOMPARE(Form1->Image_rulerx->Bitmap.size(), QSize(2000, 20));
        QCOMPARE(Form1->Image_rulerx->size(), QSize(1000, 20));
        // One unit is two picture pixels at display scale 1, four at 0.5.
        QCOMPARE(Form1->PaintBox1->PicturePos(QPointF(100, 50)), QPointF(200, 100));
        // At track value 0.5 the widget halves to 500 units, and one unit covers four picture
        // pixels, so (100, 50) maps to (400, 200).
        Form1->track_mainscale->SetValue(0.5);
        QCOMPARE(Form1->Image_vector->size(), QSize(500, 500));
        QCOMPARE(Form1->PaintBox1->PicturePos(QPointF(100, 50)), QPointF(400, 200));
        // Scale 1 is restored for the next test.
        Form1->track_mainscale->SetValue(1.0);
    }

    void loadedProjectSizesItsLayersInUnits()
    {
        // A 1200 x 1000 project with a cropped picture, saved and loaded again.
        Form1->BT_NewPrj->click();
        // Each dialog-driven click consumes its scripted file answer, so FileAnswers is set again
        // before every such click.
        Fnewproject->SpinBox_PRJwidth->setValue(1200);
        Fnewproject->SpinBox_PRJheight->setValue(1000);
        Fnewproject->Button2->click();
        const QDir docs(TestDocuments().path());
        QImage picture(600, 500, QImage::Format_ARGB32);
        picture.fill(0xFF3080C0u);
        QVERIFY(picture.save(docs.filePath(QStringLiteral("picture.png"))));
        TestDialogs().FileAnswers = {docs.filePath(QStringLiteral("picture.png"))};
        fmaincrop->BT_loadmainimage->click();
        fmaincrop->Button_applycrop->click();
        const QString folder = docs.filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(folder));
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Save->click();
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Load->click();
        // No message means that none of the steps (new project, picture load, crop, save, project
        // load) reported an error.
        QCOMPARE(TestDialogs().Messages, QStringList());

        // After loading, every layer's bitmap holds the project's 1200 x 1000 picture pixels.
        for (TLayerImage *layer : {Form1->Image_Ref, Form1->Image_Edge, Form1->Image_mosaic, Form1->Image_vector}) {
            QCOMPARE(layer->Bitmap.size(), QSize(1200, 1000));
            QCOMPARE(layer->size(), QSize(600, 500));  // picture pixels / 2
        }
        QCOMPARE(Form1->PaintBox1->size(), QSize(600, 500));
    }

    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN_AT_SCALE(TestHiDpi, "2")
#include "tst_hidpi.moc"
