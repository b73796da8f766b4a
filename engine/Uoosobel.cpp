#include "Uoosobel.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void SplitRGB(TAlphaColor c, uint8_t &R, uint8_t &G, uint8_t &B)
{
    R = uint8_t(c >> 16);
    G = uint8_t(c >> 8);
    B = uint8_t(c);
}

namespace {

struct SobelJob {
    const uint32_t *src = nullptr;
    qsizetype srcStride = 0;  // in pixels
    uint32_t *dst = nullptr;
    qsizetype dstStride = 0;
    int W = 0;
    int xLast = 0;  // last column written
    int yLast = 0;  // last row written
    int32_t threshold = 0;
};

constexpr uint32_t EdgePixel = 0xFF000000u;

// Maps both bitmaps. srcHold keeps the source's pixels alive and apart from
// the destination even when both name one image. False: nothing to write.
bool PrepareSobel(const QImage &Src, QImage &Dst, QImage &srcHold, int32_t threshold, SobelJob &job)
{
    srcHold = Src;
    if (srcHold.width() < 3 || srcHold.height() < 3 || Dst.isNull())
        return false;
    if (srcHold.format() != QImage::Format_ARGB32 && srcHold.format() != QImage::Format_RGB32)
        srcHold.convertTo(QImage::Format_ARGB32);
    if (Dst.format() != QImage::Format_ARGB32)
        Dst.convertTo(QImage::Format_ARGB32);
    job.W = srcHold.width();
    // A destination smaller than the source is written only inside its own extent.
    job.xLast = std::min(job.W - 2, Dst.width() - 1);
    job.yLast = std::min(srcHold.height() - 2, Dst.height() - 1);
    if (job.xLast < 1 || job.yLast < 1)
        return false;
    job.src = reinterpret_cast<const uint32_t *>(srcHold.constBits());
    job.srcStride = srcHold.bytesPerLine() / 4;
    job.dst = reinterpret_cast<uint32_t *>(Dst.bits());
    job.dstStride = Dst.bytesPerLine() / 4;
    job.threshold = threshold;
    return true;
}

inline int32_t Magnitude(int32_t gx, int32_t gy)
{
    const int32_t n = gx * gx + gy * gy;
    return int32_t(std::trunc(std::sqrt(double(n))));
}

// ---- fast path: per band of rows, three rows of R, G, B planes in a ring ----

struct Planes {
    int W = 0;
    std::vector<int16_t> buf;
    int16_t *at(int slot, int ch) { return buf.data() + (qsizetype(slot) * 3 + ch) * W; }
};

void SplitRow(const uint32_t *src, int W, int16_t *r, int16_t *g, int16_t *b)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i m = _mm_set1_epi32(0xFF);
    for (; x + 8 <= W; x += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + x + 4));
        const __m128i b16 = _mm_packs_epi32(_mm_and_si128(p0, m), _mm_and_si128(p1, m));
        const __m128i g16 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), m),
                                            _mm_and_si128(_mm_srli_epi32(p1, 8), m));
        const __m128i r16 = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), m),
                                            _mm_and_si128(_mm_srli_epi32(p1, 16), m));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r + x), r16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), g16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + x), b16);
    }
#endif
    for (; x < W; ++x) {
        r[x] = int16_t((src[x] >> 16) & 0xFF);
        g[x] = int16_t((src[x] >> 8) & 0xFF);
        b[x] = int16_t(src[x] & 0xFF);
    }
}

#ifdef __SSE2__
// floor(sqrt(n)) of eight gradients (gx, gy) of one channel, as two int32 quads.
// n <= 2 * 1020^2 < 2^24 is exact as a float, and a float square root cannot
// round up to the next integer in that range, so this equals the double form.
inline void Magnitude8(__m128i gx, __m128i gy, __m128i &lo, __m128i &hi)
{
    const __m128i a = _mm_unpacklo_epi16(gx, gy);
    const __m128i b = _mm_unpackhi_epi16(gx, gy);
    lo = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(a, a))));
    hi = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(b, b))));
}

inline __m128i Ld(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

inline void Gradient8(const int16_t *t, const int16_t *m, const int16_t *b, int x, __m128i &lo, __m128i &hi)
{
    const __m128i tl = Ld(t + x - 1), tc = Ld(t + x), tr = Ld(t + x + 1);
    const __m128i ml = Ld(m + x - 1), mr = Ld(m + x + 1);
    const __m128i bl = Ld(b + x - 1), bc = Ld(b + x), br = Ld(b + x + 1);
    const __m128i dm = _mm_sub_epi16(mr, ml);
    const __m128i gx = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(tr, tl), _mm_sub_epi16(br, bl)), _mm_add_epi16(dm, dm));
    const __m128i dc = _mm_sub_epi16(bc, tc);
    const __m128i gy = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(bl, tl), _mm_sub_epi16(br, tr)), _mm_add_epi16(dc, dc));
    Magnitude8(gx, gy, lo, hi);
}
#endif

inline int32_t GradientAt(const int16_t *t, const int16_t *m, const int16_t *b, int x)
{
    const int32_t gx = t[x + 1] + 2 * m[x + 1] + b[x + 1] - t[x - 1] - 2 * m[x - 1] - b[x - 1];
    const int32_t gy = b[x - 1] + 2 * b[x] + b[x + 1] - t[x - 1] - 2 * t[x] - t[x + 1];
    return Magnitude(gx, gy);
}

void EdgeRow(Planes &pl, int top, int mid, int bot, uint32_t *out, int xLast, int32_t threshold)
{
    const int16_t *t[3], *m[3], *b[3];
    for (int ch = 0; ch < 3; ++ch) {
        t[ch] = pl.at(top, ch);
        m[ch] = pl.at(mid, ch);
        b[ch] = pl.at(bot, ch);
    }
    int x = 1;
#ifdef __SSE2__
    const __m128i thr = _mm_set1_epi32(threshold);
    const __m128i edge = _mm_set1_epi32(int32_t(EdgePixel));
    for (; x + 7 <= xLast; x += 8) {
        __m128i slo, shi, lo, hi;
        Gradient8(t[0], m[0], b[0], x, slo, shi);
        Gradient8(t[1], m[1], b[1], x, lo, hi);
        slo = _mm_add_epi32(slo, lo);
        shi = _mm_add_epi32(shi, hi);
        Gradient8(t[2], m[2], b[2], x, lo, hi);
        slo = _mm_add_epi32(slo, lo);
        shi = _mm_add_epi32(shi, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_and_si128(_mm_cmpgt_epi32(slo, thr), edge));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 4), _mm_and_si128(_mm_cmpgt_epi32(shi, thr), edge));
    }
#endif
    for (; x <= xLast; ++x) {
        const int32_t S = GradientAt(t[0], m[0], b[0], x) + GradientAt(t[1], m[1], b[1], x)
                          + GradientAt(t[2], m[2], b[2], x);
        out[x] = S > threshold ? EdgePixel : 0u;
    }
}

// Rows y0 .. y1 of the destination.
void EdgeBand(const SobelJob &job, int y0, int y1)
{
    Planes pl;
    pl.W = job.W;
    pl.buf.assign(qsizetype(9) * job.W, 0);
    auto split = [&](int y) {
        const int slot = y % 3;
        SplitRow(job.src + y * job.srcStride, job.W, pl.at(slot, 0), pl.at(slot, 1), pl.at(slot, 2));
    };
    split(y0 - 1);
    split(y0);
    for (int y = y0; y <= y1; ++y) {
        split(y + 1);
        EdgeRow(pl, (y - 1) % 3, y % 3, (y + 1) % 3, job.dst + y * job.dstStride, job.xLast, job.threshold);
    }
}

}  // namespace

void SobelEdgesReference(const QImage &Src, QImage &Dst, int32_t threshold)
{
    QImage hold;
    SobelJob job;
    if (!PrepareSobel(Src, Dst, hold, threshold, job))
        return;
    for (int y = 1; y <= job.yLast; ++y) {
        const uint32_t *rowT = job.src + (y - 1) * job.srcStride;
        const uint32_t *rowM = job.src + y * job.srcStride;
        const uint32_t *rowB = job.src + (y + 1) * job.srcStride;
        uint32_t *out = job.dst + y * job.dstStride;
        for (int x = 1; x <= job.xLast; ++x) {
            uint8_t c[8][3];  // NW, N, NE, W, E, SW, S, SE
            const TAlphaColor n[8] = {rowT[x - 1], rowT[x], rowT[x + 1], rowM[x - 1],
                                      rowM[x + 1], rowB[x - 1], rowB[x], rowB[x + 1]};
            for (int i = 0; i < 8; ++i)
                SplitRGB(n[i], c[i][0], c[i][1], c[i][2]);
            int32_t S = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int32_t gx = c[2][ch] + 2 * c[4][ch] + c[7][ch] - c[0][ch] - 2 * c[3][ch] - c[5][ch];
                const int32_t gy = c[5][ch] + 2 * c[6][ch] + c[7][ch] - c[0][ch] - 2 * c[1][ch] - c[2][ch];
                S += Magnitude(gx, gy);
            }
            out[x] = S > threshold ? EdgePixel : 0u;
        }
    }
}

void SobelEdgesThreads(const QImage &Src, QImage &Dst, int32_t threshold, int Threads)
{
    QImage hold;
    SobelJob job;
    if (!PrepareSobel(Src, Dst, hold, threshold, job))
        return;
    const int rows = job.yLast;
    // Small pictures are not worth a thread start.
    constexpr qsizetype MinPixelsPerThread = 256 * 1024;
    const qsizetype byWork = std::max<qsizetype>(1, qsizetype(rows) * job.W / MinPixelsPerThread);
    const int n = int(std::clamp<qsizetype>(std::min<qsizetype>(Threads, byWork), 1, rows));
    std::vector<std::thread> workers;
    workers.reserve(n - 1);
    int y = 1;
    for (int i = 0; i < n; ++i) {
        const int count = rows / n + (i < rows % n ? 1 : 0);
        const int y0 = y, y1 = y + count - 1;
        y += count;
        if (i + 1 < n) {
            try {
                workers.emplace_back(EdgeBand, std::cref(job), y0, y1);
                continue;
            } catch (const std::system_error &) {
                // no thread to be had: this band runs here
            }
        }
        EdgeBand(job, y0, y1);
    }
    for (auto &w : workers)
        w.join();
}

void SobelEdges(const QImage &Src, QImage &Dst, int32_t threshold)
{
    SobelEdgesThreads(Src, Dst, threshold, int(std::max(1u, std::thread::hardware_concurrency())));
}
