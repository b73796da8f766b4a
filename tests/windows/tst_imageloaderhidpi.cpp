// The image loader on a display whose device pixel ratio is 2: the frame is in
// units, the preview bitmap holds two pixels per unit.
#include "WindowTestSupport.h"

#include "Startup.h"
#include "Unit1.h"
#include "ufMainCrop.h"

#include "OODrawing.h"
#include "ooDataBridge.h"

#include <QDir>
#include <QPushButton>

class TestImageLoaderHiDpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ShowMainWindow(); }

    void frameAndCropUseUnits()
    {
        QCOMPARE(ScreenScale, 2.0f);
        QImage pic(400, 300, QImage::Format_ARGB32);
        pic.fill(0xFF336699u);
        const QString path = QDir(TestDocuments().path()).filePath("hidpi.png");
        QVERIFY(pic.save(path));
        Form1->bt_loadImageRef->click();
        QCOMPARE(fmaincrop->Img_maincrop->size(), QSize(370, 431));
        LoadSourcePicture(path);
        // 740 x 862 pixels to fit: 400 x 300 becomes 740 x 555.
        QCOMPARE(BmpCropSrc.size(), QSize(740, 555));
        const float side = 277.5f * 0.999f;
        QVERIFY(qAbs(CropRect.Width() - side) < 1e-3f);
        QVERIFY(qAbs(CropRect.Left - (370 - side) / 2) < 1e-3f);

        // A drag past the right and bottom edges stops at the preview's extent in units.
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), CropRect.Right, CropRect.Bottom);
        QVERIFY(CornerDragging);
        fmaincrop->Img_maincropMouseMove(TShiftState(), 1000, 1000);
        QCOMPARE(CropRect.Bottom, 277.5f);
        QCOMPARE(CropRect.Width(), 277.0f);  // whole units, from the fixed top-left corner
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 1000, 1000);
        QCOMPARE(fmaincrop->Image_maincropPV->Bitmap.size(),
                 QSize(int(Round(CropRect.Width() * 2.0)), int(Round(CropRect.Height() * 2.0))));

        fmaincrop->Button_applycrop->click();
        QCOMPARE(BmpSrcReady.size(), QSize(2000, 2000));
        QCOMPARE(BmpSrcReady.pixel(1000, 1000), 0xFF336699u);
        QCOMPARE(Form1->Image_Ref->size(), QSize(1000, 1000));
        QCOMPARE(Form1->Image_Edge->Bitmap.size(), QSize(2000, 2000));
    }

    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN_AT_SCALE(TestImageLoaderHiDpi, "2")
#include "tst_imageloaderhidpi.moc"
