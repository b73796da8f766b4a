#include "ooPatternMatching2026.h"

#include "CpuFeatures.h"
#include "Threads.h"
#include "ooImageFunc2026.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QV_X86_DISPATCH 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// Both zero until set: an empty library, sizes set by the main window.
Timagelib2026 ImageLib;
TPatternMarchConfig PatternMarchConfig;

namespace {

QImage AsArgb32(const QImage &img)
{
    if (img.isNull() || img.format() == QImage::Format_ARGB32)
        return img;
    return img.convertToFormat(QImage::Format_ARGB32);
}

inline int32_t ClampSide(int32_t v) { return std::clamp(v, 0, PatSide); }

inline uint32_t PixelAt(const QImage &img, int x, int y)
{
    return reinterpret_cast<const uint32_t *>(img.constScanLine(y))[x];
}

void SetColour(tSSData &d, int x, int y, uint32_t c)
{
    const TRGBAgs v = ColorToRGBAgs(c);
    const int32_t k = MatIndex(x, y);
    d.RMat[k] = v.R;
    d.GMat[k] = v.G;
    d.BMat[k] = v.B;
    d.GsMat[k] = v.GS;
}

}  // namespace

tSSData BitmapToSSDataMasked(const QImage &Bmp, const QImage &Mask)
{
    tSSData d;  // every plane starts clear
    d.wd = std::min(Bmp.width(), PatSide);
    d.Ht = std::min(Bmp.height(), PatSide);
    d.l = d.t = PatSide - 1;
    d.r = d.b = 0;
    const QImage mask = AsArgb32(Mask);
    if (!mask.isNull()) {
        const int mw = std::min(mask.width(), PatSide);
        const int mh = std::min(mask.height(), PatSide);
        for (int x = 0; x < mw; ++x)
            for (int y = 0; y < mh; ++y) {
                if (RedOf(PixelAt(mask, x, y)) < 11)
                    continue;
                d.MaskMat[MatIndex(x, y)] = 1;
                ++d.maskpxct;
                d.l = std::min(d.l, x);
                d.t = std::min(d.t, y);
                d.r = std::max(d.r, x);
                d.b = std::max(d.b, y);
            }
    }
    const QImage bmp = AsArgb32(Bmp);
    if (!bmp.isNull())
        for (int x = 0; x < d.wd; ++x)
            for (int y = 0; y < d.Ht; ++y)
                if (d.MaskMat[MatIndex(x, y)])
                    SetColour(d, x, y, PixelAt(bmp, x, y));
    return d;
}

tSSData BitmapToSSData(const QImage &Bmp)
{
    tSSData d;
    d.wd = std::min(Bmp.width(), PatSide);
    d.Ht = std::min(Bmp.height(), PatSide);
    d.l = d.t = 0;
    d.r = d.wd - 1;
    d.b = d.Ht - 1;
    const QImage bmp = AsArgb32(Bmp);
    if (bmp.isNull())
        return d;
    for (int x = 0; x < d.wd; ++x)
        for (int y = 0; y < d.Ht; ++y) {
            SetColour(d, x, y, PixelAt(bmp, x, y));
            d.MaskMat[MatIndex(x, y)] = 1;
        }
    d.maskpxct = d.wd * d.Ht;  // nothing reads it for a full sample; the true count costs nothing
    return d;
}

void SSDataToBitmap(const tSSData &Data, QImage &Bmp)
{
    const int w = ClampSide(Data.wd);
    const int h = ClampSide(Data.Ht);
    if (w == 0 || h == 0) {
        Bmp = QImage();
        return;
    }
    QImage work(w, h, QImage::Format_ARGB32);
    if (!work.isNull())
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(work.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int32_t k = MatIndex(x, y);
                row[x] = Data.MaskMat[k] ? MakeAlphaColor(Data.RMat[k], Data.GMat[k], Data.BMat[k], 255) : 0u;
            }
        }
    Bmp = work;
}

void ClearUnmaskedPixels(QImage &Bmp, const QImage &Mask)
{
    const QImage mask = AsArgb32(Mask);  // a copy: Bmp may be the same image
    if (mask.isNull() || Bmp.isNull())
        return;
    if (Bmp.format() != QImage::Format_ARGB32)
        Bmp.convertTo(QImage::Format_ARGB32);
    const int w = std::min(Bmp.width(), mask.width());
    const int h = std::min(Bmp.height(), mask.height());
    for (int y = 0; y < h; ++y) {
        const auto *m = reinterpret_cast<const uint32_t *>(mask.constScanLine(y));
        auto *d = reinterpret_cast<uint32_t *>(Bmp.scanLine(y));
        for (int x = 0; x < w; ++x)
            if (RedOf(m[x]) == 0)
                d[x] = 0u;
    }
}

// ---- Matching ----

namespace {

// Every placement sum lies below this (100 x 100 pixels x 4 planes x 255^2 < 2^32 - 1).
constexpr uint64_t MatchStart = 4294967295u;
constexpr int32_t SearchStart = 16777215;  // the render's first best average

TPatMatchResult NoMatch()
{
    TPatMatchResult m;
    m.Diff = INT32_MAX;
    m.DiffAvg = INT32_MAX;
    return m;
}

// The pattern's mask box, when it lies inside the planes.
bool PatternBox(const tSSData &P, int &w, int &h)
{
    if (P.l < 0 || P.t < 0 || P.l > P.r || P.t > P.b || P.r >= PatSide || P.b >= PatSide)
        return false;
    w = P.r - P.l + 1;
    h = P.b - P.t + 1;
    return true;
}

TPatMatchResult MakeResult(uint64_t sum, int32_t count, int ox, int oy, int w, int h)
{
    TPatMatchResult m;
    m.Diff = int32_t(uint32_t(sum));
    m.DiffAvg = int32_t(sum / uint64_t(count));
    m.Pxcount = count;
    m.MarchRect = TRect{ox, oy, ox + w - 1, oy + h - 1};
    m.MarchedCt = TPointF(float(double(2 * ox + w - 1) / 2.0), float(double(2 * oy + h - 1) / 2.0));
    return m;
}

// Four 16-bit lanes per pixel (R, G, B, grey); a block is four pixels, the
// width of one 256-bit vector.
constexpr int Lanes = 4;
constexpr int BlockPx = 4;
constexpr int BlockLanes = Lanes * BlockPx;

// A pattern ready for the fast loops: per column of its mask box, the run
// from the first to the last mask pixel, padded to whole blocks; the mask
// lanes are all ones inside the mask and zero elsewhere (padding included).
struct TPreparedPattern {
    struct Col {
        int32_t i = 0;       // column inside the box
        int32_t j0 = 0;      // first row of the run, inside the box
        int32_t blocks = 0;
        int32_t off = 0;     // first lane
    };
    int32_t w = 0, h = 0;
    int32_t count = 0;       // compared pixels
    int32_t ncols = 0;
    Col cols[PatSide];
    alignas(32) int16_t p[PatSide * PatSide * Lanes];
    alignas(32) int16_t m[PatSide * PatSide * Lanes];
};

// An image column by column (x outer, y inner, Ht pixels a column), padded so
// that a run's last block may read up to three pixels past the end.
struct TPreparedImage {
    int32_t wd = 0, Ht = 0;
    alignas(32) int16_t px[(PatSide * PatSide + 2 * BlockPx) * Lanes];
};

// The first and the last of 0 .. N-1 where In holds; false where it holds nowhere.
template <class F>
bool FirstAndLast(int N, F In, int &First, int &Last)
{
    First = Last = -1;
    for (int j = 0; j < N; ++j)
        if (In(j)) {
            if (First < 0)
                First = j;
            Last = j;
        }
    return First >= 0;
}

void PreparePattern(const tSSData &Pt, TPreparedPattern &P)
{
    P.count = P.ncols = P.w = P.h = 0;
    int w = 0, h = 0;
    if (!PatternBox(Pt, w, h))
        return;
    P.w = w;
    P.h = h;
    int32_t off = 0;
    for (int i = 0; i < w; ++i) {
        const int x = Pt.l + i;
        int j0, j1;
        if (!FirstAndLast(h, [&](int j) { return Pt.MaskMat[MatIndex(x, Pt.t + j)] != 0; }, j0, j1))
            continue;
        const int blocks = (j1 - j0 + BlockPx) / BlockPx;
        for (int k = 0; k < blocks * BlockPx; ++k) {
            const int j = j0 + k;
            int16_t *p = P.p + off + k * Lanes;
            int16_t *m = P.m + off + k * Lanes;
            const int32_t at = MatIndex(x, Pt.t + std::min(j, j1));
            const bool in = j <= j1 && Pt.MaskMat[at];
            p[0] = in ? Pt.RMat[at] : 0;
            p[1] = in ? Pt.GMat[at] : 0;
            p[2] = in ? Pt.BMat[at] : 0;
            p[3] = in ? Pt.GsMat[at] : 0;
            for (int c = 0; c < Lanes; ++c)
                m[c] = in ? int16_t(-1) : int16_t(0);
            P.count += in;
        }
        P.cols[P.ncols++] = {i, j0, blocks, off};
        off += blocks * BlockLanes;
    }
}

void PrepareImage(const tSSData &Im, TPreparedImage &I)
{
    I.wd = ClampSide(Im.wd);
    I.Ht = ClampSide(Im.Ht);
    int16_t *q = I.px;
    for (int x = 0; x < I.wd; ++x)
        for (int y = 0; y < I.Ht; ++y, q += Lanes) {
            const int32_t at = MatIndex(x, y);
            q[0] = Im.RMat[at];
            q[1] = Im.GMat[at];
            q[2] = Im.BMat[at];
            q[3] = Im.GsMat[at];
        }
    std::fill(q, q + 2 * BlockPx * Lanes, int16_t(0));
}

// ---- A lower bound from 2 x 2 blocks ----
// Over the four pixels of a block, sum (p - q)^2 >= (sum p - sum q)^2 / 4
// (Cauchy-Schwarz), and every other pixel adds a square >= 0. So the squared
// differences of the block sums of the pattern's whole blocks, over four, never
// exceed a placement's sum, and a placement whose bound reaches the best so far
// is given up without its sum: the winner stays the one the full scan picks.
// The block sums run through the same loops: a block sum fits 16 bits and the
// square of its difference the loops' 32-bit lanes.

// A pattern's 2 x 2 blocks as a prepared pattern whose pixels are blocks.
// Empty (count 0) when the bound's total could pass 32 bits.
void PrepareBlockPattern(const tSSData &Pt, TPreparedPattern &C)
{
    C.count = C.ncols = C.w = C.h = 0;
    int w = 0, h = 0;
    if (!PatternBox(Pt, w, h))
        return;
    const int bw = w / 2, bh = h / 2;
    auto whole = [&](int a, int m) {
        const int x = Pt.l + 2 * a, y = Pt.t + 2 * m;
        return Pt.MaskMat[MatIndex(x, y)] && Pt.MaskMat[MatIndex(x + 1, y)] && Pt.MaskMat[MatIndex(x, y + 1)] &&
               Pt.MaskMat[MatIndex(x + 1, y + 1)];
    };
    auto sumOf = [&](const TBytemat &M, int a, int m) {
        const int x = Pt.l + 2 * a, y = Pt.t + 2 * m;
        return int16_t(M[MatIndex(x, y)] + M[MatIndex(x + 1, y)] + M[MatIndex(x, y + 1)] + M[MatIndex(x + 1, y + 1)]);
    };
    int32_t off = 0;
    for (int a = 0; a < bw; ++a) {
        int m0, m1;
        if (!FirstAndLast(bh, [&](int m) { return whole(a, m); }, m0, m1))
            continue;
        const int blocks = (m1 - m0 + BlockPx) / BlockPx;
        for (int k = 0; k < blocks * BlockPx; ++k) {
            const int m = m0 + k;
            const bool in = m <= m1 && whole(a, m);
            int16_t *p = C.p + off + k * Lanes;
            int16_t *mk = C.m + off + k * Lanes;
            p[0] = in ? sumOf(Pt.RMat, a, m) : 0;
            p[1] = in ? sumOf(Pt.GMat, a, m) : 0;
            p[2] = in ? sumOf(Pt.BMat, a, m) : 0;
            p[3] = in ? sumOf(Pt.GsMat, a, m) : 0;
            for (int c = 0; c < Lanes; ++c)
                mk[c] = in ? int16_t(-1) : int16_t(0);
            C.count += in;
        }
        C.cols[C.ncols++] = {a, m0, blocks, off};
        off += blocks * BlockLanes;
    }
    // The longest columns first: the early checks then see the most blocks.
    std::stable_sort(C.cols, C.cols + C.ncols,
                     [](const TPreparedPattern::Col &a, const TPreparedPattern::Col &b) { return a.blocks > b.blocks; });
    C.w = bw;
    C.h = bh;
    // 4 planes x 1020^2 a block: the loops' 32-bit total holds 1032 blocks.
    if (uint64_t(C.count) * Lanes * 1020 * 1020 >= (uint64_t(1) << 32))
        C.count = C.ncols = 0;
}

// The 2 x 2 block sums of an image at every position, split by the parity of
// x and y: block (a, m) of a pattern placed at (ox, oy) reads phase
// (ox & 1, oy & 1) at (ox / 2 + a, oy / 2 + m).
struct TBlockImage {
    TPreparedImage phase[4];
};

void PrepareBlockImage(const TPreparedImage &I, TBlockImage &B)
{
    alignas(32) int16_t pairs[PatSide * Lanes];  // one column's block sums at every row
    for (int fy = 0; fy < 2; ++fy)
        for (int fx = 0; fx < 2; ++fx) {
            TPreparedImage &P = B.phase[fx | (fy << 1)];
            P.wd = I.wd - 1 - fx > 0 ? (I.wd - 2 - fx) / 2 + 1 : 0;
            P.Ht = I.Ht - 1 - fy > 0 ? (I.Ht - 2 - fy) / 2 + 1 : 0;
        }
    for (int x = 0; x + 1 < I.wd; ++x) {
        const int16_t *c0 = I.px + qsizetype(x) * I.Ht * Lanes;
        const int16_t *c1 = c0 + qsizetype(I.Ht) * Lanes;
        const int n = (I.Ht - 1) * Lanes;
        for (int k = 0; k < n; ++k)
            pairs[k] = int16_t(c0[k] + c0[k + Lanes] + c1[k] + c1[k + Lanes]);
        for (int fy = 0; fy < 2; ++fy) {
            TPreparedImage &P = B.phase[(x & 1) | (fy << 1)];
            int16_t *q = P.px + qsizetype(x >> 1) * P.Ht * Lanes;
            for (int Y = 0; Y < P.Ht; ++Y)
                std::memcpy(q + Y * Lanes, pairs + (2 * Y + fy) * Lanes, sizeof(int16_t) * Lanes);
        }
    }
    for (TPreparedImage &P : B.phase)
        std::fill_n(P.px + qsizetype(P.wd) * P.Ht * Lanes, 2 * BlockPx * Lanes, int16_t(0));
}

// The sum of one placement, given up (returning a value >= Stop) as soon as
// the columns summed so far reach Stop: the sum only grows. From and Start:
// the sum Start of the columns before From is known (below 2^32).
using PlacementSumFn = uint64_t (*)(const TPreparedPattern &, const TPreparedImage &, int, int, uint64_t, int,
                                    uint32_t);

inline const int16_t *ImageRun(const TPreparedImage &I, const TPreparedPattern::Col &c, int ox, int oy)
{
    return I.px + (qsizetype(ox + c.i) * I.Ht + oy + c.j0) * Lanes;
}

uint64_t PlacementSumScalar(const TPreparedPattern &P, const TPreparedImage &I, int ox, int oy, uint64_t Stop,
                            int From, uint32_t Start)
{
    uint64_t total = Start;
    for (int c = From; c < P.ncols; ++c) {
        const TPreparedPattern::Col &col = P.cols[c];
        const int16_t *q = ImageRun(I, col, ox, oy);
        const int16_t *p = P.p + col.off;
        const int16_t *m = P.m + col.off;
        uint32_t s = 0;
        for (int k = 0; k < col.blocks * BlockLanes; ++k) {
            const int32_t d = p[k] - q[k];
            s += uint32_t(d * d) & uint32_t(int32_t(m[k]));
        }
        total += s;
        if (total >= Stop)
            return total;
    }
    return total;
}

#if defined(__SSE2__)
// Lanes of an accumulator are partial sums of one placement, each below 2^32,
// and so is their total: the 32-bit adds never wrap.
inline uint64_t HSum128(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(v));
}

// (p - q) paired with itself masked: one multiply-add gives m (d0^2 + d1^2).
uint64_t PlacementSumSse2(const TPreparedPattern &P, const TPreparedImage &I, int ox, int oy, uint64_t Stop,
                          int From, uint32_t Start)
{
    __m128i acc = _mm_cvtsi32_si128(int32_t(Start));
    for (int c = From; c < P.ncols; ++c) {
        const TPreparedPattern::Col &col = P.cols[c];
        const int16_t *q = ImageRun(I, col, ox, oy);
        const int16_t *p = P.p + col.off;
        const int16_t *m = P.m + col.off;
        for (int k = 0; k < col.blocks * BlockLanes; k += 8) {
            const __m128i d = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(p + k)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + k)));
            const __m128i dm = _mm_and_si128(d, _mm_load_si128(reinterpret_cast<const __m128i *>(m + k)));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(d, dm));
        }
        const uint64_t total = HSum128(acc);
        if (total >= Stop)
            return total;
    }
    return HSum128(acc);
}
#endif

#if QV_X86_DISPATCH
__attribute__((target("avx2"))) inline uint64_t HSum256(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(s));
}

__attribute__((target("avx2"))) uint64_t PlacementSumAvx2(const TPreparedPattern &P, const TPreparedImage &I, int ox,
                                                          int oy, uint64_t Stop, int From, uint32_t Start)
{
    __m256i acc = _mm256_zextsi128_si256(_mm_cvtsi32_si128(int32_t(Start)));
    for (int c = From; c < P.ncols; ++c) {
        const TPreparedPattern::Col &col = P.cols[c];
        const int16_t *q = ImageRun(I, col, ox, oy);
        const int16_t *p = P.p + col.off;
        const int16_t *m = P.m + col.off;
        for (int k = 0; k < col.blocks * BlockLanes; k += BlockLanes) {
            const __m256i d = _mm256_sub_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(p + k)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + k)));
            const __m256i dm = _mm256_and_si256(d, _mm256_load_si256(reinterpret_cast<const __m256i *>(m + k)));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(d, dm));
        }
        const uint64_t total = HSum256(acc);
        if (total >= Stop)
            return total;
    }
    return HSum256(acc);
}
#endif

// The sums of the first FirstCols columns of a block pattern (the longest:
// see PrepareBlockPattern) for the placements (0, oy) .. (Count - 1, oy), into
// Out (Count rounded up to 4 entries): the cheapest look at each placement.
constexpr int FirstCols = 1;
using FirstColumnsRowFn = void (*)(const TPreparedPattern &, const TBlockImage &, int, int, uint32_t *);

inline const TPreparedImage &PhaseOf(const TBlockImage &B, int ox, int oy)
{
    return B.phase[(ox & 1) | ((oy & 1) << 1)];
}

inline int FirstColsOf(const TPreparedPattern &B) { return std::min(FirstCols, B.ncols); }

// With Stop 0 a loop stops after its first column.
template <PlacementSumFn Sum>
void FirstColumnsRow(const TPreparedPattern &B, const TBlockImage &BI, int oy, int Count, uint32_t *Out)
{
    for (int ox = 0; ox < Count; ++ox) {
        uint32_t s = 0;
        for (int c = 0; c < FirstColsOf(B); ++c)
            s = uint32_t(Sum(B, PhaseOf(BI, ox, oy), ox >> 1, oy >> 1, 0, c, s));
        Out[ox] = s;
    }
}

#if QV_X86_DISPATCH
// Four placements at a time, sharing the pattern's loads and the final sums.
__attribute__((target("avx2"))) void FirstColumnsRowAvx2(const TPreparedPattern &B, const TBlockImage &BI, int oy,
                                                         int Count, uint32_t *Out)
{
    for (int ox = 0; ox < Count; ox += 4) {
        const int last = Count - 1;
        __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                          _mm256_setzero_si256()};
        for (int c = 0; c < FirstColsOf(B); ++c) {
            const TPreparedPattern::Col &col = B.cols[c];
            const int16_t *p = B.p + col.off;
            const int16_t *m = B.m + col.off;
            const int16_t *q[4];
            for (int j = 0; j < 4; ++j) {
                const int x = std::min(ox + j, last);
                q[j] = ImageRun(PhaseOf(BI, x, oy), col, x >> 1, oy >> 1);
            }
            for (int k = 0; k < col.blocks * BlockLanes; k += BlockLanes) {
                const __m256i pv = _mm256_load_si256(reinterpret_cast<const __m256i *>(p + k));
                const __m256i mv = _mm256_load_si256(reinterpret_cast<const __m256i *>(m + k));
                for (int j = 0; j < 4; ++j) {
                    const __m256i d =
                        _mm256_sub_epi16(pv, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q[j] + k)));
                    acc[j] = _mm256_add_epi32(acc[j], _mm256_madd_epi16(d, _mm256_and_si256(d, mv)));
                }
            }
        }
        // [a0 a1 a2 a3] of each half, then the halves added.
        const __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(acc[0], acc[1]), _mm256_hadd_epi32(acc[2], acc[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + ox),
                         _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)));
    }
}
#endif

struct TKernelFns {
    PlacementSumFn Sum;
    FirstColumnsRowFn FirstColumns;
};

TKernelFns PickKernel(TMatchKernel k)
{
    if (k == TMatchKernel::Auto)
        k = MatchKernelAvailable(TMatchKernel::Avx2)   ? TMatchKernel::Avx2
            : MatchKernelAvailable(TMatchKernel::Sse2) ? TMatchKernel::Sse2
                                                       : TMatchKernel::Scalar;
    switch (k) {
#if QV_X86_DISPATCH
    case TMatchKernel::Avx2:
        if (MatchKernelAvailable(k))
            return {PlacementSumAvx2, FirstColumnsRowAvx2};
        break;
#endif
#if defined(__SSE2__)
    case TMatchKernel::Sse2:
        return {PlacementSumSse2, FirstColumnsRow<PlacementSumSse2>};
#endif
    default:
        break;
    }
    return {PlacementSumScalar, FirstColumnsRow<PlacementSumScalar>};
}

// The first placement in scan order with the least sum below Limit. Any
// placement whose sum reaches the best so far (or Limit) cannot replace it,
// so giving it up early changes nothing; nor does giving it up when its block
// bound (Blocks, with BlockImage, unless empty) already reaches it.
bool MatchPrepared(const TPreparedPattern &P, const TPreparedImage &I, uint64_t Limit, const TKernelFns &K,
                   uint64_t &Best, int &Bx, int &By, const TPreparedPattern *Blocks = nullptr,
                   const TBlockImage *BlockImage = nullptr)
{
    Best = Limit;
    bool found = false;
    if (P.count == 0 || P.w > I.wd || P.h > I.Ht)
        return false;
    const int nx = I.wd - P.w + 1;
    auto take = [&](int ox, int oy) {
        const uint64_t s = K.Sum(P, I, ox, oy, Best, 0, 0);
        if (s < Best) {
            Best = s;
            Bx = ox;
            By = oy;
            found = true;
        }
    };
    if (!Blocks || !BlockImage || Blocks->count == 0) {
        for (int oy = 0; oy <= I.Ht - P.h; ++oy)
            for (int ox = 0; ox < nx; ++ox)
                take(ox, oy);
        return found;
    }
    const int from = FirstColsOf(*Blocks);
    uint32_t first[PatSide + 4];
    for (int oy = 0; oy <= I.Ht - P.h; ++oy) {
        K.FirstColumns(*Blocks, *BlockImage, oy, nx, first);
        for (int ox = 0; ox < nx; ++ox) {
            const uint64_t stop = 4 * Best;
            if (first[ox] >= stop ||
                K.Sum(*Blocks, PhaseOf(*BlockImage, ox, oy), ox >> 1, oy >> 1, stop, from, first[ox]) >= stop)
                continue;
            take(ox, oy);
        }
    }
    return found;
}

struct TMatchBuffers {
    TPreparedPattern pattern;
    TPreparedPattern blocks;
    TPreparedImage image;
    TBlockImage blockImage;
};

TMatchBuffers &ThreadBuffers()
{
    thread_local std::unique_ptr<TMatchBuffers> b = std::make_unique<TMatchBuffers>();
    return *b;
}

}  // namespace

bool MatchKernelAvailable(TMatchKernel Kernel)
{
    switch (Kernel) {
    case TMatchKernel::Auto:
    case TMatchKernel::Scalar:
        return true;
    case TMatchKernel::Sse2:
        return CpuSupportsSse2();
    case TMatchKernel::Avx2:
        return CpuSupportsAvx2();
    }
    return false;
}

TPatMatchResult MatchPatternReference(const tSSData &Pattern, const tSSData &Image)
{
    int w = 0, h = 0;
    const int wd = ClampSide(Image.wd);
    const int Ht = ClampSide(Image.Ht);
    if (!PatternBox(Pattern, w, h) || w > wd || h > Ht)
        return NoMatch();
    int64_t best = int64_t(MatchStart);
    int32_t bestCount = 0;
    int bx = 0, by = 0;
    for (int oy = 0; oy <= Ht - h; ++oy)
        for (int ox = 0; ox <= wd - w; ++ox) {
            int64_t sum = 0;
            int32_t count = 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    const int32_t p = MatIndex(Pattern.l + i, Pattern.t + j);
                    if (!Pattern.MaskMat[p])
                        continue;
                    const int32_t q = MatIndex(ox + i, oy + j);
                    sum += SqrDiffTable2[Pattern.GsMat[p]][Image.GsMat[q]] +
                           SqrDiffTable2[Pattern.RMat[p]][Image.RMat[q]] +
                           SqrDiffTable2[Pattern.GMat[p]][Image.GMat[q]] +
                           SqrDiffTable2[Pattern.BMat[p]][Image.BMat[q]];
                    ++count;
                }
            if (sum < best) {
                best = sum;
                bestCount = count;
                bx = ox;
                by = oy;
            }
        }
    if (bestCount == 0)
        return NoMatch();  // a box without a single mask pixel
    return MakeResult(uint64_t(best), bestCount, bx, by, w, h);
}

TPatMatchResult MatchPatternWith(const tSSData &Pattern, const tSSData &Image, TMatchKernel Kernel)
{
    TMatchBuffers &b = ThreadBuffers();
    PreparePattern(Pattern, b.pattern);
    PrepareBlockPattern(Pattern, b.blocks);
    PrepareImage(Image, b.image);
    PrepareBlockImage(b.image, b.blockImage);
    uint64_t best = 0;
    int bx = 0, by = 0;
    if (!MatchPrepared(b.pattern, b.image, MatchStart, PickKernel(Kernel), best, bx, by, &b.blocks, &b.blockImage))
        return NoMatch();
    return MakeResult(best, b.pattern.count, bx, by, b.pattern.w, b.pattern.h);
}

TPatMatchResult MatchPattern(const tSSData &Pattern, const tSSData &Image)
{
    return MatchPatternWith(Pattern, Image, TMatchKernel::Auto);
}

TRGBdiff MeanRGBDiff(const tSSData &Pattern, const tSSData &Image, const TPatMatchResult &Match)
{
    TRGBdiff d;
    int w = 0, h = 0;
    if (Match.Pxcount < 1 || !PatternBox(Pattern, w, h))
        return d;  // no placement: nothing was compared
    const int iw = std::clamp(Image.wd, 0, PatSide), ih = std::clamp(Image.Ht, 0, PatSide);
    int32_t pr = 0, pg = 0, pb = 0, ir = 0, ig = 0, ib = 0, count = 0;
    for (int x = Pattern.l; x <= Pattern.r; ++x)
        for (int y = Pattern.t; y <= Pattern.b; ++y) {
            const int32_t p = MatIndex(x, y);
            if (!Pattern.MaskMat[p])
                continue;
            const int qx = x - Pattern.l + Match.MarchRect.Left;
            const int qy = y - Pattern.t + Match.MarchRect.Top;
            if (qx < 0 || qy < 0 || qx >= iw || qy >= ih)
                continue;  // not a placement that the matcher gives
            const int32_t q = MatIndex(qx, qy);
            pr += Pattern.RMat[p];
            pg += Pattern.GMat[p];
            pb += Pattern.BMat[p];
            ir += Image.RMat[q];
            ig += Image.GMat[q];
            ib += Image.BMat[q];
            ++count;
        }
    if (count == 0)
        return d;
    d.rd = (pr - ir) / count;
    d.gd = (pg - ig) / count;
    d.bd = (pb - ib) / count;
    return d;
}

// ---- Library search ----

TPhotoMatch SearchImageLibReference(const tSSData (&Pat6)[6], const Timagelib2026 &Lib)
{
    TPhotoMatch out;
    int32_t best = SearchStart;
    const int ct = std::clamp(Lib.ct, 0, ImageLibCapacity);
    for (int i = 0; i < ct; ++i)
        for (int k = 0; k < 6; ++k) {
            if (Pat6[k].maskpxct < 1)
                continue;
            const TPatMatchResult m = MatchPatternReference(Pat6[k], Lib.items[i].Sdata);
            if (m.DiffAvg < best) {
                best = m.DiffAvg;
                out.Found = true;
                out.Item = i;
                out.Rotation = k;
                out.Match = m;
            }
        }
    return out;
}

TPhotoMatch SearchImageLib(const tSSData (&Pat6)[6], const Timagelib2026 &Lib, int Threads, TMatchKernel Kernel,
                           bool BlockBound)
{
    const int ct = std::clamp(Lib.ct, 0, ImageLibCapacity);
    const TKernelFns kernel = PickKernel(Kernel);
    // Not cleared: the loops read only the lanes that preparing writes.
    auto pats = std::make_unique_for_overwrite<TPreparedPattern[]>(6);
    auto blocks = std::make_unique_for_overwrite<TPreparedPattern[]>(6);
    bool use[6];
    for (int k = 0; k < 6; ++k) {
        use[k] = Pat6[k].maskpxct >= 1;
        if (use[k]) {
            PreparePattern(Pat6[k], pats[k]);
            if (BlockBound)
                PrepareBlockPattern(Pat6[k], blocks[k]);
            else
                blocks[k].count = blocks[k].ncols = 0;
        }
        use[k] = use[k] && pats[k].count > 0;
    }

    struct TPair {
        bool found = false;
        uint64_t sum = 0;
        int bx = 0, by = 0;
    };
    std::vector<TPair> pairs(size_t(ct) * 6);
    // The best average found by any worker. A pair is searched only for sums
    // whose average is at most this (not strictly below), so every pair that
    // ties with the final winner is found exactly and the reduction below can
    // keep the earliest one.
    std::atomic<int64_t> shared{SearchStart};
    std::atomic<int> next{0};

    struct TImages {
        TPreparedImage image;
        TBlockImage blocks;
    };
    auto work = [&](TImages &im) {
        TPreparedImage *image = &im.image;
        for (;;) {
            const int i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= ct)
                return;
            PrepareImage(Lib.items[i].Sdata, *image);
            if (BlockBound)
                PrepareBlockImage(*image, im.blocks);
            for (int k = 0; k < 6; ++k) {
                if (!use[k])
                    continue;
                const uint64_t n = uint64_t(pats[k].count);
                const uint64_t g = uint64_t(shared.load(std::memory_order_relaxed));
                const uint64_t limit = std::min(MatchStart, (g + 1) * n);
                TPair &r = pairs[size_t(i) * 6 + k];
                if (!MatchPrepared(pats[k], *image, limit, kernel, r.sum, r.bx, r.by, &blocks[k], &im.blocks))
                    continue;
                r.found = true;
                const int64_t avg = int64_t(r.sum / n);
                int64_t cur = shared.load(std::memory_order_relaxed);
                while (avg < cur && !shared.compare_exchange_weak(cur, avg, std::memory_order_relaxed)) {
                }
            }
        }
    };

    const int n = ThreadCount(Threads, ct);
    std::vector<std::unique_ptr<TImages>> images;
    for (int t = 0; t < n; ++t)
        images.push_back(std::make_unique_for_overwrite<TImages>());
    OnThreads(n, [&](int t) { work(*images[size_t(t)]); });

    TPhotoMatch out;
    int64_t best = SearchStart;
    for (int i = 0; i < ct; ++i)
        for (int k = 0; k < 6; ++k) {
            const TPair &r = pairs[size_t(i) * 6 + k];
            if (!r.found)
                continue;
            const int64_t avg = int64_t(r.sum / uint64_t(pats[k].count));
            if (avg < best) {
                best = avg;
                out.Found = true;
                out.Item = i;
                out.Rotation = k;
                out.Match = MakeResult(r.sum, pats[k].count, r.bx, r.by, pats[k].w, pats[k].h);
            }
        }
    return out;
}
