#include "uTileMosaic2026.h"

#include "MosaicTileLib2026.h"
#include "OOBasic2026.h"
#include "ByteIO.h"
#include "FileBytes.h"
#include "PlatformException.h"
#include "ooDataBridge.h"
#include "FastMathTable2022.h"
#include "ooRegionTrace.h"

#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

TSimpleCell InitCell()
{
    TSimpleCell c{};
    c.Center = TPointF(0.0f, 0.0f);
    c.Angle = 0.0f;
    c.Poly = TCellPoly{};
    c.ShapeType = 0;
    c.RegionID = 0;
    c.CellColor_AC = 0xFFFFFFFFu;  // white until its colour is sampled
    c.CellColorID = 0;
    c.AdjR = 0;
    c.AdjG = 0;
    c.AdjB = 0;
    c.TileID = -1;
    c.OrgTileID = -1;
    return c;
}

void ClearCells()
{
    CellPlan.ct = 0;
    std::fill(std::begin(CellPlan.Cells), std::end(CellPlan.Cells), InitCell());
}

namespace {

// The cells in use, held to the slots even when ct was set from outside.
int32_t CellsInUse() { return std::clamp<int32_t>(CellPlan.ct, 0, CellPlanCapacity); }

}  // namespace

void DeleteCell(int32_t Index)
{
    const int32_t n = CellsInUse();
    if (Index < 0 || Index >= n)
        return;
    std::copy(CellPlan.Cells + Index + 1, CellPlan.Cells + n, CellPlan.Cells + Index);
    CellPlan.Cells[n - 1] = InitCell();
    CellPlan.ct = n - 1;
}

void DeleteCellsOfRegion(int32_t RegionIndex)
{
    // Downward, so a removal never moves a cell that is still to be looked at.
    for (int32_t i = CellsInUse() - 1; i >= 0; --i)
        if (CellPlan.Cells[i].RegionID == RegionIndex)
            DeleteCell(i);
}

void AssignCellRegions()
{
    const int32_t n = CellsInUse();
    if (n < 1 || Regions.CT < 1)
        return;
    for (int32_t i = 0; i < n; ++i) {
        TSimpleCell &c = CellPlan.Cells[i];
        c.RegionID = FindRegionAt(TPointF(c.Center.X * WorkScale, c.Center.Y * WorkScale));
    }
}

bool CellSampleRect(const TSimpleCell &c, int32_t PicW, int32_t PicH, QRect &Out)
{
    const float l = float((double(c.Center.X) - double(c.Radius)) * 2.0);
    const float t = float((double(c.Center.Y) - double(c.Radius)) * 2.0);
    const float r = float((double(c.Center.X) + double(c.Radius)) * 2.0);
    const float b = float((double(c.Center.Y) + double(c.Radius)) * 2.0);
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b))
        return false;
    // Cut in floating point first: the edges may lie far outside any integer range.
    const double L = std::max(std::ceil(double(l)), 0.0);
    const double T = std::max(std::ceil(double(t)), 0.0);
    const double R = std::min(std::floor(double(r)), double(PicW));
    const double B = std::min(std::floor(double(b)), double(PicH));
    if (L >= R || T >= B)
        return false;
    Out = QRect(int(L), int(T), int(R - L), int(B - T));
    return true;
}

void SampleCellColors(const QImage &Bmp)
{
    if (Bmp.isNull())
        return;
    const QImage pic = Bmp.format() == QImage::Format_ARGB32 ? Bmp : Bmp.convertToFormat(QImage::Format_ARGB32);
    const int32_t n = CellsInUse();
    for (int32_t i = 0; i < n; ++i) {
        TSimpleCell &c = CellPlan.Cells[i];
        QRect r;
        if (!CellSampleRect(c, pic.width(), pic.height(), r))
            continue;
        // A view of the picture's own rows: no pixels are copied for the sample.
        const QImage sample(pic.constScanLine(r.top()) + qsizetype(r.left()) * 4, r.width(), r.height(),
                            pic.bytesPerLine(), QImage::Format_ARGB32);
        c.CellColor_org = AverageColor(sample, true);
        c.CellColor_dithered = c.CellColor_org;
        c.CellColor_AC = RGBAgsToAlphaColor(c.CellColor_org);
    }
}

void ResetCellTiles()
{
    const int32_t n = CellsInUse();
    for (int32_t i = 0; i < n; ++i) {
        CellPlan.Cells[i].TileID = -1;
        CellPlan.Cells[i].CellColor_dithered = CellPlan.Cells[i].CellColor_org;
    }
}

// ---- The cell plan file ----

namespace {

constexpr qsizetype CellRecordSize = qsizetype(sizeof(TSimpleCell));
constexpr qint64 MaxCellFileSize = 4 + qint64(CellPlanCapacity) * CellRecordSize;

[[noreturn]] void RefuseCells(const QString &Why) { throw Exception(Why); }

}  // namespace

QByteArray CellsToBytes(const Ttilemosaic_IR_2026 &Plan)
{
    const int32_t n = std::clamp<int32_t>(Plan.ct, 0, CellPlanCapacity);
    QByteArray bytes;
    bytes.resize(4 + qsizetype(n) * CellRecordSize);
    std::memcpy(bytes.data(), &n, 4);
    if (n > 0)
        std::memcpy(bytes.data() + 4, Plan.Cells, size_t(n) * sizeof(TSimpleCell));
    return bytes;
}

std::vector<TSimpleCell> CellsFromBytes(const QByteArray &Bytes)
{
    if (Bytes.size() < 4)
        RefuseCells(QStringLiteral("The file is too short to hold the cell count."));
    TByteReader r(Bytes);
    const int32_t n = r.get<int32_t>();
    if (n < 0 || n > CellPlanCapacity)
        RefuseCells(QStringLiteral("It announces %1 cells; a plan holds 0 to %2.").arg(n).arg(CellPlanCapacity));
    if (Bytes.size() - 4 < qsizetype(n) * CellRecordSize)
        RefuseCells(QStringLiteral("It announces %1 cells but holds only %2 whole cells.")
                        .arg(n)
                        .arg((Bytes.size() - 4) / CellRecordSize));
    std::vector<TSimpleCell> cells(static_cast<size_t>(n));
    r.read(cells.data(), qsizetype(n) * CellRecordSize);
    for (int32_t i = 0; i < n; ++i) {
        const TSimpleCell &c = cells[size_t(i)];
        if (c.Poly.pct < 0 || c.Poly.pct > CellPolyCapacity || c.PEShape.pct < 0
            || c.PEShape.pct > CellPolyCapacity)
            RefuseCells(QStringLiteral("Cell %1 announces more corners than a cell holds.").arg(i));
    }
    // Bytes after the last cell are ignored.
    return cells;
}

void UseCells(Ttilemosaic_IR_2026 &Plan, const std::vector<TSimpleCell> &Cells)
{
    const size_t n = std::min(Cells.size(), size_t(CellPlanCapacity));
    // Slots from n on keep what they held.
    std::copy(Cells.begin(), Cells.begin() + std::ptrdiff_t(n), Plan.Cells);
    Plan.ct = int32_t(n);
}

void CellsFromBytes(Ttilemosaic_IR_2026 &Plan, const QByteArray &Bytes)
{
    // Checked apart first, so a refusal leaves the plan untouched.
    UseCells(Plan, CellsFromBytes(Bytes));
}

void SaveCells(const QString &FileName)
{
    const QString failed = WriteFileBytes(FileName, CellsToBytes(CellPlan));
    if (!failed.isEmpty())
        RefuseCells(failed);
}

void LoadCells(const QString &FileName)
{
    LoadCells(CellPlan, FileName);
}

void LoadCells(Ttilemosaic_IR_2026 &Plan, const QString &FileName)
{
    UseCells(Plan, ReadCellFile(FileName));
}

std::vector<TSimpleCell> ReadCellFile(const QString &FileName)
{
    // A full plan is the longest file that means anything; the rest is not read.
    QByteArray bytes;
    const QString failed = ReadFileBytes(FileName, MaxCellFileSize, bytes);
    if (!failed.isEmpty())
        RefuseCells(failed);
    try {
        return CellsFromBytes(bytes);
    } catch (const Exception &e) {
        RefuseCells(QStringLiteral("\"%1\" is not a usable cell plan. %2").arg(FileName, e.Message()));
    }
}

// ---- Matching and error spreading ----

namespace {

int32_t TilesInUse() { return std::clamp<int32_t>(TileLib.TileCount, 0, TileLibCapacity); }

// Distances read SqrDiffTable; the indexes below prune with plain arithmetic,
// which agrees with the table only once it is built.
bool SqrDiffTableBuilt() { return SqrDiffTable[0][255] == 255 * 255 && SqrDiffTable[255][0] == 255 * 255; }

// Enabled tiles in a 16 x 16 x 16 grid over colour space. A query visits the
// grid in rings around its colour's bucket and stops when no tile outside the
// rings seen can be as near as the best so far; ties keep the lowest index, as
// the scan does.
class TTileColorIndex {
public:
    static constexpr int Bins = 16;
    static constexpr int BinWidth = 256 / Bins;

    void Build()
    {
        std::fill(std::begin(first), std::end(first), 0);
        tiles.clear();
        enabled = 0;
        const int32_t n = TilesInUse();
        int32_t counts[Bins * Bins * Bins] = {};
        for (int32_t i = 0; i < n; ++i)
            if (TileLib.Tiles[i].ItemEnable != 0) {
                ++counts[BucketOf(TileLib.Tiles[i].RGB)];
                ++enabled;
            }
        int32_t at = 0;
        for (int b = 0; b < Bins * Bins * Bins; ++b) {
            first[b] = at;
            at += counts[b];
        }
        first[Bins * Bins * Bins] = at;
        tiles.resize(size_t(at));
        int32_t fill[Bins * Bins * Bins];
        std::copy(first, first + Bins * Bins * Bins, fill);
        for (int32_t i = 0; i < n; ++i)  // ascending, so every bucket lists its tiles in index order
            if (TileLib.Tiles[i].ItemEnable != 0)
                tiles[size_t(fill[BucketOf(TileLib.Tiles[i].RGB)]++)] = i;
    }

    // Few tiles are found faster by the scan than by walking empty rings.
    bool Worthwhile() const { return enabled >= 64; }

    int32_t Nearest(const TRGBAgs &Color) const
    {
        const int q[3] = {Color.R, Color.G, Color.B};
        const int c[3] = {q[0] / BinWidth, q[1] / BinWidth, q[2] / BinWidth};
        int32_t best = -1;
        int32_t bestd = 0;
        for (int k = 0; k < Bins; ++k) {
            if (k > 0 && best >= 0) {
                // Nearest possible colour outside the rings 0..k-1.
                int face = 1 << 30;
                for (int a = 0; a < 3; ++a) {
                    if (c[a] - k + 1 > 0)
                        face = std::min(face, q[a] - ((c[a] - k + 1) * BinWidth - 1));
                    if (c[a] + k < Bins)
                        face = std::min(face, (c[a] + k) * BinWidth - q[a]);
                }
                if (face == 1 << 30 || face * face > bestd)
                    break;
            }
            const int lo[3] = {std::max(c[0] - k, 0), std::max(c[1] - k, 0), std::max(c[2] - k, 0)};
            const int hi[3] = {std::min(c[0] + k, Bins - 1), std::min(c[1] + k, Bins - 1), std::min(c[2] + k, Bins - 1)};
            for (int r = lo[0]; r <= hi[0]; ++r)
                for (int g = lo[1]; g <= hi[1]; ++g)
                    for (int b = lo[2]; b <= hi[2]; ++b) {
                        if (std::max({std::abs(r - c[0]), std::abs(g - c[1]), std::abs(b - c[2])}) != k)
                            continue;  // an inner ring, already seen
                        const int bucket = (r * Bins + g) * Bins + b;
                        if (first[bucket] == first[bucket + 1])
                            continue;
                        if (best >= 0 && BoxDistance(q, r, g, b) > bestd)
                            continue;
                        for (int32_t s = first[bucket]; s < first[bucket + 1]; ++s) {
                            const int32_t t = tiles[size_t(s)];
                            const int32_t d = ColorDistanceSq(TileLib.Tiles[t].RGB, Color);
                            if (best < 0 || d < bestd || (d == bestd && t < best)) {
                                best = t;
                                bestd = d;
                            }
                        }
                    }
        }
        return best < 0 ? 0 : best;
    }

private:
    static int BucketOf(const TRGBAgs &c)
    {
        return ((c.R / BinWidth) * Bins + c.G / BinWidth) * Bins + c.B / BinWidth;
    }
    static int32_t BoxDistance(const int (&q)[3], int r, int g, int b)
    {
        const int box[3] = {r, g, b};
        int32_t sum = 0;
        for (int a = 0; a < 3; ++a) {
            const int lo = box[a] * BinWidth;
            const int hi = lo + BinWidth - 1;
            const int d = q[a] < lo ? lo - q[a] : (q[a] > hi ? q[a] - hi : 0);
            sum += d * d;
        }
        return sum;
    }

    int32_t first[Bins * Bins * Bins + 1] = {};
    std::vector<int32_t> tiles;
    int32_t enabled = 0;
};

constexpr int32_t MaxSpreadNeighbours = 101;

// Gives the N neighbours of cell Index their share of its error.
void SpreadToNeighbours(int32_t Index, const TRGBAgs &TileColor, const int32_t *Neighbours, int32_t N)
{
    const TRGBAgs own = CellPlan.Cells[Index].CellColor_dithered;
    for (int32_t k = 0; k < N; ++k) {
        TRGBAgs &c = CellPlan.Cells[Neighbours[k]].CellColor_dithered;
        c = SpreadColorError(own, TileColor, c, N);
    }
}

bool WithinRange(const TSimpleCell &a, const TSimpleCell &b, float Range)
{
    return double(SingleDistance(a.Center, b.Center)) < double(Range);
}

// The cell centres in a grid of square buckets at least Range wide, each
// listing its cells in plan order. A query visits the buckets the range can
// reach with the scan's own test, then keeps the first 101 hits in plan
// order: the same cells as the scan.
class TCellCentreGrid {
public:
    void Build(int32_t Count, float Range)
    {
        n = Count;
        range = Range;
        nx = ny = 1;
        minX = minY = 0.0;
        size = 1.0;
        double maxX = 0.0, maxY = 0.0;
        bool any = false;
        for (int32_t i = 0; i < n; ++i) {
            const TPointF p = CellPlan.Cells[i].Center;
            if (!Usable(p))
                continue;
            if (!any) {
                minX = maxX = p.X;
                minY = maxY = p.Y;
                any = true;
            }
            minX = std::min(minX, double(p.X));
            maxX = std::max(maxX, double(p.X));
            minY = std::min(minY, double(p.Y));
            maxY = std::max(maxY, double(p.Y));
        }
        // Buckets no narrower than the range (plus what single-precision
        // distances may round away), at most MaxBins a side.
        reach = double(Range) * (1.0 + 1e-5) + 1e-3;
        const double extent = std::max(maxX - minX, maxY - minY);
        size = std::max({reach, extent / MaxBins, 1e-3});
        if (std::isfinite(size) && std::isfinite(extent)) {
            nx = int(std::min(std::floor((maxX - minX) / size), double(MaxBins))) + 1;
            ny = int(std::min(std::floor((maxY - minY) / size), double(MaxBins))) + 1;
        }
        first.assign(size_t(nx) * size_t(ny) + 1, 0);
        std::vector<int32_t> bucketOf(size_t(n), -1);
        for (int32_t i = 0; i < n; ++i) {
            const TPointF p = CellPlan.Cells[i].Center;
            if (!Usable(p))
                continue;  // never within range of anything
            bucketOf[size_t(i)] = Bin(p.Y, minY, ny) * nx + Bin(p.X, minX, nx);
            ++first[size_t(bucketOf[size_t(i)]) + 1];
        }
        for (size_t b = 1; b < first.size(); ++b)
            first[b] += first[b - 1];
        cells.assign(size_t(first.back()), 0);
        cursor.assign(first.begin(), first.end() - 1);
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (int32_t i = 0; i < n; ++i)
            if (bucketOf[size_t(i)] >= 0)
                cells[size_t(fill[size_t(bucketOf[size_t(i)])]++)] = i;
    }

    // Untiled cells within range of cell Index, at most the first 101 in plan order.
    int32_t Neighbours(int32_t Index, int32_t (&Out)[MaxSpreadNeighbours])
    {
        const TSimpleCell &ci = CellPlan.Cells[Index];
        if (!Usable(ci.Center))
            return 0;
        const int x0 = Bin(double(ci.Center.X) - reach, minX, nx), x1 = Bin(double(ci.Center.X) + reach, minX, nx);
        const int y0 = Bin(double(ci.Center.Y) - reach, minY, ny), y1 = Bin(double(ci.Center.Y) + reach, minY, ny);
        hits.clear();
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t b = size_t(y) * size_t(nx) + size_t(x);
                // Cells get their tiles in plan order and keep them: skip the
                // tiled run at the front of the bucket for good.
                int32_t &s = cursor[b];
                while (s < first[b + 1] && CellPlan.Cells[cells[size_t(s)]].TileID >= 0)
                    ++s;
                for (int32_t k = s; k < first[b + 1]; ++k) {
                    const int32_t j = cells[size_t(k)];
                    if (j != Index && CellPlan.Cells[j].TileID < 0 && WithinRange(ci, CellPlan.Cells[j], range))
                        hits.push_back(j);
                }
            }
        if (hits.size() > size_t(MaxSpreadNeighbours))
            std::nth_element(hits.begin(), hits.begin() + MaxSpreadNeighbours, hits.end());
        const int32_t N = int32_t(std::min(hits.size(), size_t(MaxSpreadNeighbours)));
        std::copy(hits.begin(), hits.begin() + N, Out);
        return N;
    }

private:
    static constexpr int MaxBins = 256;
    static bool Usable(TPointF p) { return std::isfinite(p.X) && std::isfinite(p.Y); }
    int Bin(double v, double lo, int count) const
    {
        const double b = std::floor((v - lo) / size);
        if (!(b > 0.0))
            return 0;  // also NaN
        return b >= double(count - 1) ? count - 1 : int(b);
    }

    int32_t n = 0;
    float range = 0.0f;
    double reach = 0.0, minX = 0.0, minY = 0.0, size = 1.0;
    int nx = 1, ny = 1;
    std::vector<int32_t> first, cells, cursor, hits;
};

// The matching loop shared by the indexed and the plain form.
template <typename TNearest, typename TSpread>
void MatchCells(TNearest &&Nearest, TSpread &&Spread)
{
    ResetTileUseCounts(TileLib);
    const int32_t n = CellsInUse();
    for (int32_t i = 0; i < n; ++i) {
        TSimpleCell &c = CellPlan.Cells[i];
        const int32_t t = Nearest(c.CellColor_dithered);
        c.TileID = t;
        c.OrgTileID = t;
        if (TileLib.Tiles[t].usecount < INT32_MAX)  // a count read from a file may be anything
            ++TileLib.Tiles[t].usecount;
        if (TileMosaicCfg.render_dither)
            Spread(i, TileLib.Tiles[t].RGB, TileMosaicCfg.render_ditherRange);
    }
}

}  // namespace

int32_t FindNearestTile(const TRGBAgs &Color)
{
    const int32_t n = TilesInUse();
    int32_t best = -1;
    int32_t bestd = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (TileLib.Tiles[i].ItemEnable == 0)
            continue;
        const int32_t d = ColorDistanceSq(TileLib.Tiles[i].RGB, Color);
        if (best < 0 || d < bestd) {
            best = i;
            bestd = d;
        }
    }
    return best < 0 ? 0 : best;
}

void DiffuseCellError(int32_t Index, const TRGBAgs &TileColor, float Range)
{
    const int32_t n = CellsInUse();
    if (Index < 0 || Index >= n)
        return;
    const TSimpleCell &ci = CellPlan.Cells[Index];
    int32_t list[MaxSpreadNeighbours];
    int32_t N = 0;
    for (int32_t j = 0; j < n && N < MaxSpreadNeighbours; ++j)
        if (j != Index && WithinRange(ci, CellPlan.Cells[j], Range) && CellPlan.Cells[j].TileID < 0)
            list[N++] = j;
    SpreadToNeighbours(Index, TileColor, list, N);
}

void AssignTilesToCellsByScan()
{
    MatchCells(FindNearestTile, DiffuseCellError);
}

void AssignTilesToCells()
{
    static TTileColorIndex tileIndex;  // 16 KB of offsets: kept off the stack
    tileIndex.Build();
    const bool indexed = SqrDiffTableBuilt() && tileIndex.Worthwhile();
    TCellCentreGrid grid;
    if (TileMosaicCfg.render_dither && TileMosaicCfg.render_ditherRange > 0.0f)
        grid.Build(CellsInUse(), TileMosaicCfg.render_ditherRange);
    MatchCells(
        [&](const TRGBAgs &c) { return indexed ? tileIndex.Nearest(c) : FindNearestTile(c); },
        [&](int32_t i, const TRGBAgs &tileColor, float range) {
            if (!(range > 0.0f))
                return;  // no distance is below it
            int32_t list[MaxSpreadNeighbours];
            const int32_t N = grid.Neighbours(i, list);
            SpreadToNeighbours(i, tileColor, list, N);
        });
}

// ---- Drawing ----

TRectF PolygonBounds(const TPointF *Corners, int32_t Count)
{
    if (Count < 1)
        return TRectF();
    TRectF r(Corners[0].X, Corners[0].Y, Corners[0].X, Corners[0].Y);
    for (int32_t i = 0; i < Count; ++i) {
        r.Left = std::min(r.Left, Corners[i].X);
        r.Right = std::max(r.Right, Corners[i].X);
        r.Top = std::min(r.Top, Corners[i].Y);
        r.Bottom = std::max(r.Bottom, Corners[i].Y);
    }
    return r;
}

namespace {

constexpr float CellToPixel = 2.0f;
// Corners further out than this are not drawn: no picture is that large, and
// the rasteriser's integer arithmetic stays far from its limits.
constexpr float MaxCornerPixel = 1.0e7f;
// A tile picture is made at most this wide or high; a larger cell shows only its outline.
constexpr int32_t MaxTilePictureSide = 8192;

// A cell's outline in picture pixels. 0 corners when its count lies outside
// what the record holds or a corner is not a usable number: such a cell is not drawn.
int32_t CellCorners(const TSimpleCell &Cell, TPointF (&Out)[CellPolyCapacity])
{
    const int32_t n = Cell.Poly.pct;
    if (n < 1 || n > CellPolyCapacity)
        return 0;
    for (int32_t i = 0; i < n; ++i) {
        const TPointF p(Cell.Poly.p[i].X * CellToPixel, Cell.Poly.p[i].Y * CellToPixel);
        if (!(std::fabs(p.X) <= MaxCornerPixel) || !(std::fabs(p.Y) <= MaxCornerPixel))
            return 0;
        Out[i] = p;
    }
    return n;
}

QPolygonF ToPolygon(const TPointF *Corners, int32_t Count, TPointF Origin = TPointF())
{
    QPolygonF poly;
    poly.reserve(Count);
    for (int32_t i = 0; i < Count; ++i)
        poly.append(QPointF(double(Corners[i].X - Origin.X), double(Corners[i].Y - Origin.Y)));
    return poly;
}

void PrepareCanvas(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(1.0);
}

const QPen &OutlinePen()
{
    static const QPen pen(QColor::fromRgba(0xFF000000u), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    return pen;
}

// One piece of a polygon: the part of it on the side of the line Axis = At
// (x for 0, y for 1) where Keep holds.
template <class TKeep>
QPolygonF CutPolygon(const QPolygonF &In, int Axis, double At, TKeep &&Keep)
{
    QPolygonF out;
    const qsizetype n = In.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = In[i], b = In[i + 1 < n ? i + 1 : 0];
        const double va = Axis == 0 ? a.x() : a.y(), vb = Axis == 0 ? b.x() : b.y();
        if (Keep(va))
            out.append(a);
        if (Keep(va) != Keep(vb))
            out.append(a + (b - a) * ((At - va) / (vb - va)));
    }
    return out;
}

// Many corners over many rows make the rasterizer go over the whole outline
// again for every band of rows its cell store can hold, which grows with the
// square of the outline's length. Such an outline is filled in strips of
// StripRows rows instead, each strip with the part of the outline in it.
constexpr int StripRows = 32;
bool FillInStrips(const QPolygonF &Poly)
{
    const QRectF r = Poly.boundingRect();
    return double(Poly.size()) * r.height() > 10240.0;
}

// The rows of the picture a drawing keeps to (a band drawn on a thread of
// its own), and the clip for an outline's stroke there (null: the painter's
// clip). The pixels in these rows are those of drawing without them.
struct TRows {
    int top = INT_MIN, bottom = INT_MAX;  // rows top..bottom-1
    QRect stroke;
};

// Fills Poly with the painter's brush, strip by strip: each strip clipped to
// its rows, with the outline cut a little beyond them so that its cut edges
// lie outside the rows painted. Strips wholly outside Rows are left out.
void FillStrips(QPainter &p, const QPolygonF &Poly, const TRows &Rows = {})
{
    const int W = p.device()->width(), H = p.device()->height();
    const QRectF r = Poly.boundingRect();
    int top = int(std::clamp(std::floor(r.top()), 0.0, double(H)));
    const int bottom = std::min(int(std::clamp(std::ceil(r.bottom()), 0.0, double(H))), Rows.bottom);
    // The strips keep their places (counted from the outline's top) whatever the rows.
    if (Rows.top > top)
        top += (Rows.top - top) / StripRows * StripRows;
    const QPolygonF inPicture =
        CutPolygon(CutPolygon(Poly, 0, -2.0, [](double v) { return v >= -2.0; }), 0, W + 2.0,
                   [W](double v) { return v <= W + 2.0; });
    for (int y0 = top; y0 < bottom; y0 += StripRows) {
        const double lo = y0 - 2.0, hi = y0 + StripRows + 2.0;
        const QPolygonF piece = CutPolygon(CutPolygon(inPicture, 1, lo, [lo](double v) { return v >= lo; }), 1, hi,
                                           [hi](double v) { return v <= hi; });
        if (piece.size() < 3)
            continue;
        p.save();
        p.setClipRect(QRect(0, y0, W, StripRows), Qt::IntersectClip);
        p.drawPolygon(piece);
        p.restore();
    }
}

// The outline in black, clipped as Rows asks.
void StrokeOutline(QPainter &p, const QPolygonF &Poly, const TRows &Rows)
{
    p.setPen(OutlinePen());
    p.setBrush(Qt::NoBrush);
    if (Rows.stroke.isNull()) {
        p.drawPolygon(Poly);
        return;
    }
    // A clip rectangle lets the stroker skip the lines' lengths outside it;
    // under a clip region it goes along the whole outline.
    p.save();
    p.setClipRect(Rows.stroke);
    p.drawPolygon(Poly);
    p.restore();
}

// Filled in Fill and outlined in black. Strips: a tall outline of many
// corners may be filled in strips (the drawing of a whole plan).
void DrawFlatPolygon(QPainter &p, const QPolygonF &Poly, TAlphaColor Fill, bool Strips = false, const TRows &Rows = {})
{
    if (Strips && FillInStrips(Poly)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(Fill));
        FillStrips(p, Poly, Rows);
        StrokeOutline(p, Poly, Rows);
        return;
    }
    p.setPen(OutlinePen());
    p.setBrush(QColor::fromRgba(Fill));
    p.drawPolygon(Poly);
}

// The part of a tile's sample rectangle that lies on the srcmap.
QRect ClippedSampleRect(const TRect &r, const QImage &SrcMap)
{
    const int64_t l = std::max<int64_t>(r.Left, 0), t = std::max<int64_t>(r.Top, 0);
    const int64_t rr = std::min<int64_t>(r.Right, SrcMap.width()), b = std::min<int64_t>(r.Bottom, SrcMap.height());
    if (l >= rr || t >= b)
        return QRect();
    return QRect(int(l), int(t), int(rr - l), int(b - t));
}

// The part of each tile's sample on the srcmap, opaque (a masked picture
// takes its alpha from the outline alone), made once for all the drawers of
// a drawing, on whichever threads they draw.
class TSampleCache {
public:
    QImage Get(int32_t Tile)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            const auto found = samples.find(Tile);
            if (found != samples.end())
                return found->second;
        }
        QImage sample;
        const QRect src = ClippedSampleRect(TileLib.Tiles[Tile].Sample.PicSrcRect, SrcMapBmp);
        if (!src.isEmpty()) {
            sample = SrcMapBmp.copy(src).convertToFormat(QImage::Format_ARGB32);
            sample.reinterpretAsFormat(QImage::Format_RGB32);
        }
        const std::lock_guard<std::mutex> hold(lock);
        return samples.emplace(Tile, std::move(sample)).first->second;
    }

private:
    std::mutex lock;
    std::unordered_map<int32_t, QImage> samples;
};

// Draws cells that have a tile. A fresh drawer per cell makes every bitmap
// for that cell alone; one drawer for a whole mosaic keeps the scaled tile
// pictures and reuses its mask buffers, with the same pixels.
class TTileDrawer {
public:
    explicit TTileDrawer(bool KeepPictures, int64_t KeptPixels = MaxKeptPixels, TSampleCache *Samples = nullptr)
        : keep(KeepPictures), keptLimit(KeptPixels)
    {
        if (Samples != nullptr)
            samples = Samples;
    }

    // Shown: how many pixels of the picture the cell can show in (-1: as
    // many as it covers). A tile picture much larger than that is not made:
    // the sample is drawn straight onto the pixels the cell shows in.
    // Made: a drawer that has made this cell's picture (Make) for it.
    void Draw(QPainter &Target, const TSimpleCell &Cell, int32_t Mode, int64_t Shown = -1, const TRows &Rows = {},
              const TTileDrawer *Made = nullptr)
    {
        if (Cell.TileID < 0 || Cell.TileID >= TileLibCapacity)
            return;  // names no tile slot
        TPointF corners[CellPolyCapacity];
        const int32_t n = CellCorners(Cell, corners);
        if (n == 0)
            return;
        if (Mode != 10) {
            // Flat: the cell's display colour stands for its tile.
            DrawFlatPolygon(Target, ToPolygon(corners, n), Cell.CellColor_AC, Shown >= 0, Rows);
            return;
        }
        const TRectF R = PolygonBounds(corners, n);
        const int64_t W = Trunc(R.Width());
        const int64_t H = Trunc(R.Height());
        if (WholeSize(W, H, Shown)) {
            if (Made == nullptr)
                MakeMasked(Cell.TileID, corners, n, R, int32_t(W), int32_t(H));
            const QImage &pic = Made != nullptr ? Made->masked : masked;
            if (!pic.isNull())
                Target.drawImage(QRectF(double(R.Left), double(R.Top), double(W), double(H)), pic,
                                 QRectF(0, 0, double(W), double(H)));
        } else if (W >= 1 && H >= 1 && Shown >= 0) {
            DrawSampleStraight(Target, Cell.TileID, ToPolygon(corners, n), R, W, H, Rows);
        }
        StrokeOutline(Target, ToPolygon(corners, n), Rows);
    }

    // The pixels of the tile picture that drawing Cell makes whole (0: none).
    static int64_t WholePicturePixels(const TSimpleCell &Cell, int32_t Mode, int64_t Shown)
    {
        if (Mode != 10 || Cell.TileID < 0 || Cell.TileID >= TileLibCapacity)
            return 0;
        TPointF corners[CellPolyCapacity];
        const int32_t n = CellCorners(Cell, corners);
        if (n == 0)
            return 0;
        const TRectF R = PolygonBounds(corners, n);
        const int64_t W = Trunc(R.Width()), H = Trunc(R.Height());
        return WholeSize(W, H, Shown) ? W * H : 0;
    }

    // Makes the picture that Draw of Cell paints whole, for drawers that draw it elsewhere.
    void Make(const TSimpleCell &Cell, int32_t Mode, int64_t Shown)
    {
        masked = QImage();
        if (WholePicturePixels(Cell, Mode, Shown) == 0)
            return;
        TPointF corners[CellPolyCapacity];
        const int32_t n = CellCorners(Cell, corners);
        const TRectF R = PolygonBounds(corners, n);
        MakeMasked(Cell.TileID, corners, n, R, int32_t(Trunc(R.Width())), int32_t(Trunc(R.Height())));
    }

private:
    // 32 MB of scaled tile pictures at most.
    static constexpr int64_t MaxKeptPixels = int64_t(1) << 23;

    // Whether the tile picture is made whole at W x H.
    static bool WholeSize(int64_t W, int64_t H, int64_t Shown)
    {
        const bool whole = Shown < 0 || W * H <= 4 * Shown + WholePictureAlways;
        return W >= 1 && H >= 1 && whole && W <= MaxTilePictureSide && H <= MaxTilePictureSide;
    }

    // masked := the tile's picture at W x H cut to the outline; null when
    // the tile's sample holds no srcmap pixel.
    void MakeMasked(int32_t Tile, const TPointF *Corners, int32_t N, const TRectF &R, int32_t W, int32_t H)
    {
        const QImage &pic = TilePicture(Tile, W, H);
        if (pic.isNull())
            masked = QImage();
        else
            MaskTile(pic, ToPolygon(Corners, N, TPointF(R.Left, R.Top)));
    }

    // A tile picture up to this many pixels is always made whole.
    static constexpr int64_t WholePictureAlways = 65536;

    // The tile's sample scaled onto the W x H rectangle at the cell's bounds
    // and cut to its outline, painted where the canvas lets it: the same
    // look as the masked tile picture, at the cost of the pixels painted.
    void DrawSampleStraight(QPainter &Target, int32_t Tile, const QPolygonF &Outline, const TRectF &R, int64_t W,
                            int64_t H, const TRows &Rows)
    {
        const QImage sample = samples->Get(Tile);
        if (sample.isNull())
            return;
        const TRectF crop = CropSourceRect(sample.width(), sample.height(), int32_t(std::min<int64_t>(W, INT32_MAX)),
                                           int32_t(std::min<int64_t>(H, INT32_MAX)));
        if (!(crop.Width() > 0.0f) || !(crop.Height() > 0.0f))
            return;
        QTransform t;
        t.translate(double(R.Left), double(R.Top));
        t.scale(double(W) / double(crop.Width()), double(H) / double(crop.Height()));
        t.translate(-double(crop.Left), -double(crop.Top));
        QBrush brush(sample);
        brush.setTransform(t);
        Target.save();
        // The tile picture ends at W x H, short of a fractional right and bottom edge.
        Target.setClipRect(QRectF(double(R.Left), double(R.Top), double(W), double(H)), Qt::IntersectClip);
        Target.setPen(Qt::NoPen);
        Target.setBrush(brush);
        if (FillInStrips(Outline))
            FillStrips(Target, Outline, Rows);
        else
            Target.drawPolygon(Outline);
        Target.restore();
    }

    // The tile's sample scaled to W x H (its centred W:H part); null when
    // its rectangle holds no srcmap pixel.
    const QImage &TilePicture(int32_t Tile, int32_t W, int32_t H)
    {
        const uint64_t key = (uint64_t(uint32_t(Tile)) << 40) | (uint64_t(uint32_t(W)) << 20) | uint64_t(uint32_t(H));
        if (keep) {
            const auto found = pictures.find(key);
            if (found != pictures.end())
                return found->second;
        }
        QImage scaled;
        const QRect src = ClippedSampleRect(TileLib.Tiles[Tile].Sample.PicSrcRect, SrcMapBmp);
        if (!src.isEmpty())
            CropResizeBitmap(SrcMapBmp.copy(src), scaled, W, H);
        if (!keep) {
            single = scaled;
            return single;
        }
        // Bounded memory: start afresh rather than grow without end.
        if (keptPixels + int64_t(W) * H > keptLimit) {
            pictures.clear();
            keptPixels = 0;
        }
        keptPixels += int64_t(W) * H;
        return pictures.emplace(key, scaled).first->second;
    }

    // masked := Pic with its alpha taken from the outline's coverage.
    void MaskTile(const QImage &Pic, const QPolygonF &Local)
    {
        const int W = Pic.width(), H = Pic.height();
        maskPixels.assign(size_t(W) * size_t(H), 0xFF000000u);
        maskedPixels.resize(size_t(W) * size_t(H));
        // Opaque throughout, so RGB32 holds the same bytes as ARGB32 would,
        // and the raster engine fills it much faster.
        QImage mask(reinterpret_cast<uchar *>(maskPixels.data()), W, H, W * 4, QImage::Format_RGB32);
        {
            // Over opaque black, the white fill leaves the outline's coverage
            // in every channel, so edge pixels become partly transparent.
            QPainter p(&mask);
            PrepareCanvas(p);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFFFFFFFFu));
            p.drawPolygon(Local);
        }
        masked = QImage(reinterpret_cast<uchar *>(maskedPixels.data()), W, H, W * 4, QImage::Format_ARGB32);
        const QImage pic = Pic.format() == QImage::Format_ARGB32 ? Pic : Pic.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            std::memcpy(masked.scanLine(y), pic.constScanLine(y), size_t(W) * 4);
        ApplyAlphaFromBitmap(mask, masked);
    }

    bool keep;
    int64_t keptLimit;
    std::unordered_map<uint64_t, QImage> pictures;
    TSampleCache ownSamples;
    TSampleCache *samples = &ownSamples;
    int64_t keptPixels = 0;
    QImage single;
    std::vector<uint32_t> maskPixels, maskedPixels;
    QImage masked;
};

void DrawCellWithoutTile(QPainter &p, const TSimpleCell &Cell, bool Strips = false, const TRows &Rows = {})
{
    TPointF corners[CellPolyCapacity];
    const int32_t n = CellCorners(Cell, corners);
    if (n > 0)
        DrawFlatPolygon(p, ToPolygon(corners, n), Cell.CellColor_AC, Strips, Rows);
}

}  // namespace

void DrawCellTile(const TSimpleCell &Cell, QImage &Bmp, TPointF Offset, int32_t Mode, float Scale)
{
    (void)Offset;
    (void)Scale;
    if (Bmp.isNull())
        return;
    QPainter p(&Bmp);
    PrepareCanvas(p);
    TTileDrawer(false).Draw(p, Cell, Mode);
}

namespace {

// ---- Work that later cells hide ----
//
// Later cells paint over earlier ones. Where a cell's paint is opaque and
// covers a pixel wholly (an opaque fill, or its tile picture, well inside its
// outline), that pixel becomes the same whatever lay beneath. So the picture
// is cut into square blocks: a block that a later cell covers so is not drawn
// by the cells before it, and each cell is drawn only in the blocks where it
// still shows. However large or many the cells, the work stays near the
// picture's own size, and the pixels are those of drawing every cell whole.

constexpr int CoverBlock = 32;
// Pixels around a block that must lie inside a cell's outline before the
// block counts as covered: room for the antialiased edge, the outline and
// the smoothing of a tile picture at a fractional position.
constexpr double CoverMargin = 3.0;

// What drawing one cell does, as far as the blocks are concerned.
struct TCellPaint {
    int32_t n = 0;  // corners; 0 when the cell draws nothing
    TPointF corners[CellPolyCapacity];
    bool hides = false;  // opaque wherever it wholly covers a block
    // Covering also needs the block inside this rectangle (the tile picture).
    double left = -HUGE_VAL, top = -HUGE_VAL, right = HUGE_VAL, bottom = HUGE_VAL;
};

TCellPaint CellPaint(const TSimpleCell &Cell, int32_t Mode)
{
    TCellPaint out;
    if (Cell.TileID >= TileLibCapacity)
        return out;  // names no tile slot: drawn nowhere
    out.n = CellCorners(Cell, out.corners);
    if (out.n == 0)
        return out;
    if (Cell.TileID < 0 || Mode != 10) {
        out.hides = AlphaOf(Cell.CellColor_AC) == 255;
        return out;
    }
    // Mode 10: the tile picture at the bounds, where there is one; else the outline alone.
    const TRectF R = PolygonBounds(out.corners, out.n);
    const int64_t W = Trunc(R.Width()), H = Trunc(R.Height());
    const QRect src = ClippedSampleRect(TileLib.Tiles[Cell.TileID].Sample.PicSrcRect, SrcMapBmp);
    out.hides = W >= 1 && H >= 1 && !src.isEmpty();
    out.left = R.Left;
    out.top = R.Top;
    out.right = double(R.Left) + double(W);
    out.bottom = double(R.Top) + double(H);
    return out;
}

// Calls Visit(Row, Col0, Col1, Inside) for every run of blocks, row by row
// and left to right, that the outline reaches within CoverMargin (Inside
// false) or that lies wholly inside it (Inside true, by the odd-even rule, as
// the outline is filled). Blocks the cell cannot paint are not visited, nor
// rows of blocks outside RowFrom..RowTo.
template <class TVisit>
void ForBlockRuns(const TCellPaint &Cell, int PicW, int PicH, std::vector<std::pair<int, int>> &Spans,
                  TVisit &&Visit, int RowFrom = 0, int RowTo = INT_MAX)
{
    const TPointF *P = Cell.corners;
    const int32_t n = Cell.n;
    const double m = CoverMargin, B = CoverBlock;
    double xmin = P[0].X, xmax = P[0].X, ymin = P[0].Y, ymax = P[0].Y;
    for (int32_t k = 1; k < n; ++k) {
        xmin = std::min(xmin, double(P[k].X));
        xmax = std::max(xmax, double(P[k].X));
        ymin = std::min(ymin, double(P[k].Y));
        ymax = std::max(ymax, double(P[k].Y));
    }
    if (xmax + m < 0.0 || xmin - m >= PicW || ymax + m < 0.0 || ymin - m >= PicH)
        return;
    const int cols = (PicW + CoverBlock - 1) / CoverBlock, rows = (PicH + CoverBlock - 1) / CoverBlock;
    const auto column = [&](double x) { return int(std::clamp(std::floor(x / B), 0.0, double(cols - 1))); };
    const int cx0 = column(xmin - m), cx1 = column(xmax + m);
    const int r0 = std::max(RowFrom, int(std::clamp(std::floor((ymin - m) / B), 0.0, double(rows - 1))));
    const int r1 = std::min(RowTo, int(std::clamp(std::floor((ymax + m) / B), 0.0, double(rows - 1))));
    for (int r = r0; r <= r1; ++r) {
        const double y0 = double(r) * B, y1 = std::min(y0 + B, double(PicH));
        const double lo = y0 - m, hi = y1 + m;
        // The columns that the outline passes within the row (and the margin).
        Spans.clear();
        for (int32_t k = 0; k < n; ++k) {
            const TPointF a = P[k], b = P[k + 1 < n ? k + 1 : 0];
            const double ay = a.Y, by = b.Y;
            if (std::max(ay, by) < lo || std::min(ay, by) > hi)
                continue;
            double xa = a.X, xb = b.X;
            if (ay != by) {
                const double ya = std::clamp(ay, lo, hi), yb = std::clamp(by, lo, hi);
                const double slope = (double(b.X) - double(a.X)) / (by - ay);
                xa = double(a.X) + slope * (ya - ay);
                xb = double(a.X) + slope * (yb - ay);
            }
            const double xl = std::min(xa, xb) - m, xr = std::max(xa, xb) + m;
            if (xr < 0.0 || xl >= PicW)
                continue;
            Spans.emplace_back(column(xl), column(xr));
        }
        std::sort(Spans.begin(), Spans.end());
        // Between the outline's columns the blocks are wholly in or wholly out.
        int c = cx0;
        size_t k = 0;
        while (c <= cx1) {
            if (k < Spans.size() && Spans[k].first <= c) {
                int end = Spans[k].second;
                for (++k; k < Spans.size() && Spans[k].first <= end + 1; ++k)
                    end = std::max(end, Spans[k].second);
                if (end >= c)
                    Visit(r, c, end, false);
                c = std::max(c, end + 1);
                continue;
            }
            const int gapEnd = k < Spans.size() ? std::min(Spans[k].first - 1, cx1) : cx1;
            // Odd-even rule at the centre of the run's first block.
            const double px = (double(c) + 0.5) * B, py = (y0 + y1) * 0.5;
            bool inside = false;
            for (int32_t e = 0; e < n; ++e) {
                const TPointF a = P[e], b = P[e + 1 < n ? e + 1 : 0];
                if ((double(a.Y) > py) != (double(b.Y) > py)) {
                    const double x = double(a.X) + (double(b.X) - double(a.X)) * (py - double(a.Y)) /
                                                       (double(b.Y) - double(a.Y));
                    if (px < x)
                        inside = !inside;
                }
            }
            if (inside)
                Visit(r, c, gapEnd, true);
            c = gapEnd + 1;
        }
    }
}

// For every block of the rows RowFrom..RowTo, the last cell that covers it
// with opaque paint (-1: none), into Last (every block of the picture).
void LastCovers(std::vector<int32_t> &Last, int32_t Count, int32_t Mode, int PicW, int PicH, int RowFrom = 0,
                int RowTo = INT_MAX)
{
    const int cols = (PicW + CoverBlock - 1) / CoverBlock;
    std::vector<std::pair<int, int>> spans;
    for (int32_t i = 0; i < Count; ++i) {
        const TCellPaint cell = CellPaint(CellPlan.Cells[i], Mode);
        if (cell.n == 0 || !cell.hides)
            continue;
        ForBlockRuns(
            cell, PicW, PicH, spans,
            [&](int r, int c0, int c1, bool inside) {
                if (!inside)
                    return;
                const double y0 = double(r) * CoverBlock, y1 = std::min(y0 + CoverBlock, double(PicH));
                if (y0 - CoverMargin < cell.top || y1 + CoverMargin > cell.bottom)
                    return;
                for (int c = c0; c <= c1; ++c) {
                    const double x0 = double(c) * CoverBlock, x1 = std::min(x0 + CoverBlock, double(PicW));
                    if (x0 - CoverMargin >= cell.left && x1 + CoverMargin <= cell.right)
                        Last[size_t(r) * size_t(cols) + size_t(c)] = i;
                }
            },
            RowFrom, RowTo);
    }
}

// Where cell I shows within the rows of blocks RowFrom..RowTo: its blocks
// that no later cell hides, as runs along rows (Shown).
struct TShowing {
    int64_t reached = 0, showing = 0;  // blocks
    int64_t area = 0;                  // pixels of the blocks it shows in
};
TShowing ShownBlocks(const TCellPaint &Cell, int32_t I, const std::vector<int32_t> &Last, int W, int H,
                     std::vector<std::pair<int, int>> &Spans, std::vector<QRect> &Shown, int RowFrom = 0,
                     int RowTo = INT_MAX)
{
    const int cols = (W + CoverBlock - 1) / CoverBlock;
    TShowing out;
    Shown.clear();
    ForBlockRuns(
        Cell, W, H, Spans,
        [&](int r, int c0, int c1, bool) {
            const int y0 = r * CoverBlock, h = std::min(CoverBlock, H - y0);
            for (int k = c0; k <= c1; ++k) {
                ++out.reached;
                if (Last[size_t(r) * size_t(cols) + size_t(k)] > I)
                    continue;  // a later cell hides this block
                ++out.showing;
                const int x0 = k * CoverBlock, w = std::min(CoverBlock, W - x0);
                out.area += int64_t(w) * h;
                if (!Shown.empty() && Shown.back().top() == y0 && Shown.back().right() + 1 == x0)
                    Shown.back().setRight(x0 + w - 1);
                else
                    Shown.emplace_back(x0, y0, w, h);
            }
        },
        RowFrom, RowTo);
    return out;
}

// Runs Work(k) for k = 0..Threads-1, each on a thread of its own
// (the caller's for k = 0), all started before any begins. False when the
// threads could not all be started: then Work has not run at all.
template <class TWork>
bool OnThreads(int Threads, TWork &&Work)
{
    std::atomic<int> go{0};  // 1: run, -1: give up
    std::vector<std::thread> threads;
    threads.reserve(size_t(Threads));
    const auto run = [&](int k) {
        go.wait(0);
        if (go.load() == 1)
            Work(k);
    };
    try {
        for (int k = 1; k < Threads; ++k)
            threads.emplace_back(run, k);
        go.store(1);
    } catch (...) {
        go.store(-1);
    }
    go.notify_all();
    if (go.load() == 1)
        Work(0);
    for (std::thread &t : threads)
        t.join();
    return go.load() == 1;
}

// A tile picture made whole of more pixels than this is made once for all
// bands, by one thread while the others wait, rather than by each band.
constexpr int64_t SharedPicturePixels = int64_t(1) << 18;

// Draws the plan into Work (cleared) in Bands bands of whole rows of blocks,
// each on a thread of its own. A band draws every cell in plan order, each
// clipped to its blocks in the band where it still shows, as the one-thread
// drawing clips it to all its blocks: Qt's rasterizer gives a pixel the same
// value whatever the clip, and a block a cell does not show in ends up the
// same whatever the cell paints there. False when no threads could be had.
bool DrawInBands(QImage &Work, int32_t Mode, int Bands)
{
    const int32_t n = CellsInUse();
    const int W = Work.width(), H = Work.height();
    const int rows = (H + CoverBlock - 1) / CoverBlock, cols = (W + CoverBlock - 1) / CoverBlock;
    uchar *const pixels = Work.bits();
    const qsizetype stride = Work.bytesPerLine();
    std::vector<int32_t> last(size_t(cols) * size_t(rows), -1);
    std::vector<int64_t> area(size_t(n), 0);
    // The threads keep tile pictures of their own, and the shared ones: in
    // all no more than a drawing on one thread keeps.
    constexpr int64_t kept = int64_t(1) << 22;
    TSampleCache samples;
    TTileDrawer shared(true, kept, &samples);
    std::barrier<> sync(Bands);
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto guarded = [&](auto &&Step) {
        if (failed.load())
            return;
        try {
            Step();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            failed.store(true);
        }
    };
    const auto band = [&](int k) {
        const int rowFrom = rows * k / Bands, rowTo = rows * (k + 1) / Bands - 1;
        std::vector<std::pair<int, int>> spans;
        std::vector<QRect> shown;
        // The blocks each cell covers, band by band; then how much of the
        // picture each cell shows in, cell by cell.
        guarded([&] { LastCovers(last, n, Mode, W, H, rowFrom, rowTo); });
        sync.arrive_and_wait();
        guarded([&] {
            for (int32_t i = int32_t(int64_t(n) * k / Bands); i < int32_t(int64_t(n) * (k + 1) / Bands); ++i) {
                const TCellPaint cell = CellPaint(CellPlan.Cells[i], Mode);
                if (cell.n > 0)
                    area[size_t(i)] = ShownBlocks(cell, i, last, W, H, spans, shown).area;
            }
        });
        sync.arrive_and_wait();
        QImage target(pixels, W, H, stride, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        PrepareCanvas(p);
        TTileDrawer tiles(true, kept / Bands, &samples);
        const int top = rowFrom * CoverBlock, bottom = std::min(H, (rowTo + 1) * CoverBlock);
        for (int32_t i = 0; i < n; ++i) {
            const TSimpleCell &c = CellPlan.Cells[i];
            const int64_t shownArea = area[size_t(i)];
            if (shownArea == 0)
                continue;  // off the picture, or hidden wherever it could show
            const bool sharedPicture =
                c.TileID >= 0 && TTileDrawer::WholePicturePixels(c, Mode, shownArea) > SharedPicturePixels;
            if (sharedPicture) {
                sync.arrive_and_wait();  // every band is done with the picture before
                if (k == 0)
                    guarded([&] { shared.Make(c, Mode, shownArea); });
                sync.arrive_and_wait();
            }
            guarded([&] {
                const TCellPaint cell = CellPaint(c, Mode);
                if (cell.n == 0)
                    return;
                ShownBlocks(cell, i, last, W, H, spans, shown, rowFrom, rowTo);
                if (shown.empty())
                    return;
                QRegion region;
                region.setRects(shown.data(), int(shown.size()));
                // A clip set after setClipping(false) is not kept to by Qt's
                // raster engine: each cell's clip goes between save and restore.
                p.save();
                p.setClipRegion(region);
                const TRows rowsOfBand{top, bottom, region.boundingRect()};
                if (c.TileID < 0)
                    DrawCellWithoutTile(p, c, true, rowsOfBand);
                else
                    tiles.Draw(p, c, Mode, shownArea, rowsOfBand, sharedPicture ? &shared : nullptr);
                p.restore();
            });
        }
    };
    if (!OnThreads(Bands, band))
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

// How many bands (and threads) a drawing of a picture H pixels high takes:
// up to one per core, at most 8, each at least two rows of blocks high.
int DefaultBands(int H)
{
    const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int rows = (H + CoverBlock - 1) / CoverBlock;
    return std::clamp(rows / 2, 1, cores);
}

// Draws the whole plan, cleared first. Painting goes to a premultiplied
// picture (the raster engine fills antialiased shapes on it many times
// faster than on the layer's plain ARGB), converted into Bmp's format once
// at the end. PerCell: a scene and fresh bitmaps for every cell, every cell
// drawn whole; otherwise each cell only where later cells leave it showing,
// in Bands bands on threads of their own when Bands > 1.
void DrawPlan(QImage &Bmp, int32_t Mode, bool PerCell, int Bands = 1)
{
    const int32_t n = CellsInUse();
    if (n < 1 || Bmp.isNull())
        return;
    // The layer is cleared anyway: take its own pixels as the premultiplied
    // picture (same size and depth), so no second picture is needed.
    const QImage::Format format = Bmp.format();
    QImage work = std::move(Bmp);
    if (work.depth() != 32 || !work.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        work.convertTo(QImage::Format_ARGB32_Premultiplied);
    work.fill(0u);
    const int W = work.width(), H = work.height();
    Bands = std::clamp(Bands, 1, (H + CoverBlock - 1) / CoverBlock);
    if (PerCell) {
        for (int32_t i = 0; i < n; ++i) {
            const TSimpleCell &c = CellPlan.Cells[i];
            QPainter own(&work);
            PrepareCanvas(own);
            if (c.TileID < 0)
                DrawCellWithoutTile(own, c);
            else
                TTileDrawer(false).Draw(own, c, Mode);
        }
    } else if (Bands < 2 || !DrawInBands(work, Mode, Bands)) {
        const int cols = (W + CoverBlock - 1) / CoverBlock, rows = (H + CoverBlock - 1) / CoverBlock;
        std::vector<int32_t> last(size_t(cols) * size_t(rows), -1);
        LastCovers(last, n, Mode, W, H);
        QPainter p(&work);
        PrepareCanvas(p);
        TTileDrawer tiles(true);
        std::vector<std::pair<int, int>> spans;
        std::vector<QRect> shown;
        for (int32_t i = 0; i < n; ++i) {
            const TSimpleCell &c = CellPlan.Cells[i];
            const TCellPaint cell = CellPaint(c, Mode);
            if (cell.n == 0)
                continue;
            // The blocks where the cell still shows, as runs of whole rows of blocks.
            const TShowing showing = ShownBlocks(cell, i, last, W, H, spans, shown);
            if (showing.area == 0)
                continue;  // off the picture, or hidden wherever it could show
            const bool clipped = showing.showing < showing.reached;
            if (clipped) {
                QRegion region;
                region.setRects(shown.data(), int(shown.size()));
                // A clip that spans the picture, as no clip does: the
                // rasterizer then works to the picture's bounds, as for the
                // whole cell. The two corner pixels lie in blocks that cells
                // drawn later set again where they hide this one.
                region += QRect(0, 0, 1, 1);
                region += QRect(W - 1, H - 1, 1, 1);
                p.save();
                p.setClipRegion(region);
            }
            if (c.TileID < 0)
                DrawCellWithoutTile(p, c, true);
            else
                tiles.Draw(p, c, Mode, showing.area);
            if (clipped)
                p.restore();
        }
    }
    work.convertTo(format);
    Bmp = std::move(work);
}

}  // namespace

void DrawTileMosaicPerCell(QImage &Bmp, TPointF Offset, int32_t Mode, float Scale)
{
    (void)Offset;
    (void)Scale;
    DrawPlan(Bmp, Mode, true);
}

void DrawTileMosaic(QImage &Bmp, TPointF Offset, int32_t Mode, float Scale)
{
    (void)Offset;
    (void)Scale;
    DrawPlan(Bmp, Mode, false, DefaultBands(Bmp.height()));
}

void DrawTileMosaicInBands(QImage &Bmp, int32_t Mode, int32_t Bands) { DrawPlan(Bmp, Mode, false, Bands); }
