// Project configuration, the line table and the drawing objects.
#pragma once

#include "OOPolyBasic.h"
#include "PlatformTypes.h"
#include "ShortString.h"
#include "ooGlassCrack.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <bit>
#include <memory>
#include <type_traits>
#include <vector>

#include <QIODevice>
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
static_assert(offsetof(Tprjcfg, pad) == 251);
static_assert(offsetof(Tprjcfg, Centerpx) == 260);
static_assert(offsetof(Tprjcfg, VCC) == 268);
static_assert(offsetof(Tprjcfg, RulerSpacepx) == 276);
static_assert(offsetof(Tprjcfg, ppi) == 280);
static_assert(offsetof(Tprjcfg, HeightMM) == 288);
static_assert(std::endian::native == std::endian::little, "Tprjcfg is its own file image");
static_assert(std::is_trivially_copyable_v<Tprjcfg>);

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

// The stored part of a line; its byte image is 2444 bytes, little-endian.
struct ToolineData {
    int32_t cpcount = 0;
    TCtrlPoint CP[101];
    TAlphaColor Color = 0;
    float BaseWidth = 0.0f;
    float HeadPct = 0.0f;
    float TailPct = 0.0f;
};
static_assert(sizeof(ToolineData) == 2444);
static_assert(offsetof(ToolineData, CP) == 4);
static_assert(offsetof(ToolineData, Color) == 2428);
static_assert(offsetof(ToolineData, BaseWidth) == 2432);
static_assert(offsetof(ToolineData, HeadPct) == 2436);
static_assert(offsetof(ToolineData, TailPct) == 2440);
static_assert(offsetof(TCtrlPoint, PointType) == 20);

constexpr int MaxLineCtrlPoints = 100;
constexpr int SmoothSampleCount = 200;

class TBSpline;

// Smoothed samples of a line and the length of the curve sampled.
struct Tcp200 {
    TCtrlPoint p[200];
    float Length = 0.0f;
};
struct Tcp1k {
    TCtrlPoint p[1000];
    float Length = 0.0f;
};
struct Tcp100 {
    TCtrlPoint p[100];
    float Length = 0.0f;
};

// Circular and spiral array settings; nothing fills them, so they stay zero.
struct TarrayInfo {
    int32_t Amode = 0;
    TPointF CA_Center;
    int32_t CA_Count = 0;
    float CA_Step = 0.0f;
    float CA_StepRotate = 0.0f;
    float SA_CircleCount = 0.0f;
    float SA_RadiusIncPerCircle = 0.0f;
    float SA_StepLength = 0.0f;
    float SA_StepRotate = 0.0f;
};

// The line being drawn: control points, colour and width profile, and the
// geometry computed from them. A new object is all zero until clear runs.
class Tooline {
public:
    Tooline();  // create

    void clear();
    void assign(const Tooline &line);
    int32_t AddCtrlPoint(TPointF p, int32_t pointtype);
    void DeleteCtrlPoint(int32_t CPID);
    int32_t findCtrlPoint(TPointF p1, float distance) const;
    void Draw(QPainter &CVS, TPointF PixelOffset, bool ShowCP, bool ShowZ, bool ShowDir);
    void drawpoly(QPainter &cvs, TPointF PixelOffset, bool ShowZ, bool ShowDir);
    void DrawAsEllipse(QPainter &cvs, TPointF PixelOffset, bool ShowZ, bool ShowDir);
    void rotate(TPointF rcenter, float angle);
    void Offset(TPointF p);
    // Fills Result only for a line of 3 or more control points.
    void GetSmoothPoints(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL,
                         Tcp200 &Result) const;
    Tcp200 GetSmoothPoints(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL) const;
    TcrackPathA TCPAfromEllipse() const;

    // G-code of the line and its circular-array copies, appended to codes.
    void DrawGcode(QStringList &codes, TPointF PixelOffset, bool ShowZ);
    // Sets LineLength to the curve length, split at knot points, and returns it.
    float updatelength();
    // Length of the curve through control points startid..endid.
    float GetParaLength(int32_t startid, int32_t endid) const;

    // Tiles along the line.
    int32_t linewidthToTileID() const;
    // Leaves Result as it was for a line without control points.
    void GetSmoothPoints1k(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL,
                           Tcp1k &Result) const;
    void TCPtotiles(const Tcp1k &mytcp);
    void LineToTiles();

    bool IsNew = false;
    int32_t ID = 0;
    TLineType LineType = LTbSPLine;
    ToolineData data;
    float LineLength = 0.0f;
    bool IsArrayed = false;
    TarrayInfo Ainfo;
    bool Highlighted = false;
    int32_t HighlightCPID = 0;
    bool Selected = false;
    int32_t SelectedCPID = 0;
    int32_t DraggingCPID = 0;
    TPointF DragOffset;
    TAlphaColor Color = 0;
    int32_t Dash = 0;
    TooTile Tiles[101];
    int32_t Tilecount = 0;

    // Shorthand for data.cpcount.
    int32_t &cpcount = data.cpcount;

    Tooline(const Tooline &) = delete;
    Tooline &operator=(const Tooline &) = delete;

private:
    int32_t CtrlCount() const;
    // The samples of control points startid..endid, whatever the line's point count.
    void SampleSegment(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL,
                       Tcp200 &Result) const;
    // Fills sampleCount samples from the curve through control points startid..endid
    // and returns its length; slots past the curve's last sample repeat it.
    // The interpolating curve through control points startid..endid.
    void PrepareCurve(TBSpline &curve, int32_t startid, int32_t endid, bool closed, int32_t fragments) const;
    float SampleCurve(int32_t startid, int32_t endid, bool closed, bool pinEnd, TCtrlPoint *p, int sampleCount,
                      double CurrentL, double FullHL, double FullTL) const;
};

// Direction of the vector from P1 to P0, in [0, 2 pi).
float SegmentAngle(TPointF P0, TPointF P1);
// A shifted by whole turns to within pi of Prev.
float UnwrapAngle(float Prev, float A);
void DrawSmoothPoints(const Tcp200 &Samples, QPainter &CVS, TPointF PixelOffset, bool ShowZ, bool ShowDir);
// The flattened outline of an ellipse line with centre C, rim point P1 (the
// first half-axis) and P2 (the second half-axis runs through it).
std::vector<TPointF> FlattenedLineEllipse(TPointF C, TPointF P1, TPointF P2, TPointF Shift = TPointF());

// Width ramps and directions of count samples whose positions are set: the
// width grows over the head and shrinks over the tail (a ramp of no length is
// none), and the directions run without jumps of more than pi.
void SetSampleWidthsAndDirections(TCtrlPoint *p, int count, double BaseWidth, double LineLength, double CurrentL,
                                  double FullHL, double FullTL);

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

// Most lines a painting or an element holds; a plot or element file with more is refused.
constexpr int32_t MaxPaintingLines = 2000;
// Most copies a circular array makes, the line itself included.
constexpr int32_t MaxArrayCopies = 1000;

class TooElement;

// The finished lines with the defaults for new ones.
class TooPainting {
public:
    TooPainting();
    virtual ~TooPainting();
    TooPainting(const TooPainting &) = delete;
    TooPainting &operator=(const TooPainting &) = delete;

    void clear();
    void clearSelection();
    Tooline *AddLine(const Tooline &L);
    void SaveLine(Tooline &L);
    int32_t FindLine(TPointF p1, float distance) const;
    TPoint FindCtrlPoint(TPointF p1, float distance) const;
    // The caller holds the canvas open.
    void Draw(QPainter &CVS);
    void DrawGcode(QStringList &CodeS);
    void ConvertToElement(TooElement &Element) const;
    void SaveAsElement(const QString &f) const;

    Tprjcfg Prj;
    TAlphaColor BgColor = 0;
    float dftspeed = 0.0f;
    float dftWD = 0.0f;
    float dftheadpct = 0.0f;
    float dftTailPct = 0.0f;
    std::vector<std::unique_ptr<Tooline>> lines;
    TPoint HighlightLP;
    float PaintedLength = 0.0f;
};

// A plain list of lines, with circular arrays expanded; stored as an element file.
class TooElement {
public:
    TooElement() = default;
    TooElement(const TooElement &) = delete;
    TooElement &operator=(const TooElement &) = delete;

    void LoadFromFile(const QString &f);
    void Clear();
    void Assign(const TooElement &src);
    Tooline *AddLine(const Tooline &L);

    std::vector<std::unique_ptr<Tooline>> Lines;
    TPointF Center;
    float Direction = 0.0f;
};

// The element file: a 32-bit line count, then each line's data record.
QByteArray ElementToBytes(const std::vector<const ToolineData *> &records);
// Appends the lines of an element file to Element, or throws Exception and
// leaves Element as it was.
void ElementFromBytes(TooElement &Element, const QByteArray &bytes);

// The painting into the bitmap; nothing when no canvas opens on it.
void DrawPaintingOn(QImage &bitmap);

// 200 sample lines of G-code; adds the distance travelled to the painting's PaintedLength.
void GcodeSmoothPoints(const Tcp200 &S, QStringList &codes, TPointF offset, bool ShowZ);

// The text lines of a plot file, read from a device a chunk at a time: UTF-8,
// a leading byte-order mark dropped, split at CR, LF and CR LF.
class TPltLineReader {
public:
    // Limit: the most bytes read before the file is refused (-1: no limit).
    // Name: the file's name in messages.
    explicit TPltLineReader(QIODevice &Device, qint64 Limit = -1, const QString &Name = QString());
    // The next line's bytes, without its end; false after the last. Throws
    // Exception when the device fails or the file passes the limit.
    bool Next(QByteArray &Line);
    // How many lines were handed out so far.
    qsizetype Index() const { return m_index; }

private:
    void Fill();

    QIODevice &m_device;
    qint64 m_limit;
    QString m_name;
    QByteArray m_buffer;
    qsizetype m_pos = 0, m_scanned = 0, m_index = 0;
    qint64 m_read = 0;
    bool m_end = false;
};

// The text of one line's bytes (UTF-8, every byte read).
QString PltLineText(const QByteArray &Line);
// The text lines of a plot file.
QStringList PltTextLines(const QByteArray &bytes);
// Imports plot-file commands into target, fitted to the project picture. A
// malformed file throws Exception and leaves target as it was.
void ImportPLT(TooPainting &target, const QStringList &text, bool splineMode, float width, float head, float tail);
void ImportPLT(const QStringList &text, bool splineMode, float width, float head, float tail);
// The same from a device, read line by line and no further than the first
// fault; a file over 16 MB is refused. Commands (when given) receives the
// command lines ("PU", "PD") that were imported, only when the import succeeds.
void ImportPLT(TooPainting &target, QIODevice &Device, const QString &Name, bool splineMode, float width, float head,
               float tail, QStringList *Commands = nullptr);
// The same from a file; throws Exception when it cannot be opened or read.
void ImportPltFile(TooPainting &target, const QString &f, bool splineMode, float width, float head, float tail,
                   QStringList *Commands = nullptr);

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

// ---- "Prjcfg.dat": the configuration's 292-byte image ----
constexpr int32_t MaxProjectSidePx = 8000;  // the largest side the new-project window offers

// The file image of Cfg, every byte as it is held (name leftovers included).
QByteArray PrjcfgToBytes(const Tprjcfg &Cfg);
// The configuration in Data's first 292 bytes (later bytes are ignored). Throws
// Exception naming the fault when Data is shorter, the name length is over 250,
// a side is outside 1..MaxProjectSidePx, the ruler spacing or the resolution is
// 0 or below, or a number is not finite. The ruler counts are kept as stored.
Tprjcfg PrjcfgFromBytes(const QByteArray &Data);
// Writes Cfg through QSaveFile; throws Exception naming the file and the reason.
void WritePrjcfgFile(const Tprjcfg &Cfg, const QString &FileName);
// Reads and checks a "Prjcfg.dat"; throws Exception naming the file and the fault.
Tprjcfg ReadPrjcfgFile(const QString &FileName);
void CreateDrawingObjects();
