#include "Uoosobel.h"

#include <algorithm>
#include <atomic>
#include "CpuFeatures.h"
#include "Threads.h"

#include <cstdint>
#include <cmath>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QV_X86_DISPATCH 1
#include <immintrin.h>
#elif defined(__SSE2__)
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
// The kernels differ only in how many columns one step handles; every one
// gives the plain loop's result (see the single-precision root below).

struct Planes {
    int W = 0;
    std::vector<int16_t> buf;
    int16_t *at(int slot, int ch) { return buf.data() + (qsizetype(slot) * 3 + ch) * W; }
};

struct RowView {
    const int16_t *t[3];  // row above, per channel R, G, B
    const int16_t *m[3];
    const int16_t *b[3];  // row below
};

inline void SplitRowTail(const uint32_t *src, int x, int W, int16_t *r, int16_t *g, int16_t *b)
{
    for (; x < W; ++x) {
        r[x] = int16_t((src[x] >> 16) & 0xFF);
        g[x] = int16_t((src[x] >> 8) & 0xFF);
        b[x] = int16_t(src[x] & 0xFF);
    }
}

inline int32_t GradientAt(const int16_t *t, const int16_t *m, const int16_t *b, int x)
{
    const int32_t gx = t[x + 1] + 2 * m[x + 1] + b[x + 1] - t[x - 1] - 2 * m[x - 1] - b[x - 1];
    const int32_t gy = b[x - 1] + 2 * b[x] + b[x + 1] - t[x - 1] - 2 * t[x] - t[x + 1];
    return Magnitude(gx, gy);
}

inline void EdgeRowTail(const RowView &v, int x, int xLast, uint32_t *out, int32_t threshold)
{
    for (; x <= xLast; ++x) {
        const int32_t S = GradientAt(v.t[0], v.m[0], v.b[0], x) + GradientAt(v.t[1], v.m[1], v.b[1], x)
                          + GradientAt(v.t[2], v.m[2], v.b[2], x);
        out[x] = S > threshold ? EdgePixel : 0u;
    }
}

void SplitRowScalar(const uint32_t *src, int W, int16_t *r, int16_t *g, int16_t *b)
{
    SplitRowTail(src, 0, W, r, g, b);
}

void EdgeRowScalar(const RowView &v, uint32_t *out, int xLast, int32_t threshold)
{
    EdgeRowTail(v, 1, xLast, out, threshold);
}

#if defined(__SSE2__)
// n = gx^2 + gy^2 <= 2 * 1020^2 < 2^24 is exact as a float, and a float
// square root cannot round up to the next integer in that range, so the
// truncated single-precision root equals the double one.

inline __m128i Ld(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// floor(sqrt(gx^2 + gy^2)) of eight columns of one channel, as two quads.
inline void Gradient8(const int16_t *t, const int16_t *m, const int16_t *b, int x, __m128i &lo, __m128i &hi)
{
    const __m128i tl = Ld(t + x - 1), tc = Ld(t + x), tr = Ld(t + x + 1);
    const __m128i ml = Ld(m + x - 1), mr = Ld(m + x + 1);
    const __m128i bl = Ld(b + x - 1), bc = Ld(b + x), br = Ld(b + x + 1);
    const __m128i dm = _mm_sub_epi16(mr, ml);
    const __m128i gx = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(tr, tl), _mm_sub_epi16(br, bl)), _mm_add_epi16(dm, dm));
    const __m128i dc = _mm_sub_epi16(bc, tc);
    const __m128i gy = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(bl, tl), _mm_sub_epi16(br, tr)), _mm_add_epi16(dc, dc));
    const __m128i a = _mm_unpacklo_epi16(gx, gy);
    const __m128i c = _mm_unpackhi_epi16(gx, gy);
    lo = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(a, a))));
    hi = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(c, c))));
}

void SplitRowSse2(const uint32_t *src, int W, int16_t *r, int16_t *g, int16_t *b)
{
    int x = 0;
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
    SplitRowTail(src, x, W, r, g, b);
}

void EdgeRowSse2(const RowView &v, uint32_t *out, int xLast, int32_t threshold)
{
    const __m128i thr = _mm_set1_epi32(threshold);
    const __m128i edge = _mm_set1_epi32(int32_t(EdgePixel));
    int x = 1;
    for (; x + 7 <= xLast; x += 8) {
        __m128i slo, shi, lo, hi;
        Gradient8(v.t[0], v.m[0], v.b[0], x, slo, shi);
        Gradient8(v.t[1], v.m[1], v.b[1], x, lo, hi);
        slo = _mm_add_epi32(slo, lo);
        shi = _mm_add_epi32(shi, hi);
        Gradient8(v.t[2], v.m[2], v.b[2], x, lo, hi);
        slo = _mm_add_epi32(slo, lo);
        shi = _mm_add_epi32(shi, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_and_si128(_mm_cmpgt_epi32(slo, thr), edge));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x + 4), _mm_and_si128(_mm_cmpgt_epi32(shi, thr), edge));
    }
    EdgeRowTail(v, x, xLast, out, threshold);
}
#endif

#if QV_X86_DISPATCH
// Sixteen columns per step; chosen at run time when the processor has AVX2.

__attribute__((target("avx2"))) inline __m256i Ld256(const int16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Magnitudes of columns x .. x+15 of one channel; lo holds columns 0-3 and
// 8-11, hi 4-7 and 12-15 (the unpacks work within 128-bit halves).
__attribute__((target("avx2"))) inline void Gradient16(const int16_t *t, const int16_t *m, const int16_t *b, int x,
                                                       __m256i &lo, __m256i &hi)
{
    const __m256i tl = Ld256(t + x - 1), tc = Ld256(t + x), tr = Ld256(t + x + 1);
    const __m256i ml = Ld256(m + x - 1), mr = Ld256(m + x + 1);
    const __m256i bl = Ld256(b + x - 1), bc = Ld256(b + x), br = Ld256(b + x + 1);
    const __m256i dm = _mm256_sub_epi16(mr, ml);
    const __m256i gx = _mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(tr, tl), _mm256_sub_epi16(br, bl)),
                                        _mm256_add_epi16(dm, dm));
    const __m256i dc = _mm256_sub_epi16(bc, tc);
    const __m256i gy = _mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(bl, tl), _mm256_sub_epi16(br, tr)),
                                        _mm256_add_epi16(dc, dc));
    const __m256i a = _mm256_unpacklo_epi16(gx, gy);
    const __m256i c = _mm256_unpackhi_epi16(gx, gy);
    lo = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(a, a))));
    hi = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(_mm256_madd_epi16(c, c))));
}

// packs works within 128-bit halves: put the quads back in column order
__attribute__((target("avx2"))) inline __m256i Pack16(__m256i lo, __m256i hi)
{
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

__attribute__((target("avx2"))) void SplitRowAvx2(const uint32_t *src, int W, int16_t *r, int16_t *g, int16_t *b)
{
    int x = 0;
    const __m256i m = _mm256_set1_epi32(0xFF);
    for (; x + 16 <= W; x += 16) {
        const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x + 8));
        const __m256i b16 = Pack16(_mm256_and_si256(p0, m), _mm256_and_si256(p1, m));
        const __m256i g16 = Pack16(_mm256_and_si256(_mm256_srli_epi32(p0, 8), m),
                                 _mm256_and_si256(_mm256_srli_epi32(p1, 8), m));
        const __m256i r16 = Pack16(_mm256_and_si256(_mm256_srli_epi32(p0, 16), m),
                                 _mm256_and_si256(_mm256_srli_epi32(p1, 16), m));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(r + x), r16);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(g + x), g16);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(b + x), b16);
    }
    SplitRowTail(src, x, W, r, g, b);
    _mm256_zeroupper();
}

__attribute__((target("avx2"))) void EdgeRowAvx2(const RowView &v, uint32_t *out, int xLast, int32_t threshold)
{
    const __m256i thr = _mm256_set1_epi32(threshold);
    const __m256i edge = _mm256_set1_epi32(int32_t(EdgePixel));
    int x = 1;
    for (; x + 15 <= xLast; x += 16) {
        __m256i slo, shi, lo, hi;
        Gradient16(v.t[0], v.m[0], v.b[0], x, slo, shi);
        Gradient16(v.t[1], v.m[1], v.b[1], x, lo, hi);
        slo = _mm256_add_epi32(slo, lo);
        shi = _mm256_add_epi32(shi, hi);
        Gradient16(v.t[2], v.m[2], v.b[2], x, lo, hi);
        slo = _mm256_add_epi32(slo, lo);
        shi = _mm256_add_epi32(shi, hi);
        const __m256i e0 = _mm256_and_si256(_mm256_cmpgt_epi32(slo, thr), edge);
        const __m256i e1 = _mm256_and_si256(_mm256_cmpgt_epi32(shi, thr), edge);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm256_permute2x128_si256(e0, e1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x + 8), _mm256_permute2x128_si256(e0, e1, 0x31));
    }
    _mm256_zeroupper();
    EdgeRowTail(v, x, xLast, out, threshold);
}

bool CpuHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

// Code elsewhere in the process (Qt's fills, for one) may leave the upper
// halves of the vector registers dirty; on some processors every later
// legacy-SSE instruction then pays for it, several times over. Clearing them
// before a long SSE loop costs one instruction.
__attribute__((target("avx"))) void ClearUpperAvx() { _mm256_zeroupper(); }

void ClearUpperState()
{
    static const bool hasAvx = CpuHasAvx();
    if (hasAvx)
        ClearUpperAvx();
}
#else
void ClearUpperState() {}
#endif

using SplitFn = void (*)(const uint32_t *, int, int16_t *, int16_t *, int16_t *);
using RowFn = void (*)(const RowView &, uint32_t *, int, int32_t);

struct Kernel {
    SplitFn split = SplitRowScalar;
    RowFn row = EdgeRowScalar;
};

Kernel PickKernel(TSobelKernel k)
{
    if (k == TSobelKernel::Auto)
        k = SobelKernelAvailable(TSobelKernel::Avx2) ? TSobelKernel::Avx2
            : SobelKernelAvailable(TSobelKernel::Sse2) ? TSobelKernel::Sse2
                                                       : TSobelKernel::Scalar;
    switch (k) {
#if QV_X86_DISPATCH
    case TSobelKernel::Avx2:
        if (SobelKernelAvailable(k))
            return {SplitRowAvx2, EdgeRowAvx2};
        break;
#endif
#if defined(__SSE2__)
    case TSobelKernel::Sse2:
        return {SplitRowSse2, EdgeRowSse2};
#endif
    default:
        break;
    }
    return {};
}

// Rows are handed out in chunks from a shared counter, so that a thread that
// gets less of the processor (a loaded machine) simply takes fewer chunks.
struct BandQueue {
    int rows = 0;   // rows 1 .. rows are written
    int chunk = 1;  // rows per chunk
    std::atomic<int> next{0};
};

void EdgeWorker(const SobelJob &job, Kernel k, BandQueue &q)
{
    ClearUpperState();
    Planes pl;
    pl.W = job.W;
    pl.buf.assign(qsizetype(9) * job.W, 0);
    auto split = [&](int y) {
        const int slot = y % 3;
        k.split(job.src + y * job.srcStride, job.W, pl.at(slot, 0), pl.at(slot, 1), pl.at(slot, 2));
    };
    for (;;) {
        const int i = q.next.fetch_add(1, std::memory_order_relaxed);
        const int y0 = 1 + i * q.chunk;
        if (y0 > q.rows)
            break;
        const int y1 = std::min(q.rows, y0 + q.chunk - 1);
        split(y0 - 1);
        split(y0);
        for (int y = y0; y <= y1; ++y) {
            split(y + 1);
            RowView v;
            for (int ch = 0; ch < 3; ++ch) {
                v.t[ch] = pl.at((y - 1) % 3, ch);
                v.m[ch] = pl.at(y % 3, ch);
                v.b[ch] = pl.at((y + 1) % 3, ch);
            }
            k.row(v, job.dst + y * job.dstStride, job.xLast, job.threshold);
        }
    }
}

}  // namespace

void SobelEdgesReference(const QImage &Src, QImage &Dst, int32_t threshold)
{
    QImage hold;
    SobelJob job;
    if (!PrepareSobel(Src, Dst, hold, threshold, job))
        return;
    ClearUpperState();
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

bool SobelKernelAvailable(TSobelKernel Kernel)
{
    switch (Kernel) {
    case TSobelKernel::Auto:
    case TSobelKernel::Scalar:
        return true;
    case TSobelKernel::Sse2:
        return CpuSupportsSse2();
    case TSobelKernel::Avx2:
        return CpuSupportsAvx2();
    }
    return false;
}

void SobelEdgesThreads(const QImage &Src, QImage &Dst, int32_t threshold, int Threads, TSobelKernel Kernel)
{
    QImage hold;
    SobelJob job;
    if (!PrepareSobel(Src, Dst, hold, threshold, job))
        return;
    const ::Kernel k = PickKernel(Kernel);
    const int rows = job.yLast;
    // Small pictures are not worth a thread start.
    constexpr qsizetype MinPixelsPerThread = 256 * 1024;
    const qsizetype byWork = std::max<qsizetype>(1, qsizetype(rows) * job.W / MinPixelsPerThread);
    const int n = int(std::clamp<qsizetype>(std::min<qsizetype>(Threads, byWork), 1, rows));
    BandQueue q;
    q.rows = rows;
    // About eight chunks per thread; each chunk splits two rows more than it writes.
    q.chunk = n == 1 ? rows : std::max(16, rows / (n * 8));
    OnThreads(n, [&](int) { EdgeWorker(job, k, q); });
}

void SobelEdges(const QImage &Src, QImage &Dst, int32_t threshold)
{
    SobelEdgesThreads(Src, Dst, threshold, ThreadCount(0, 1 << 16));
}
