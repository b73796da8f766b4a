// The layer stack on a display whose device pixel ratio is 2: controls are sized
// in units, bitmaps and paint-box positions stay in picture pixels.
#include "WindowTestSupport.h"

#include "Startup.h"
#include "Unit1.h"

#include "OODrawing.h"

class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    void layersUseUnitsAndPicturePixels()
    {
        QCOMPARE(ScreenScale, 2.0f);
        QCOMPARE(Prjcfg.WidthPx, 2000);
        QCOMPARE(Form1->Image_vector->Bitmap.size(), QSize(2000, 2000));
        QCOMPARE(Form1->Image_vector->size(), QSize(1000, 1000));
        QCOMPARE(Form1->PaintBox1->size(), QSize(1000, 1000));
        QCOMPARE(Form1->Image_rulerx->Bitmap.size(), QSize(2000, 20));
        QCOMPARE(Form1->Image_rulerx->size(), QSize(1000, 20));
        // One unit is two picture pixels at display scale 1, four at 0.5.
        QCOMPARE(Form1->PaintBox1->PicturePos(QPointF(100, 50)), QPointF(200, 100));
        Form1->track_mainscale->SetValue(0.5);
        QCOMPARE(Form1->Image_vector->size(), QSize(500, 500));
        QCOMPARE(Form1->PaintBox1->PicturePos(QPointF(100, 50)), QPointF(400, 200));
        Form1->track_mainscale->SetValue(1.0);
    }

    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN_AT_SCALE(TestHiDpi, "2")
#include "tst_hidpi.moc"
