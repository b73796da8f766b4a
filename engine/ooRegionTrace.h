// Simple paths (the end view of every crack path) and the regions traced from them.
#pragma once

#include "PlatformTypes.h"
#include "Sinks.h"

#include <QPainter>
#include <cstdint>
#include <unordered_map>
#include <vector>

constexpr int MaxSimplePaths = 10000;
constexpr int MaxPathUsage = 1001;
constexpr int MaxGiantPolyPoints = 10001;
constexpr int MaxRegions = 1001;

struct Tsimplepath {
    TPointF P0;
    TPointF p01;
    TPointF P1;
    TPointF p11;
    float Dir0 = 0.0f;
    float Dir1 = 0.0f;
    bool Marched = false;
    bool isborder = false;
    bool enabled = false;
    bool IsSingleHead = false;
    bool forwarduseable = false;
    bool backwarduseable = false;
};
static_assert(sizeof(Tsimplepath) == 48);

struct Tsimplepathgroup {
    Tsimplepath sp[MaxSimplePaths];
    int32_t ct = 0;
};

struct TSPlinkResult {
    bool found = false;
    int32_t spid = 0;
    int32_t LinkedP = 0;  // 0: the linked path's P0 sits at the junction, 1: its P1
    int32_t FreeP = 0;    // the other end, where a walk goes on
};
static_assert(sizeof(TSPlinkResult) == 16);

struct TPUitem {
    int32_t id = 0;
    int32_t side = 0;  // 1 forwards, 2 backwards
};
static_assert(sizeof(TPUitem) == 8);

struct TPathUseage {
    TPUitem PU[MaxPathUsage];
    int32_t count = 0;
};

struct TGiantPoly {
    TPointF P[MaxGiantPolyPoints];
    int32_t ct = 0;
    TRectF bound;
    TRectF boundex;
    bool Selected = false;
};
static_assert(sizeof(TGiantPoly) == 80048);

struct TGiantPolyGroup {
    TGiantPoly GP[MaxRegions];
    int32_t CT = 0;
};

// Derived from CrackPaths; static storage, never allocated.
extern Tsimplepathgroup SimplePaths;
extern TGiantPolyGroup Regions;

// A static 2-d tree over the P0/P1 ends of a simple-path group, so that a junction
// query visits only the ends near it, however crowded they are. It reads only the
// end positions: build it again whenever the group's paths change (flags may
// change freely).
class TSimplePathEnds {
public:
    explicit TSimplePathEnds(const Tsimplepathgroup &Group);
    // Paths with an end that can be within 0.01 (single-precision distance) of C;
    // ascending, each once.
    void NearLink(TPointF C, std::vector<int32_t> &Out) const;
    // Every path that NearLink can give for a point near C: a box of twice
    // the reach, so a rounding at the box's edge cannot leave one out.
    void AroundLink(TPointF C, std::vector<int32_t> &Out) const;
    // Paths with an end that can equal C (point equality); ascending, each once.
    // False when C is not finite: scan every path then.
    bool NearEqual(TPointF C, std::vector<int32_t> &Out) const;
    const Tsimplepathgroup &Group() const { return group; }

private:
    struct Entry {
        float x;
        float y;
        int32_t id;
    };
    void Collect(TPointF C, double HalfX, double HalfY, std::vector<int32_t> &Out) const;
    const Tsimplepathgroup &group;
    std::vector<Entry> tree;       // implicit 2-d tree: median at the middle, split by x, then y, ...
    std::vector<int32_t> outside;  // paths with an end that is not finite
};

// What one region build learns once and reuses across its walks: the best
// continuation at every path end (it depends only on the positions and the
// enabled flags, not on the usability flags), and the outlines already refused
// because another path reaches into them. Take it after the single heads are
// disabled; it holds until the paths or their enabled flags change.
class TTraceCache {
public:
    // Ends == nullptr: the continuations are found by scanning every path.
    explicit TTraceCache(const TSimplePathEnds *Ends);
    TSPlinkResult Link(int32_t Spid, int32_t End) const;
    // Containment of the outline walked through Usage, remembered by the set of
    // (path, side) entries: a walk around the same paths from another start
    // gives the same outline, turned.
    bool ContainsOtherPath(const TGiantPoly &Poly, const TPathUseage &Usage);

private:
    struct Best {
        int32_t spid;     // -1: no candidate
        int32_t linked;   // 0 / 1
    };
    const TSimplePathEnds *ends;
    std::vector<Best> best;  // 2 per path: End 0, End 1
    std::unordered_map<uint64_t, std::vector<std::vector<int32_t>>> refused;
};

// Why a walk stopped.
enum class TWalkEnd {
    Closed,    // came back to the start
    NoLink,    // no usable continuation
    TooLong,   // would exceed the polygon's points or the usage list
    Cycling,   // entered a loop that never passes the start again
};

// Resets the counts of SimplePaths and Regions (slots are not cleared).
void ClearRegionGroups();

Tsimplepathgroup BuildSimplePaths();
void BuildSimplePaths(Tsimplepathgroup &Group);  // fills in place, no temporary copy

double AngleAt(TPointF P0, TPointF C, TPointF P1);

// Ends == nullptr: scan every simple path (the plain form); else ask the index,
// which gives the same answers.
TSPlinkResult FindLinkedSimplePath(int32_t Spid, int32_t End, const TSimplePathEnds *Ends = nullptr);
void MarkSingleHeads(const TSimplePathEnds *Ends = nullptr);
// What MarkSingleHeads(&Ends) marks, for simple paths built afresh after the
// paths Doomed (old numbering) were deleted. Before holds the old marks,
// made on simple paths built afresh too, and GoneEnds the ends of the
// deleted ones. A path's mark depends only on the paths with an end near
// its own ends, so only paths near a gone end are looked at again; the
// others keep their old marks.
void MarkSingleHeadsAfterDeletion(const TSimplePathEnds &Ends, const std::vector<bool> &Before,
                                  const std::vector<bool> &Doomed, const std::vector<TPointF> &GoneEnds);
void DisableSingleHeads();
int32_t TraceRegions(int32_t Spid, const TSimplePathEnds *Ends = nullptr, TTraceCache *Cache = nullptr);
bool PathUsageContains(int32_t Id, const TPathUseage &Usage);
bool RegionContainsOtherPath(const TGiantPoly &Poly, const TPathUseage &Usage,
                             const TSimplePathEnds *Ends = nullptr);

// One walk from simple path Spid (Forward: from its P0 to P1), filling Poly and
// Usage; changes nothing else.
TWalkEnd WalkRegion(int32_t Spid, bool Forward, TGiantPoly &Poly, TPathUseage &Usage,
                    const TSimplePathEnds *Ends = nullptr, const TTraceCache *Cache = nullptr);

// The whole region build of the drawing: Regions emptied, SimplePaths built from
// CrackPaths, single heads marked and disabled, then every usable non-border
// path traced in order. Writes "id %d Region %d" per traced path and "Total<n>"
// to Memo (when given). Returns the region count.
int32_t BuildRegionsFromCrackPaths(TLineSink *Memo, bool UseEndIndex = true);

TGiantPoly InitGiantPoly();
TRectF GiantPolyBounds(const TGiantPoly &Poly);
bool PointInGiantPoly(TPointF P, const TGiantPoly &Poly);
int32_t FindRegionAt(TPointF P);
void SelectRegion(int32_t Index);
void ClearRegionSelection();
TGiantPoly OffsetGiantPoly(const TGiantPoly &Src, TPointF Offset);
TGiantPoly ScaleGiantPoly(const TGiantPoly &Src, float Factor);
void DrawSelectedRegions(QPainter &Canvas, TPointF Offset, float Scale);
void DrawGiantPoly(QPainter &Canvas, const TGiantPoly &Poly, TPointF Offset, float Scale);
