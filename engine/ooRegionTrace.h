// Simple paths (the end view of every crack path) and the regions traced from them.
#pragma once

#include "PlatformTypes.h"
#include "Sinks.h"

#include <QPainter>
#include <cstdint>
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

// A grid hash over the P0/P1 ends of a simple-path group, so that a junction
// query visits only the ends near it. It reads only the end positions: build it
// again whenever the group's paths change (flags may change freely).
class TSimplePathEnds {
public:
    explicit TSimplePathEnds(const Tsimplepathgroup &Group);
    // Paths with an end that can be equal to, or within 0.01 of, C; ascending,
    // each once. False when C is too far out for the grid: scan every path then.
    bool Near(TPointF C, std::vector<int32_t> &Out) const;
    const Tsimplepathgroup &Group() const { return group; }

private:
    struct Entry {
        uint64_t key;
        int32_t id;
    };
    const Tsimplepathgroup &group;
    int32_t count = 0;
    std::vector<Entry> cells;      // sorted by key, then id
    std::vector<int32_t> outside;  // paths with an end off the grid (huge or not finite)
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
void DisableSingleHeads();
int32_t TraceRegions(int32_t Spid, const TSimplePathEnds *Ends = nullptr);
bool PathUsageContains(int32_t Id, const TPathUseage &Usage);
bool RegionContainsOtherPath(const TGiantPoly &Poly, const TPathUseage &Usage,
                             const TSimplePathEnds *Ends = nullptr);

// One walk from simple path Spid (Forward: from its P0 to P1), filling Poly and
// Usage; changes nothing else.
TWalkEnd WalkRegion(int32_t Spid, bool Forward, TGiantPoly &Poly, TPathUseage &Usage,
                    const TSimplePathEnds *Ends = nullptr);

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
