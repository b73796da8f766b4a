// Crack paths: the vector drawing as a fixed-capacity group of open polylines.
#pragma once

#include "PlatformTypes.h"
#include "Sinks.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>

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
// False, and nothing changes, when the group is full or the path's node
// count is outside 2..MaxPathNodes.
bool AddCrackPath(const TcrackPathA &Path);
void DeleteCrackPath(int32_t Index);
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
// The same byte image in memory.
QByteArray CrackPathsToBytes(const TCrackPathGroup &Group);
void CrackPathsFromBytes(TCrackPathGroup &Group, const QByteArray &Data);
void DrawCrackPaths(QImage &Bmp, TPointF Offset, float Scale);
// Where a path's id label is centred, before mapping: the middle of its
// ends for fewer than 3 nodes, else node ct div 2.
TPointF CrackPathLabelPoint(const TcrackPathA &Path);
void DrawCrackPath(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale);
