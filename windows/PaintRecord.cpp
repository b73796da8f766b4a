/*
 * Records what a paint function draws as a list of commands, then compares two such lists to find
 * the device area that changed between them. Record hands a QPainter to a private device whose
 * engine turns each drawing call into a TPaintCommand. Each command carries a hash of the painter
 * state, the kind of call, the transform and the geometry, plus the rectangle its pixels can
 * reach. ChangedSince skips the common head and tail of two records and unions the reach of what
 * differs between them. Uncut grows a repaint area until no command marked Whole straddles its
 * edge.
 */
#include "PaintRecord.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Half the side of the rectangle that stands for a reach that cannot be computed; once OnDevice
// clips it to Whole, it covers all of Whole.
constexpr double Everywhere = 1e12;

const QRectF &Unknown()
{
    static const QRectF all(-Everywhere, -Everywhere, 2 * Everywhere, 2 * Everywhere);
    return all;
}

// A 64-bit running hash: each Add mixes one value into h, so equal sequences of values give equal
// keys.
struct THash {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    THash &Add(uint64_t v)
    {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return *this;
    }
    THash &Add(double v) { return Add(std::bit_cast<uint64_t>(v)); }
    // The int is widened through uint32_t, so a negative value hashes as its 32-bit pattern, not
    // as a sign-extended one.
    THash &Add(int v) { return Add(uint64_t(uint32_t(v))); }
    THash &Add(const QPointF &p) { return Add(p.x()).Add(p.y()); }
    THash &Add(const QRectF &r) { return Add(r.x()).Add(r.y()).Add(r.width()).Add(r.height()); }
    // The length is added next to qHash's value, so strings that share a qHash value but differ in
    // length still differ.
    THash &Add(const QString &s) { return Add(uint64_t(qHash(s))).Add(int(s.size())); }
    THash &Add(const QColor &c) { return Add(uint64_t(c.rgba64())).Add(int(c.spec())); }
    THash &Add(const QTransform &t)
    {
        for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
            Add(v);
        return *this;
    }
    THash &Add(const QBrush &b)
    {
        Add(int(b.style())).Add(b.color()).Add(b.transform());
        if (!b.textureImage().isNull())
            Add(uint64_t(b.textureImage().cacheKey()));
        if (const QGradient *g = b.gradient()) {
            Add(int(g->type())).Add(int(g->spread())).Add(int(g->coordinateMode()));
            for (const QGradientStop &s : g->stops())
                Add(s.first).Add(s.second);
            // The geometry of a gradient is not compared: it never counts as the same.
            Add(uint64_t(reinterpret_cast<uintptr_t>(g)));
        }
        return *this;
    }
    THash &Add(const QPen &p)
    {
        Add(int(p.style())).Add(p.widthF()).Add(int(p.capStyle())).Add(int(p.joinStyle())).Add(p.miterLimit());
        Add(int(p.isCosmetic())).Add(p.dashOffset()).Add(p.brush());
        for (double d : p.dashPattern())
            Add(d);
        return *this;
    }
    THash &Add(const QPainterPath &path)
    {
        // The element count goes in first, so a path that is a prefix of another does not hash the
        // same.
        Add(int(path.fillRule())).Add(int(path.elementCount()));
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            Add(int(e.type)).Add(e.x).Add(e.y);
        }
        return *this;
    }
};

class TRecordEngine final : public QPaintEngine {
public:
    // With AllFeatures the painter passes its calls here as they are, so each one is recorded
    // once, in the painter's own terms.
    TRecordEngine(std::vector<TPaintCommand> &Out, double DeviceScale)
        : QPaintEngine(QPaintEngine::AllFeatures), m_out(Out), m_deviceScale(DeviceScale)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &s) override
    {
        const QPaintEngine::DirtyFlags f = s.state();
        if (f & DirtyPen)
            m_pen = s.pen();
        if (f & DirtyBrush)
            m_brush = s.brush();
        if (f & DirtyBrushOrigin)
            m_brushOrigin = s.brushOrigin();
        if (f & DirtyBackground)
            m_background = s.backgroundBrush();
        if (f & DirtyBackgroundMode)
            m_bgMode = s.backgroundMode();
        if (f & DirtyFont)
            m_font = s.font();
        if (f & DirtyHints)
            m_hints = int(s.renderHints());
        if (f & DirtyCompositionMode)
            m_composition = int(s.compositionMode());
        if (f & DirtyOpacity)
            m_opacity = s.opacity();
        // Any clip change is hashed afresh from the painter's current clip path and transform,
        // with enabled state alone when there is no clipping.
        if (f & (DirtyClipEnabled | DirtyClipRegion | DirtyClipPath)) {
            // Whatever the clip is now, the painter tells it whole.
            THash c;
            c.Add(int(s.isClipEnabled()));
            if (const QPainter *p = s.painter(); p && p->hasClipping())
                c.Add(p->clipPath()).Add(p->transform());
            m_clip = c.h;
        }
        // Zero marks the state key stale, so the next Begin hashes the whole state again.
        m_stateKey = 0;
    }

    void drawRects(const QRectF *rects, int n) override
    {
        // Begin's argument tells the call kinds apart, so a rectangle and an ellipse with the same
        // numbers get different keys.
        THash k = Begin(1);
        std::vector<QPointF> corners;
        corners.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            k.Add(rects[i]);
            corners.push_back(rects[i].topLeft());
            corners.push_back(rects[i].bottomRight());
        }
        Emit(k, Points(corners.data(), int(corners.size())), true, true);
    }
    void drawLines(const QLineF *lines, int n) override
    {
        THash k = Begin(2);
        std::vector<QPointF> ends;
        ends.reserve(size_t(n) * 2);
        for (int i = 0; i < n; ++i) {
            k.Add(lines[i].p1()).Add(lines[i].p2());
            ends.push_back(lines[i].p1());
            ends.push_back(lines[i].p2());
        }
        Emit(k, Points(ends.data(), int(ends.size())), true);
    }
    void drawEllipse(const QRectF &r) override { Emit(Begin(3).Add(r), r.normalized(), true, true); }
    void drawPath(const QPainterPath &path) override
    {
        // The control point rectangle always contains the curve, so it serves as a bound without
        // flattening the path.
        Emit(Begin(4).Add(path), path.controlPointRect(), true, true);
    }
    void drawPoints(const QPointF *pts, int n) override
    {
        THash k = Begin(5);
        for (int i = 0; i < n; ++i)
            k.Add(pts[i]);
        Emit(k, Points(pts, n), true);
    }
    void drawPolygon(const QPointF *pts, int n, PolygonDrawMode mode) override
    {
        THash k = Begin(6).Add(int(mode));
        for (int i = 0; i < n; ++i)
            k.Add(pts[i]);
        // A polyline is only stroked, so its brush is not filled and does not make it Whole.
        Emit(k, Points(pts, n), true, mode != PolylineMode);
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        // Images are neither stroked nor filled: they reach only their target rectangle and are
        // never Whole.
        Emit(Begin(7).Add(r).Add(sr).Add(uint64_t(pm.cacheKey())), r.normalized(), false);
    }
    void drawImage(const QRectF &r, const QImage &img, const QRectF &sr, Qt::ImageConversionFlags flags) override
    {
        Emit(Begin(8).Add(r).Add(sr).Add(uint64_t(img.cacheKey())).Add(int(flags)), r.normalized(), false);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pm, const QPointF &s) override
    {
        Emit(Begin(9).Add(r).Add(s).Add(uint64_t(pm.cacheKey())), r.normalized(), false);
    }
    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        THash k = Begin(10).Add(p).Add(ti.text()).Add(ti.font().key()).Add(int(ti.renderFlags()));
        k.Add(ti.width()).Add(ti.ascent()).Add(ti.descent());
        // Glyphs may overhang their advance and their line: a margin of the line's height.
        const double a = ti.ascent(), d = ti.descent(), m = a + d;
        // For example, ascent 10 and descent 3 give m = 13, so a run at (0, 20) of width 50 gets
        // the box (-13, -3, 76, 39).
        const QRectF box(p.x() - m, p.y() - a - m, ti.width() + 2 * m, a + d + 2 * m);
        Emit(k, box, false);
    }

private:
    // An empty list gives a null rectangle; otherwise it is the bounding box of the points.
    static QRectF Points(const QPointF *pts, int n)
    {
        if (n < 1)
            return QRectF();
        double l = pts[0].x(), r = l, t = pts[0].y(), b = t;
        for (int i = 1; i < n; ++i) {
            l = std::min(l, pts[i].x());
            r = std::max(r, pts[i].x());
            t = std::min(t, pts[i].y());
            b = std::max(b, pts[i].y());
        }
        return QRectF(QPointF(l, t), QPointF(r, b));
    }

    QTransform Combined() const
    {
        const QPainter *p = painter();
        return p ? p->combinedTransform() : QTransform();
    }

    THash Begin(int what)
    {
        if (m_stateKey == 0) {
            THash s;
            s.Add(m_pen).Add(m_brush).Add(m_brushOrigin).Add(m_background).Add(int(m_bgMode));
            s.Add(m_font.key()).Add(m_hints).Add(m_composition).Add(m_opacity).Add(m_clip);
            // Setting the low bit keeps a computed key nonzero, so it is not taken for stale and
            // hashed again on every call.
            m_stateKey = s.h | 1;
        }
        THash k;
        k.Add(m_stateKey).Add(what).Add(Combined());
        return k;
    }

    // Box: the shape's control points in the painter's coordinates. Filled:
    // the shape is filled with the brush when the brush has a style.
    void Emit(const THash &k, const QRectF &Box, bool Stroked, bool Filled = false)
    {
        // The reach is the box mapped into device coordinates and widened by the pen. Pixels holds
        // a margin in device pixels for pens that do not scale.
        const QTransform t = Combined();
        QRectF reach = t.mapRect(Box);
        double pixels = 0;
        bool whole = Filled && m_brush.style() != Qt::NoBrush;
        if (Stroked && m_pen.style() != Qt::NoPen) {
            // Square caps reach out diagonally, miter joins up to their limit.
            double spread = std::sqrt(2.0);
            // With a 4-unit pen and the default miter limit of 2, spread is 2 and half is 4. With
            // a round join, half is 4 × 1.414 ≈ 2.83.
            if (m_pen.joinStyle() == Qt::MiterJoin || m_pen.joinStyle() == Qt::SvgMiterJoin)
                spread = std::max(spread, m_pen.miterLimit());
            const double half = m_pen.widthF() / 2.0 * spread;
            // s is the larger scale of the transform's two axes, so the growth covers the pen
            // along either axis.
            const double s = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
            // Only a pen of at most one device pixel is drawn by the thin-line
            // stroker, which cuts lines at the device's bounds, never at the clip's.
            const bool straight = t.m12() == 0.0 && t.m21() == 0.0;
            // A cosmetic or zero-width pen keeps its width in device pixels, so it goes into
            // Pixels instead of growing the mapped reach.
            if (m_pen.isCosmetic() || m_pen.widthF() == 0.0) {
                pixels = std::max(half, 1.0);
                whole = whole || m_pen.widthF() > 1.0;
            } else {
                const double grow = half * s;
                reach.adjust(-grow, -grow, grow, grow);
                whole = whole || !straight || m_pen.widthF() * s * m_deviceScale > 1.0;
            }
        }
        // An infinite or NaN bound, from a degenerate transform or huge numbers, makes the command
        // reach everywhere.
        if (!std::isfinite(reach.left()) || !std::isfinite(reach.top()) || !std::isfinite(reach.right()) ||
            !std::isfinite(reach.bottom()) || !std::isfinite(pixels))
            reach = Unknown();
        TPaintCommand c;
        // Reach and Pixels go into the key, so an equal call under a different transform or pen
        // margin never compares equal.
        c.Key = THash(k).Add(reach).Add(pixels).h;
        c.Reach = reach;
        c.Pixels = pixels;
        c.Whole = whole;
        m_out.push_back(c);
    }

    std::vector<TPaintCommand> &m_out;
    double m_deviceScale;
    QPen m_pen;
    QBrush m_brush;
    QPointF m_brushOrigin;
    QBrush m_background;
    Qt::BGMode m_bgMode = Qt::TransparentMode;
    QFont m_font;
    int m_hints = 0;
    int m_composition = 0;
    double m_opacity = 1.0;
    uint64_t m_clip = 0;
    uint64_t m_stateKey = 0;
};

class TRecordDevice final : public QPaintDevice {
public:
    TRecordDevice(std::vector<TPaintCommand> &Out, double DeviceScale, int DpiX, int DpiY)
        : m_engine(Out, DeviceScale), m_dpiX(DpiX), m_dpiY(DpiY)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        // 2^24 pixels a side, so nothing drawn is cut by the device's bounds. At 96 dpi its width
        // in millimetres is 16777216 × 25.4 / 96 ≈ 4438819.
        constexpr int Side = 1 << 24;
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return Side;
        case PdmWidthMM:
            return int(double(Side) * 25.4 / m_dpiX);
        case PdmHeightMM:
            return int(double(Side) * 25.4 / m_dpiY);
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine is const but must hand out the engine the painter writes
    // through.
    mutable TRecordEngine m_engine;
    int m_dpiX, m_dpiY;
};

// Where a command's pixels lie on the device, within Whole.
QRect OnDevice(const TPaintCommand &c, const QTransform &ToDevice, const QRect &Whole)
{
    // Antialiased edges and rounding reach a pixel past the shape.
    const double g = c.Pixels + 2.0;
    // Example: Pixels 0 pads a reach of (10, 10, 5, 5) to (8, 8, 9, 9), before it is clipped to
    // Whole and rounded outward to whole pixels.
    const QRectF r = ToDevice.mapRect(c.Reach).adjusted(-g, -g, g, g) & QRectF(Whole);
    return r.isEmpty() ? QRect() : r.toAlignedRect() & Whole;
}

}  // namespace

void TPaintRecord::Record(const std::function<void(QPainter &)> &Paint, double DeviceScale, int DpiX, int DpiY)
{
    m_commands.clear();
    // A scale that is not positive becomes 1. The dpi is at least 1, so metric never divides by
    // zero.
    TRecordDevice device(m_commands, DeviceScale > 0.0 ? DeviceScale : 1.0, std::max(DpiX, 1), std::max(DpiY, 1));
    QPainter painter(&device);
    Paint(painter);
    painter.end();
    // Commands are appended while Paint runs; the record counts as valid only after the painter
    // has ended.
    m_valid = true;
}

// Returns Whole when either record is invalid, and an empty rectangle when every command matches.
// Example: ABCD against AXD gives head 1 and tail 1, so B, C and X are unioned.
QRect TPaintRecord::ChangedSince(const TPaintRecord &Other, const QTransform &ToDevice, const QRect &Whole) const
{
    if (!m_valid || !Other.m_valid)
        return Whole;
    const auto &a = m_commands, &b = Other.m_commands;
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    size_t tail = 0;
    // head never exceeds either size, so these subtractions cannot wrap.
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    QRect changed;
    for (const std::vector<TPaintCommand> *list : {&a, &b})
        for (size_t i = head; i + tail < list->size(); ++i)
            changed |= OnDevice((*list)[i], ToDevice, Whole);
    return changed;
}

// An invalid record returns Whole for any area that is not empty, since nothing is known about
// what is painted.
QRect TPaintRecord::Uncut(const QRect &Area, const QTransform &ToDevice, const QRect &Whole) const
{
    QRect area = Area & Whole;
    if (!m_valid)
        return area.isEmpty() ? area : Whole;
    // The loop runs until a pass adds nothing, because a command taken in can widen the area onto
    // further Whole commands.
    for (bool grown = !area.isEmpty(); grown;) {
        grown = false;
        for (const TPaintCommand &c : m_commands) {
            if (!c.Whole)
                continue;
            const QRect r = OnDevice(c, ToDevice, Whole);
            if (r.intersects(area) && !area.contains(r)) {
                area |= r;
                grown = true;
            }
        }
    }
    return area;
}
