// Crack paths: the vector drawing as a fixed-capacity group of open polylines.
#pragma once

#include "PlatformTypes.h"
#include "Sinks.h"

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

struct TCrackPathGroup {
    TcrackPathA cp[MaxCrackPaths];
    int32_t ct = 0;
};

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

void ResetCrackPaths();
TcrackPathA InitCrackPath();
bool AddCrackPath(const TcrackPathA &Path);  // false when the group is full
void DeleteCrackPath(int32_t Index);
TRectF CrackPathBounds(const TcrackPathA &Path);
void ClearCrackPathSelection();
void ToggleCrackPathAt(TPointF P, float Distance);
double PointSegmentDistance(TPointF A, TPointF B, TPointF P);
TpointSearchResult FindCrackPathEndNear(float X, float Y);
void ListCrackPathsNear(TPointF P, TLineSink &Memo, float Distance);
void SaveCrackPaths(const TCrackPathGroup &Group, const QString &FileName);
void LoadCrackPaths(TCrackPathGroup &Group, const QString &FileName);
void DrawCrackPaths(QImage &Bmp, TPointF Offset, float Scale);
void DrawCrackPath(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale);
