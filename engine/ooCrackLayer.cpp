#include "ooCrackLayer.h"

#include "BandPainter.h"
#include "Digest.h"
#include "OOBasic2026.h"
#include "PictureMemory.h"
#include "Threads.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t K2 = 0xC2B2AE3D27D4EB4Full;

// Order matters: a tile's hash stands for its paths in drawing order.
inline uint64_t Chain(uint64_t h, uint64_t v) { return MixBits((h ^ v) * K1 + K2); }

inline int32_t NodeCount(const TcrackPathA &Path) { return std::clamp<int32_t>(Path.ct, 0, MaxPathNodes); }

// A path's colour, nodes and label in one number.
uint64_t PathHash(const TcrackPathA &p, bool Labels)
{
    const int32_t nodes = NodeCount(p);
    uint64_t a = Chain(CrackPathColour(p), uint64_t(nodes) << 32 | (Labels ? uint32_t(p.cpid) : 0u));
    uint64_t b = K1;
    int32_t k = 0;
    for (; k + 1 < nodes; k += 2) {
        a = (a ^ std::bit_cast<uint64_t>(p.pn[k].Pos)) * K1;
        b = (b ^ std::bit_cast<uint64_t>(p.pn[k + 1].Pos)) * K2;
        a ^= a >> 31;
        b ^= b >> 29;
    }
    if (k < nodes)
        a = (a ^ std::bit_cast<uint64_t>(p.pn[k].Pos)) * K1;
    return Chain(a, b);
}

inline QPointF MapNode(TPointF q, TPointF Offset, float Scale)
{
    // The same arithmetic as DrawCrackPath, so both place a node alike.
    return QPointF(double((q.X + Offset.X) * Scale), double((q.Y + Offset.Y) * Scale));
}

// How far a path's pixels reach beyond its mapped nodes and label point,
// with room for antialiased edges.
struct TReach {
    double line = 0;     // beyond a segment
    double circle = 0;   // beyond an end node
    double labelW = 0;   // half width of the label around its point (0: no labels)
    double labelH = 0;
};

TReach ReachNow()
{
    TReach r;
    const double w = std::fabs(double(DisplayOption.CrackPathDrawSize));
    r.line = std::max(w, 1.0) / 2.0 + 2.0;
    r.circle = 5.0 + std::max(w / 2.0, 1.0) / 2.0 + 2.0;
    if (DisplayOption.showlineid) {
        QFont f;
        f.setPixelSize(20);
        const QFontMetricsF fm(f);
        double digit = fm.horizontalAdvance(QLatin1Char('-'));
        for (char c = '0'; c <= '9'; ++c)
            digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
        // The widest id a path can carry, centred in its 40 x 20 box and free to spill over it.
        r.labelW = std::max(20.0, 11 * digit / 2.0) + 8.0;
        r.labelH = std::max(10.0, fm.height() / 2.0) + 8.0;
    }
    return r;
}

struct TBox {
    double l, t, r, b;
    bool Misses(const QRectF &a) const
    {
        // Written so that a box with a NaN side never misses.
        return r < a.left() || l > a.right() || b < a.top() || t > a.bottom();
    }
};

inline TBox Around(QPointF p, double dx, double dy) { return {p.x() - dx, p.y() - dy, p.x() + dx, p.y() + dy}; }

// Everything a path can paint, in picture pixels.
TBox PathBox(const TcrackPathA &Path, TPointF Offset, float Scale, const TReach &R)
{
    const int32_t n = NodeCount(Path);
    if (n < 1)
        return {1, 1, 0, 0};  // paints nothing
    QPointF p = MapNode(Path.pn[0].Pos, Offset, Scale);
    double l = p.x(), r = p.x(), t = p.y(), b = p.y();
    bool finite = std::isfinite(l) && std::isfinite(t);
    for (int32_t k = 1; k < n; ++k) {
        p = MapNode(Path.pn[k].Pos, Offset, Scale);
        finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    if (!finite)
        return {-INFINITY, -INFINITY, INFINITY, INFINITY};
    const double g = std::max(R.line, R.circle);
    TBox box{l - g, t - g, r + g, b + g};
    if (R.labelW > 0) {
        const TBox lb = Around(MapNode(CrackPathLabelPoint(Path), Offset, Scale), R.labelW, R.labelH);
        box = {std::min(box.l, lb.l), std::min(box.t, lb.t), std::max(box.r, lb.r), std::max(box.b, lb.b)};
    }
    return box;
}

// DrawCrackPath with the segments that cannot reach Area left out; the
// pixels inside Area come out as DrawCrackPath draws them. The painter must
// have opacity 1 and no brush: this sets only the pen and the font, each time
// it draws with them, so no save and restore is needed (they copy the whole
// painter state, which threads painting at once contend for).
void DrawCrackPathIn(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale, const QRectF &Area,
                     const TReach &R)
{
    const int32_t n = NodeCount(Path);
    if (n < 1)
        return;
    const QColor colour = QColor::fromRgba(CrackPathColour(Path));
    QPen pen(colour, double(DisplayOption.CrackPathDrawSize), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    bool penSet = false;
    const auto usePen = [&] {
        if (!penSet)
            Canvas.setPen(pen);
        penSet = true;
    };
    QPointF a = MapNode(Path.pn[0].Pos, Offset, Scale);
    for (int32_t j = 0; j + 1 < n; ++j) {
        const QPointF b = MapNode(Path.pn[j + 1].Pos, Offset, Scale);
        const TBox seg{std::min(a.x(), b.x()) - R.line, std::min(a.y(), b.y()) - R.line,
                       std::max(a.x(), b.x()) + R.line, std::max(a.y(), b.y()) + R.line};
        // One call per segment: a list of lines is stroked as one shape,
        // which blends the joints once where separate lines blend twice.
        if (!seg.Misses(Area)) {
            usePen();
            Canvas.drawLine(a, b);
        }
        a = b;
    }

    if (DisplayOption.showlineid) {
        const QPointF s = MapNode(CrackPathLabelPoint(Path), Offset, Scale);
        if (!Around(s, R.labelW, R.labelH).Misses(Area)) {
            const QRectF labelRect(QPointF(s.x() - 20, s.y() - 10), QPointF(s.x() + 20, s.y() + 10));
            QFont font = Canvas.font();
            font.setPixelSize(20);
            Canvas.setFont(font);
            Canvas.setPen(QColor::fromRgba(0xFF000000u));
            penSet = false;
            Canvas.drawText(labelRect, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine,
                            QString::number(Path.cpid));
        }
    }

    pen.setWidthF(double(DisplayOption.CrackPathDrawSize) / 2.0);
    penSet = false;
    for (const TPointF &end : {Path.pn[0].Pos, Path.pn[n - 1].Pos}) {
        const QPointF c = MapNode(end, Offset, Scale);
        if (!Around(c, R.circle, R.circle).Misses(Area)) {
            usePen();
            Canvas.drawEllipse(c, 5.0, 5.0);
        }
    }
}

inline bool CanDrawInParts(const QImage &Bmp)
{
    return Bmp.format() == QImage::Format_ARGB32 && Bmp.devicePixelRatio() == 1.0;
}

inline int32_t PathCount() { return std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths); }

// One part of the picture drawn again: cleared, then the paths that can reach
// it. The rasterizer cuts a line at the bounds of the painter's clip, and a
// line cut elsewhere than at the picture's edge gets edge pixels a few levels
// off; so the clip also takes in a pixel on each edge of the picture, which
// makes its bounds the picture's. Those pixels (the painter's spoil pixels)
// get whatever the part's paths put there and are mended afterwards. Painter
// k spoils (k, 0), (0, k), (w-1-k, h-1) and (w-1, h-1-k), so painters with
// different k on different threads never write the same pixel.
//
// With a premultiplied shadow of the picture, the part is drawn there and
// then stored into the picture: the rasterizer blends premultiplied pixels
// without converting every span it draws to and from the picture's format.
// It is the same arithmetic, and the conversion to premultiplied and back is
// exact for every premultiplied pixel, so the stored part is what drawing on
// the picture gives. The picture itself is then written only part by part,
// and its spoil pixels are the shadow's.
//
// The bits are taken once, on the caller's thread: QImage::bits() writes to
// the picture's data.
struct TSurface {
    uchar *bits;             // painted
    const QImage *painted;   // their picture: size, format, line length
    uchar *out = nullptr;    // the picture, when bits are its shadow's
    qsizetype outBpl = 0;
};

class TPartPainter {
public:
    TPartPainter(const TSurface &S, TPointF Offset, float Scale, const TReach &R, int Slot = 0)
        : m_bits(S.bits), m_bpl(S.painted->bytesPerLine()), m_view(ViewOf(S.bits, *S.painted)), m_canvas(&m_view),
          m_offset(Offset), m_scale(Scale), m_reach(R), m_out(S.out), m_outBpl(S.outBpl)
    {
        const int w = m_view.width(), h = m_view.height();
        for (const QRect &p : {QRect(Slot, 0, 1, 1), QRect(0, Slot, 1, 1), QRect(w - 1 - Slot, h - 1, 1, 1),
                               QRect(w - 1, h - 1 - Slot, 1, 1)})
            m_spoil += p;
        m_canvas.setRenderHint(QPainter::Antialiasing, true);
        m_canvas.setRenderHint(QPainter::TextAntialiasing, true);
        m_canvas.setOpacity(1.0);
        m_canvas.setBrush(Qt::NoBrush);
    }
    // EachPath(draw) calls draw(path) for the paths in drawing order.
    template <class EachPath>
    void Paint(const QRect &Part, EachPath &&Each)
    {
        for (int y = Part.top(); y <= Part.bottom(); ++y)
            std::memset(m_bits + y * m_bpl + qsizetype(Part.left()) * 4, 0, size_t(Part.width()) * 4);
        m_canvas.setClipRegion(m_spoil + Part);
        const QRectF area(Part);
        Each([&](const TcrackPathA &Path) { DrawCrackPathIn(m_canvas, Path, m_offset, m_scale, area, m_reach); });
        if (m_out && !Store(Part))
            m_lost = true;
    }
    // Whether a part could not be stored for want of memory.
    bool Lost() const { return m_lost; }

private:
    uchar *m_bits;
    qsizetype m_bpl;
    QImage m_view;
    QPainter m_canvas;
    QRegion m_spoil;
    TPointF m_offset;
    float m_scale;
    TReach m_reach;
    uchar *m_out;  // the picture, when m_bits are its shadow's
    qsizetype m_outBpl;
    bool m_lost = false;

    // The part's shadow pixels converted as the rasterizer stores a span into
    // the picture (drawImage in Source mode converts some pixels a level
    // apart). Converted in bands under 65536 pixels, which QImage converts on
    // the calling thread instead of handing to the shared thread pool.
    bool Store(const QRect &Part)
    {
        const int rows = std::max(1, 65535 / Part.width());
        for (int y = Part.top(); y <= Part.bottom(); y += rows) {
            const int h = std::min(rows, Part.bottom() + 1 - y);
            const QImage band(m_bits + y * m_bpl + qsizetype(Part.left()) * 4, Part.width(), h, m_bpl,
                              QImage::Format_ARGB32_Premultiplied);
            const QImage out = band.convertToFormat(QImage::Format_ARGB32);
            if (out.isNull())
                return false;
            for (int r = 0; r < h; ++r)
                std::memcpy(m_out + (y + r) * m_outBpl + qsizetype(Part.left()) * 4, out.constScanLine(r),
                            size_t(Part.width()) * 4);
        }
        return true;
    }
};

// The picture's first and last pixel, kept while parts are painted in turn by
// painter 0: each keeps its value from before, or from the painting of its
// own part.
class TCornerPixels {
public:
    explicit TCornerPixels(QImage &Bmp, uchar *Bits)
        : m_first(reinterpret_cast<QRgb *>(Bits)),
          m_last(reinterpret_cast<QRgb *>(Bits + (Bmp.height() - 1) * Bmp.bytesPerLine()) + Bmp.width() - 1),
          m_lastPos(Bmp.width() - 1, Bmp.height() - 1), m_keepFirst(*m_first), m_keepLast(*m_last)
    {
    }
    void Painted(const QRect &Part)
    {
        if (Part.contains(0, 0))
            m_keepFirst = *m_first;
        if (Part.contains(m_lastPos))
            m_keepLast = *m_last;
    }
    ~TCornerPixels()
    {
        *m_first = m_keepFirst;
        *m_last = m_keepLast;
    }

private:
    QRgb *m_first, *m_last;
    QPoint m_lastPos;
    QRgb m_keepFirst, m_keepLast;
};

// The parts to paint: runs of neighbouring tiles along a row, at most
// RunTiles long (fewer lines drawn twice than tile by tile, still enough
// parts to share among threads). The tiles that hold the picture's first and
// last pixel stand alone.
std::vector<QRect> TileRuns(const QImage &Bmp, const std::vector<char> &Dirty, int Tx, int Ty, int RunTiles)
{
    const int side = TCrackLayer::TileSize;
    const int last = Tx * Ty - 1;
    std::vector<QRect> parts;
    for (int y = 0; y < Ty; ++y)
        for (int x = 0; x < Tx;) {
            const int t = y * Tx + x;
            if (!Dirty[size_t(t)]) {
                ++x;
                continue;
            }
            int run = 1;
            if (t != 0 && t != last)
                while (x + run < Tx && run < RunTiles && Dirty[size_t(t + run)] && t + run != last)
                    ++run;
            parts.push_back(QRect(x * side, y * side, run * side, side) & Bmp.rect());
            x += run;
        }
    return parts;
}

// Runs short enough to give each thread several parts, so that they finish together.
int RunLength(int Tiles, int Threads) { return std::clamp(Tiles / (8 * Threads), 1, 8); }

// Whether parts can go through a premultiplied shadow: its pixels come out
// the same for lines; text is blended by other routines for each format.
bool ShadowFits() { return !DisplayOption.showlineid; }

// Makes Shadow a premultiplied picture of Bmp's size; false when there is no
// memory for it (the parts are then drawn on the picture itself).
bool MakeShadow(QImage &Shadow, const QImage &Bmp)
{
    if (Shadow.size() != Bmp.size() || Shadow.format() != QImage::Format_ARGB32_Premultiplied) {
        Shadow = QImage();
        Shadow = NewLargePicture(Bmp.size(), QImage::Format_ARGB32_Premultiplied);
    }
    return !Shadow.isNull();
}

// Paints Parts, each cleared and then drawn with the paths that PathsOf(part,
// draw) hands to draw in drawing order, on up to Threads threads, through
// Shadow when it is given. Parts that hold a spoil pixel of any painter in
// use are painted last, in turn, on the caller's thread; without a shadow,
// the spoil pixels of the others are put back. False when a part drawn on
// the shadow could not be stored (then some parts may be left cleared).
template <class PathsOf>
bool PaintParts(QImage &Bmp, QImage *Shadow, const std::vector<QRect> &Parts, PathsOf &&Each, TPointF Offset,
                float Scale, const TReach &R, int Threads)
{
    uchar *bits = Bmp.bits();
    const int w = Bmp.width(), h = Bmp.height();
    const auto spoilPixels = [&](int k) {
        return std::array<QPoint, 4>{QPoint(k, 0), QPoint(0, k), QPoint(w - 1 - k, h - 1), QPoint(w - 1, h - 1 - k)};
    };
    std::vector<char> last(Parts.size(), 0);
    for (size_t p = 0; p < Parts.size(); ++p)
        last[p] = Parts[p].contains(0, 0) || Parts[p].contains(w - 1, h - 1);
    // A part that holds a spoil pixel of a painter in use waits for the last round.
    int painters = 1;
    for (; painters < Threads && painters < std::min(w, h); ++painters)
        for (const QPoint &q : spoilPixels(painters))
            for (size_t p = 0; p < Parts.size(); ++p)
                if (Parts[p].contains(q))
                    last[p] = 1;
    std::vector<size_t> now, after;
    for (size_t p = 0; p < Parts.size(); ++p)
        (last[p] ? after : now).push_back(p);
    const int threads = int(std::min<size_t>(size_t(painters), now.size()));

    TSurface surface{bits, &Bmp};
    if (Shadow)
        surface = {Shadow->bits(), Shadow, bits, Bmp.bytesPerLine()};
    std::atomic<bool> lost{false};
    if (threads > 1) {
        std::vector<std::pair<QRgb *, QRgb>> kept;
        if (!Shadow)
            for (int k = 0; k < threads; ++k)
                for (const QPoint &q : spoilPixels(k)) {
                    QRgb *px = reinterpret_cast<QRgb *>(bits + q.y() * Bmp.bytesPerLine()) + q.x();
                    kept.emplace_back(px, *px);
                }
        std::atomic<size_t> next{0};
        OnThreads(threads, [&](int slot) {
            TPartPainter painter(surface, Offset, Scale, R, slot);
            for (size_t k = next++; k < now.size(); k = next++)
                painter.Paint(Parts[now[k]], [&](auto draw) { Each(now[k], draw); });
            if (painter.Lost())
                lost = true;
        });
        // Backwards, so a pixel that is a spoil pixel of several painters gets its first value.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            *it->first = it->second;
    } else {
        after.insert(after.begin(), now.begin(), now.end());
    }

    std::optional<TCornerPixels> corners;
    if (!Shadow)
        corners.emplace(Bmp, bits);
    TPartPainter painter(surface, Offset, Scale, R);
    for (size_t p : after) {
        painter.Paint(Parts[p], [&](auto draw) { Each(p, draw); });
        if (corners)
            corners->Painted(Parts[p]);
    }
    return !lost && !painter.Lost();
}

// Paints Parts through Shadow where the paths allow it and there is memory
// for it, else straight on the picture.
template <class PathsOf>
void PaintPartsFast(QImage &Bmp, QImage &Shadow, const std::vector<QRect> &Parts, PathsOf &&Each, TPointF Offset,
                    float Scale, const TReach &R, int Threads)
{
    if (!ShadowFits() || !MakeShadow(Shadow, Bmp) || !PaintParts(Bmp, &Shadow, Parts, Each, Offset, Scale, R, Threads))
        PaintParts(Bmp, nullptr, Parts, Each, Offset, Scale, R, Threads);
}

inline int TileCount(int Side) { return (Side + TCrackLayer::TileSize - 1) / TCrackLayer::TileSize; }

// Adds (tile, i) to Scan for each tile that path p (number i) can paint
// into, once per tile.
void TilesOfPath(const TcrackPathA &p, int32_t i, const TReach &reach, int W, int H, TCrackLayer::TTileScan &Scan)
{
    const int tx = TileCount(W), ty = TileCount(H);
    const QRectF picture(0, 0, W, H);
    const auto tileSpan = [&](const TBox &b, int &x0, int &y0, int &x1, int &y1) {
        if (b.Misses(picture))
            return false;
        const auto cell = [](double v, int count) {
            return int(std::clamp(std::floor(v / TCrackLayer::TileSize), 0.0, double(count - 1)));
        };
        x0 = cell(b.l, tx);
        x1 = cell(b.r, tx);
        y0 = cell(b.t, ty);
        y1 = cell(b.b, ty);
        return true;
    };
    const auto mark = [&](const TBox &box) {
        int x0, y0, x1, y1;
        if (!tileSpan(box, x0, y0, x1, y1))
            return;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int t = y * tx + x;
                if (Scan.stamp[size_t(t)] == i)
                    continue;
                Scan.stamp[size_t(t)] = i;
                Scan.touch.emplace_back(t, i);
            }
    };
    const TPointF zero(0.0f, 0.0f);
    const int32_t nodes = NodeCount(p);
    const TBox whole = PathBox(p, zero, 1.0f, reach);
    int x0, y0, x1, y1;
    if (!tileSpan(whole, x0, y0, x1, y1))
        return;
    if ((x1 - x0 + 1) * (y1 - y0 + 1) <= 4 || !std::isfinite(whole.l) || !std::isfinite(whole.t) ||
        !std::isfinite(whole.r) || !std::isfinite(whole.b)) {
        mark(whole);
        return;
    }
    // A long path: only the tiles along its segments.
    for (int32_t j = 0; j + 1 < nodes; ++j) {
        const TPointF u = p.pn[j].Pos, v = p.pn[j + 1].Pos;
        mark({std::min(u.X, v.X) - reach.line, std::min(u.Y, v.Y) - reach.line, std::max(u.X, v.X) + reach.line,
              std::max(u.Y, v.Y) + reach.line});
    }
    for (const TPointF &end : {p.pn[0].Pos, p.pn[nodes - 1].Pos})
        mark(Around(MapNode(end, zero, 1.0f), reach.circle, reach.circle));
    if (reach.labelW > 0)
        mark(Around(MapNode(CrackPathLabelPoint(p), zero, 1.0f), reach.labelW, reach.labelH));
}

}  // namespace

void DrawCrackPathsBanded(QImage &Bmp, TPointF Offset, float Scale, int Threads)
{
    if (Bmp.isNull())
        return;
    if (!CanDrawInParts(Bmp)) {
        DrawCrackPaths(Bmp, Offset, Scale);
        return;
    }
    const TReach reach = ReachNow();
    const int32_t n = PathCount();
    std::vector<TBox> boxes(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        boxes[size_t(i)] = PathBox(CrackPaths.cp[i], Offset, Scale, reach);
    const int tx = TileCount(Bmp.width()), ty = TileCount(Bmp.height());
    // Text goes through the process's shared font caches: labels stay on this thread.
    const int threads = DisplayOption.showlineid ? 1 : ThreadCount(Threads, 16);
    const std::vector<QRect> parts =
        TileRuns(Bmp, std::vector<char>(size_t(tx * ty), 1), tx, ty, RunLength(tx * ty, threads));
    QImage shadow;
    PaintPartsFast(
        Bmp, shadow, parts,
        [&](size_t p, auto draw) {
            const QRectF area(parts[p]);
            for (int32_t i = 0; i < n; ++i)
                if (!boxes[size_t(i)].Misses(area))
                    draw(CrackPaths.cp[i]);
        },
        Offset, Scale, reach, threads);
}
QRect TCrackLayer::Update(QImage &Bmp)
{
    m_redrawn = 0;
    if (Bmp.isNull()) {
        m_valid = false;
        return QRect();
    }
    const int W = Bmp.width(), H = Bmp.height();
    const int tx = (W + TileSize - 1) / TileSize, ty = (H + TileSize - 1) / TileSize;
    const int nt = tx * ty;
    if (!CanDrawInParts(Bmp) || !std::isfinite(DisplayOption.CrackPathDrawSize)) {
        DrawCrackPaths(Bmp, TPointF(0.0f, 0.0f), 1.0f);
        m_valid = false;
        m_redrawn = nt;
        return Bmp.rect();
    }

    const TdisplayOption &o = DisplayOption;
    uint64_t look = Chain(uint64_t(W) << 32 | uint32_t(H), std::bit_cast<uint32_t>(o.CrackPathDrawSize));
    look = Chain(look, uint64_t(o.ColorLineBasic) << 32 | o.ColorLineBorder);
    look = Chain(look, uint64_t(o.ColorLineSelected) << 32 | o.ColorLineSingleHead);
    look = Chain(look, (o.showlineid ? 1u : 0u) | uint64_t(Bmp.bytesPerLine()) << 8);
    const bool full = !m_valid || look != m_look || Bmp.cacheKey() != m_key || int(m_tiles.size()) != nt;

    // The drawing's stamp as at the last update: nothing changed.
    const bool sameStamp = !full && CrackPathsStamp == m_stamp;
    if (sameStamp && !CrackPathsStampCheck.On)
        return QRect();
    m_stamp = CrackPathsStamp;

    // What each path shows. When the looks, the picture and every path are
    // as at the last update, no tile can differ: the tiles are not walked.
    const int32_t n = PathCount();
    m_pathNext.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_pathNext[size_t(i)] = PathHash(CrackPaths.cp[i], o.showlineid);
    if (!full && m_pathNext == m_paths)
        return QRect();
    if (sameStamp)
        ++CrackPathsStampCheck.Missed;
    m_paths.swap(m_pathNext);

    // Which tiles each path can paint into, found for ranges of paths on
    // several threads at once; then what each tile shows: the paths in
    // drawing order with their colour, nodes and label.
    const TReach reach = ReachNow();
    const TPointF zero(0.0f, 0.0f);
    const int scanners = std::clamp(n / 1000, 1, ThreadCount(m_threads, 16));
    m_scan.resize(size_t(scanners));
    OnThreads(scanners, [&](int k) {
        TTileScan &scan = m_scan[size_t(k)];
        scan.touch.clear();
        scan.stamp.assign(size_t(nt), -1);
        const int32_t i1 = int32_t(int64_t(n) * (k + 1) / scanners);
        for (int32_t i = int32_t(int64_t(n) * k / scanners); i < i1; ++i)
            TilesOfPath(CrackPaths.cp[i], i, reach, W, H, scan);
    });
    m_next.assign(size_t(nt), K2);
    m_touch.clear();
    for (const TTileScan &scan : m_scan)
        for (const auto &[t, i] : scan.touch) {
            m_next[size_t(t)] = Chain(m_next[size_t(t)], m_paths[size_t(i)]);
            m_touch.emplace_back(t, i);
        }

    std::vector<char> dirty(size_t(nt), full ? 1 : 0);
    int dirtyCount = full ? nt : 0;
    if (!full)
        for (int t = 0; t < nt; ++t)
            if (m_next[size_t(t)] != m_tiles[size_t(t)]) {
                dirty[size_t(t)] = 1;
                ++dirtyCount;
            }

    QRect changed;
    if (dirtyCount > 0) {
        // Text goes through the process's shared font caches: labels stay on this thread.
        const int threads = o.showlineid ? 1 : ThreadCount(m_threads, 16);
        const std::vector<QRect> parts = TileRuns(Bmp, dirty, tx, ty, RunLength(dirtyCount, threads));
        // Each part's paths in drawing order, from the tiles it is made of.
        std::vector<int32_t> partOf(size_t(nt), -1);
        for (size_t p = 0; p < parts.size(); ++p) {
            const QRect &r = parts[p];
            for (int y = r.top() / TileSize; y <= r.bottom() / TileSize; ++y)
                for (int x = r.left() / TileSize; x <= r.right() / TileSize; ++x)
                    partOf[size_t(y * tx + x)] = int32_t(p);
        }
        std::vector<std::vector<int32_t>> paths(parts.size());
        for (const auto &[t, i] : m_touch) {
            const int32_t p = partOf[size_t(t)];
            if (p >= 0 && (paths[size_t(p)].empty() || paths[size_t(p)].back() != i))
                paths[size_t(p)].push_back(i);
        }
        PaintPartsFast(
            Bmp, m_shadow, parts,
            [&](size_t p, auto draw) {
                for (int32_t i : paths[p])
                    draw(CrackPaths.cp[i]);
            },
            zero, 1.0f, reach, threads);
        for (const QRect &r : parts)
            changed |= r;
        m_redrawn = dirtyCount;
    }

    m_tiles.swap(m_next);
    m_key = Bmp.cacheKey();
    m_look = look;
    m_valid = true;
    return changed;
}
