// The layer controls: the paint box's positions, the image's scaled drawing and
// the fractional track bar.
#include "WindowTestSupport.h"

#include "Controls.h"
#include "PaintRecord.h"

#include <QPainter>
#include <functional>

// Qt Test case that drives the layer widgets directly, with no main window.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    // A box of 400 x 300 units at scale 0.5 is a 200 x 150 widget, and FitToChildren gives the
    // stack the same size. The handler receives widget positions divided by the scale, so the
    // click at (100, 50) reports (200, 100) and the one at (10, 20) reports (20, 40).
    void paintBoxReportsPicturePixels()
    {
        TLayerStack stack;
        auto *box = new TLayerPaintBox(&stack);
        box->SetUnitSize(400, 300);
        box->SetScale(0.5f);
        stack.FitToChildren();
        QCOMPARE(stack.size(), QSize(200, 150));
        stack.show();
        // Each press records the button, the Ctrl and Right flags of the shift state, and the
        // picture position.
        QList<std::tuple<TMouseButton, bool, bool, float, float>> downs;
        box->OnMouseDown = [&downs](TMouseButton b, TShiftState s, float x, float y) {
            downs.append({b, s.Ctrl, s.Right, x, y});
        };
        QTest::mouseClick(box, Qt::RightButton, Qt::ControlModifier, QPoint(100, 50));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        QCOMPARE(downs.size(), 2);
        QCOMPARE(downs[0], std::make_tuple(mbRight, true, true, 200.0f, 100.0f));
        QCOMPARE(downs[1], std::make_tuple(mbLeft, false, false, 20.0f, 40.0f));
    }

    void paintBoxCanvasIsInPicturePixels()
    {
        TLayerPaintBox box;
        box.SetUnitSize(400, 300);
        box.SetScale(0.5f);
        QRectF area;
        // The handler is given the whole unit area as its rectangle and paints in picture pixels.
        // The 2 x 2 fill at (200, 100) scales by 0.5 to the single device pixel (100, 50), so
        // (102, 52) keeps the white background.
        box.OnPaint = [&area](QPainter &canvas, const QRectF &r) {
            area = r;
            canvas.fillRect(QRectF(200, 100, 2, 2), Qt::red);  // picture pixels
        };
        QImage out(200, 150, QImage::Format_ARGB32);
        out.fill(0xFFFFFFFFu);
        box.render(&out);
        QCOMPARE(area, QRectF(0, 0, 400, 300));
        QCOMPARE(out.pixel(100, 50), 0xFFFF0000u);
        QCOMPARE(out.pixel(102, 52), 0xFFFFFFFFu);
    }

    void imageShowsItsBitmapScaledWithOpacity()
    {
        TLayerImage img;
        img.Bitmap = QImage(40, 20, QImage::Format_ARGB32);
        // The 40 x 20 bitmap at scale 0.5 draws as a 20 x 10 widget inside the larger 30 x 15
        // target, so (10, 5) lies on it. At opacity 0 that pixel stays white.
        img.Bitmap.fill(0xFF0000FFu);
        img.SetUnitSize(40, 20);
        img.SetScale(0.5f);
        QCOMPARE(img.size(), QSize(20, 10));
        img.SetOpacity(1.0f);
        QImage out(30, 15, QImage::Format_ARGB32);
        out.fill(0xFFFFFFFFu);
        img.render(&out);
        QCOMPARE(out.pixel(10, 5), 0xFF0000FFu);
        img.SetOpacity(0.0f);
        out.fill(0xFFFFFFFFu);
        img.render(&out);
        QCOMPARE(out.pixel(10, 5), 0xFFFFFFFFu);
    }

    // Two records of a paint tell where their pixels can differ, and how far a
    // partial repaint must reach not to cut a wide line.
    void paintRecordFindsWhatChanged()
    {
        using TPaint = std::function<void(QPainter &)>;
        // Both lines use the pen set by the first setPen. The second line, at y 500, is the same
        // in every record, so only a pen change can bring it into the changed area.
        const auto lineAt = [](double y, QColor c = Qt::black) {
            return [y, c](QPainter &p) {
                p.setPen(QPen(c, 1.0));
                p.drawLine(QPointF(10, y), QPointF(100, y));
                p.drawLine(QPointF(500, 500), QPointF(600, 500));  // its pen comes from above
            };
        };
        // The line is the same in both records and only the text differs. The changed area must
        // therefore reach the text's box above its baseline at (300, 300) and leave out the line
        // at y 10.
        const auto text = [](const char *t) {
            return [t](QPainter &p) {
                p.drawLine(QPointF(10, 10), QPointF(100, 10));
                p.drawText(QPointF(300, 300), QString::fromLatin1(t));
            };
        };
        struct Case {
            const char *what;
            TPaint before, after;
            QList<QPoint> in, out;
        };
        // For the same drawing no point is inside. A moved line covers both the old and the new
        // line, and the red pen case also reaches the unchanged later line that inherits the pen.
        const Case cases[] = {
            {"the same drawing", lineAt(10), lineAt(10), {}, {QPoint(50, 10), QPoint(550, 500)}},
            {"a line moved", lineAt(10), lineAt(50), {QPoint(50, 10), QPoint(50, 50)}, {QPoint(550, 500)}},
            {"a pen colour taken over by a later line", lineAt(10), lineAt(10, Qt::red),
             {QPoint(50, 10), QPoint(550, 500)}, {QPoint(700, 100)}},
            {"a text changed", text("12"), text("13"), {QPoint(305, 295)}, {QPoint(50, 10)}},
        };
        const QRect whole(0, 0, 1000, 1000);
        for (const Case &c : cases) {
            TPaintRecord before, after;
            before.Record(c.before);
            after.Record(c.after);
            // An identity transform and a 1000-square clip keep device and picture coordinates
            // equal.
            const QRect changed = after.ChangedSince(before, QTransform(), whole);
            for (const QPoint &q : c.in)
                QVERIFY2(changed.contains(q), c.what);
            for (const QPoint &q : c.out)
                QVERIFY2(!changed.contains(q), c.what);
        }

        TPaintRecord lines;
        lines.Record([](QPainter &p) {
            p.setPen(QPen(Qt::black, 6.0));
            p.drawLine(QPointF(0, 200), QPointF(900, 200));
            p.setPen(QPen(Qt::black, 1.0));
            p.drawLine(QPointF(0, 400), QPointF(900, 400));
        });
        // A 20 x 20 repaint crossing the 6-wide line at y 200 must be widened along that line to x
        // 890. The one crossing only the 1-wide line at y 400 comes back as given.
        QVERIFY(lines.Uncut(QRect(100, 190, 20, 20), QTransform(), whole).contains(QPoint(890, 200)));
        QCOMPARE(lines.Uncut(QRect(100, 390, 20, 20), QTransform(), whole), QRect(100, 390, 20, 20));
        // Drawn at twice the size, the thin line is wide on the device too.
        lines.Record([](QPainter &p) { p.drawLine(QPointF(0, 400), QPointF(900, 400)); }, 2.0);
        // At scale 2 the 1-wide line lies at device y 800, so the device rect (200, 780, 40, 40)
        // crosses it and must reach device x 1790, which is picture x 895.
        QVERIFY(lines.Uncut(QRect(200, 780, 40, 40), QTransform::fromScale(2, 2), QRect(0, 0, 2000, 2000))
                    .contains(QPoint(1790, 800)));
    }

    void trackBarKeepsFractionalValues()
    {
        // The third argument is the starting value, as the first check shows. Values are
        // fractional, so they are compared as float.
        TTrackBar scale(0.2, 1.0, 1.0, 0.01);
        QCOMPARE(scale.Value(), 1.0);
        int changes = 0;
        QObject::connect(&scale, &TTrackBar::Changed, [&changes] { ++changes; });
        scale.SetValue(0.5);
        QCOMPARE(float(scale.Value()), 0.5f);
        scale.SetValue(0.0);  // held at the minimum
        QCOMPARE(float(scale.Value()), 0.2f);
        scale.SetValue(7.0);
        QCOMPARE(float(scale.Value()), 1.0f);
        // The three calls change the value from 1.0 to 0.5, then to the clamped 0.2, then to the
        // clamped 1.0, so Changed fires three times.
        QCOMPARE(changes, 3);
        // With integer bounds, the starting value 60 comes back as the double 60.0.
        TTrackBar op(0, 100, 60, 1);
        QCOMPARE(op.Value(), 60.0);
    }
};

QUORVANI_TEST_MAIN(TestControls)
#include "tst_controls.moc"
