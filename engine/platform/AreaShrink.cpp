#include "AreaShrink.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// Along one axis of N source pixels shown as M: in units of 1/(N·M) of the
// whole, source pixel s spans [s·M, (s+1)·M) and result pixel i spans
// [i·N, (i+1)·N), so every overlap is a whole number and each result pixel's
// weights add up to N.
struct TSpan {
    int first = 0;  // first source pixel
    int count = 0;  // source pixels that overlap
    int weights = 0;  // offset of their weights in TAxis::w
};

struct TAxis {
    std::vector<TSpan> spans;
    std::vector<uint32_t> w;
    TAxis(int N, int M)
    {
        spans.resize(size_t(M));
        const int64_t n = N, m = M;
        for (int64_t i = 0; i < m; ++i) {
            const int64_t lo = i * n, hi = (i + 1) * n;
            const int64_t s0 = lo / m, s1 = (hi - 1) / m;
            TSpan &sp = spans[size_t(i)];
            sp.first = int(s0);
            sp.count = int(s1 - s0 + 1);
            sp.weights = int(w.size());
            for (int64_t s = s0; s <= s1; ++s)
                w.push_back(uint32_t(std::min(hi, (s + 1) * m) - std::max(lo, s * m)));
        }
    }
};

// Premultiplied channel sums of one pixel: a, r·a, g·a, b·a.
inline void premultiplied(QRgb p, uint64_t out[4])
{
    const uint64_t a = qAlpha(p);
    out[0] = a;
    out[1] = qRed(p) * a;
    out[2] = qGreen(p) * a;
    out[3] = qBlue(p) * a;
}

// The result pixel from sums over a total weight of den.
inline QRgb fromSums(const uint64_t s[4], uint64_t den)
{
    const uint64_t cden = den * 255;
    const uint32_t a = uint32_t((s[0] + den / 2) / den);
    const uint32_t r = uint32_t((s[1] + cden / 2) / cden);
    const uint32_t g = uint32_t((s[2] + cden / 2) / cden);
    const uint32_t b = uint32_t((s[3] + cden / 2) / cden);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

bool prepare(const QImage &Src, int W, int H, QImage &src, QImage &out)
{
    if (Src.isNull() || W <= 0 || H <= 0 || W > Src.width() || H > Src.height())
        return false;
    src = Src.format() == QImage::Format_ARGB32 ? Src : Src.convertToFormat(QImage::Format_ARGB32);
    out = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
    return !src.isNull() && !out.isNull();
}
}  // namespace

QImage ShrinkByAreaAverage(const QImage &Src, int W, int H)
{
    QImage src, out;
    if (!prepare(Src, W, H, src, out))
        return QImage();
    const int sw = src.width(), sh = src.height();
    const TAxis ax(sw, W), ay(sh, H);
    const uint64_t den = uint64_t(sw) * uint64_t(sh);
    // One row of column sums at a time: each source row is read once per
    // result row that it touches (once, or twice where an edge cuts it).
    std::vector<uint64_t> col(size_t(sw) * 4);
    for (int j = 0; j < H; ++j) {
        std::fill(col.begin(), col.end(), 0);
        const TSpan &sy = ay.spans[size_t(j)];
        for (int k = 0; k < sy.count; ++k) {
            const uint64_t wy = ay.w[size_t(sy.weights + k)];
            const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(sy.first + k));
            uint64_t *c = col.data();
            for (int x = 0; x < sw; ++x, c += 4) {
                const QRgb p = row[x];
                const uint64_t a = qAlpha(p);
                if (a == 0)
                    continue;
                c[0] += wy * a;
                c[1] += wy * (qRed(p) * a);
                c[2] += wy * (qGreen(p) * a);
                c[3] += wy * (qBlue(p) * a);
            }
        }
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(j));
        for (int i = 0; i < W; ++i) {
            const TSpan &sx = ax.spans[size_t(i)];
            uint64_t s[4] = {0, 0, 0, 0};
            const uint64_t *c = col.data() + size_t(sx.first) * 4;
            for (int k = 0; k < sx.count; ++k, c += 4) {
                const uint64_t wx = ax.w[size_t(sx.weights + k)];
                s[0] += wx * c[0];
                s[1] += wx * c[1];
                s[2] += wx * c[2];
                s[3] += wx * c[3];
            }
            dst[i] = fromSums(s, den);
        }
    }
    return out;
}

QImage ShrinkByAreaAverageDirect(const QImage &Src, int W, int H)
{
    QImage src, out;
    if (!prepare(Src, W, H, src, out))
        return QImage();
    const TAxis ax(src.width(), W), ay(src.height(), H);
    const uint64_t den = uint64_t(src.width()) * uint64_t(src.height());
    for (int j = 0; j < H; ++j) {
        const TSpan &sy = ay.spans[size_t(j)];
        for (int i = 0; i < W; ++i) {
            const TSpan &sx = ax.spans[size_t(i)];
            uint64_t s[4] = {0, 0, 0, 0};
            for (int ky = 0; ky < sy.count; ++ky)
                for (int kx = 0; kx < sx.count; ++kx) {
                    const uint64_t w = uint64_t(ay.w[size_t(sy.weights + ky)]) * ax.w[size_t(sx.weights + kx)];
                    uint64_t p[4];
                    premultiplied(src.pixel(sx.first + kx, sy.first + ky), p);
                    for (int c = 0; c < 4; ++c)
                        s[c] += w * p[c];
                }
            reinterpret_cast<QRgb *>(out.scanLine(j))[i] = fromSums(s, den);
        }
    }
    return out;
}
