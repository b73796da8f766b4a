#include "ooRegionTrace.h"

#include "OOBasic2026.h"
#include "ooGlassCrack.h"
#include "Threads.h"

#include <QPolygonF>
#include <algorithm>
#include <atomic>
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

// Widest gap between two ends that may still link: 0.01 measured in single
// precision, with room for its rounding.
constexpr double LinkReach = 0.0101;
// Widest gap per coordinate that point equality may accept, relative to the
// coordinate (1.25e-6 with room for rounding), and for coordinates at zero.
constexpr double EqualReach = 1.26e-6;
constexpr double ZeroReach = 1.0e-30;

int32_t SimplePathCount() { return std::clamp(SimplePaths.ct, 0, MaxSimplePaths); }

int32_t NodeCount(const TcrackPathA &Path) { return std::clamp(Path.ct, 0, MaxPathNodes); }

bool Finite(TPointF p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

std::vector<int32_t> &NearScratch()
{
    static thread_local std::vector<int32_t> near;
    return near;
}

// Runs Visit(k) for every path that a query at C must consider, in ascending
// order: by link distance, or by point equality (ByEquality).
template <class F>
void ForEachCandidate(TPointF C, const TSimplePathEnds *Ends, bool ByEquality, F &&Visit)
{
    std::vector<int32_t> &near = NearScratch();
    const bool indexed = Ends && (ByEquality ? Ends->NearEqual(C, near) : (Ends->NearLink(C, near), true));
    if (indexed) {
        for (int32_t k : near)
            Visit(k);
        return;
    }
    const int32_t n = SimplePathCount();
    for (int32_t k = 0; k < n; ++k)
        Visit(k);
}

// Marks entries as seen, without clearing for each new round.
template <size_t N>
class TStamps {
public:
    void Begin()
    {
        if (++stamp == 0) {
            std::fill(std::begin(seen), std::end(seen), 0u);
            stamp = 1;
        }
    }
    // True when the entry was already marked in this round.
    bool Visit(size_t i)
    {
        uint32_t &s = seen[i];
        if (s == stamp)
            return true;
        s = stamp;
        return false;
    }
    bool Seen(size_t i) const { return seen[i] == stamp; }

private:
    uint32_t seen[N] = {};
    uint32_t stamp = 0;
};

// The (path, end) states that a walk has been in.
TStamps<MaxSimplePaths * 2> &WalkStates()
{
    static TStamps<MaxSimplePaths * 2> states;
    return states;
}

// The paths of the walk whose outline is being tested.
TStamps<MaxSimplePaths> &UsedPaths()
{
    static TStamps<MaxSimplePaths> used;
    return used;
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
    const int32_t count = std::clamp(Group.ct, 0, MaxSimplePaths);
    tree.reserve(size_t(count) * 2);
    for (int32_t k = 0; k < count; ++k) {
        for (const TPointF &p : {Group.sp[k].P0, Group.sp[k].P1}) {
            if (Finite(p))
                tree.push_back({p.X, p.Y, k});
            else if (outside.empty() || outside.back() != k)
                outside.push_back(k);
        }
    }
    // Median of each range at its middle, split by x at even depths and by y at odd ones.
    const auto build = [this](auto &&self, size_t lo, size_t hi, bool byY) -> void {
        if (hi - lo < 2)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        std::nth_element(tree.begin() + ptrdiff_t(lo), tree.begin() + ptrdiff_t(mid), tree.begin() + ptrdiff_t(hi),
                         [byY](const Entry &a, const Entry &b) { return byY ? a.y < b.y : a.x < b.x; });
        self(self, lo, mid, !byY);
        self(self, mid + 1, hi, !byY);
    };
    build(build, 0, tree.size(), false);
}

void TSimplePathEnds::Collect(TPointF C, double HalfX, double HalfY, std::vector<int32_t> &Out) const
{
    const double x0 = double(C.X) - HalfX, x1 = double(C.X) + HalfX;
    const double y0 = double(C.Y) - HalfY, y1 = double(C.Y) + HalfY;
    const auto visit = [&](auto &&self, size_t lo, size_t hi, bool byY) -> void {
        if (lo >= hi)
            return;
        const size_t mid = lo + (hi - lo) / 2;
        const Entry &e = tree[mid];
        if (x0 <= e.x && e.x <= x1 && y0 <= e.y && e.y <= y1)
            Out.push_back(e.id);
        const double v = byY ? e.y : e.x;
        if ((byY ? y0 : x0) <= v)
            self(self, lo, mid, !byY);
        if (v <= (byY ? y1 : x1))
            self(self, mid + 1, hi, !byY);
    };
    visit(visit, 0, tree.size(), false);
}

void TSimplePathEnds::NearLink(TPointF C, std::vector<int32_t> &Out) const
{
    Out.clear();
    // An end that is not finite, or a junction that is not, is at no finite distance.
    if (!Finite(C))
        return;
    Collect(C, LinkReach, LinkReach, Out);
    std::sort(Out.begin(), Out.end());
    Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
}

void TSimplePathEnds::AroundLink(TPointF C, std::vector<int32_t> &Out) const
{
    Out.clear();
    if (!Finite(C))
        return;
    Collect(C, 2.0 * LinkReach, 2.0 * LinkReach, Out);
    std::sort(Out.begin(), Out.end());
    Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
}

bool TSimplePathEnds::NearEqual(TPointF C, std::vector<int32_t> &Out) const
{
    Out.clear();
    if (!Finite(C))
        return false;
    Collect(C, std::fabs(double(C.X)) * EqualReach + ZeroReach, std::fabs(double(C.Y)) * EqualReach + ZeroReach,
            Out);
    // An infinite coordinate compares equal to every finite one.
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

namespace {

// The best continuation at one end of Spid, whatever the usability flags:
// found says only whether a candidate exists.
TSPlinkResult BestLink(int32_t Spid, int32_t End, const TSimplePathEnds *Ends)
{
    TSPlinkResult r;
    if (Spid < 0 || Spid >= SimplePathCount())
        return r;
    const Tsimplepath &s = SimplePaths.sp[Spid];
    const TPointF C = End == 1 ? s.P1 : s.P0;
    const TPointF Q = End == 1 ? s.p11 : s.p01;
    float best = 360.0f;
    ForEachCandidate(C, Ends, false, [&](int32_t k) {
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
                r.found = true;
                r.spid = k;
                r.LinkedP = Linked;
                r.FreeP = 1 - Linked;
            }
        };
        consider(0, c.P0, c.p01, StartLinkTolerance);
        consider(1, c.P1, c.p11, EndLinkTolerance);
    });
    return r;
}

// A candidate goes on only in a direction that no region has used yet.
TSPlinkResult Usable(TSPlinkResult r)
{
    if (r.found) {
        const Tsimplepath &c = SimplePaths.sp[r.spid];
        r.found = r.LinkedP == 0 ? c.forwarduseable : c.backwarduseable;
    }
    return r;
}

void FillPoly(TGiantPoly &Poly, const TPathUseage &Usage)
{
    ResetPoly(Poly);
    const int32_t n = std::clamp(Usage.count, 0, MaxPathUsage);
    for (int32_t u = 0; u < n; ++u)
        AppendPathNodes(Poly, Usage.PU[u].id, Usage.PU[u].side == 1);
}

// One walk, recording only the paths it passes; the outline is the
// concatenation of their nodes (FillPoly), made only for a walk that closes.
TWalkEnd Walk(int32_t Spid, bool Forward, TPathUseage &Usage, const TSimplePathEnds *Ends, const TTraceCache *Cache)
{
    Usage.count = 0;
    if (Spid < 0 || Spid >= SimplePathCount())
        return TWalkEnd::NoLink;
    Usage.PU[Usage.count++] = {Spid, Forward ? 1 : 2};
    int32_t points = NodeCount(CrackPaths.cp[Spid]);
    const TPointF start = Forward ? SimplePaths.sp[Spid].P0 : SimplePaths.sp[Spid].P1;
    int32_t current = Spid;
    int32_t end = Forward ? 1 : 0;
    auto &states = WalkStates();
    states.Begin();
    states.Visit(size_t(current) * 2 + size_t(end));
    for (;;) {
        const TSPlinkResult L = Cache ? Cache->Link(current, end) : FindLinkedSimplePath(current, end, Ends);
        if (!L.found)
            return TWalkEnd::NoLink;
        current = L.spid;
        end = L.FreeP;
        const bool forward = end == 1;
        const int32_t n = NodeCount(CrackPaths.cp[current]);
        if (Usage.count >= MaxPathUsage || points + n > MaxGiantPolyPoints)
            return TWalkEnd::TooLong;
        points += n;
        Usage.PU[Usage.count++] = {current, forward ? 1 : 2};
        const TPointF E = forward ? SimplePaths.sp[current].P1 : SimplePaths.sp[current].P0;
        if (double(SingleDistance(start, E)) < EndLinkTolerance)
            return TWalkEnd::Closed;
        // Nothing changes during a walk, so a state seen before repeats forever.
        if (states.Visit(size_t(current) * 2 + size_t(end)))
            return TWalkEnd::Cycling;
    }
}

}  // namespace

TSPlinkResult FindLinkedSimplePath(int32_t Spid, int32_t End, const TSimplePathEnds *Ends)
{
    return Usable(BestLink(Spid, End, Ends));
}

namespace {
void MarkSingleHead(int32_t k, const TSimplePathEnds *Ends)
{
    Tsimplepath &s = SimplePaths.sp[k];
    s.IsSingleHead = !(FindLinkedSimplePath(k, 0, Ends).found && FindLinkedSimplePath(k, 1, Ends).found);
    if (PointsEqual(s.P0, s.P1))
        s.IsSingleHead = false;
}
}  // namespace

void MarkSingleHeads(const TSimplePathEnds *Ends)
{
    const int32_t n = SimplePathCount();
    // A mark depends on the ends and enabled flags alone, which no mark
    // changes: paths are marked on several threads, in small batches taken
    // in turn, so a thread that the system holds back delays little.
    constexpr int32_t Batch = 256;
    const int threads = std::clamp(n / 2048, 1, ThreadCount(0, 8));
    std::atomic<int32_t> next{0};
    OnThreads(threads, [&](int) {
        for (int32_t a = next.fetch_add(Batch); a < n; a = next.fetch_add(Batch))
            for (int32_t k = a; k < std::min(n, a + Batch); ++k)
                MarkSingleHead(k, Ends);
    });
}

void MarkSingleHeadsAfterDeletion(const TSimplePathEnds &Ends, const std::vector<bool> &Before,
                                  const std::vector<bool> &Doomed, const std::vector<TPointF> &GoneEnds)
{
    const int32_t n = SimplePathCount();
    // A deleted path could only have been a candidate at an end near one of its own.
    std::vector<bool> again(size_t(n), false);
    std::vector<int32_t> near;
    for (const TPointF &gone : GoneEnds) {
        Ends.AroundLink(gone, near);
        for (int32_t k : near)
            if (k >= 0 && k < n)
                again[size_t(k)] = true;
    }
    // Survivors keep their order, so the k-th one is the k-th old path not deleted.
    size_t old = 0;
    for (int32_t k = 0; k < n; ++k, ++old) {
        while (old < Doomed.size() && Doomed[old])
            ++old;
        if (again[size_t(k)] || old >= Before.size())
            MarkSingleHead(k, &Ends);
        else
            SimplePaths.sp[k].IsSingleHead = Before[old];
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
    // Membership by mark instead of a search of the list for every candidate.
    auto &used = UsedPaths();
    used.Begin();
    for (int32_t u = 0; u < nu; ++u)
        if (Usage.PU[u].id >= 0 && Usage.PU[u].id < np)
            used.Visit(size_t(Usage.PU[u].id));
    for (int32_t u = 0; u < nu; ++u) {
        const int32_t id = Usage.PU[u].id;
        if (id < 0 || id >= np)
            continue;
        for (const TPointF C : {SimplePaths.sp[id].P0, SimplePaths.sp[id].P1}) {
            bool hit = false;
            ForEachCandidate(C, Ends, true, [&](int32_t k) {
                if (hit || used.Seen(size_t(k)))
                    return;
                const Tsimplepath &o = SimplePaths.sp[k];
                const bool atStart = PointsEqual(o.P0, C);
                const bool atEnd = PointsEqual(o.P1, C);
                if ((atStart && PointInGiantPoly(o.p01, Poly)) || (atEnd && PointInGiantPoly(o.p11, Poly)))
                    hit = true;
            });
            if (hit)
                return true;
        }
    }
    return false;
}

TTraceCache::TTraceCache(const TSimplePathEnds *Ends) : ends(Ends)
{
    const int32_t n = SimplePathCount();
    best.resize(size_t(n) * 2);
    for (int32_t k = 0; k < n; ++k) {
        for (int32_t end = 0; end <= 1; ++end) {
            const TSPlinkResult r = BestLink(k, end, Ends);
            best[size_t(k) * 2 + size_t(end)] = {r.found ? r.spid : -1, r.LinkedP};
        }
    }
}

TSPlinkResult TTraceCache::Link(int32_t Spid, int32_t End) const
{
    TSPlinkResult r;
    const size_t i = size_t(Spid) * 2 + size_t(End == 1);
    if (Spid < 0 || i >= best.size() || best[i].spid < 0)
        return r;
    r.found = true;
    r.spid = best[i].spid;
    r.LinkedP = best[i].linked;
    r.FreeP = 1 - best[i].linked;
    return Usable(r);
}

bool TTraceCache::ContainsOtherPath(const TGiantPoly &Poly, const TPathUseage &Usage)
{
    // The walk's entries turned to start at the smallest one: two walks around
    // the same paths in the same directions give the same key.
    const int32_t n = std::clamp(Usage.count, 0, MaxPathUsage);
    std::vector<int32_t> key(static_cast<size_t>(n));
    for (int32_t u = 0; u < n; ++u)
        key[size_t(u)] = Usage.PU[u].id * 2 + (Usage.PU[u].side == 1 ? 0 : 1);
    std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
    uint64_t hash = 14695981039346656037ull;
    for (int32_t v : key)
        hash = (hash ^ uint32_t(v)) * 1099511628211ull;
    auto &seen = refused[hash];
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
        return true;
    if (!RegionContainsOtherPath(Poly, Usage, ends))
        return false;
    seen.push_back(std::move(key));
    return true;
}

TWalkEnd WalkRegion(int32_t Spid, bool Forward, TGiantPoly &Poly, TPathUseage &Usage, const TSimplePathEnds *Ends,
                    const TTraceCache *Cache)
{
    const TWalkEnd r = Walk(Spid, Forward, Usage, Ends, Cache);
    FillPoly(Poly, Usage);
    return r;
}

int32_t TraceRegions(int32_t Spid, const TSimplePathEnds *Ends, TTraceCache *Cache)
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
        if (Walk(Spid, forward, usage, Ends, Cache) != TWalkEnd::Closed)
            continue;
        FillPoly(poly, usage);
        if (Cache ? Cache->ContainsOtherPath(poly, usage) : RegionContainsOtherPath(poly, usage, Ends))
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
    std::optional<TTraceCache> cache;
    if (UseEndIndex)
        index.emplace(SimplePaths);
    const TSimplePathEnds *ends = index ? &*index : nullptr;
    MarkSingleHeads(ends);
    DisableSingleHeads();
    // Every walk step is then a look-up, so a build costs at most one step per
    // entry of every walk's usage list, however crowded the drawing.
    if (UseEndIndex)
        cache.emplace(ends);
    TTraceCache *aids = cache ? &*cache : nullptr;
    const int32_t n = SimplePathCount();
    for (int32_t i = 0; i < n; ++i) {
        const Tsimplepath &s = SimplePaths.sp[i];
        if (s.isborder || !s.enabled || !(s.forwarduseable || s.backwarduseable))
            continue;
        const int32_t added = TraceRegions(i, ends, aids);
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

// The area the outline encloses (shoelace, any winding).
static double GiantPolyArea(const TGiantPoly &Poly)
{
    const int32_t n = std::clamp(Poly.ct, 0, MaxGiantPolyPoints);
    double a = 0;
    for (int32_t i = 0, j = n - 1; i < n; j = i++)
        a += double(Poly.P[j].X) * Poly.P[i].Y - double(Poly.P[i].X) * Poly.P[j].Y;
    return std::abs(a) / 2;
}

// A closed shape inside a bigger region is a region of its own, and the
// bigger one's outline encloses it too: the smallest region around the point
// is the one the user means. Equal areas keep the lowest index.
int32_t FindRegionAt(TPointF P)
{
    const int32_t n = std::clamp(Regions.CT, 0, MaxRegions);
    int32_t best = -1;
    double bestArea = -1;  // measured only once a second region holds the point
    for (int32_t i = 0; i < n; ++i) {
        if (!Regions.GP[i].boundex.Contains(P) || !PointInGiantPoly(P, Regions.GP[i]))
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        if (bestArea < 0)
            bestArea = GiantPolyArea(Regions.GP[best]);
        const double a = GiantPolyArea(Regions.GP[i]);
        if (a < bestArea) {
            best = i;
            bestArea = a;
        }
    }
    return best;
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
