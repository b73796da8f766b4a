// Pattern samples (five 100 x 100 byte planes), the photo library built from
// them, the match records and the sample sizes. A sample and the library are
// stored as their byte images (little-endian), so their layouts are fixed.
#pragma once

#include "IntRect.h"
#include "PlatformTypes.h"

#include <QImage>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int32_t PatSide = 100;               // a plane is PatSide x PatSide
constexpr int32_t ImageLibCapacity = 1001;     // photo slots 0..1000

// A 100 x 100 plane, column first: the byte of column x, row y is [100 x + y].
using TBytemat = std::array<uint8_t, PatSide * PatSide>;

constexpr int32_t MatIndex(int32_t x, int32_t y) { return PatSide * x + y; }

struct tSSData {
    TBytemat RMat{};
    TBytemat GMat{};
    TBytemat BMat{};
    TBytemat GsMat{};    // grey value
    TBytemat MaskMat{};  // 1: the pixel belongs to the sample
    int32_t t = 0;       // the mask's box: rows t..b, columns l..r
    int32_t l = 0;
    int32_t b = 0;
    int32_t r = 0;
    int32_t wd = 0;      // size of the sampled picture, at most 100 each
    int32_t Ht = 0;
    int32_t maskpxct = 0;
};

struct TimagelibItem {
    tSSData Sdata;
};

// 50 MB: static storage only.
struct Timagelib2026 {
    TimagelibItem items[ImageLibCapacity];
    int32_t ct = 0;  // items 0..ct-1 are in use
};

struct TPatMatchResult {
    int32_t Diff = 0;      // least sum of squared differences
    int32_t DiffAvg = 0;   // Diff per compared pixel
    int32_t Pxcount = 0;   // compared pixels
    TRect MarchRect;       // edges inclusive
    TPointF MarchedCt;     // centre of MarchRect
};

struct TRGBdiff {
    int32_t rd = 0;  // pattern minus image
    int32_t gd = 0;
    int32_t bd = 0;
};

struct TPatternMarchConfig {
    int32_t ImgLibPatsize = 0;          // side of a library photo's sample
    int32_t MosaicRegionPatsizeL1 = 0;  // side of a region's sample
    int32_t MosaicRegionPatsizeL2 = 0;  // unused
};

extern Timagelib2026 ImageLib;
extern TPatternMarchConfig PatternMarchConfig;

// ---- Samples from and to bitmaps ----
// Only the first 100 x 100 pixels of a larger bitmap are sampled.

// Bmp's pixels where Mask's red is 11 or more.
tSSData BitmapToSSDataMasked(const QImage &Bmp, const QImage &Mask);
// The whole picture, every pixel in the sample.
tSSData BitmapToSSData(const QImage &Bmp);
// Bmp := the sample as a wd x Ht picture, transparent outside the mask.
void SSDataToBitmap(const tSSData &Data, QImage &Bmp);
// Bmp transparent black wherever Mask's red is 0 (only where both have pixels).
void ClearUnmaskedPixels(QImage &Bmp, const QImage &Mask);

// ---- Matching ----

// Slides Pattern's mask box over Image; the placement with the least sum of
// squared R, G, B and grey differences wins, the first in scan order (rows,
// then columns) among equals. A pattern without mask pixels, or one whose box
// does not fit the image, gives Pxcount 0 and Diff = DiffAvg = INT32_MAX, so
// that it never wins a search.
TPatMatchResult MatchPattern(const tSSData &Pattern, const tSSData &Image);
// The same by the plain table look-up loop; the fast form must equal it.
TPatMatchResult MatchPatternReference(const tSSData &Pattern, const tSSData &Image);
// Mean pattern-minus-image R, G, B at Match's placement (zero without mask pixels).
TRGBdiff MeanRGBDiff(const tSSData &Pattern, const tSSData &Image, const TPatMatchResult &Match);

// The inner loops of the fast matcher; all give the same results. Auto takes
// the widest that the processor runs.
enum class TMatchKernel { Auto, Scalar, Sse2, Avx2 };
bool MatchKernelAvailable(TMatchKernel Kernel);
TPatMatchResult MatchPatternWith(const tSSData &Pattern, const tSSData &Image, TMatchKernel Kernel);

// The winner of a library search: the item and rotation with the least
// DiffAvg, the earlier pair (lower item, then lower rotation) among equals.
struct TPhotoMatch {
    bool Found = false;    // false only for an empty library or empty samples
    int32_t Item = 0;
    int32_t Rotation = 0;  // k: the sample turned by k pi/3
    TPatMatchResult Match;
};

// Every item of Lib against every sample of Pat6 with at least one mask
// pixel. Threads: 0 for all cores. Gives exactly SearchImageLibReference.
// BlockBound: placements are first looked at through their 2 x 2 block sums,
// a bound below their sum (false: every placement summed, to measure by).
TPhotoMatch SearchImageLib(const tSSData (&Pat6)[6], const Timagelib2026 &Lib, int Threads = 0,
                           TMatchKernel Kernel = TMatchKernel::Auto, bool BlockBound = true);
// The plain loop: MatchPatternReference for every pair in order.
TPhotoMatch SearchImageLibReference(const tSSData (&Pat6)[6], const Timagelib2026 &Lib);

static_assert(std::endian::native == std::endian::little, "samples are stored as their byte images");
static_assert(std::is_trivially_copyable_v<Timagelib2026> && std::is_standard_layout_v<Timagelib2026>);

static_assert(sizeof(TBytemat) == 10000);
static_assert(sizeof(tSSData) == 50028);
static_assert(offsetof(tSSData, RMat) == 0);
static_assert(offsetof(tSSData, GMat) == 10000);
static_assert(offsetof(tSSData, BMat) == 20000);
static_assert(offsetof(tSSData, GsMat) == 30000);
static_assert(offsetof(tSSData, MaskMat) == 40000);
static_assert(offsetof(tSSData, t) == 50000);
static_assert(offsetof(tSSData, l) == 50004);
static_assert(offsetof(tSSData, b) == 50008);
static_assert(offsetof(tSSData, r) == 50012);
static_assert(offsetof(tSSData, wd) == 50016);
static_assert(offsetof(tSSData, Ht) == 50020);
static_assert(offsetof(tSSData, maskpxct) == 50024);
static_assert(sizeof(TimagelibItem) == 50028);
static_assert(sizeof(Timagelib2026) == 50078032);
static_assert(offsetof(Timagelib2026, ct) == 50078028);
