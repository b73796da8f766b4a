#include "BandPainter.h"

#include "Threads.h"

#include <QRegion>

#include <algorithm>
#include <atomic>

namespace {

bool CanPaintInBands(const QImage &Bmp)
{
    const QImage::Format f = Bmp.format();
    return Bmp.devicePixelRatio() == 1.0 &&
           (f == QImage::Format_ARGB32 || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied);
}

class TBandCanvas {
public:
    TBandCanvas(uchar *Bits, const QImage &Bmp, int Slot)
        : m_view(ViewOf(Bits, Bmp)), m_canvas(&m_view), m_corners(Corners(Bmp, Slot))
    {
    }

    void Paint(const QRect &Part, const std::function<void(QPainter &, const QRect &)> &Fn)
    {
        m_canvas.save();
        m_canvas.setClipRegion(m_corners + Part);
        Fn(m_canvas, Part);
        m_canvas.restore();
    }

private:
    // Pixels of the slot's own that span the picture: (k, 0) and (0, k) reach
    // its top-left, (w-1-k, h-1) and (w-1, h-1-k) its bottom-right. No two
    // slots share one, so painters of different threads never write the same
    // pixel; all of them lie in the first and the last k+1 rows.
    static QRegion Corners(const QImage &Bmp, int k)
    {
        const int w = Bmp.width(), h = Bmp.height();
        QRegion r(k, 0, 1, 1);
        r += QRect(0, k, 1, 1);
        r += QRect(w - 1 - k, h - 1, 1, 1);
        r += QRect(w - 1, h - 1 - k, 1, 1);
        return r;
    }

    QImage m_view;
    QPainter m_canvas;
    QRegion m_corners;
};

}  // namespace

void FillPart(QImage &Bmp, const QRect &Part, QRgb Colour)
{
    if (Bmp.depth() != 32)
        return;
    const QRect r = Part & Bmp.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(Bmp.scanLine(y)) + r.left();
        std::fill(row, row + r.width(), Colour);
    }
}

void FillPart(QPainter &Canvas, const QRect &Part, QRgb Colour)
{
    if (auto *img = dynamic_cast<QImage *>(Canvas.device()))
        FillPart(*img, Part, Colour);
}

QImage ViewOf(uchar *Bits, const QImage &Bmp)
{
    QImage view(Bits, Bmp.width(), Bmp.height(), Bmp.bytesPerLine(), Bmp.format());
    view.setDotsPerMeterX(Bmp.dotsPerMeterX());
    view.setDotsPerMeterY(Bmp.dotsPerMeterY());
    return view;
}

void PaintInBands(QImage &Bmp, int Threads, const std::function<void(QPainter &, const QRect &)> &Paint)
{
    if (Bmp.isNull())
        return;
    const int w = Bmp.width(), h = Bmp.height();
    // Left to the machine, a small picture is not worth starting threads for.
    const int threads = Threads <= 0 && qint64(w) * h < SmallPicturePixels ? 1 : ThreadCount(Threads, 64);
    // Too few rows or columns to share, or a picture the bands cannot stand in for.
    if (threads == 1 || h < 3 * threads || w < threads || !CanPaintInBands(Bmp)) {
        QPainter canvas(&Bmp);
        Paint(canvas, Bmp.rect());
        return;
    }
    uchar *bits = Bmp.bits();  // detached here, once, before any thread starts
    // The first and the last Threads rows hold every slot's own pixels: they
    // are painted after the others, on this thread. The rows between are
    // shared out in bands.
    const int top = threads, middle = h - 2 * threads;
    const int bands = std::min(middle, threads * 4);
    std::atomic<int> next{0};
    const auto work = [&](int slot) {
        TBandCanvas canvas(bits, Bmp, slot);
        for (int k = next++; k < bands; k = next++) {
            const int y0 = top + int(int64_t(middle) * k / bands), y1 = top + int(int64_t(middle) * (k + 1) / bands);
            canvas.Paint(QRect(0, y0, w, y1 - y0), Paint);
        }
    };
    OnThreads(threads, work);

    // The first rows and the last rows from their own fill (whole rows: a span
    // that the clip cuts short starts its sampling elsewhere). The last rows'
    // clip takes in the first pixel once more, so it is put back.
    QRgb *first = reinterpret_cast<QRgb *>(bits);
    TBandCanvas canvas(bits, Bmp, 0);
    canvas.Paint(QRect(0, 0, w, top), Paint);
    const QRgb keep = *first;
    canvas.Paint(QRect(0, h - threads, w, threads), Paint);
    *first = keep;
}
