#include "ooImageFunc2026.h"

#include "FastMathTable2022.h"

#include <QPainter>
#include <algorithm>
#include <QTransform>
#include <cmath>

int32_t SqrDiffTable2[256][256];

void BuildSqrDiffTable2()
{
    FillSqrDiffTable(SqrDiffTable2);
}

uint8_t ClampByte2(int32_t value)
{
    return ClampByte(value);
}

uint8_t GreyOfInt(uint8_t R, uint8_t G, uint8_t B)
{
    return uint8_t((R * 299 + G * 587 + B * 114 + 500) / 1000);
}

uint8_t GreyOfFloat(uint8_t R, uint8_t G, uint8_t B)
{
    const int64_t gs = Round(R * 0.299 + G * 0.587 + B * 0.114);
    return gs > 254 ? 255 : uint8_t(gs);
}

TRGBAgs ColorToRGBAgs(TAlphaColor color)
{
    TRGBAgs c;
    c.R = RedOf(color);
    c.G = GreenOf(color);
    c.B = BlueOf(color);
    c.A = AlphaOf(color);
    c.GS = GreyOfInt(c.R, c.G, c.B);
    return c;
}

TAlphaColor MakeAlphaColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A)
{
    return (TAlphaColor(A) << 24) | (TAlphaColor(R) << 16) | (TAlphaColor(G) << 8) | TAlphaColor(B);
}

TAlphaColor RGBAgsToAlphaColor(const TRGBAgs &c)
{
    return MakeAlphaColor(c.R, c.G, c.B, c.A);
}

int32_t ColorDistanceSq(const TRGBAgs &a, const TRGBAgs &b)
{
    return SqrDiffTable[a.R][b.R] + SqrDiffTable[a.G][b.G] + SqrDiffTable[a.B][b.B];
}

namespace {

uint8_t SpreadChannel(uint8_t c1, uint8_t c2, uint8_t c3, float r)
{
    const int32_t d = DiffTable[c1][c2];
    int64_t s = Round(double(r) * d);
    // |r| <= 1 and |d| <= 255 keep s inside the table; the clamp only guards it.
    s = s < -255 ? -255 : (s > 255 ? 255 : s);
    return ClampAddTable[c3][s + 255];
}

// Brings the bitmap to the one pixel format the routines map; false when
// there is nothing to map.
bool PrepareARGB32(QImage &img)
{
    if (img.isNull())
        return false;
    if (img.format() != QImage::Format_ARGB32)
        img.convertTo(QImage::Format_ARGB32);
    return img.format() == QImage::Format_ARGB32;
}

// Dst takes the size W x H; a bitmap that keeps its size keeps its pixels,
// a resized one starts transparent.
void SetBitmapSize(QImage &Dst, int32_t W, int32_t H)
{
    if (W <= 0 || H <= 0) {
        Dst = QImage();
        return;
    }
    if (Dst.width() == W && Dst.height() == H) {
        PrepareARGB32(Dst);
        return;
    }
    Dst = QImage(W, H, QImage::Format_ARGB32);
    Dst.fill(0);
}

void SmoothPainter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(1.0);
}

// Source and destination may be one image: a QImage copy taken first keeps
// the original pixels when the destination detaches.
void DrawStretched(const QImage &Src, QImage &Dst, const QRectF &srcRect, int32_t W, int32_t H)
{
    const QImage source = Src;
    SetBitmapSize(Dst, W, H);
    if (Dst.isNull() || source.isNull())
        return;
    QPainter p(&Dst);
    SmoothPainter(p);
    p.drawImage(QRectF(0, 0, W, H), source, srcRect);
}

}  // namespace

TRGBAgs SpreadColorError(const TRGBAgs &c1, const TRGBAgs &c2, const TRGBAgs &c3, int32_t N)
{
    if (N < 1)
        return c3;  // no neighbour to share with
    const float r = float(1.0 / N);
    TRGBAgs out;
    out.R = SpreadChannel(c1.R, c2.R, c3.R, r);
    out.G = SpreadChannel(c1.G, c2.G, c3.G, r);
    out.B = SpreadChannel(c1.B, c2.B, c3.B, r);
    out.A = c3.A;
    out.GS = GreyOfFloat(out.R, out.G, out.B);
    return out;
}

TRGBAgs AverageColor(const QImage &Bmp, bool Inner)
{
    QImage work;
    CropResizeBitmap(Bmp, work, 8, 8);
    double sumR = 0, sumG = 0, sumB = 0;
    if (PrepareARGB32(work)) {
        const int lo = Inner ? 1 : 0;
        const int hi = Inner ? 6 : 7;
        for (int y = lo; y <= hi; ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(work.constScanLine(y));
            for (int x = lo; x <= hi; ++x) {
                const TRGBAgs c = ColorToRGBAgs(row[x]);
                sumR += c.R;
                sumG += c.G;
                sumB += c.B;
            }
        }
    }
    auto mean = [Inner](double sum) -> uint8_t {
        const int64_t v = Round(Inner ? sum / 36.0 : sum * 0.015625);
        return v >= 255 ? 255 : uint8_t(v);
    };
    TRGBAgs c;
    c.R = mean(sumR);
    c.G = mean(sumG);
    c.B = mean(sumB);
    c.A = 255;
    c.GS = GreyOfFloat(c.R, c.G, c.B);
    return c;
}

TRectF CropSourceRect(int32_t sw, int32_t sh, int32_t W, int32_t H)
{
    // 64-bit products: the same figures as 32-bit ones for every picture
    // that fits in memory, without overflow for absurd sizes.
    const int64_t wsh = int64_t(W) * sh;
    const int64_t swh = int64_t(sw) * H;
    if (wsh >= swh) {
        const float Top = float(double(wsh - swh) / (2.0 * W));
        return TRectF(0.0f, Top, float(sw), float(sh) - Top);
    }
    const float Left = float(double(swh - wsh) / (2.0 * H));
    return TRectF(Left, 0.0f, float(sw) - Left, float(sh));
}

void RotateBitmap(QImage &Bmp, float Angle)
{
    if (double(Angle) == 0.0 || Bmp.isNull())
        return;
    const double W = float(Bmp.width());
    const double H = float(Bmp.height());
    const double a = Angle;
    // Row vectors: (x, y) -> (x cos - y sin, x sin + y cos); clockwise on screen.
    const QTransform M = QTransform::fromTranslate(-W / 2, -H / 2)
                         * QTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0)
                         * QTransform::fromTranslate(W / 2, H / 2);
    QImage turned(Bmp.width(), Bmp.height(), QImage::Format_ARGB32);
    turned.fill(0);
    {
        QPainter p(&turned);
        SmoothPainter(p);
        p.setTransform(M);
        p.drawImage(QRectF(0, 0, W, H), Bmp, QRectF(0, 0, W, H));
    }
    Bmp = turned;
}

void StretchBitmap(const QImage &Src, QImage &Dst, int32_t W, int32_t H)
{
    DrawStretched(Src, Dst, QRectF(0, 0, Src.width(), Src.height()), W, H);
}

void CropResizeBitmap(const QImage &Src, QImage &Dst, int32_t W, int32_t H)
{
    if (W <= 0 || H <= 0) {
        Dst = QImage();
        return;
    }
    if (Src.isNull()) {
        // Nothing to draw: a destination that kept its size must not keep its old picture.
        SetBitmapSize(Dst, W, H);
        if (!Dst.isNull())
            Dst.fill(0u);
        return;
    }
    const TRectF r = CropSourceRect(Src.width(), Src.height(), W, H);
    DrawStretched(Src, Dst, r.toQt(), W, H);
}

void ShiftBitmap(QImage &Bmp, int32_t dx, int32_t dy)
{
    if (!PrepareARGB32(Bmp))
        return;
    const QImage copy = Bmp.copy();
    Bmp.fill(0xFFFFFFFFu);
    QPainter p(&Bmp);
    p.setOpacity(1.0);
    p.drawImage(QPointF(dx, dy), copy);
}

void AdjustBitmapRGB(QImage &Bmp, int32_t dR, int32_t dG, int32_t dB)
{
    uint8_t LR[256], LG[256], LB[256];
    for (int i = 0; i < 256; ++i) {
        // Saturate the offsets first so that i + d cannot overflow.
        LR[i] = ClampByte2(i + std::clamp(dR, -256, 256));
        LG[i] = ClampByte2(i + std::clamp(dG, -256, 256));
        LB[i] = ClampByte2(i + std::clamp(dB, -256, 256));
    }
    if (!PrepareARGB32(Bmp))
        return;
    const int w = Bmp.width();
    for (int y = 0; y < Bmp.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(Bmp.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const TAlphaColor c = row[x];
            row[x] = MakeAlphaColor(LR[RedOf(c)], LG[GreenOf(c)], LB[BlueOf(c)], AlphaOf(c));
        }
    }
}

void ApplyAlphaFromBitmap(const QImage &Mask, QImage &Dst)
{
    QImage mask = Mask;  // stays the mask's pixels even when Dst is the same image
    // An RGB32 mask has the same blue bytes: read it as it is.
    const bool maskReady = mask.format() == QImage::Format_RGB32 || PrepareARGB32(mask);
    if (!maskReady || !PrepareARGB32(Dst))
        return;
    // Only where both exist: a smaller Dst is never written past its edge.
    const int w = std::min(mask.width(), Dst.width());
    const int h = std::min(mask.height(), Dst.height());
    for (int y = 0; y < h; ++y) {
        const auto *m = reinterpret_cast<const uint32_t *>(mask.constScanLine(y));
        auto *d = reinterpret_cast<uint32_t *>(Dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t a = m[x] & 0xFFu;
            d[x] = a == 0 ? 0u : ((d[x] & 0x00FFFFFFu) | (a << 24));
        }
    }
}
