// Crack paths: the vector drawing as a fixed-capacity group of open polylines.
#pragma once

#include "Digest.h"
#include "PlatformTypes.h"
#include "Sinks.h"
#include "ooPatternMatching2026.h"
#include "ooRegionTrace.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdint>
#include <vector>

constexpr int MaxCrackPaths = 10000;
constexpr int MaxPathNodes = 200;

struct Tpathnode {
    TPointF Pos;
    float Dir = 0.0f;
    float Energy = 0.0f;
};
static_assert(sizeof(Tpathnode) == 16);

struct TcrackPathA {
    Tpathnode pn[MaxPathNodes];
    int32_t ct = 0;
    int32_t Level = 0;
    int32_t cpid = 0;
    bool IsBorder = false;
    bool IsSingle = false;
    TRectF BoundEx;
    TRectF bound;
    bool Selected = false;
};

static_assert(sizeof(TcrackPathA) == 3252);

struct TCrackPathGroup {
    TcrackPathA cp[MaxCrackPaths];
    int32_t ct = 0;
};
static_assert(sizeof(TCrackPathGroup) == 32520004);  // never on the stack

struct TpointSearchResult {
    bool Found = false;
    TPointF P;
};

// Mean and standard deviation of the direction change per step (radians)
// and of the step length (pixels) of the tearer and of crack growth.
struct TglassParam {
    float crackDirM = 0.0f;
    float CrackDirS = 0.0f;
    float LengthM = 0.0f;
    float LengthS = 0.0f;
};
static_assert(sizeof(TglassParam) == 16);

// The one drawing of the process: static storage, never allocated.
extern TCrackPathGroup CrackPaths;
extern TglassParam GlassParam;

// Moves on with every change of CrackPaths, so that what is kept from the
// drawing (the vector layer, the unsaved-changes fingerprint) learns at once
// that nothing changed, without reading every node. The routines here that
// change the drawing move it; code that writes CrackPaths directly calls
// CrackPathsChanged() after it.
extern uint64_t CrackPathsStamp;
inline void CrackPathsChanged() { ++CrackPathsStamp; }
// Turned on by the tests: what is kept by the stamp is read again from the
// drawing all the same, and a change found without a new stamp is counted
// (and then shown as it is).
struct TStampCheck {
    bool On = false;
    int Missed = 0;
};
extern TStampCheck CrackPathsStampCheck;

// Raised by LoadCrackPaths / SaveCrackPaths; the group is left unchanged.
struct TVectorFileError {
    QString message;
};

// Empties the simple paths and regions traced from the drawing. The
// region-tracing unit defines it; a do-nothing fallback stands in for
// programs that link without that unit.
void ClearRegionGroups();

void ResetCrackPaths();
TcrackPathA InitCrackPath();
// False, and nothing changes, when the group is full, the path's node count is
// outside 2..MaxPathNodes or a node in use is not finite.
bool AddCrackPath(const TcrackPathA &Path);
// True when every node in use has finite numbers in all four fields: the only
// nodes that a drawing takes, a file holds and a reader accepts.
bool CrackPathNodesFinite(const TcrackPathA &Path);
// One level deeper; a level read from a file may already be the largest Int32.
int32_t NextLevel(int32_t Level);
void DeleteCrackPath(int32_t Index);
// Removes every path i with Doomed[i] (indexes past Doomed's end stay) in one
// pass: the same drawing and ids as DeleteCrackPath on each, highest first.
void DeleteCrackPaths(const std::vector<bool> &Doomed);
TRectF CrackPathBounds(const TcrackPathA &Path);
void ClearCrackPathSelection();
void ToggleCrackPathAt(TPointF P, float Distance);
double PointSegmentDistance(TPointF A, TPointF B, TPointF P);
TpointSearchResult FindCrackPathEndNear(float X, float Y);
void ListCrackPathsNear(TPointF P, TLineSink &Memo, float Distance);
// The vector-drawing file (*.VLdata). Both throw TVectorFileError; a refused
// file leaves Group exactly as it was, a failed save leaves the old file.
void SaveCrackPaths(const TCrackPathGroup &Group, const QString &FileName);
void LoadCrackPaths(TCrackPathGroup &Group, const QString &FileName);
// The same byte image in memory, each path's header and nodes copied whole.
QByteArray CrackPathsToBytes(const TCrackPathGroup &Group);
// The same bytes written field by field (the plain form, for comparison).
QByteArray CrackPathsToBytesByField(const TCrackPathGroup &Group);
// A digest of the bytes CrackPathsToBytes gives, read on several threads
// without making them; throws where CrackPathsToBytes does.
TDigest CrackPathsDigest(const TCrackPathGroup &Group);
void CrackPathsFromBytes(TCrackPathGroup &Group, const QByteArray &Data);
// Checks a drawing's bytes as CrackPathsFromBytes does, without a group to read
// them into; returns the path count.
int32_t CheckCrackPathBytes(const QByteArray &Data);
// The bytes of a drawing file, read and checked as LoadCrackPaths does, for a
// drawing that is replaced later (CrackPathsFromBytes); throws the same error.
QByteArray ReadCrackPathFile(const QString &FileName);
void DrawCrackPaths(QImage &Bmp, TPointF Offset, float Scale);
// Where a path's id label is centred, before mapping: the middle of its
// ends for fewer than 3 nodes, else node ct div 2.
TPointF CrackPathLabelPoint(const TcrackPathA &Path);
// The stroke colour of a path: selected over border over single head over basic.
TAlphaColor CrackPathColour(const TcrackPathA &Path);
void DrawCrackPath(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale);

// ---- Crossings, splitting and crack growth ----

struct T2DLine {
    TPointF P1;
    TPointF P2;
};
static_assert(sizeof(T2DLine) == 16);

// One crossing of segment cp1p1..cp1p2 of path cp1id with segment
// cp2p1..cp2p2 of path cp2id (-1 when the record holds none).
struct TintercheckResult {
    int32_t cp1id = 0;
    int32_t cp1p1 = 0;
    int32_t cp1p2 = 0;
    int32_t cp2id = -1;
    int32_t cp2p1 = 0;
    int32_t cp2p2 = 0;
    TPointF p;
    float distanceCP[2] = {0.0f, 0.0f};  // from node cp1p1 and from node cp2p1 to p
};
static_assert(sizeof(TintercheckResult) == 40);

constexpr int MaxIntercheck = 100;

struct TicrsArray {
    TintercheckResult icr[MaxIntercheck + 1];  // the last slot is never filled
    int32_t ct = 0;
    bool TooMany = false;  // the collection stopped at MaxIntercheck
};
static_assert(sizeof(TicrsArray) == 4048);

T2DLine Make2DLine(TPointF A, TPointF B);
// True when the segments cross; segments that only share an end point do not.
bool SegmentIntersection(const T2DLine &L1, const T2DLine &L2, TPointF &P);
// Crossings of Path1's segment I..J with every segment of Path2, at most 100.
TicrsArray CollectIntersections(const TcrackPathA &Path1, const TcrackPathA &Path2, int32_t I, int32_t J);
void SortIntercheckByPath1(TicrsArray &A);  // by cp1p1, then distanceCP[0]
void SortIntercheckByPath2(TicrsArray &A);  // by cp2p1, then distanceCP[1]
void SwapIntercheck(TicrsArray &A, int32_t I, int32_t J);
// Nodes From..To as a new path one level up; id 0, bounds left to AddCrackPath.
TcrackPathA SubCrackPath(const TcrackPathA &Path, int32_t From, int32_t To);
// Cuts Path at P on its segment Index..Index+1: the part after P is appended
// to CrackPaths, Path ends at P. False, and nothing changes, when the drawing
// is full or Index is not a segment of Path.
bool SplitCrackPathAt(TcrackPathA &Path, int32_t Index, TPointF P);
// The crossing of Path1's segment I..J on the highest-index segment of Path2.
bool FirstIntersection(const TcrackPathA &Path1, const TcrackPathA &Path2, int32_t I, int32_t J,
                       TintercheckResult &R);
// A random walk from Start (GlassParam, RandG) that stops on the first path
// of CrackPaths it meets, after 99 steps, or when its energy passes Limit.
TcrackPathA GrowCrackPath(TPointF Start, int32_t Level, int32_t Id, float Dir, float Limit);

// ---- Committing a new path into the drawing ----
//
// A commit appends the new path at index c = CrackPaths.ct (cpid c, Level 0,
// not a border), finds every crossing of its segments (last segment first)
// with every path of the drawing in index order, itself included, then cuts
// each crossed path at its crossings (paths in increasing index, farthest
// crossing first) and finally the new path (farthest first). Pieces are
// appended in that order. More than 100 crossings between one segment and
// one path are all found, in batches of at most 100.

// The crossings of one new-path segment with one path, in the order found.
struct TCrossingBatch {
    int32_t PathIndex = 0;  // index of the crossed path; c for the new path itself
    TicrsArray R;
};

// Crossing search of a commit, with NewPath standing at index Group.ct.
// Skips paths and segments whose bounds lie apart; gives exactly the batches
// of CollectCommitCrossingsExhaustive, which tests every pair.
std::vector<TCrossingBatch> CollectCommitCrossings(const TCrackPathGroup &Group, const TcrackPathA &NewPath);
std::vector<TCrossingBatch> CollectCommitCrossingsExhaustive(const TCrackPathGroup &Group,
                                                             const TcrackPathA &NewPath);

// Commits one path (a curve, an ellipse, a tear, or one segment of a
// polyline). False, and CrackPaths unchanged, when the path has a node count
// outside 2..MaxPathNodes or the drawing has no room for it and its pieces.
bool CommitCrackPath(const TcrackPathA &Path);
// Commits Count paths one after the other (the segments of a polyline or a
// polygon, each cut against those before it); all or nothing.
bool CommitCrackPathSequence(const TcrackPathA *Paths, int32_t Count);

// ---- The brick: the region being rendered as a photo ----

struct Tbrick {
    int32_t ID = 0;             // index of the region in Regions
    TGiantPoly gp;              // copy of its outline
    QPainterPath pd_org;        // the outline, picture pixels
    QPainterPath pd_mask;       // the outline moved into the brick square
    QPainterPath pd_trimmed;
    TRectF bound_org;           // where the rendered photo goes
    TRectF bound_mask;
    TPointF PD_org_center;
    bool ShapeSizeOK = false;   // bounds wider and higher than 1 pixel
    int32_t R = 0;              // side of the brick square
    int32_t patsize = 0;        // side of the region samples
    float Scale = 0.0f;         // patsize / R
    QImage Bmp_src;
    QImage bmp_mask;
    QImage bmp_maskedSrc;
    tSSData PatData;
    tSSData PatData6[6];        // slot k turned by k pi/3
};

// One brick for the process (about 400 KB): static storage only.
extern Tbrick Brick;

// Gives the brick its three paths and three bitmaps, all empty.
void CreateBrickObjects(Tbrick &Brick);
// Set mask bytes of PatData inside its mask box (0 for an empty box).
int32_t BrickMaskPixelCount(const Tbrick &Brick);
