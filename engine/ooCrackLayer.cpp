#include "ooCrackLayer.h"

#include "OOBasic2026.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t K2 = 0xC2B2AE3D27D4EB4Full;

inline uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Order matters: a tile's hash stands for its paths in drawing order.
inline uint64_t Chain(uint64_t h, uint64_t v) { return Mix((h ^ v) * K1 + K2); }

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
// pixels inside Area come out as DrawCrackPath draws them.
void DrawCrackPathIn(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale, const QRectF &Area,
                     const TReach &R)
{
    const int32_t n = NodeCount(Path);
    if (n < 1)
        return;
    const QColor colour = QColor::fromRgba(CrackPathColour(Path));
    Canvas.save();
    Canvas.setOpacity(1.0);
    Canvas.setBrush(Qt::NoBrush);
    QPen pen(colour, double(DisplayOption.CrackPathDrawSize), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    Canvas.setPen(pen);
    QPointF a = MapNode(Path.pn[0].Pos, Offset, Scale);
    for (int32_t j = 0; j + 1 < n; ++j) {
        const QPointF b = MapNode(Path.pn[j + 1].Pos, Offset, Scale);
        const TBox seg{std::min(a.x(), b.x()) - R.line, std::min(a.y(), b.y()) - R.line,
                       std::max(a.x(), b.x()) + R.line, std::max(a.y(), b.y()) + R.line};
        // One call per segment: a list of lines is stroked as one shape,
        // which blends the joints once where separate lines blend twice.
        if (!seg.Misses(Area))
            Canvas.drawLine(a, b);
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
            Canvas.drawText(labelRect, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine,
                            QString::number(Path.cpid));
        }
    }

    pen.setWidthF(double(DisplayOption.CrackPathDrawSize) / 2.0);
    Canvas.setPen(pen);
    for (const TPointF &end : {Path.pn[0].Pos, Path.pn[n - 1].Pos}) {
        const QPointF c = MapNode(end, Offset, Scale);
        if (!Around(c, R.circle, R.circle).Misses(Area))
            Canvas.drawEllipse(c, 5.0, 5.0);
    }
    Canvas.restore();
}

// A second picture over the same pixels, so that several painters (one per
// band) can work on one picture at once.
QImage ViewOf(uchar *Bits, const QImage &Bmp)
{
    QImage view(Bits, Bmp.width(), Bmp.height(), Bmp.bytesPerLine(), Bmp.format());
    view.setDotsPerMeterX(Bmp.dotsPerMeterX());
    view.setDotsPerMeterY(Bmp.dotsPerMeterY());
    return view;
}

inline bool CanDrawInParts(const QImage &Bmp)
{
    return Bmp.format() == QImage::Format_ARGB32 && Bmp.devicePixelRatio() == 1.0;
}

inline int32_t PathCount() { return std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths); }

// One part of the picture drawn again: cleared, then the paths that can reach
// it. The rasterizer cuts a line at the bounds of the painter's clip, and a
// line cut elsewhere than at the picture's edge gets edge pixels a few levels
// off; so the clip also takes in the picture's first and last pixel, which
// makes its bounds the picture's, and those two pixels are put back by
// TCornerPixels.
class TPartPainter {
public:
    TPartPainter(uchar *Bits, const QImage &Bmp, TPointF Offset, float Scale, const TReach &R)
        : m_bits(Bits), m_bpl(Bmp.bytesPerLine()), m_w(Bmp.width()), m_h(Bmp.height()), m_view(ViewOf(Bits, Bmp)),
          m_canvas(&m_view), m_offset(Offset), m_scale(Scale), m_reach(R)
    {
        m_canvas.setRenderHint(QPainter::Antialiasing, true);
        m_canvas.setRenderHint(QPainter::TextAntialiasing, true);
    }
    // EachPath(draw) calls draw(path) for the paths in drawing order.
    template <class EachPath>
    void Paint(const QRect &Part, EachPath &&Each)
    {
        for (int y = Part.top(); y <= Part.bottom(); ++y)
            std::memset(m_bits + y * m_bpl + qsizetype(Part.left()) * 4, 0, size_t(Part.width()) * 4);
        QRegion clip(Part);
        clip += QRect(0, 0, 1, 1);
        clip += QRect(m_w - 1, m_h - 1, 1, 1);
        m_canvas.setClipRegion(clip);
        const QRectF area(Part);
        Each([&](const TcrackPathA &Path) { DrawCrackPathIn(m_canvas, Path, m_offset, m_scale, area, m_reach); });
    }

private:
    uchar *m_bits;
    qsizetype m_bpl;
    int m_w, m_h;
    QImage m_view;
    QPainter m_canvas;
    TPointF m_offset;
    float m_scale;
    TReach m_reach;
};

// The picture's first and last pixel, kept while parts are painted: each
// keeps its value from before, or from the painting of its own part.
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

// Paints the parts of the picture that Parts lists, one after another, each
// with the paths whose box meets it.
void PaintPartsInTurn(QImage &Bmp, uchar *Bits, const std::vector<QRect> &Parts, const std::vector<TBox> &Boxes,
                      TPointF Offset, float Scale, const TReach &R)
{
    TCornerPixels corners(Bmp, Bits);
    TPartPainter painter(Bits, Bmp, Offset, Scale, R);
    for (const QRect &part : Parts) {
        const QRectF area(part);
        painter.Paint(part, [&](auto draw) {
            for (size_t i = 0; i < Boxes.size(); ++i)
                if (!Boxes[i].Misses(area))
                    draw(CrackPaths.cp[i]);
        });
        corners.Painted(part);
    }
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

    int threads = Threads > 0 ? Threads : int(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, 16);
    // Text goes through the process's shared font caches: labels stay on this thread.
    if (DisplayOption.showlineid)
        threads = 1;
    const int w = Bmp.width(), h = Bmp.height();
    uchar *bits = Bmp.bits();
    if (threads == 1) {
        PaintPartsInTurn(Bmp, bits, {Bmp.rect()}, boxes, Offset, Scale, reach);
        return;
    }
    // Bands side by side; the first and the last pixel, spoilt by every band,
    // are then painted again with their own small parts.
    const int bands = std::min(h, threads * 4);
    std::atomic<int> next{0};
    const auto work = [&] {
        TPartPainter painter(bits, Bmp, Offset, Scale, reach);
        for (int k = next++; k < bands; k = next++) {
            const int y0 = int(int64_t(h) * k / bands), y1 = int(int64_t(h) * (k + 1) / bands);
            const QRect band(0, y0, w, y1 - y0);
            const QRectF area(band);
            painter.Paint(band, [&](auto draw) {
                for (int32_t i = 0; i < n; ++i)
                    if (!boxes[size_t(i)].Misses(area))
                        draw(CrackPaths.cp[i]);
            });
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &t : helpers)
        t.join();
    const int side = TCrackLayer::TileSize;
    PaintPartsInTurn(Bmp, bits,
                     {QRect(0, 0, side, side) & Bmp.rect(), QRect(w - side, h - side, side, side) & Bmp.rect()},
                     boxes, Offset, Scale, reach);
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

    // What each path shows. When the looks, the picture and every path are
    // as at the last update, no tile can differ: the tiles are not walked.
    const int32_t n = PathCount();
    m_pathNext.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        m_pathNext[size_t(i)] = PathHash(CrackPaths.cp[i], o.showlineid);
    if (!full && m_pathNext == m_paths)
        return QRect();
    m_paths.swap(m_pathNext);

    // Which tiles each path can paint into, and what each tile shows: the
    // paths in drawing order with their colour, nodes and label.
    const TReach reach = ReachNow();
    const TPointF zero(0.0f, 0.0f);
    m_next.assign(size_t(nt), K2);
    m_stamp.assign(size_t(nt), -1);
    m_touch.clear();
    const QRectF picture(0, 0, W, H);
    const auto tileSpan = [&](const TBox &b, int &x0, int &y0, int &x1, int &y1) {
        if (b.Misses(picture))
            return false;
        const auto cell = [](double v, int count) {
            return int(std::clamp(std::floor(v / TileSize), 0.0, double(count - 1)));
        };
        x0 = cell(b.l, tx);
        x1 = cell(b.r, tx);
        y0 = cell(b.t, ty);
        y1 = cell(b.b, ty);
        return true;
    };
    for (int32_t i = 0; i < n; ++i) {
        const TcrackPathA &p = CrackPaths.cp[i];
        const int32_t nodes = NodeCount(p);
        const uint64_t hash = m_paths[size_t(i)];

        const auto mark = [&](const TBox &box) {
            int x0, y0, x1, y1;
            if (!tileSpan(box, x0, y0, x1, y1))
                return;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const int t = y * tx + x;
                    if (m_stamp[size_t(t)] == i)
                        continue;
                    m_stamp[size_t(t)] = i;
                    m_next[size_t(t)] = Chain(m_next[size_t(t)], hash);
                    m_touch.emplace_back(t, i);
                }
        };
        const TBox whole = PathBox(p, zero, 1.0f, reach);
        int x0, y0, x1, y1;
        if (!tileSpan(whole, x0, y0, x1, y1))
            continue;
        if ((x1 - x0 + 1) * (y1 - y0 + 1) <= 4 || !std::isfinite(whole.l) || !std::isfinite(whole.t) ||
            !std::isfinite(whole.r) || !std::isfinite(whole.b)) {
            mark(whole);
            continue;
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

    std::vector<int> slot(static_cast<size_t>(nt), -1);
    int dirty = 0;
    if (!full)
        for (int t = 0; t < nt; ++t)
            if (m_next[size_t(t)] != m_tiles[size_t(t)])
                slot[size_t(t)] = dirty++;

    QRect changed;
    if (full || dirty * 2 > nt) {
        DrawCrackPathsBanded(Bmp, zero, 1.0f);
        m_redrawn = nt;
        changed = Bmp.rect();
    } else if (dirty > 0) {
        std::vector<std::vector<int32_t>> paths(static_cast<size_t>(dirty));
        for (const auto &[t, i] : m_touch)
            if (slot[size_t(t)] >= 0)
                paths[size_t(slot[size_t(t)])].push_back(i);
        uchar *bits = Bmp.bits();
        TCornerPixels corners(Bmp, bits);
        TPartPainter painter(bits, Bmp, zero, 1.0f, reach);
        for (int t = 0; t < nt; ++t) {
            if (slot[size_t(t)] < 0)
                continue;
            const QRect tile = QRect((t % tx) * TileSize, (t / tx) * TileSize, TileSize, TileSize) & Bmp.rect();
            painter.Paint(tile, [&](auto draw) {
                for (int32_t i : paths[size_t(slot[size_t(t)])])
                    draw(CrackPaths.cp[i]);
            });
            corners.Painted(tile);
            changed |= tile;
        }
        m_redrawn = dirty;
    }

    m_tiles.swap(m_next);
    m_key = Bmp.cacheKey();
    m_look = look;
    m_valid = true;
    return changed;
}
