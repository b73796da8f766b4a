#include "ooRegionTrace.h"

#include "OOBasic2026.h"
#include "ooGlassCrack.h"

#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

Tsimplepathgroup SimplePaths;
TGiantPolyGroup Regions;

namespace {

// Kept as doubles: a single-precision distance is compared by its value, so a
// distance of exactly 0.01f (just below 0.01) still joins.
constexpr double StartLinkTolerance = 0.0001;  // a junction at a candidate's P0
constexpr double EndLinkTolerance = 0.01;      // a junction at a candidate's P1, and a closed walk
constexpr float BoundMargin = 20.0f;

// Grid cells are wider than any tolerance that a junction query uses: 0.01, and
// the relative point equality, which stays below 1.25 for coordinates up to 1e6.
constexpr double CellSize = 4.0;
constexpr float GridLimit = 1.0e6f;

int32_t SimplePathCount() { return std::clamp(SimplePaths.ct, 0, MaxSimplePaths); }

int32_t NodeCount(const TcrackPathA &Path) { return std::clamp(Path.ct, 0, MaxPathNodes); }

bool OnGrid(TPointF p)
{
    return std::isfinite(p.X) && std::isfinite(p.Y) && std::fabs(p.X) <= GridLimit &&
           std::fabs(p.Y) <= GridLimit;
}

int32_t CellOf(float v) { return int32_t(std::floor(double(v) / CellSize)); }

uint64_t CellKey(int32_t cx, int32_t cy) { return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy); }

// Runs Visit(k) for every path that a query at C must consider, in ascending order.
template <class F>
void ForEachNearEnd(TPointF C, const TSimplePathEnds *Ends, F &&Visit)
{
    static thread_local std::vector<int32_t> near;
    if (Ends && Ends->Near(C, near)) {
        for (int32_t k : near)
            Visit(k);
        return;
    }
    const int32_t n = SimplePathCount();
    for (int32_t k = 0; k < n; ++k)
        Visit(k);
}

// Marks the (path, end) states that a walk has been in, without clearing per walk.
class TWalkStates {
public:
    void Begin()
    {
        if (++stamp == 0) {
            std::fill(std::begin(seen), std::end(seen), 0u);
            stamp = 1;
        }
    }
    // True when the state was already visited in this walk.
    bool Visit(int32_t id, int32_t end)
    {
        uint32_t &s = seen[size_t(id) * 2 + size_t(end)];
        if (s == stamp)
            return true;
        s = stamp;
        return false;
    }

private:
    uint32_t seen[MaxSimplePaths * 2] = {};
    uint32_t stamp = 0;
};

TWalkStates &WalkStates()
{
    static TWalkStates states;
    return states;
}

bool AppendPathNodes(TGiantPoly &Poly, int32_t Id, bool Forward)
{
    const TcrackPathA &cp = CrackPaths.cp[Id];
    const int32_t n = NodeCount(cp);
    if (Poly.ct + n > MaxGiantPolyPoints)
        return false;
    if (Forward) {
        for (int32_t j = 0; j < n; ++j)
            Poly.P[Poly.ct++] = cp.pn[j].Pos;
    } else {
        for (int32_t j = n - 1; j >= 0; --j)
            Poly.P[Poly.ct++] = cp.pn[j].Pos;
    }
    return true;
}

void ResetPoly(TGiantPoly &Poly)
{
    Poly.ct = 0;
    Poly.bound = TRectF();
    Poly.boundex = TRectF();
    Poly.Selected = false;
}

// Appends a copy of the points in use; false when Regions is full.
bool AppendRegion(TGiantPoly &Poly)
{
    if (Regions.CT < 0 || Regions.CT >= MaxRegions)
        return false;
    Poly.bound = GiantPolyBounds(Poly);
    Poly.boundex = Poly.bound.Grown(BoundMargin);
    TGiantPoly &dst = Regions.GP[Regions.CT];
    std::copy(Poly.P, Poly.P + Poly.ct, dst.P);
    dst.ct = Poly.ct;
    dst.bound = Poly.bound;
    dst.boundex = Poly.boundex;
    dst.Selected = Poly.Selected;
    ++Regions.CT;
    return true;
}

TGiantPoly &ScratchPoly()
{
    static TGiantPoly poly;
    return poly;
}

TPathUseage &ScratchUsage()
{
    static TPathUseage usage;
    return usage;
}

}  // namespace

TSimplePathEnds::TSimplePathEnds(const Tsimplepathgroup &Group) : group(Group)
{
    count = std::clamp(Group.ct, 0, MaxSimplePaths);
    cells.reserve(size_t(count) * 2);
    for (int32_t k = 0; k < count; ++k) {
        for (const TPointF &p : {Group.sp[k].P0, Group.sp[k].P1}) {
            if (OnGrid(p))
                cells.push_back({CellKey(CellOf(p.X), CellOf(p.Y)), k});
            else if (outside.empty() || outside.back() != k)
                outside.push_back(k);
        }
    }
    std::sort(cells.begin(), cells.end(), [](const Entry &a, const Entry &b) {
        return a.key != b.key ? a.key < b.key : a.id < b.id;
    });
}

bool TSimplePathEnds::Near(TPointF C, std::vector<int32_t> &Out) const
{
    Out.clear();
    if (!OnGrid(C))
        return false;
    const int32_t cx = CellOf(C.X);
    const int32_t cy = CellOf(C.Y);
    for (int32_t dx = -1; dx <= 1; ++dx) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            const uint64_t key = CellKey(cx + dx, cy + dy);
            auto it = std::lower_bound(cells.begin(), cells.end(), key,
                                       [](const Entry &e, uint64_t k) { return e.key < k; });
            for (; it != cells.end() && it->key == key; ++it)
                Out.push_back(it->id);
        }
    }
    Out.insert(Out.end(), outside.begin(), outside.end());
    std::sort(Out.begin(), Out.end());
    Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
    return true;
}

void ClearRegionGroups()
{
    SimplePaths.ct = 0;
    Regions.CT = 0;
}

void BuildSimplePaths(Tsimplepathgroup &Group)
{
    const int32_t n = std::clamp(CrackPaths.ct, 0, MaxCrackPaths);
    Group.ct = n;
    for (int32_t i = 0; i < n; ++i) {
        const TcrackPathA &cp = CrackPaths.cp[i];
        // A path of the drawing has at least two nodes; a shorter one reads its own nodes only.
        const int32_t last = std::max(NodeCount(cp), 1) - 1;
        Tsimplepath s;
        s.P0 = cp.pn[0].Pos;
        s.p01 = cp.pn[std::min(1, last)].Pos;
        s.P1 = cp.pn[last].Pos;
        s.p11 = cp.pn[std::max(last - 1, 0)].Pos;
        s.isborder = cp.IsBorder;
        s.enabled = true;
        s.forwarduseable = true;
        s.backwarduseable = true;
        s.IsSingleHead = false;
        s.Marched = false;
        Group.sp[i] = s;
    }
}

Tsimplepathgroup BuildSimplePaths()
{
    Tsimplepathgroup g;
    BuildSimplePaths(g);
    return g;
}

double AngleAt(TPointF P0, TPointF C, TPointF P1)
{
    const double ax = double(P0.X) - double(C.X);
    const double ay = double(P0.Y) - double(C.Y);
    const double bx = double(P1.X) - double(C.X);
    const double by = double(P1.Y) - double(C.Y);
    double a = std::atan2(-(ax * by - ay * bx), ax * bx + ay * by) * 180.0 / std::numbers::pi;
    if (a < 0.0)
        a += 360.0;
    return a;
}

TSPlinkResult FindLinkedSimplePath(int32_t Spid, int32_t End, const TSimplePathEnds *Ends)
{
    TSPlinkResult r;
    if (Spid < 0 || Spid >= SimplePathCount())
        return r;
    const Tsimplepath &s = SimplePaths.sp[Spid];
    const TPointF C = End == 1 ? s.P1 : s.P0;
    const TPointF Q = End == 1 ? s.p11 : s.p01;
    float best = 360.0f;
    bool have = false;
    ForEachNearEnd(C, Ends, [&](int32_t k) {
        if (k == Spid)
            return;
        const Tsimplepath &c = SimplePaths.sp[k];
        if (!c.enabled)
            return;
        // The candidate's end Linked (0 = P0, 1 = P1), when it meets C within Tolerance.
        const auto consider = [&](int32_t Linked, TPointF End, TPointF Next, double Tolerance) {
            if (!(double(SingleDistance(C, End)) < Tolerance))
                return;
            const float a = float(AngleAt(Q, C, Next));
            if (a < best) {
                best = a;
                have = true;
                r.spid = k;
                r.LinkedP = Linked;
                r.FreeP = 1 - Linked;
            }
        };
        consider(0, c.P0, c.p01, StartLinkTolerance);
        consider(1, c.P1, c.p11, EndLinkTolerance);
    });
    if (have) {
        const Tsimplepath &c = SimplePaths.sp[r.spid];
        r.found = r.LinkedP == 0 ? c.forwarduseable : c.backwarduseable;
    }
    return r;
}

void MarkSingleHeads(const TSimplePathEnds *Ends)
{
    const int32_t n = SimplePathCount();
    for (int32_t k = 0; k < n; ++k) {
        Tsimplepath &s = SimplePaths.sp[k];
        s.IsSingleHead =
            !(FindLinkedSimplePath(k, 0, Ends).found && FindLinkedSimplePath(k, 1, Ends).found);
        if (PointsEqual(s.P0, s.P1))
            s.IsSingleHead = false;
    }
}

void DisableSingleHeads()
{
    const int32_t n = SimplePathCount();
    for (int32_t k = 0; k < n; ++k)
        if (SimplePaths.sp[k].IsSingleHead)
            SimplePaths.sp[k].enabled = false;
}

bool PathUsageContains(int32_t Id, const TPathUseage &Usage)
{
    const int32_t n = std::clamp(Usage.count, 0, MaxPathUsage);
    for (int32_t i = 0; i < n; ++i)
        if (Usage.PU[i].id == Id)
            return true;
    return false;
}

bool RegionContainsOtherPath(const TGiantPoly &Poly, const TPathUseage &Usage, const TSimplePathEnds *Ends)
{
    const int32_t nu = std::clamp(Usage.count, 0, MaxPathUsage);
    const int32_t np = SimplePathCount();
    for (int32_t u = 0; u < nu; ++u) {
        const int32_t id = Usage.PU[u].id;
        if (id < 0 || id >= np)
            continue;
        for (const TPointF C : {SimplePaths.sp[id].P0, SimplePaths.sp[id].P1}) {
            bool hit = false;
            ForEachNearEnd(C, Ends, [&](int32_t k) {
                if (hit)
                    return;
                const Tsimplepath &o = SimplePaths.sp[k];
                const bool atStart = PointsEqual(o.P0, C);
                const bool atEnd = PointsEqual(o.P1, C);
                if (!atStart && !atEnd)
                    return;
                if (PathUsageContains(k, Usage))
                    return;
                if ((atStart && PointInGiantPoly(o.p01, Poly)) || (atEnd && PointInGiantPoly(o.p11, Poly)))
                    hit = true;
            });
            if (hit)
                return true;
        }
    }
    return false;
}

TWalkEnd WalkRegion(int32_t Spid, bool Forward, TGiantPoly &Poly, TPathUseage &Usage, const TSimplePathEnds *Ends)
{
    ResetPoly(Poly);
    Usage.count = 0;
    if (Spid < 0 || Spid >= SimplePathCount())
        return TWalkEnd::NoLink;
    Usage.PU[Usage.count++] = {Spid, Forward ? 1 : 2};
    AppendPathNodes(Poly, Spid, Forward);
    const TPointF start = Forward ? SimplePaths.sp[Spid].P0 : SimplePaths.sp[Spid].P1;
    int32_t current = Spid;
    int32_t end = Forward ? 1 : 0;
    TWalkStates &states = WalkStates();
    states.Begin();
    states.Visit(current, end);
    for (;;) {
        const TSPlinkResult L = FindLinkedSimplePath(current, end, Ends);
        if (!L.found)
            return TWalkEnd::NoLink;
        current = L.spid;
        end = L.FreeP;
        const bool forward = end == 1;
        if (Usage.count >= MaxPathUsage || !AppendPathNodes(Poly, current, forward))
            return TWalkEnd::TooLong;
        Usage.PU[Usage.count++] = {current, forward ? 1 : 2};
        const TPointF E = forward ? SimplePaths.sp[current].P1 : SimplePaths.sp[current].P0;
        if (double(SingleDistance(start, E)) < EndLinkTolerance)
            return TWalkEnd::Closed;
        // Nothing changes during a walk, so a state seen before repeats forever.
        if (states.Visit(current, end))
            return TWalkEnd::Cycling;
    }
}

int32_t TraceRegions(int32_t Spid, const TSimplePathEnds *Ends)
{
    if (Spid < 0 || Spid >= SimplePathCount())
        return 0;
    // A full group takes no more regions, and a dropped walk changes no flag.
    if (Regions.CT >= MaxRegions)
        return 0;
    TGiantPoly &poly = ScratchPoly();
    TPathUseage &usage = ScratchUsage();
    int32_t count = 0;
    for (const bool forward : {true, false}) {
        const Tsimplepath &s = SimplePaths.sp[Spid];
        if (!(forward ? s.forwarduseable : s.backwarduseable))
            continue;
        if (WalkRegion(Spid, forward, poly, usage, Ends) != TWalkEnd::Closed)
            continue;
        if (RegionContainsOtherPath(poly, usage, Ends))
            continue;
        if (!AppendRegion(poly))
            continue;
        for (int32_t u = 0; u < usage.count; ++u) {
            Tsimplepath &p = SimplePaths.sp[usage.PU[u].id];
            if (usage.PU[u].side == 1)
                p.forwarduseable = false;
            else
                p.backwarduseable = false;
        }
        ++count;
    }
    const TcrackPathA &cp = CrackPaths.cp[Spid];
    const int32_t n = NodeCount(cp);
    if (count == 0 && n >= 1 && PointsEqual(cp.pn[0].Pos, cp.pn[n - 1].Pos)) {
        ResetPoly(poly);
        AppendPathNodes(poly, Spid, true);
        AppendRegion(poly);
    }
    return count;
}

int32_t BuildRegionsFromCrackPaths(TLineSink *Memo, bool UseEndIndex)
{
    Regions.CT = 0;
    BuildSimplePaths(SimplePaths);
    std::optional<TSimplePathEnds> index;
    if (UseEndIndex)
        index.emplace(SimplePaths);
    const TSimplePathEnds *ends = index ? &*index : nullptr;
    MarkSingleHeads(ends);
    DisableSingleHeads();
    const int32_t n = SimplePathCount();
    for (int32_t i = 0; i < n; ++i) {
        const Tsimplepath &s = SimplePaths.sp[i];
        if (s.isborder || !s.enabled || !(s.forwarduseable || s.backwarduseable))
            continue;
        const int32_t added = TraceRegions(i, ends);
        if (Memo)
            Memo->Append(QString::asprintf("id %d Region %d", i, added));
    }
    if (Memo)
        Memo->Append(QStringLiteral("Total") + QString::number(Regions.CT));
    return Regions.CT;
}

TGiantPoly InitGiantPoly()
{
    TGiantPoly p;
    ResetPoly(p);
    return p;
}

TRectF GiantPolyBounds(const TGiantPoly &Poly)
{
    const int32_t n = std::clamp(Poly.ct, 0, MaxGiantPolyPoints);
    if (n < 1)
        return TRectF(0, 0, 0, 0);
    TRectF r(Poly.P[0].X, Poly.P[0].Y, Poly.P[0].X, Poly.P[0].Y);
    for (int32_t i = 1; i < n; ++i) {
        r.Left = std::min(r.Left, Poly.P[i].X);
        r.Top = std::min(r.Top, Poly.P[i].Y);
        r.Right = std::max(r.Right, Poly.P[i].X);
        r.Bottom = std::max(r.Bottom, Poly.P[i].Y);
    }
    return r;
}

bool PointInGiantPoly(TPointF P, const TGiantPoly &Poly)
{
    const int32_t n = std::clamp(Poly.ct, 0, MaxGiantPolyPoints);
    if (n < 3)
        return false;
    const double px = P.X;
    const double py = P.Y;
    bool inside = false;
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = Poly.P[i].X, yi = Poly.P[i].Y;
        const double xj = Poly.P[j].X, yj = Poly.P[j].Y;
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

int32_t FindRegionAt(TPointF P)
{
    const int32_t n = std::clamp(Regions.CT, 0, MaxRegions);
    for (int32_t i = 0; i < n; ++i)
        if (Regions.GP[i].boundex.Contains(P) && PointInGiantPoly(P, Regions.GP[i]))
            return i;
    return -1;
}

void SelectRegion(int32_t Index)
{
    const int32_t n = std::clamp(Regions.CT, 0, MaxRegions);
    if (n == 0)
        return;
    for (int32_t i = 0; i < n; ++i)
        Regions.GP[i].Selected = false;
    if (Index >= 0 && Index < n)
        Regions.GP[Index].Selected = true;
}

void ClearRegionSelection()
{
    const int32_t n = std::clamp(Regions.CT, 0, MaxRegions);
    for (int32_t i = 0; i < n; ++i)
        Regions.GP[i].Selected = false;
}

TGiantPoly OffsetGiantPoly(const TGiantPoly &Src, TPointF Offset)
{
    TGiantPoly r = Src;
    const int32_t n = std::clamp(r.ct, 0, MaxGiantPolyPoints);
    for (int32_t i = 0; i < n; ++i) {
        r.P[i].X += Offset.X;
        r.P[i].Y += Offset.Y;
    }
    r.bound = TRectF(r.bound.Left + Offset.X, r.bound.Top + Offset.Y, r.bound.Right + Offset.X,
                     r.bound.Bottom + Offset.Y);
    r.boundex = TRectF(r.boundex.Left + Offset.X, r.boundex.Top + Offset.Y, r.boundex.Right + Offset.X,
                       r.boundex.Bottom + Offset.Y);
    return r;
}

TGiantPoly ScaleGiantPoly(const TGiantPoly &Src, float Factor)
{
    TGiantPoly r = Src;
    const int32_t n = std::clamp(r.ct, 0, MaxGiantPolyPoints);
    for (int32_t i = 0; i < n; ++i) {
        r.P[i].X *= Factor;
        r.P[i].Y *= Factor;
    }
    r.bound = TRectF(r.bound.Left * Factor, r.bound.Top * Factor, r.bound.Right * Factor, r.bound.Bottom * Factor);
    r.boundex = TRectF(r.boundex.Left * Factor, r.boundex.Top * Factor, r.boundex.Right * Factor,
                       r.boundex.Bottom * Factor);
    return r;
}

void DrawSelectedRegions(QPainter &Canvas, TPointF Offset, float Scale)
{
    const int32_t n = std::clamp(Regions.CT, 0, MaxRegions);
    for (int32_t i = 0; i < n; ++i)
        if (Regions.GP[i].Selected)
            DrawGiantPoly(Canvas, Regions.GP[i], Offset, Scale);
}

void DrawGiantPoly(QPainter &Canvas, const TGiantPoly &Poly, TPointF Offset, float Scale)
{
    const int32_t n = std::clamp(Poly.ct, 0, MaxGiantPolyPoints);
    QPolygonF poly;
    poly.reserve(n);
    for (int32_t i = 0; i < n; ++i)
        poly.append(QPointF((Poly.P[i].X + Offset.X) * Scale, (Poly.P[i].Y + Offset.Y) * Scale));
    QPen pen = Canvas.pen();
    const qreal oldWidth = pen.widthF();
    const qreal oldOpacity = Canvas.opacity();
    const QBrush oldBrush = Canvas.brush();
    pen.setStyle(Qt::SolidLine);
    pen.setWidthF(5.0);
    pen.setColor(QColor::fromRgba(DisplayOption.ColorLineRegionSelected));
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setOpacity(0.75);
    Canvas.drawPolygon(poly);
    Canvas.setOpacity(oldOpacity);
    Canvas.setBrush(oldBrush);
    // The thickness comes back; the colour stays the region colour.
    pen.setWidthF(oldWidth);
    Canvas.setPen(pen);
}
