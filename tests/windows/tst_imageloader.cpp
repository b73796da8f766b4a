// The image loader: loading, the preview, the crop frame and "Use Crop".
#include "WindowTestSupport.h"

#include "BusyCursor.h"
#include "Startup.h"
#include "Unit1.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufabout.h"

#include "OODrawing.h"
#include "PlatformException.h"
#include "Uoosobel.h"
#include "ooDataBridge.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {
// A picture whose red grows by one every 16 columns and green every 12 rows,
// with a black block that gives the edge filter something to find.
QImage gradientPicture(int w, int h)
{
    // Red is x / 16 and green is y / 12, each capped at 255, and blue is fixed at 128, so pixel
    // (160, 24) is (10, 2, 128). The black block covers rows h/3 to 2h/3 and columns 3w/8 to 5w/8.
    // For 4000 x 3000 that is columns 1500 to 2499 and rows 1000 to 1999, which includes the
    // centre.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(qMin(255, x / 16), qMin(255, y / 12), 128, 255);
    }
    for (int y = h / 3; y < 2 * h / 3; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 3 * w / 8; x < 5 * w / 8; ++x)
            row[x] = qRgba(0, 0, 0, 255);
    }
    return img;
}

QString tempFile(const QString &name) { return QDir(TestDocuments().path()).filePath(name); }

// The file is written only when it is missing, so each name keeps the size it was first saved
// with. QImage::save picks the format from the suffix.
QString savedPicture(const QString &name, int w, int h)
{
    const QString path = tempFile(name);
    if (!QFile::exists(path))
        gradientPicture(w, h).save(path);
    return path;
}

void loadThroughTheButton(const QString &path)
{
    // One answer is queued, and the button's open dialog consumes it.
    TestDialogs().FileAnswers = {path};
    fmaincrop->BT_loadmainimage->click();
}

// Corners are stored clockwise from the top-left: 0 top-left, 1 top-right, 2 bottom-right, 3
// bottom-left. So (k + 2) % 4 is the corner opposite corner k.
void setFrame(float l, float t, float r, float b)
{
    CropRect = TRectF(l, t, r, b);
    CropCorners[0] = TPointF(l, t);
    CropCorners[1] = TPointF(r, t);
    CropCorners[2] = TPointF(r, b);
    CropCorners[3] = TPointF(l, b);
}

// The default tolerance absorbs float rounding; callers pass 0 for an exact match.
bool sameRect(const TRectF &a, const TRectF &b, float tol = 1e-3f)
{
    return qAbs(a.Left - b.Left) <= tol && qAbs(a.Top - b.Top) <= tol && qAbs(a.Right - b.Right) <= tol &&
           qAbs(a.Bottom - b.Bottom) <= tol;
}

QString rectText(const TRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
}

// The corners must always follow CropRect, in the order setFrame writes them.
void cornersMatchFrame()
{
    QCOMPARE(CropCorners[0], TPointF(CropRect.Left, CropRect.Top));
    QCOMPARE(CropCorners[1], TPointF(CropRect.Right, CropRect.Top));
    QCOMPARE(CropCorners[2], TPointF(CropRect.Right, CropRect.Bottom));
    QCOMPARE(CropCorners[3], TPointF(CropRect.Left, CropRect.Bottom));
}

// Sends a real QMouseEvent, delivered synchronously through the widget's own event handling,
// unlike the tests that call the handler methods directly.
void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Everything a picture load may change, to compare before and after a failed one.
struct PictureState {
    QImage org, crop, ready, preview, orgBox, ref, edge;
    TRectF frame;
    QString sizeText;
    // Images compare by their pixels through QImage's operator==, and the frame is compared
    // exactly.
    static PictureState now()
    {
        return {BmpSrcOrg, BmpCropSrc, BmpSrcReady, fmaincrop->Img_maincrop->Bitmap, Form1->Image_orgsrc->Bitmap,
                Form1->Image_Ref->Bitmap, Form1->Image_Edge->Bitmap, CropRect, fmaincrop->lb_miSize->text()};
    }
    bool operator==(const PictureState &o) const
    {
        return org == o.org && crop == o.crop && ready == o.ready && preview == o.preview && orgBox == o.orgBox &&
               ref == o.ref && edge == o.edge && sameRect(frame, o.frame, 0.0f) && sizeText == o.sizeText;
    }
};
}  // namespace

class TestImageLoader : public QObject {
    Q_OBJECT
private slots:
    // The main window is not shown here, so the first test still finds no open project.
    void initTestCase()
    {
        PrepareWindowTest();
        CreateAllWindows();
    }

    void init() { TestDialogs().Messages.clear(); }

    // Before the main window is shown no project is open. The button answers with a message and
    // leaves the loader shut.
    void withoutAProjectTheLoaderStaysShut()
    {
        QVERIFY(!ProjectOpen);
        Form1->bt_loadImageRef->click();
        QCOMPARE(TestDialogs().Messages, QStringList{"Create new project first."});
        QVERIFY(!fmaincrop->isVisible());
    }

    void openedFromTheMainWindow()
    {
        // Showing the main window opens the default 2000 x 2000 project, as ProjectOpen and the
        // size label show. The about window that comes up with it is hidden here.
        Form1->show();
        fabout->hide();
        QVERIFY(ProjectOpen);
        QCOMPARE(Form1->bt_loadImageRef->text(), QStringLiteral("1. Load Pic ( Crop / Org)"));
        Form1->bt_loadImageRef->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        QVERIFY(fmaincrop->isVisible());
        QVERIFY(fmaincrop->isWindow());
        QCOMPARE(fmaincrop->parentWidget(), static_cast<QWidget *>(Form1));
        QCOMPARE(fmaincrop->lb_prjsize->text(), QStringLiteral("Project Size: 2000 x 2000 Pixels"));
    }

    void controlsAndLayout()
    {
        QCOMPARE(fmaincrop->windowTitle(), QStringLiteral("Image Loader"));
        QCOMPARE(fmaincrop->size(), QSize(578, 480));
        // The buttons are looked up by object name, so renaming one breaks the lookup as well as
        // the caption check.
        const QList<QPair<const char *, QString>> captions = {{"BT_loadmainimage", "Load Pic"},
                                                               {"btMaxsize", "Reset Crop Area"},
                                                               {"Button_applycrop", "Use Crop"}};
        for (const auto &[name, text] : captions) {
            auto *b = fmaincrop->findChild<QPushButton *>(QString::fromLatin1(name));
            QVERIFY2(b, name);
            QCOMPARE(b->text(), text);
        }
        QCOMPARE(fmaincrop->findChild<QLabel *>("lb_miSize")->text(), QStringLiteral("File Size"));
        QCOMPARE(fmaincrop->findChild<QLabel *>("Label1")->text(), QStringLiteral("Crop Preview"));
        QCOMPARE(fmaincrop->findChild<QLabel *>("Label17")->text(), QStringLiteral("Enhance"));
        QDoubleSpinBox *enhance = fmaincrop->sb_SrcColorEnhance;
        QCOMPARE(enhance->objectName(), QStringLiteral("sb_SrcColorEnhance"));
        QCOMPARE(enhance->minimum(), 1.0);
        QCOMPARE(enhance->maximum(), 2.0);
        QCOMPARE(enhance->value(), 1.15);
        // The preview fills the window left of the 208-unit panel.
        QCOMPARE(fmaincrop->Img_maincrop->size(), QSize(370, 431));
        QCOMPARE(fmaincrop->Panel_right->width(), 208);
        // QRect::right() is x + width - 1, so adding 1 gives the first column after the preview,
        // which must be the panel's left edge.
        QCOMPARE(fmaincrop->Img_maincrop->geometry().right() + 1, fmaincrop->Panel_right->x());
        QCOMPARE(fmaincrop->Image_maincropPV->size(), QSize(196, 196));
        // The frame overlay and the corner handles let presses through to the preview beneath
        // them, which does all the hit testing.
        QVERIFY(fmaincrop->rect_microp->testAttribute(Qt::WA_TransparentForMouseEvents));
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(fmaincrop->Circle[k]->objectName(), QStringLiteral("Circle%1").arg(k));
            QCOMPARE(fmaincrop->Circle[k]->size(), QSize(25, 25));
            QVERIFY(fmaincrop->Circle[k]->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        QCOMPARE(Tfmaincrop::OpenDialog1Filter(),
                 QStringLiteral("*.* (*);;jpg (*.jpg *.jpeg);;png (*.png);;bmp (*.bmp)"));
    }

    void useCropBeforeAnyPictureChangesNothing()
    {
        // A mark on the edge layer makes any overwrite by the crop visible in the comparison
        // below.
        Form1->Image_Edge->Bitmap.setPixel(10, 10, 0xFF000000u);
        const QImage ref = Form1->Image_Ref->Bitmap;
        const QImage edge = Form1->Image_Edge->Bitmap;
        // Reading the count first resets it, so the later count covers only this click.
        TakeBusyCursorCount();
        fmaincrop->Button_applycrop->click();
        // The busy cursor was raised during the click, and no override cursor is left afterwards.
        QVERIFY(TakeBusyCursorCount() > 0 && !QGuiApplication::overrideCursor());
        QCOMPARE(TestDialogs().Messages, QStringList());
        QVERIFY(BmpSrcReady.isNull());
        QVERIFY(Form1->Image_Ref->Bitmap == ref);
        QVERIFY(Form1->Image_Edge->Bitmap == edge);
    }

    void pressBeforeAnyPictureMovesNothing()
    {
        QVERIFY(BmpCropSrc.isNull());
        // With no picture the frame is the empty TRectF, so all four corners sit at the origin and
        // the press, at distance 5, is within reach of each. As pressesOnSmallFrames shows, the
        // last corner, 3, is taken.
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), 3.0f, 4.0f);
        QVERIFY(CornerDragging);
        QCOMPARE(DragCorner, 3);
        fmaincrop->Img_maincropMouseMove(TShiftState(), 80.0f, 90.0f);
        // The move leaves the empty frame as it was and shows no frame overlay.
        QVERIFY(sameRect(CropRect, TRectF(), 0.0f));
        QVERIFY(!fmaincrop->rect_microp->isVisible());
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 80.0f, 90.0f);
        QVERIFY(!CornerDragging);
    }

    void loadsALargePicture()
    {
        const QString path = savedPicture("big.png", 4000, 3000);
        loadThroughTheButton(path);
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(TestDialogs().FileRequests.size(), 1);
        // The width limits the fit, because 370 / 4000 = 0.0925 is below 431 / 3000 = 0.1437; the
        // width therefore fills 370 units.
        QCOMPARE(BmpSrcOrg.size(), QSize(4000, 3000));
        QCOMPARE(BmpSrcOrg.format(), QImage::Format_ARGB32);
        QCOMPARE(Form1->Image_orgsrc->Bitmap.size(), QSize(4000, 3000));
        // 370 / 4000 = 0.0925: 370 x 277.5, truncated.
        QCOMPARE(BmpCropSrc.size(), QSize(370, 277));
        QCOMPARE(fmaincrop->Img_maincrop->Bitmap.size(), QSize(370, 277));
        QCOMPARE(fmaincrop->lb_miSize->text(), QStringLiteral("Picture Size 4000x3000 Pixels"));
        // The preview is the picture scaled: the block sits in the middle.
        QCOMPARE(BmpCropSrc.pixel(185, 138), 0xFF000000u);
        // Preview column 20 comes from about picture column 20 × 4000 / 370 = 216, whose red is
        // 216 / 16 = 13, checked within 2.
        QVERIFY(qAbs(qRed(BmpCropSrc.pixel(20, 20)) - (20 * 4000 / 370) / 16) <= 2);

        // The square frame of a 2000 x 2000 project: 0.999 x 277, centred.
        const float side = 276.723f;
        // The side is 0.999 × 277 = 276.723, so left is (370 − 276.723) / 2 = 46.64 and top is
        // (277 − 276.723) / 2 = 0.14.
        QVERIFY2(sameRect(CropRect, TRectF((370 - side) / 2, (277 - side) / 2, (370 + side) / 2, (277 + side) / 2)),
                 qPrintable(rectText(CropRect)));
        cornersMatchFrame();
        QVERIFY(fmaincrop->rect_microp->isVisible());
        const QPoint base = fmaincrop->Img_maincrop->pos();
        // The preview sits 49 units down in the window. The overlay is placed at the frame's left
        // of 46.64, rounded to 47, and its top of 0.14, rounded to 0, checked within one unit.
        QCOMPARE(base, QPoint(0, 49));
        QVERIFY((fmaincrop->rect_microp->geometry().topLeft() - (base + QPoint(47, 0))).manhattanLength() <= 1);
        QVERIFY(qAbs(fmaincrop->rect_microp->width() - 277) <= 1);
        for (int k = 0; k < 4; ++k) {
            QVERIFY(fmaincrop->Circle[k]->isVisible());
            // Each 25 x 25 handle is placed at its corner minus 13 in each direction, checked
            // within one unit.
            const QPointF c = QPointF(base) + CropCorners[k].toQt() - QPointF(13, 13);
            QVERIFY((fmaincrop->Circle[k]->pos() - c.toPoint()).manhattanLength() <= 1);
        }
    }

    void missingFileDoesNothing()
    {
        const PictureState before = PictureState::now();
        // A path that does not exist brings no message and changes none of the snapshot's fields.
        loadThroughTheButton(tempFile("no-such-picture.png"));
        QCOMPARE(TestDialogs().Messages, QStringList());
        QVERIFY(PictureState::now() == before);
        // Cancelling the dialog does nothing either.
        TestDialogs().FileAnswers.clear();
        // With no answer queued the dialog counts as cancelled, and nothing changes.
        fmaincrop->BT_loadmainimage->click();
        QVERIFY(PictureState::now() == before);
    }

    void cornerDrag_data()
    {
        QTest::addColumn<int>("projectW");
        QTest::addColumn<int>("projectH");
        QTest::addColumn<int>("corner");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("expected");  // left, top, right, bottom as x, y, width, height
        // The frame starts at (100, 50, 200, 150) in a preview of 370 x 277.
        auto r = [](float l, float t, float rr, float b) { return QRectF(l, t, rr - l, b - t); };
        // From the fixed top-left (100, 50) the pointer gives 160 x 110. A square keeps the
        // smaller side, so the width drops to 110 and right becomes 210.
        QTest::newRow("wider: height kept, fixed top-left") << 2000 << 2000 << 2 << QPointF(260, 160) << r(100, 50, 210, 160);
        QTest::newRow("taller: width kept") << 2000 << 2000 << 2 << QPointF(210, 250) << r(100, 50, 210, 160);
        // The pointer is held at (0, 0). Against the fixed corner (200, 150) that gives 200 x 150,
        // so the width drops to 150 from the fixed right side and left becomes 50.
        QTest::newRow("past left and top stops at 0") << 2000 << 2000 << 0 << QPointF(-30, -40) << r(50, 0, 200, 150);
        // The pointer is held at (370, 277), which gives 270 x 227, so the width drops to 227 and
        // right becomes 327.
        QTest::newRow("past right and bottom stops at the bitmap") << 2000 << 2000 << 2 << QPointF(500, 400)
                                                                   << r(100, 50, 327, 277);
        // The pointer is held at (370, 0) against the fixed corner (100, 150), which gives 270 x
        // 150, so the width drops to 150 and right becomes 250.
        QTest::newRow("top-right, fixed bottom-left") << 2000 << 2000 << 1 << QPointF(400, -10) << r(100, 0, 250, 150);
        // The pointer is held at (0, 277) against the fixed corner (200, 50), which gives 200 x
        // 227, so the height drops to 200 and bottom becomes 250.
        QTest::newRow("bottom-left, fixed top-right") << 2000 << 2000 << 3 << QPointF(-10, 300) << r(0, 50, 200, 250);
        // A pointer on the far side of the fixed corner leaves an 8 by 8 frame against that
        // corner.
        QTest::newRow("past the fixed corner holds a small frame") << 2000 << 2000 << 2 << QPointF(20, 10)
                                                                   << r(100, 50, 108, 58);
        QTest::newRow("top-left past the fixed corner") << 2000 << 2000 << 0 << QPointF(300, 300) << r(192, 142, 200, 150);
        // In a 2:1 project, a width of 160 keeps a height of 80, so bottom becomes 130.
        QTest::newRow("two to one: height follows") << 3000 << 1500 << 2 << QPointF(260, 160) << r(100, 50, 260, 130);
        // A width of 33 asks for a height of 16.5, cut to 16, so bottom becomes 66.
        QTest::newRow("two to one, small: whole units") << 3000 << 1500 << 2 << QPointF(133, 170) << r(100, 50, 133, 66);
    }

    void cornerDrag()
    {
        QFETCH(int, projectW);
        QFETCH(int, projectH);
        QFETCH(int, corner);
        QFETCH(QPointF, to);
        QFETCH(QRectF, expected);
        const Tprjcfg saved = Prjcfg;
        Prjcfg.WidthPx = projectW;
        Prjcfg.HeightPx = projectH;
        setFrame(100, 50, 200, 150);
        const TPointF fixed = CropCorners[(corner + 2) % 4];
        const TPointF at = CropCorners[corner];
        // The press is 3 right of and 2 above the corner, well inside its reach of 20.
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), at.X + 3, at.Y - 2);
        QVERIFY(CornerDragging);
        QVERIFY(!FrameMoving);
        QCOMPARE(DragCorner, corner);
        fmaincrop->Img_maincropMouseMove(TShiftState(), float(to.x()), float(to.y()));
        // Prjcfg is put back right after the move, which is where the aspect was read, and before
        // any check can return early.
        Prjcfg = saved;
        const TRectF want(float(expected.left()), float(expected.top()), float(expected.right()), float(expected.bottom()));
        QVERIFY2(sameRect(CropRect, want), qPrintable(rectText(CropRect)));
        cornersMatchFrame();
        // The corner opposite the dragged one must not move.
        QCOMPARE(CropCorners[(corner + 2) % 4], fixed);
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), float(to.x()), float(to.y()));
        QVERIFY(!CornerDragging);
    }

    void cornerReachIsStrictlyBelowTwenty_data()
    {
        QTest::addColumn<float>("dx");
        QTest::addColumn<bool>("grabbed");
        QTest::newRow("19.9 away: the corner") << 19.9f << true;
        QTest::newRow("exactly 20 away: the frame") << 20.0f << false;
    }

    void cornerReachIsStrictlyBelowTwenty()
    {
        QFETCH(float, dx);
        QFETCH(bool, grabbed);
        setFrame(100, 50, 200, 150);
        // Right of the top-left corner, along the top edge, which is inside the frame.
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), 100 + dx, 50);
        // At 19.9 the press grabs the top-left corner. At exactly 20 the corner is out of reach,
        // and because the press is inside the frame it starts a frame move instead; the +10, +10
        // step then shifts the frame to (110, 60, 210, 160).
        QCOMPARE(CornerDragging, grabbed);
        QCOMPARE(FrameMoving, !grabbed);
        fmaincrop->Img_maincropMouseMove(TShiftState(), 100 + dx + 10, 60);
        if (grabbed) {
            // The opposite corner stays; the grabbed one follows the mouse.
            QCOMPARE(CropRect.Right, 200.0f);
            QCOMPARE(CropRect.Bottom, 150.0f);
            QVERIFY2(CropRect.Left > 100, qPrintable(rectText(CropRect)));
        } else {
            QVERIFY2(sameRect(CropRect, TRectF(110, 60, 210, 160)), qPrintable(rectText(CropRect)));
        }
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 0, 0);
    }

    void frameMove_data()
    {
        QTest::addColumn<QList<QPointF>>("path");
        QTest::addColumn<QRectF>("expected");
        auto r = [](float l, float t, float rr, float b) { return QRectF(l, t, rr - l, b - t); };
        // Pressed at (150, 100) inside the frame (100, 50, 200, 150).
        QTest::newRow("inside") << QList<QPointF>{{170, 110}} << r(120, 60, 220, 160);
        // From the press at (150, 100), the step (+250, +20) would put the right edge at 450, past
        // the 370-wide preview, so only the vertical 20 is applied.
        QTest::newRow("out to the right: only the vertical part") << QList<QPointF>{{400, 120}} << r(100, 70, 200, 170);
        // The step (+10, −200) would lift the top above 0, so only the horizontal 10 is applied.
        QTest::newRow("out at the top: only the horizontal part") << QList<QPointF>{{160, -100}} << r(110, 50, 210, 150);
        // The step of +170 puts the right edge exactly at 370, the preview width, and that is
        // allowed.
        QTest::newRow("edges may touch") << QList<QPointF>{{320, 100}} << r(270, 50, 370, 150);
        // The first step moves the frame by (0, +20) as above. The second step is measured from
        // (400, 120), not from the press, and adds (+10, +10).
        QTest::newRow("a refused step still moves the start") << QList<QPointF>{{400, 120}, {410, 130}}
                                                               << r(110, 80, 210, 180);
    }

    void frameMove()
    {
        QFETCH(QList<QPointF>, path);
        QFETCH(QRectF, expected);
        setFrame(100, 50, 200, 150);
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), 150, 100);
        QVERIFY(FrameMoving);
        QVERIFY(!CornerDragging);
        for (const QPointF &p : path)
            fmaincrop->Img_maincropMouseMove(TShiftState(), float(p.x()), float(p.y()));
        const TRectF want(float(expected.left()), float(expected.top()), float(expected.right()), float(expected.bottom()));
        QVERIFY2(sameRect(CropRect, want), qPrintable(rectText(CropRect)));
        cornersMatchFrame();
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 0, 0);
        QVERIFY(!FrameMoving);
    }

    void pressesOnSmallFrames_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<int>("corner");  // -1: none
        QTest::addColumn<bool>("moving");
        // A frame 20 wide or 20 high is pressed in its middle, out of reach of every corner, and
        // still does not start a move.
        QTest::newRow("20 wide: no move") << QRectF(100, 100, 20, 100) << QPointF(110, 150) << -1 << false;
        QTest::newRow("20 high: no move") << QRectF(100, 100, 100, 20) << QPointF(150, 110) << -1 << false;
        QTest::newRow("50 square: moves") << QRectF(100, 100, 50, 50) << QPointF(125, 125) << -1 << true;
        QTest::newRow("outside: nothing") << QRectF(100, 100, 50, 50) << QPointF(250, 250) << -1 << false;
        // The right edge at x 150 counts as outside, so a press on it does nothing.
        QTest::newRow("right edge is outside") << QRectF(100, 100, 50, 50) << QPointF(150, 125) << -1 << false;
        // In a 10 x 10 frame the centre is about 7 from every corner, and corner 3 wins.
        QTest::newRow("all four within reach: the last") << QRectF(100, 100, 10, 10) << QPointF(105, 105) << 3 << false;
        // The point (115, 101) is about 15 from both corner 0 and corner 1; the higher index, 1,
        // is taken.
        QTest::newRow("two within reach: the higher") << QRectF(100, 100, 30, 30) << QPointF(115, 101) << 1 << false;
        QTest::newRow("one within reach") << QRectF(100, 100, 30, 30) << QPointF(101, 101) << 0 << false;
    }

    void pressesOnSmallFrames()
    {
        QFETCH(QRectF, frame);
        QFETCH(QPointF, press);
        QFETCH(int, corner);
        QFETCH(bool, moving);
        setFrame(float(frame.left()), float(frame.top()), float(frame.right()), float(frame.bottom()));
        // FindCropCorner on its own gives the same answer as the press does.
        QCOMPARE(FindCropCorner(TPointF::fromQt(press)), corner);
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), float(press.x()), float(press.y()));
        QCOMPARE(CornerDragging, corner >= 0);
        if (corner >= 0)
            QCOMPARE(DragCorner, corner);
        QCOMPARE(FrameMoving, moving);
        // Leaving the preview ends whatever the press started, so no row carries a drag into the
        // next one.
        fmaincrop->Img_maincropMouseLeave();
        QVERIFY(!CornerDragging && !FrameMoving);
    }

    void leavingThePreviewEndsADrag()
    {
        setFrame(100, 50, 200, 150);
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), 200, 150);
        QVERIFY(CornerDragging);
        // The leave ends the corner drag, so the following move changes nothing.
        fmaincrop->Img_maincropMouseLeave();
        fmaincrop->Img_maincropMouseMove(TShiftState(), 250, 250);
        QVERIFY(sameRect(CropRect, TRectF(100, 50, 200, 150), 0.0f));
    }

    void mouseUpMakesTheThumbnail()
    {
        setFrame(100.4f, 50.0f, 200.9f, 150.5f);
        // A press and release inside the frame make the thumbnail from the frame's part of the
        // preview.
        fmaincrop->Img_maincropMouseDown(mbLeft, TShiftState(), 150, 100);
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 150, 100);
        // 100.5 and 100.5 round to even.
        QCOMPARE(fmaincrop->Image_maincropPV->Bitmap.size(), QSize(100, 100));
        setFrame(100, 50, 161, 100);
        // A release with no press before it still rebuilds the thumbnail, here 61 x 50 from the
        // frame (100, 50, 161, 100).
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 150, 100);
        const QImage &pv = fmaincrop->Image_maincropPV->Bitmap;
        QCOMPARE(pv.size(), QSize(61, 50));
        // The thumbnail's corner pixels match preview pixels (100, 50) and (160, 99) within 1, so
        // the region is taken one to one.
        QVERIFY(qAbs(qRed(pv.pixel(0, 0)) - qRed(BmpCropSrc.pixel(100, 50))) <= 1);
        QVERIFY(qAbs(qGreen(pv.pixel(60, 49)) - qGreen(BmpCropSrc.pixel(160, 99))) <= 1);
    }

    void realMouseDragsACorner()
    {
        setFrame(100, 50, 200, 150);
        // UpdateCropFrame places the overlay and the handles from CropRect before the events
        // arrive.
        UpdateCropFrame();
        QWidget *img = fmaincrop->Img_maincrop;
        // The point (199, 149) is within reach of corner 2 at (200, 150).
        sendMouse(img, QEvent::MouseButtonPress, QPointF(199, 149), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(CornerDragging);
        sendMouse(img, QEvent::MouseMove, QPointF(230, 180), Qt::NoButton, Qt::LeftButton);
        QVERIFY(sameRect(CropRect, TRectF(100, 50, 230, 180)));
        // The overlay is offset by the preview's position (0, 49), so the frame top of 50 lands at
        // 99, and its 130 x 130 size follows the square frame.
        QCOMPARE(fmaincrop->rect_microp->geometry(), QRect(100, 99, 130, 130));
        QCOMPARE(fmaincrop->Circle[2]->pos(), QPoint(230 - 13, 49 + 180 - 13));
        sendMouse(img, QEvent::MouseButtonRelease, QPointF(230, 180), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!CornerDragging);
        // The release makes a 130 x 130 thumbnail from the new frame.
        QCOMPARE(fmaincrop->Image_maincropPV->Bitmap.size(), QSize(130, 130));

        // Dragged out of the preview: the drag stops there.
        sendMouse(img, QEvent::MouseButtonPress, QPointF(230, 180), Qt::LeftButton, Qt::LeftButton);
        // A move to x −40 leaves the preview and ends the drag. The next move, although the button
        // is still down, changes nothing.
        sendMouse(img, QEvent::MouseMove, QPointF(-40, 100), Qt::NoButton, Qt::LeftButton);
        QVERIFY(!CornerDragging);
        const TRectF held = CropRect;
        sendMouse(img, QEvent::MouseMove, QPointF(300, 200), Qt::NoButton, Qt::LeftButton);
        QVERIFY(sameRect(CropRect, held, 0.0f));
        sendMouse(img, QEvent::MouseButtonRelease, QPointF(300, 200), Qt::LeftButton, Qt::NoButton);
    }

    void resetCropAreaRestoresTheFrame()
    {
        setFrame(10, 10, 50, 50);
        // The reset rebuilds the fitted square frame of loadsALargePicture.
        fmaincrop->btMaxsize->click();
        const float side = 276.723f;
        QVERIFY(sameRect(CropRect, TRectF((370 - side) / 2, (277 - side) / 2, (370 + side) / 2, (277 + side) / 2)));
    }

    void useCropFillsTheReferenceAndEdgeLayers()
    {
        // The frame is fitted again and the thumbnail rebuilt before the "Use Crop" click.
        InitCropFrame(0.999f);
        UpdateCropFrame();
        fmaincrop->Img_maincropMouseUp(mbLeft, TShiftState(), 0, 0);
        fmaincrop->Button_applycrop->click();
        SaveScreenshot(fmaincrop, "image-loader.png");
        QCOMPARE(TestDialogs().Messages, QStringList());
        QVERIFY(fmaincrop->isVisible());
        // The crop is resampled to the full project size and handed to the reference layer, whose
        // size is 2000 units at scale 1.
        QCOMPARE(BmpSrcReady.size(), QSize(2000, 2000));
        QCOMPARE(Form1->Image_Ref->Bitmap, BmpSrcReady);
        QCOMPARE(Form1->Image_Ref->UnitWidth(), 2000.0f);
        QCOMPARE(Form1->Image_Ref->UnitHeight(), 2000.0f);

        // k = 4000 / 370 loaded pixels per unit: the frame's left edge 46.64 is
        // picture column 504, and its side of 276.72 covers 2991.6 columns.
        const double k = 4000.0 / 370.0;
        // Output column x samples the picture at its pixel centre, left + (x + 0.5) × side / 2000.
        // For x = 0 that is 504.2 + 0.75 ≈ 505, so red ≈ 31.6, checked within 1.5.
        const double left = (370 - 276.723) / 2 * k, top = (277 - 276.723) / 2 * k, side = 276.723 * k;
        for (int x : {0, 400, 1999}) {
            const double srcX = left + (x + 0.5) * side / 2000;
            QVERIFY2(qAbs(qRed(BmpSrcReady.pixel(x, 10)) - srcX / 16) <= 1.5, qPrintable(QString::number(x)));
        }
        for (int y : {0, 300, 1999}) {
            // Rows work the same way. Top is 0.14 × k ≈ 1.5, so row 0 samples near picture row 2.2
            // and green ≈ 0.19.
            const double srcY = top + (y + 0.5) * side / 2000;
            QVERIFY2(qAbs(qGreen(BmpSrcReady.pixel(10, y)) - srcY / 12) <= 1.5, qPrintable(QString::number(y)));
        }
        // The preview's centre, inside the black block, is also the centre of the crop.
        QCOMPARE(BmpSrcReady.pixel(1000, 1000), 0xFF000000u);

        // The edge layer is the filter's output over the cleared copy.
        QImage expected(2000, 2000, QImage::Format_ARGB32);
        // The expected edge layer is built with the same filter call over a copy filled with
        // 0x01010101. The corner pixel keeps that fill.
        expected.fill(0x01010101u);
        SobelEdges(BmpSrcReady, expected, 100);
        QCOMPARE(Form1->Image_Edge->Bitmap, expected);
        QCOMPARE(Form1->Image_Edge->Bitmap.pixel(0, 0), 0x01010101u);
        int edges = 0;
        // Row 1000 crosses the black block's left and right sides, so at least two edge pixels on
        // it must be black.
        for (int x = 1; x < 1999; ++x)
            edges += Form1->Image_Edge->Bitmap.pixel(x, 1000) == 0xFF000000u;
        QVERIFY(edges >= 2);

        QCOMPARE(Form1->Image_cropsrc->Bitmap.size(), QSize(277, 277));
        // The crop thumbnail is 277 square, which is 276.723 rounded.
        QCOMPARE(Form1->Image_cropsrc->Bitmap, CropThumbnail());

        // Used again, the crop paints over its own picture where it is; a
        // copy held elsewhere keeps its pixels, and nothing of another crop
        // in between is left over.
        const QImage before = BmpSrcReady.copy();
        const TRectF frame = CropRect;
        // QImage copies share pixels until one of them is written. Held still matching the earlier
        // copy therefore shows that the next "Use Crop" does not write into pixels another holder
        // kept.
        const QImage held = BmpSrcReady;
        setFrame(5, 5, 105, 105);
        fmaincrop->Button_applycrop->click();
        QCOMPARE(held, before);
        // The frame (5, 5, 105, 105) yields a different picture.
        QVERIFY(BmpSrcReady != before);
        setFrame(frame.Left, frame.Top, frame.Right, frame.Bottom);
        fmaincrop->Button_applycrop->click();
        // Back on the first frame, the picture and both layers equal the first result, so nothing
        // of the crop made in between remains.
        QCOMPARE(BmpSrcReady, before);
        QCOMPARE(Form1->Image_Ref->Bitmap, before);
        QCOMPARE(Form1->Image_Edge->Bitmap, expected);
    }

    void unreadableFileLeavesEveryPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("garbage") << QByteArray("this is not a picture at all") << "garbage.png";
        QTest::newRow("empty") << QByteArray() << "empty.jpg";
        QTest::newRow("header only") << QByteArray("\x89PNG\r\n\x1a\n", 8) << "header.png";
        // A complete file and info header (14 + 40 bytes) of a 32-bit picture of
        // 2147483647 x 2147483647 pixels, with no pixels after it.
        static const unsigned char hugeBmp[54] = {
            'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0,          // file header, pixels at 54
            0x28, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f,  // info header size, width, height
            1, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         // planes, 32 bits, no compression
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("bitmap header claiming a huge size")
            << QByteArray(reinterpret_cast<const char *>(hugeBmp), sizeof hugeBmp) << "huge.bmp";
    }

    void unreadableFileLeavesEveryPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        // This needs the ready picture from the earlier tests, so an unchanged snapshot also shows
        // that nothing was cleared.
        QVERIFY(!BmpSrcReady.isNull());
        QFile f(tempFile(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const PictureState before = PictureState::now();
        loadThroughTheButton(f.fileName());
        // Exactly one message is shown, and it names the file.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY2(TestDialogs().Messages[0].contains(name), qPrintable(TestDialogs().Messages[0]));
        QVERIFY(PictureState::now() == before);
        // Called directly (as the project load does) it raises instead.
        QVERIFY_THROWS_EXCEPTION(Exception, LoadSourcePicture(f.fileName()));
        // The direct call also leaves every picture as it was.
        QVERIFY(PictureState::now() == before);
    }

    void otherFormatsLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("jpeg") << "small.jpg";
        QTest::newRow("jpeg, long suffix") << "small.jpeg";
        QTest::newRow("bitmap") << "small.bmp";
        QTest::newRow("png") << "small.png";
    }

    void otherFormatsLoad()
    {
        QFETCH(QString, name);
        const QString path = savedPicture(name, 300, 200);
        const QImage ref = Form1->Image_Ref->Bitmap;
        loadThroughTheButton(path);
        QCOMPARE(TestDialogs().Messages, QStringList());
        // The width limits the fit again, since 431 / 200 = 2.155 is larger than the width ratio.
        QCOMPARE(BmpSrcOrg.size(), QSize(300, 200));
        // A small picture is enlarged: 370 / 300 = 1.2333, 246.67 rows.
        QCOMPARE(BmpCropSrc.size(), QSize(370, 246));
        QCOMPARE(fmaincrop->lb_miSize->text(), QStringLiteral("Picture Size 300x200 Pixels"));
        // Blue is 128 everywhere in the gradient, so the enlarged preview keeps it within 8.
        QVERIFY(qAbs(qBlue(BmpCropSrc.pixel(20, 20)) - 128) <= 8);
        // The cropped picture is cleared, at its size; the layer keeps its own copy.
        QCOMPARE(BmpSrcReady.size(), QSize(2000, 2000));
        // The ready picture is white after a new load, and the reference layer still holds its
        // snapshot from before the load.
        QCOMPARE(BmpSrcReady.pixel(1000, 1000), 0xFFFFFFFFu);
        QVERIFY(Form1->Image_Ref->Bitmap == ref);
    }

    void aNewProjectRefitsTheFrame()
    {
        // The loader is hidden first, so its visibility afterwards shows that the new project
        // reopened it.
        fmaincrop->hide();
        Form1->BT_NewPrj->click();
        Fnewproject->SpinBox_PRJwidth->setValue(3000);
        Fnewproject->SpinBox_PRJheight->setValue(1500);
        Fnewproject->SpinBox_PPI->setValue(100.0);
        Fnewproject->Button2->click();
        QVERIFY(fmaincrop->isVisible());
        QCOMPARE(fmaincrop->lb_prjsize->text(), QStringLiteral("Project Size: 3000 x 1500 Pixels"));
        // The 300 x 200 picture's preview is 370 x 246; a 2:1 frame fits its width.
        QVERIFY2(qAbs(CropRect.Width() - 2.0f * CropRect.Height()) < 0.01f, qPrintable(rectText(CropRect)));
        // A 2:1 frame fits by width: 370 × 0.999 = 369.63 wide and 184.8 high, which fits within
        // 246.
        QVERIFY(qAbs(CropRect.Width() - 370.0f * 0.999f) < 0.01f);
        fmaincrop->Button_applycrop->click();
        // "Use Crop" then sizes the ready picture and both layers to 3000 x 1500.
        QCOMPARE(BmpSrcReady.size(), QSize(3000, 1500));
        QCOMPARE(Form1->Image_Ref->Bitmap.size(), QSize(3000, 1500));
        QCOMPARE(Form1->Image_Edge->Bitmap.size(), QSize(3000, 1500));
        QCOMPARE(Form1->Image_Ref->UnitWidth(), 3000.0f);
    }

    void routines()
    {
        // Fit into a box, enlarged or reduced; nothing for an empty source.
        QImage dst(5, 5, QImage::Format_ARGB32);
        // An empty source leaves dst at its old 5 x 5.
        ResampleForPreview(QImage(), dst, 100, 100);
        QCOMPARE(dst.size(), QSize(5, 5));
        // The fit keeps the aspect and takes the smaller of the two ratios. So 50 x 100 in a 100 x
        // 100 box stays as it is, and 400 x 100 scales by 0.25 to 100 x 25.
        ResampleForPreview(gradientPicture(50, 100), dst, 100, 100);
        QCOMPARE(dst.size(), QSize(50, 100));
        ResampleForPreview(gradientPicture(400, 100), dst, 100, 100);
        QCOMPARE(dst.size(), QSize(100, 25));
        // A thin picture keeps at least one pixel.
        ResampleForPreview(gradientPicture(1, 2000), dst, 370, 431);
        // A ratio of 431 / 2000 gives 0.2155 of a column, which is raised to 1.
        QCOMPARE(dst.size(), QSize(1, 431));

        // A 100 x 50 frame in a square project shrinks to 50 wide from the fixed left, so right is
        // 60. The same frame already has the 2:1 aspect, so left stays 10.
        QCOMPARE(KeepCropAspect(TRectF(10, 10, 110, 60), 0, 2000, 2000).Right, 60.0f);
        QCOMPARE(KeepCropAspect(TRectF(10, 10, 110, 60), 2, 2000, 1000).Left, 10.0f);
        QCOMPARE(ProjectSizeText(1000, 4000), QStringLiteral("Project Size: 1000 x 4000 Pixels"));
        // Each number is padded to four characters.
        QCOMPARE(ProjectSizeText(5, 99), QStringLiteral("Project Size:    5 x   99 Pixels"));
    }

    void keepCropAspect_data()
    {
        QTest::addColumn<int>("projectW");
        QTest::addColumn<int>("projectH");
        QTest::addColumn<QRectF>("frame");  // left, top, right, bottom as x, y, width, height
        QTest::addColumn<int>("fixed");
        QTest::addColumn<QRectF>("expected");
        auto r = [](double l, double t, double rr, double b) { return QRectF(l, t, rr - l, b - t); };
        // Too wide for a square: the width shrinks to the height, the fixed corner stays.
        QTest::newRow("wide, fixed 0") << 2000 << 2000 << r(10, 10, 110, 60) << 0 << r(10, 10, 60, 60);
        // When the frame is too wide for a square, fixed corners 0 and 3 keep the left side, and
        // corners 1 and 2 keep the right side.
        QTest::newRow("wide, fixed 1") << 2000 << 2000 << r(10, 10, 110, 60) << 1 << r(60, 10, 110, 60);
        QTest::newRow("wide, fixed 2") << 2000 << 2000 << r(10, 10, 110, 60) << 2 << r(60, 10, 110, 60);
        QTest::newRow("wide, fixed 3") << 2000 << 2000 << r(10, 10, 110, 60) << 3 << r(10, 10, 60, 60);
        // Too tall for two to one: the height shrinks.
        QTest::newRow("tall, fixed 0") << 2000 << 1000 << r(10, 10, 60, 110) << 0 << r(10, 10, 60, 35);
        // A width of 50 in a 2:1 project gives a height of 25. Corners 0 and 1 keep the top, and
        // corners 2 and 3 keep the bottom.
        QTest::newRow("tall, fixed 1") << 2000 << 1000 << r(10, 10, 60, 110) << 1 << r(10, 10, 60, 35);
        QTest::newRow("tall, fixed 2") << 2000 << 1000 << r(10, 10, 60, 110) << 2 << r(10, 85, 60, 110);
        QTest::newRow("tall, fixed 3") << 2000 << 1000 << r(10, 10, 60, 110) << 3 << r(10, 85, 60, 110);
        // Sizes are cut to whole units; the kept side stays fractional.
        QTest::newRow("height truncated") << 3000 << 1000 << r(0, 0, 100, 100.75) << 0 << r(0, 0, 100, 33);
        // In a 3:1 project, a width of 100 gives a height of 33.3, cut to 33. A height of 33.5
        // gives a width of 100.5, cut to 100, so left is 205.5 − 100 = 105.5 from the fixed right
        // side.
        QTest::newRow("width truncated") << 3000 << 1000 << r(5.5, 2.25, 205.5, 35.75) << 1
                                         << r(105.5, 2.25, 205.5, 35.75);
        // Equal aspect: the height branch, nothing changes.
        QTest::newRow("equal") << 2000 << 1000 << r(0, 0, 100, 50) << 2 << r(0, 0, 100, 50);
    }

    void keepCropAspect()
    {
        QFETCH(int, projectW);
        QFETCH(int, projectH);
        QFETCH(QRectF, frame);
        QFETCH(int, fixed);
        QFETCH(QRectF, expected);
        const TRectF in(float(frame.left()), float(frame.top()), float(frame.right()), float(frame.bottom()));
        const TRectF want(float(expected.left()), float(expected.top()), float(expected.right()),
                          float(expected.bottom()));
        const TRectF got = KeepCropAspect(in, fixed, projectW, projectH);
        // The comparison is exact, since the sizes are whole units and the kept sides are exact.
        QVERIFY2(sameRect(got, want, 0.0f), qPrintable(rectText(got)));
    }

    void initCropFrameHoldsTheFitFactor_data()
    {
        QTest::addColumn<float>("f");
        QTest::addColumn<QRectF>("expected");
        auto r = [](double l, double t, double rr, double b) { return QRectF(l, t, rr - l, b - t); };
        // A 2000 x 1000 project in a 400 x 300 preview, centred.
        QTest::newRow("half") << 0.5f << r(100, 100, 300, 200);
        // The 2:1 project fits the 400 x 300 preview by width, at 400 x 200. So 0.5 gives 200 x
        // 100 centred at (100, 100), 2 is held at 1 and fills the width, and 0.01 is raised to
        // 0.1, giving 40 x 20 at (180, 140).
        QTest::newRow("above 1 is 1") << 2.0f << r(0, 50, 400, 250);
        QTest::newRow("below 0.1 is 0.1") << 0.01f << r(180, 140, 220, 160);
    }

    void initCropFrameHoldsTheFitFactor()
    {
        QFETCH(float, f);
        QFETCH(QRectF, expected);
        // The expected frames assume ScreenScale 1.
        QCOMPARE(ScreenScale, 1.0f);
        const Tprjcfg saved = Prjcfg;
        const QImage savedPreview = BmpCropSrc;
        Prjcfg.WidthPx = 2000;
        Prjcfg.HeightPx = 1000;
        BmpCropSrc = QImage(400, 300, QImage::Format_ARGB32);
        InitCropFrame(f);
        // The project and the preview are put back before the checks, so a failed check still
        // leaves them as they were for the tests that follow.
        Prjcfg = saved;
        BmpCropSrc = savedPreview;
        const TRectF want(float(expected.left()), float(expected.top()), float(expected.right()),
                          float(expected.bottom()));
        QVERIFY2(sameRect(CropRect, want), qPrintable(rectText(CropRect)));
        cornersMatchFrame();
    }
};

QUORVANI_TEST_MAIN(TestImageLoader)
#include "tst_imageloader.moc"
