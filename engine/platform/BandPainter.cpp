#include "BandPainter.h"

#include <QRegion>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

bool CanPaintInBands(const QImage &Bmp)
{
    const QImage::Format f = Bmp.format();
    return Bmp.devicePixelRatio() == 1.0 &&
           (f == QImage::Format_ARGB32 || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied);
}

// A second picture over the same pixels: one painter per thread, one picture.
QImage ViewOf(uchar *Bits, const QImage &Bmp)
{
    QImage view(Bits, Bmp.width(), Bmp.height(), Bmp.bytesPerLine(), Bmp.format());
    view.setDotsPerMeterX(Bmp.dotsPerMeterX());
    view.setDotsPerMeterY(Bmp.dotsPerMeterY());
    return view;
}

class TBandCanvas {
public:
    TBandCanvas(uchar *Bits, const QImage &Bmp) : m_view(ViewOf(Bits, Bmp)), m_canvas(&m_view), m_corners(Corners(Bmp)) {}

    void Paint(const QRect &Part, const std::function<void(QPainter &, const QRect &)> &Fn)
    {
        m_canvas.save();
        m_canvas.setClipRegion(m_corners + Part);
        Fn(m_canvas, Part);
        m_canvas.restore();
    }

private:
    static QRegion Corners(const QImage &Bmp)
    {
        QRegion r(0, 0, 1, 1);
        r += QRect(Bmp.width() - 1, Bmp.height() - 1, 1, 1);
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

void PaintInBands(QImage &Bmp, int Threads, const std::function<void(QPainter &, const QRect &)> &Paint)
{
    if (Bmp.isNull())
        return;
    const int w = Bmp.width(), h = Bmp.height();
    int threads = Threads > 0 ? Threads : int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::clamp(threads, 1, 64);
    // Too few rows to share, or a picture the bands cannot stand in for.
    if (threads == 1 || h < 2 * threads || !CanPaintInBands(Bmp)) {
        QPainter canvas(&Bmp);
        Paint(canvas, Bmp.rect());
        return;
    }
    uchar *bits = Bmp.bits();  // detached here, once, before any thread starts
    const int bands = std::min(h, threads * 4);
    std::atomic<int> next{0};
    const auto work = [&] {
        TBandCanvas canvas(bits, Bmp);
        for (int k = next++; k < bands; k = next++) {
            const int y0 = int(int64_t(h) * k / bands), y1 = int(int64_t(h) * (k + 1) / bands);
            canvas.Paint(QRect(0, y0, w, y1 - y0), Paint);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // fewer helpers: the others take their bands
        }
    }
    work();
    for (std::thread &t : helpers)
        t.join();

    // Every band also painted over the first and the last pixel. The first
    // and the last row are painted again from their own fill (whole rows: a
    // span that the clip cuts short starts its sampling elsewhere), and the
    // first pixel, spoilt once more by the last row's painting, put back.
    QRgb *first = reinterpret_cast<QRgb *>(bits);
    TBandCanvas canvas(bits, Bmp);
    canvas.Paint(QRect(0, 0, w, 1), Paint);
    const QRgb keep = *first;
    canvas.Paint(QRect(0, h - 1, w, 1), Paint);
    *first = keep;
}
