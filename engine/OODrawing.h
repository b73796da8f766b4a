// Project configuration, the line table and the drawing objects.
#pragma once

#include "PlatformTypes.h"
#include "ShortString.h"

#include <QString>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The byte image of "Prjcfg.dat".
struct Tprjcfg {
    ShortString<250> name;
    uint8_t pad = 0;
    int32_t WidthPx = 0;
    int32_t HeightPx = 0;
    TPointF Centerpx;
    int32_t VCC = 0;
    int32_t HCC = 0;
    int32_t RulerSpacepx = 0;
    float ppi = 0.0f;
    float WidthMM = 0.0f;
    float HeightMM = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(Tprjcfg) == 292);
static_assert(offsetof(Tprjcfg, WidthPx) == 252);
static_assert(offsetof(Tprjcfg, HeightMM) == 288);

enum TLineType : uint8_t {
    LTbSPLine = 0,
    LTpolyline = 1,
    LTtearer = 2,
    LTEllipse = 3,
    LTSpRegion = 4,
    LTPolygon = 5,
    LTpoint = 6,
};

// One control point, also one smoothed sample.
struct TCtrlPoint {
    TPointF Pos;
    float WD = 0.0f;
    float Dir = 0.0f;
    float Speed = 0.0f;
    uint8_t PointType = 0;
};
static_assert(sizeof(TCtrlPoint) == 24);

struct TNewLine {
    bool empty = true;
    bool Selected = false;
    int32_t ID = 0;
    TAlphaColor Color = 0xFF000000;
    int32_t CPCount = 0;
    int32_t PCount = 0;
    float length = 0.0f;
    bool IsSpline = false;
    bool CanDraw = false;
    float Speed = 0.0f;
    float feed = 0.0f;
    float BaseLineWidth = 0.0f;
    float HeadPct = 0.0f;
    float TailPct = 0.0f;
    TCtrlPoint CP[101];
    TCtrlPoint OP[201];
    TAlphaColor Linecolor = 0;
    int32_t HighlightID = 0;
    int32_t DraggingID = 0;
    bool EnableMirror = false;
    int32_t ArrayType = 0;
    int32_t ArrayInsCount = 0;
    float ArrayAngle = 0.0f;
    bool hooked = false;
    int32_t groupid = 0;
    int32_t lineid = 0;
};

struct Tdrawing {
    int32_t Linecount = 0;
    TNewLine Lines[1001];
    int32_t HighLightID = 0;
    float Width = 0, Height = 0, dftspeed = 0, dftWD = 0, dftheadpct = 0, dftTailPct = 0;
    double BasicLineThick = 0.0;
    double PltScale = 0.0;
    TPointF PltOffset;
};

// The line being drawn. Filled out with the working-line geometry.
class Tooline {
public:
    Tooline() { clear(); }
    virtual ~Tooline() = default;
    virtual void clear() { cpcount = 0; }
    int32_t cpcount = 0;
};

// A painting of finished lines and its element; only cleared so far.
class TooPainting {
public:
    TAlphaColor BgColor = 0;
    void clear() {}
};
class TooElement {
public:
    void clear() {}
};

extern Tprjcfg Prjcfg;
extern bool ProjectOpen;
extern float DrawingPPI;
extern Tdrawing LineDrawing;
extern Tooline *WorkLine;
extern Tooline *WorkLine2;
extern TooPainting *Painting;
extern TooElement *WorkElement;

TNewLine InitNewLine();
void NewProject(const QString &name, int32_t widthPx, int32_t heightPx, float ppi);
void CreateDrawingObjects();
