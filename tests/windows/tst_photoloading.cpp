// Photos as cameras and phones write them, through the image loader: large,
// turned by their orientation tag, too large, empty and cut short.
#include "WindowTestSupport.h"

#include "PeakMemory.h"
#include "PhotoFixtures.h"

#include "PhotoFile.h"
#include "Unit1.h"
#include "ufMainCrop.h"
#include "ufabout.h"

#include "ooDataBridge.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {
// Every scratch file goes into the test documents folder, so a later run finds bigJpeg's photo
// already written.
QString tempFile(const QString &name) { return QDir(TestDocuments().path()).filePath(name); }

// Loads a file the way a user would, but with no one at the dialog.
void load(const QString &path)
{
    // Set before the click, because the file dialog the click opens takes its answer from this
    // list.
    TestDialogs().FileAnswers = {path};
    fmaincrop->BT_loadmainimage->click();
}

// A camera-sized photo: smooth colour, so it encodes quickly and small.
QString bigJpeg()
{
    // Encoding 48 million pixels is slow, so a photo left by an earlier run is reused as it is.
    const QString path = tempFile(QStringLiteral("phone-48mp.jpg"));
    if (QFile::exists(path))
        return path;
    // 8000 × 6000 is 48 million pixels, or 192 000 000 bytes once decoded at four bytes each.
    QImage img(8000, 6000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        // Writing whole rows through scanLine avoids a setPixel call for each of the 48 million
        // pixels.
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        // Red rises from 0 to 249 across the photo (7999 / 32) and green from 0 to 249 down it
        // (5999 / 24), so at the centre (4000, 3000) both are 125.
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(x / 32, y / 24, 128);
    }
    // Quality 85, and smooth gradients, keep the file small.
    img.save(path, "JPEG", 85);
    return path;
}

// Holds every picture, the crop frame and the size label that a load can change, so a refused load
// can be shown to leave all of them as they were.
struct LoaderPictures {
    QImage org, crop, ready, ref, edge;
    TRectF frame;
    QString size;
    static LoaderPictures now()
    {
        // The values follow the field order: org, crop, ready, ref, edge, frame, then size.
        return {BmpSrcOrg, BmpCropSrc, BmpSrcReady, Form1->Image_Ref->Bitmap, Form1->Image_Edge->Bitmap, CropRect,
                fmaincrop->lb_miSize->text()};
    }
    bool operator==(const LoaderPictures &o) const
    {
        // The frame is compared edge by edge.
        return org == o.org && crop == o.crop && ready == o.ready && ref == o.ref && edge == o.edge &&
               frame.Left == o.frame.Left && frame.Top == o.frame.Top && frame.Right == o.frame.Right &&
               frame.Bottom == o.frame.Bottom && size == o.size;
    }
};
}  // namespace

class TestPhotoLoading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ShowMainWindow();
        fabout->hide();
        // This button opens the crop window, and every load in these tests goes through that
        // window.
        Form1->bt_loadImageRef->click();
        QVERIFY(fmaincrop->isVisible());
    }

    // Cleared before each test, so each one counts only its own messages.
    void init() { TestDialogs().Messages.clear(); }

    void a48MegapixelPhotoLoadsLikeAnyPicture()
    {
        // A small picture of the same aspect gives the preview and frame to expect.
        const QString small = tempFile(QStringLiteral("small.png"));
        // 800 × 600 has the same 4:3 aspect as the 8000 × 6000 photo, so both should give the same
        // preview and frame.
        QVERIFY(QuadrantPicture(800, 600).save(small));
        load(small);
        const QSize preview = BmpCropSrc.size();
        const TRectF frame = CropRect;
        // 370 wide gives 600 × 370 / 800 = 277.5 rows, which is cut to 277.
        QCOMPARE(preview, QSize(370, 277));

        const QString big = bigJpeg();
        const qint64 before = StatusBytes("VmRSS");
        // Memory counts as measured only when the resident size could be read and the peak could
        // be reset.
        const bool measured = before > 0 && ResetPeakMemory();
        load(big);
        fmaincrop->Button_applycrop->click();
        // Gives the growth of the peak above what was resident before the load.
        const qint64 peak = StatusBytes("VmHWM") - before;

        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(BmpSrcOrg.size(), QSize(8000, 6000));
        QCOMPARE(BmpSrcOrg.format(), QImage::Format_ARGB32);
        QCOMPARE(fmaincrop->lb_miSize->text(), QStringLiteral("Picture Size 8000x6000 Pixels"));
        QCOMPARE(BmpCropSrc.size(), preview);
        QCOMPARE(CropRect.Left, frame.Left);
        QCOMPARE(CropRect.Top, frame.Top);
        QCOMPARE(CropRect.Right, frame.Right);
        QCOMPARE(CropRect.Bottom, frame.Bottom);
        QCOMPARE(BmpSrcReady.size(), QSize(2000, 2000));
        QCOMPARE(Form1->Image_Edge->Bitmap.size(), QSize(2000, 2000));
        // The middle of the photo (red 125, green 125) is the middle of the crop.
        QVERIFY(ColourNear(BmpSrcReady.pixel(1000, 1000), qRgb(125, 125, 128), 6));

        // Loading and cropping keep at most three full-size copies' worth at once.
        const qint64 decoded = qint64(8000) * 6000 * 4;
        // The picture checks above run even where memory cannot be read. Only this limit is
        // skipped. With 192 000 000 decoded bytes, the limit is 576 000 000 bytes.
        if (!measured)
            QSKIP("peak memory cannot be read here");
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("memory figures under the address sanitizer are not the program's");
#endif
        qInfo("peak memory of Load Pic + Use Crop: %lld MB (%.2f x the decoded %lld MB)", peak >> 20,
              double(peak) / double(decoded), decoded >> 20);
        QVERIFY2(peak < 3 * decoded, qPrintable(QString::number(peak >> 20)));
    }

    void aPortraitPhotoComesInUpright()
    {
        // Stored 64 x 32 with the tag "turn 90° clockwise to show".
        const QString path = tempFile(QStringLiteral("portrait.jpg"));
        // Orientation value 6 marks the stored 64 × 32 picture as one to be turned a quarter
        // clockwise.
        QVERIFY(WriteBytes(path, WithJpegOrientation(EncodePicture(QuadrantPicture(64, 32), "JPEG"), 6)));
        load(path);
        QCOMPARE(TestDialogs().Messages, QStringList());
        // Width and height come out swapped, because the turn is applied on load.
        QCOMPARE(BmpSrcOrg.size(), QSize(32, 64));
        QCOMPARE(fmaincrop->lb_miSize->text(), QStringLiteral("Picture Size 32x64 Pixels"));
        // The stored top-left (red) is shown top-right; the stored bottom-left (blue) top-left.
        QVERIFY(ColourNear(BmpSrcOrg.pixel(31, 0), qRgb(255, 0, 0)));
        QVERIFY(ColourNear(BmpSrcOrg.pixel(0, 0), qRgb(0, 0, 255)));
        // The preview is a portrait too: 431 rows high, 215 wide.
        QCOMPARE(BmpCropSrc.size(), QSize(215, 431));
    }

    void refusedPhotosChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        // The header claims 20000 × 18000 pixels, which is 360 million, over a 16 × 16 body, so
        // the size alone must cause the refusal.
        QTest::newRow("too large")
            << WithJpegSize(EncodePicture(QuadrantPicture(16, 16), "JPEG"), 20000, 18000)
            << QStringLiteral("is too large: 20000 × 18000 pixels");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("is empty");
    }

    void refusedPhotosChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        // A crop is applied first, so the ready and edge pictures hold something, and the
        // comparison shows they are kept rather than merely empty.
        fmaincrop->Button_applycrop->click();
        const QString path = tempFile(QStringLiteral("refused.jpg"));
        QVERIFY(WriteBytes(path, bytes));
        const LoaderPictures before = LoaderPictures::now();
        load(path);
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY2(TestDialogs().Messages[0].contains(says), qPrintable(TestDialogs().Messages[0]));
        QVERIFY2(TestDialogs().Messages[0].contains("refused.jpg"), qPrintable(TestDialogs().Messages[0]));
        // Any change to a picture, the frame or the label fails the test.
        QVERIFY(LoaderPictures::now() == before);
    }

    void aCutPhotoLoadsWithAWarning()
    {
        const QByteArray jpeg = EncodePicture(QuadrantPicture(400, 300), "JPEG");
        const QString path = tempFile(QStringLiteral("cut.jpg"));
        // Only the first two thirds of the encoded bytes are kept.
        QVERIFY(WriteBytes(path, jpeg.left(jpeg.size() * 2 / 3)));
        load(path);
        QCOMPARE(TestDialogs().Messages.size(), 1);
        // The picture still loads, with one warning that names the file.
        QVERIFY2(TestDialogs().Messages[0].contains("cut.jpg\" is damaged"), qPrintable(TestDialogs().Messages[0]));
        QCOMPARE(BmpSrcOrg.size(), QSize(400, 300));
        QCOMPARE(fmaincrop->lb_miSize->text(), QStringLiteral("Picture Size 400x300 Pixels"));
        // The top-left red quadrant lies in the part that was kept, so it still decodes.
        QVERIFY(ColourNear(BmpSrcOrg.pixel(10, 10), qRgb(255, 0, 0)));
    }

    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN(TestPhotoLoading)
#include "tst_photoloading.moc"
