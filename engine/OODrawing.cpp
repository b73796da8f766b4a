/*
 * Holds the project configuration and its checked 292-byte file image, the global drawing objects,
 * and the working line Tooline: control-point editing, sampling, ellipse flattening and drawing on
 * a QPainter. Smoothing goes from the control points through SampleSegment and SampleCurve, which
 * fits a TBSpline via PrepareCurve, then SetSampleWidthsAndDirections adds the width ramps and
 * unwrapped directions into a Tcp200 that DrawSmoothPoints strokes. NewProject resets the
 * configuration, the line table and, once CreateDrawingObjects has made it, the painting. Reading
 * a configuration checks every field before any value is handed back.
 */
#include "OODrawing.h"

#include "ooGlassCrack.h"

#include "BSplines.h"
#include "PlatformException.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QFont>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

Tprjcfg Prjcfg;
bool ProjectOpen = false;
// Replaced by NewProject; DrawSmoothPoints uses it to turn millimetre widths into pixels.
float DrawingPPI = 50.8f;
Tdrawing LineDrawing;
Tooline *WorkLine = nullptr;
Tooline *WorkLine2 = nullptr;
TooPainting *Painting = nullptr;
TooElement *WorkElement = nullptr;

TNewLine InitNewLine()
{
    // Fields not set here keep their member defaults.
    TNewLine l;
    l.empty = true;
    l.Selected = false;
    l.Color = 0xFF000000;
    l.CPCount = 0;
    l.PCount = 0;
    l.hooked = false;
    return l;
}

void NewProject(const QString &name, int32_t widthPx, int32_t heightPx, float ppi)
{
    Prjcfg.name.assign(name);
    Prjcfg.WidthPx = widthPx;
    Prjcfg.HeightPx = heightPx;
    DrawingPPI = ppi;
    // The centre is half the pixel size: 1000 x 600 gives (500, 300).
    Prjcfg.Centerpx = TPointF(float(widthPx * 0.5), float(heightPx * 0.5));
    Prjcfg.ppi = ppi;
    // Millimetres are pixels / ppi * 25.4: 1016 px at 50.8 ppi is 20 inches, 508 mm.
    Prjcfg.WidthMM = float(double(widthPx) / double(ppi) * 25.4);
    Prjcfg.HeightMM = float(double(heightPx) / double(ppi) * 25.4);
    Prjcfg.RulerSpacepx = 100;
    // Ruler counts round up: 1050 px with 100 px spacing gives 11.
    Prjcfg.HCC = int32_t(std::ceil(widthPx / 100.0));
    Prjcfg.VCC = int32_t(std::ceil(double(heightPx) / Prjcfg.RulerSpacepx));
    LineDrawing.BasicLineThick = 2.0;
    const TNewLine blank = InitNewLine();
    // Every one of the 1001 slots gets the same blank line.
    std::fill(std::begin(LineDrawing.Lines), std::end(LineDrawing.Lines), blank);
    if (Painting) {
        Painting->clear();
        // The painting frames the project picture and turns array copies about its centre.
        Painting->Prj = Prjcfg;
    }
    ResetCrackPaths();
    ProjectOpen = true;
}

QByteArray PrjcfgToBytes(const Tprjcfg &Cfg)
{
    // A raw byte copy of the packed struct; the header's static_asserts hold its layout and
    // little-endian order.
    return QByteArray(reinterpret_cast<const char *>(&Cfg), qsizetype(sizeof(Tprjcfg)));
}

Tprjcfg PrjcfgFromBytes(const QByteArray &Data)
{
    constexpr qsizetype Size = qsizetype(sizeof(Tprjcfg));
    // Shorter data is refused; bytes past the first 292 are ignored.
    if (Data.size() < Size)
        throw Exception(QStringLiteral("It holds %1 bytes; a project configuration has %2.").arg(Data.size()).arg(Size));
    Tprjcfg c;
    std::memcpy(static_cast<void *>(&c), Data.constData(), size_t(Size));
    // refuse throws, so the checks stop at the first fault and only that one is reported.
    const auto refuse = [](const QString &why) { throw Exception(why); };
    // The name length byte is checked against the capacity before the name is ever read.
    if (c.name.len > sizeof(c.name.data))
        refuse(QStringLiteral("Its name length %1 is over %2.").arg(c.name.len).arg(sizeof(c.name.data)));
    const auto side = [&](const char *what, int32_t v) {
        if (v < 1 || v > MaxProjectSidePx)
            refuse(QStringLiteral("Its %1 of %2 pixels is outside 1 to %3.")
                       .arg(QLatin1StringView(what))
                       .arg(v)
                       .arg(MaxProjectSidePx));
    };
    side("width", c.WidthPx);
    side("height", c.HeightPx);
    if (c.RulerSpacepx <= 0)
        refuse(QStringLiteral("Its ruler spacing of %1 pixels is not above 0.").arg(c.RulerSpacepx));
    const float numbers[] = {c.Centerpx.X, c.Centerpx.Y, c.ppi, c.WidthMM, c.HeightMM};
    if (!std::all_of(std::begin(numbers), std::end(numbers), [](float v) { return std::isfinite(v); }))
        refuse(QStringLiteral("Its centre, resolution or millimetre sizes are not all finite numbers."));
    // Written negated so a NaN would also be refused, though the finite check before already
    // catches it.
    if (!(c.ppi > 0.0f))
        refuse(QStringLiteral("Its resolution of %1 pixels per inch is not above 0.").arg(double(c.ppi)));
    return c;
}

void WritePrjcfgFile(const Tprjcfg &Cfg, const QString &FileName)
{
    const QByteArray bytes = PrjcfgToBytes(Cfg);
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves any old file in place.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create \"%1\": %2").arg(FileName, f.errorString()));
    // A short write counts as a failure as well as a failed commit.
    if (f.write(bytes) != bytes.size() || !f.commit())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, f.errorString()));
}

Tprjcfg ReadPrjcfgFile(const QString &FileName)
{
    // Gives a plain "missing" message, and also refuses a folder of that name.
    if (!QFileInfo(FileName).isFile())
        throw Exception(QStringLiteral("\"%1\" is missing.").arg(FileName));
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(FileName, f.errorString()));
    // Only the first bytes count, so a huge file is never read whole.
    const QByteArray bytes = f.read(qint64(sizeof(Tprjcfg)));
    if (f.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(FileName, f.errorString()));
    try {
        return PrjcfgFromBytes(bytes);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("\"%1\" is not a usable project configuration. %2").arg(FileName, e.Message()));
    }
}

void CreateDrawingObjects()
{
    // Created once for the whole run.
    if (!WorkLine)
        WorkLine = new Tooline();
    if (!WorkLine2)
        WorkLine2 = new Tooline();
    if (!WorkElement)
        WorkElement = new TooElement();
    if (!Painting)
        Painting = new TooPainting();
    // Set on every call, with alpha 0.
    Painting->BgColor = 0x00FFFFFF;
}

// ---- The working line ----

namespace {

constexpr double Pi = std::numbers::pi;
// The usual cubic Bézier handle length, as a fraction of the radius, for approximating a quarter
// circle.
constexpr double BezierHandle = 0.5522847498;
// Keeps a tiny ellipse from being cut into very many steps.
constexpr double MinFlattenTolerance = 0.05;
constexpr TAlphaColor SelectedLineColor = 0x8080FF80;
constexpr TAlphaColor DirTickColor = 0xFF00FF00;
constexpr TAlphaColor MarkTextColor = 0xFF008888;

inline float F32(double v) { return static_cast<float>(v); }

inline double Distance(TPointF a, TPointF b)
{
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    return std::sqrt(dx * dx + dy * dy);
}

inline TPointF Shifted(TPointF p, TPointF by) { return TPointF(p.X + by.X, p.Y + by.Y); }

inline QPointF Q(TPointF p) { return QPointF(p.X, p.Y); }

void SetStrokeColor(QPainter &c, TAlphaColor color)
{
    QPen pen = c.pen();
    pen.setColor(QColor::fromRgba(color));
    c.setPen(pen);
}

void SetStrokeThickness(QPainter &c, double w)
{
    QPen pen = c.pen();
    // A non-finite or non-positive width becomes 0, which Qt draws as a one-pixel cosmetic pen.
    pen.setWidthF(std::isfinite(w) && w > 0.0 ? w : 0.0);
    c.setPen(pen);
}

void SetStrokeDash(QPainter &c, bool dashed)
{
    QPen pen = c.pen();
    pen.setStyle(dashed ? Qt::DashLine : Qt::SolidLine);
    c.setPen(pen);
}

// Strokes only: the canvas's brush stands for its fill colour and must not
// fill the shape.
void StrokeEllipse(QPainter &c, TPointF centre, double r)
{
    const QBrush old = c.brush();
    c.setBrush(Qt::NoBrush);
    c.drawEllipse(QPointF(centre.X, centre.Y), r, r);
    c.setBrush(old);
}

QPointF Bezier(const QPointF &s, const QPointF &c1, const QPointF &c2, const QPointF &e, double u)
{
    const double v = 1.0 - u;
    // Cubic Bernstein weights: at u = 0.5 they are 1/8, 3/8, 3/8, 1/8.
    const double b0 = v * v * v, b1 = 3 * v * v * u, b2 = 3 * v * u * u, b3 = u * u * u;
    return QPointF(b0 * s.x() + b1 * c1.x() + b2 * c2.x() + b3 * e.x(),
                   b0 * s.y() + b1 * c1.y() + b2 * c2.y() + b3 * e.y());
}

inline TPointF ToF(const QPointF &p) { return TPointF(F32(p.x()), F32(p.y())); }

} // namespace

float SegmentAngle(TPointF P0, TPointF P1)
{
    // P0 minus P1, so the angle points from P1 to P0; P0 = (0, -1), P1 = (0, 0) gives -pi/2,
    // shifted to 3pi/2.
    double a = std::atan2(double(P0.Y) - P1.Y, double(P0.X) - P1.X);
    if (a < 0.0)
        a += 2.0 * Pi;
    return F32(a);
}

float UnwrapAngle(float Prev, float A)
{
    double a = A;
    const double p = Prev;
    if (!std::isfinite(a) || !std::isfinite(p))
        return A;
    // Far-off angles come back in one step; turning them a turn at a time
    // would take forever (and at that size a turn is lost in rounding).
    if (std::fabs(a - p) > 1.0e6)
        a -= 2.0 * Pi * std::nearbyint((a - p) / (2.0 * Pi));
    // After this loop a - p is at most pi; the do-while below then adds turns until it is above
    // -pi. Prev 0.1, A 6.2: 6.1 > pi, so A becomes 6.2 - 2pi, about -0.083.
    while (a - p > Pi)
        a -= 2.0 * Pi;
    if (a - p < -Pi) {
        do
            a += 2.0 * Pi;
        while (!(a - p > -Pi));
    }
    return F32(a);
}

std::vector<TPointF> FlattenedLineEllipse(TPointF C, TPointF P1, TPointF P2, TPointF Shift)
{
    const double R1 = Distance(C, P1), R2 = Distance(C, P2);
    // The local y axis points from C towards P2, so the R2 rim passes through P2 and the R1
    // half-axis lies across it; with P2 = P1 the figure is a circle of radius R1.
    const double angle = std::atan2(double(C.Y) - P2.Y, double(C.X) - P2.X) + Pi / 2;
    // Five percent of the larger radius: R = 100 gives a tolerance of 5, a quarter arc of about
    // 157 and 31 steps.
    const double tol = std::max(0.05 * std::max(R1, R2), MinFlattenTolerance);
    const double k = BezierHandle;
    // Start on the -R1 axis, then four quarter arcs through -R2, +R1, +R2 and back.
    const double local[13][2] = {
        {-R1, 0},                                         //
        {-R1, -k * R2}, {-k * R1, -R2}, {0, -R2},         //
        {k * R1, -R2},  {R1, -k * R2},  {R1, 0},          //
        {R1, k * R2},   {k * R1, R2},   {0, R2},          //
        {-k * R1, R2},  {-R1, k * R2},  {-R1, 0},
    };
    const double cs = std::cos(angle), sn = std::sin(angle);
    // Thirteen points: each quarter arc shares its end with the next arc's start, at every third
    // index.
    QPointF fig[13];
    for (int i = 0; i < 13; ++i) {
        const double x = local[i][0], y = local[i][1];
        const TPointF placed(F32(x * cs - y * sn + C.X), F32(x * sn + y * cs + C.Y));
        fig[i] = Q(Shifted(placed, Shift));
    }
    std::vector<TPointF> out;
    out.reserve(1 + 4 * 40);
    out.push_back(ToF(fig[0]));
    for (int arc = 0; arc < 4; ++arc) {
        const QPointF &s = fig[3 * arc], &c1 = fig[3 * arc + 1], &c2 = fig[3 * arc + 2], &e = fig[3 * arc + 3];
        // The arc's length is taken along the points at 1/6 .. 4/6 and its end.
        double len = 0.0;
        QPointF prev = s;
        for (int j = 1; j <= 5; ++j) {
            const QPointF q = j <= 4 ? Bezier(s, c1, c2, e, j / 6.0) : e;
            len += std::hypot(q.x() - prev.x(), q.y() - prev.y());
            prev = q;
        }
        // Fewer than 3 steps turns the arc into one chord, adding only its end point.
        const double steps = std::nearbyint(len / tol);
        if (steps >= 3.0) {
            // Bounded: a quarter arc is never much longer than 31 tolerances.
            const int n = int(std::min(steps, 1000.0));
            out.push_back(ToF(s));
            // n points in all, ends included, at j / (n - 1): n = 31 adds 29 inner points at 1/30
            // .. 29/30.
            for (int j = 1; j <= n - 2; ++j)
                out.push_back(ToF(Bezier(s, c1, c2, e, double(j) / (n - 1))));
            out.push_back(ToF(e));
        } else {
            out.push_back(ToF(e));
        }
    }
    return out;
}

Tooline::Tooline()
{
    // A new line gets its defaults only from this call.
    clear();
}

void Tooline::clear()
{
    IsNew = true;
    Selected = false;
    // Only the count is reset; the point slots keep their old contents and are simply out of
    // range.
    data.cpcount = 0;
    data.Color = 0xFF000000;
    data.BaseWidth = 1.0f;
    Tilecount = 0;
    IsArrayed = false;
}

void Tooline::assign(const Tooline &line)
{
    // Copying onto itself would be harmless but is skipped.
    if (&line == this)
        return;
    IsNew = line.IsNew;
    Selected = line.Selected;
    ID = line.ID;
    LineType = line.LineType;
    DraggingCPID = line.DraggingCPID;
    DragOffset = line.DragOffset;
    data = line.data;
    IsArrayed = line.IsArrayed;
    Ainfo = line.Ainfo;
    // All 101 tile slots are copied, whatever Tilecount says.
    std::copy(std::begin(line.Tiles), std::end(line.Tiles), std::begin(Tiles));
    Tilecount = line.Tilecount;
}

int32_t Tooline::CtrlCount() const
{
    // A count read from a file may be anything: hold it to the slots.
    return std::clamp<int32_t>(data.cpcount, 0, MaxLineCtrlPoints);
}

int32_t Tooline::AddCtrlPoint(TPointF p, int32_t pointtype)
{
    const int32_t n = CtrlCount();
    // Room exists while fewer than MaxLineCtrlPoints points are held.
    if (n <= MaxLineCtrlPoints - 1) {
        TCtrlPoint &cp = data.CP[n];
        cp.Pos = p;
        // Only the low byte of the point type is kept.
        cp.PointType = uint8_t(pointtype & 0xFF);
        data.cpcount = n + 1;
    }
    // The new point's index; when the slots are full nothing is added and the last index comes
    // back.
    return data.cpcount - 1;
}

void Tooline::DeleteCtrlPoint(int32_t CPID)
{
    const int32_t n = CtrlCount();
    if (CPID < 0 || CPID >= n)
        return;
    // Shifting down keeps the order of the remaining points.
    for (int32_t i = CPID; i < n - 1; ++i)
        data.CP[i] = data.CP[i + 1];
    data.cpcount = n - 1;
}

int32_t Tooline::findCtrlPoint(TPointF p1, float distance) const
{
    const int32_t n = CtrlCount();
    // The first point in index order that is strictly nearer than distance wins; -1 when none is.
    for (int32_t i = 0; i < n; ++i)
        if (Distance(data.CP[i].Pos, p1) < distance)
            return i;
    return -1;
}

void Tooline::Offset(TPointF p)
{
    const int32_t n = CtrlCount();
    for (int32_t i = 0; i < n; ++i)
        data.CP[i].Pos = Shifted(data.CP[i].Pos, p);
}

void Tooline::rotate(TPointF rcenter, float angle)
{
    // The angle is in radians; each point is turned about rcenter by the usual rotation matrix.
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    const int32_t n = CtrlCount();
    for (int32_t i = 0; i < n; ++i) {
        const TPointF d(data.CP[i].Pos.X - rcenter.X, data.CP[i].Pos.Y - rcenter.Y);
        const TPointF r(F32(d.X * c - d.Y * s), F32(d.X * s + d.Y * c));
        data.CP[i].Pos = Shifted(rcenter, r);
    }
}

void Tooline::GetSmoothPoints(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL,
                              Tcp200 &Result) const
{
    // The public form needs 3 points, while SampleSegment works from 1.
    if (CtrlCount() < 3)
        return;
    SampleSegment(startid, endid, CurrentL, FullHL, FullTL, Result);
}

void Tooline::SampleSegment(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL,
                            Tcp200 &Result) const
{
    if (CtrlCount() < 1)
        return;
    // Only a region of 4 or more points is sampled as a closed curve; open curves pin their last
    // sample to the last control point.
    const bool closed = LineType == LTSpRegion && CtrlCount() >= 4;
    Result.Length = SampleCurve(startid, endid, closed, !closed, Result.p, SmoothSampleCount, CurrentL, FullHL, FullTL);
}

void Tooline::PrepareCurve(TBSpline &curve, int32_t startid, int32_t endid, bool closed, int32_t fragments) const
{
    curve.SetInterpolated(true);
    curve.SetClosed(closed);
    for (int32_t i = startid; i <= endid; ++i)
        curve.AddPoint(data.CP[i].Pos);
    curve.SetFragments(fragments);
}

float Tooline::SampleCurve(int32_t startid, int32_t endid, bool closed, bool pinEnd, TCtrlPoint *p, int sampleCount,
                           double CurrentL, double FullHL, double FullTL) const
{
    const int32_t n = CtrlCount();
    // Out-of-range ids are pulled into the held points; an empty or reversed range gives one
    // sample.
    startid = std::clamp(startid, 0, n - 1);
    endid = std::clamp(endid, 0, n - 1);
    int made = 1;
    float length = 0.0f;
    if (endid > startid) {
        TBSpline curve;
        // The fragment count is one less than the samples wanted.
        PrepareCurve(curve, startid, endid, closed, sampleCount - 1);
        const Toopoints out = curve.outputPoints();
        // At least 2 samples are used, and never more than p can hold.
        made = std::clamp(out.pointcount, 2, sampleCount);
        for (int i = 0; i < made; ++i)
            p[i].Pos = out.points[i];
        length = F32(curve.TotalLength());
        if (pinEnd)
            p[made - 1].Pos = data.CP[endid].Pos;
    } else {
        // One point is a path of no length at that point.
        p[0].Pos = data.CP[startid].Pos;
        // Width and direction are set here because SetSampleWidthsAndDirections does nothing for
        // one sample.
        p[0].WD = data.BaseWidth;
        p[0].Dir = 0.0f;
    }
    // The head and tail ramps are measured against the line's stored LineLength.
    SetSampleWidthsAndDirections(p, made, data.BaseWidth, LineLength, CurrentL, FullHL, FullTL);
    // A curve that gives fewer samples than there are sampleCount: the rest rest at its end.
    for (int i = made; i < sampleCount; ++i) {
        p[i].Pos = p[made - 1].Pos;
        p[i].WD = p[made - 1].WD;
        p[i].Dir = p[made - 1].Dir;
    }
    return length;
}

void SetSampleWidthsAndDirections(TCtrlPoint *p, int count, double BaseWidth, double LineLength, double CurrentL,
                                  double FullHL, double FullTL)
{
    if (count < 2)
        return;
    // Width ramps; a ramp of no length is no ramp at all.
    const double W = BaseWidth;
    // T is where the tail ramp starts. W 2, LineLength 100, head 10, tail 20: at L 5 the width is
    // 1, at L 90 (T 80) it is 2 * (1 - 10/20) = 1, and in between it stays 2.
    const double T = LineLength - FullTL;
    const bool head = FullHL > 0.0, tail = FullTL > 0.0;
    // CurrentL is the distance already covered before this stretch, so a later segment continues
    // the ramps.
    double L = CurrentL;
    for (int i = 1; i < count; ++i) {
        L += Distance(p[i - 1].Pos, p[i].Pos);
        double w = W;
        if (head && L <= FullHL)
            w = W * L / FullHL;
        // Applied after the head check, so where both ramps overlap the tail wins.
        if (tail && L >= T)
            w = W * (1.0 - (L - T) / FullTL);
        p[i].WD = F32(w);
    }
    // The first sample sits before any distance is added and takes the second sample's width.
    p[0].WD = p[1].WD;

    for (int i = 0; i < count - 1; ++i)
        p[i].Dir = SegmentAngle(p[i].Pos, p[i + 1].Pos);
    p[count - 1].Dir = p[count - 2].Dir;
    // The first direction is moved from [0, 2pi) into (-pi, pi] so unwrapping starts near zero.
    if (p[0].Dir > Pi)
        p[0].Dir = F32(p[0].Dir - 2.0 * Pi);
    for (int i = 1; i < count; ++i)
        p[i].Dir = UnwrapAngle(p[i - 1].Dir, p[i].Dir);
}

Tcp200 Tooline::GetSmoothPoints(int32_t startid, int32_t endid, double CurrentL, double FullHL,
                                double FullTL) const
{
    Tcp200 r;
    GetSmoothPoints(startid, endid, CurrentL, FullHL, FullTL, r);
    return r;
}

TcrackPathA Tooline::TCPAfromEllipse() const
{
    TcrackPathA r = InitCrackPath();
    const int32_t n = CtrlCount();
    // An ellipse needs its centre and a rim point.
    if (n < 2)
        return r;
    const TPointF C = data.CP[0].Pos, P1 = data.CP[1].Pos;
    // A third point gives the second half-axis; with two, the rim point serves for both, making a
    // circle.
    const TPointF P2 = n == 3 ? data.CP[2].Pos : P1;
    const std::vector<TPointF> pts = FlattenedLineEllipse(C, P1, P2);
    // Points past MaxPathNodes are dropped.
    const int32_t ct = int32_t(std::min<size_t>(pts.size(), MaxPathNodes));
    r.ct = ct;
    for (int32_t i = 0; i < ct; ++i)
        r.pn[i].Pos = pts[size_t(i)];
    for (int32_t i = 0; i + 1 < ct; ++i)
        r.pn[i].Dir = F32(std::atan2(double(pts[size_t(i)].Y) - pts[size_t(i + 1)].Y,
                                     double(pts[size_t(i)].X) - pts[size_t(i + 1)].X));
    if (ct >= 2)
        r.pn[ct - 1].Dir = r.pn[ct - 2].Dir;
    return r;
}

void Tooline::drawpoly(QPainter &cvs, TPointF PixelOffset, bool, bool)
{
    const int32_t n = CtrlCount();
    if (n < 1)
        return;
    // The pen colour is restored afterwards.
    const QColor oldColor = cvs.pen().color();
    for (int32_t i = 0; i + 1 < n; ++i)
        cvs.drawLine(Q(Shifted(data.CP[i].Pos, PixelOffset)), Q(Shifted(data.CP[i + 1].Pos, PixelOffset)));
    // A polygon is closed by a last edge back to the first point.
    if (LineType == LTPolygon)
        cvs.drawLine(Q(Shifted(data.CP[n - 1].Pos, PixelOffset)), Q(Shifted(data.CP[0].Pos, PixelOffset)));
    QPen pen = cvs.pen();
    pen.setColor(oldColor);
    cvs.setPen(pen);
}

void Tooline::DrawAsEllipse(QPainter &cvs, TPointF PixelOffset, bool, bool)
{
    const int32_t n = CtrlCount();
    if (n < 2)
        return;
    const TPointF C = data.CP[0].Pos, P1 = data.CP[1].Pos;
    const TPointF P2 = n == 3 ? data.CP[2].Pos : P1;
    const std::vector<TPointF> pts = FlattenedLineEllipse(C, P1, P2, PixelOffset);
    QPolygonF poly;
    poly.reserve(qsizetype(pts.size()));
    for (const TPointF &p : pts)
        poly.append(Q(p));
    cvs.drawPolyline(poly);
    // The point count, written in the fill colour.
    const QPen oldPen = cvs.pen();
    // The pen takes the brush's colour; the count is centred in a fixed 200 x 100 box at the
    // canvas origin.
    cvs.setPen(QPen(cvs.brush().color()));
    cvs.drawText(QRectF(0, 0, 200, 100), Qt::AlignCenter | Qt::TextSingleLine, QString::number(pts.size()));
    cvs.setPen(oldPen);
}

void Tooline::Draw(QPainter &CVS, TPointF PixelOffset, bool ShowCP, bool ShowZ, bool ShowDir)
{
    const int32_t n = CtrlCount();
    if (n == 0)
        return;
    const qreal oldOpacity = CVS.opacity();
    // Lines draw fully opaque; the caller's opacity comes back at the end.
    CVS.setOpacity(1.0);
    SetStrokeColor(CVS, Selected ? SelectedLineColor : data.Color);
    SetStrokeThickness(CVS, 2.0);
    // Head and tail lengths are fractions of the line length: LineLength 200 with HeadPct 0.1
    // gives 20.
    const double HL = double(LineLength) * data.HeadPct;
    const double TL = double(LineLength) * data.TailPct;
    const auto at = [&](int32_t i) { return Q(Shifted(data.CP[i].Pos, PixelOffset)); };

    switch (LineType) {
    case LTbSPLine:
    case LTSpRegion:
        // Two points draw a straight segment, since smoothing needs 3.
        if (n == 2) {
            CVS.drawLine(at(0), at(1));
        } else if (n >= 3) {
            Tcp200 samples;
            GetSmoothPoints(0, n - 1, 0.0, HL, TL, samples);
            DrawSmoothPoints(samples, CVS, PixelOffset, ShowZ, ShowDir);
        }
        break;
    case LTpolyline:
    case LTPolygon:
        if (n >= 2)
            drawpoly(CVS, PixelOffset, ShowZ, ShowDir);
        break;
    case LTEllipse:
        if (n >= 2) {
            // A two-point circle is dashed, a three-point ellipse solid; the dash is turned off
            // again after.
            SetStrokeDash(CVS, n == 2);
            DrawAsEllipse(CVS, PixelOffset, ShowZ, ShowDir);
            SetStrokeDash(CVS, false);
        }
        break;
    case LTpoint:
        // A fixed 50-pixel circle around the point.
        StrokeEllipse(CVS, data.CP[0].Pos, 50.0);
        break;
    case LTtearer:
    default:
        break;
    }

    if (ShowCP) {
        for (int32_t i = 0; i < n; ++i) {
            // A lone point is the line's start: red.
            const double f = n > 1 ? double(i) / (n - 1) : 0.0;
            const uint32_t B = uint32_t(Round(255.0 * f));
            const uint32_t R = uint32_t(Round(255.0 - 255.0 * f));
            // Packed as ARGB with alpha FF, red at bits 16..23, blue in the low byte and no green.
            SetStrokeColor(CVS, 0xFF000000u + R * 65536u + B);
            StrokeEllipse(CVS, Shifted(data.CP[i].Pos, PixelOffset), 9.0);
        }
        // The brush and font stay set on the canvas after Draw returns.
        CVS.setBrush(QColor::fromRgba(MarkTextColor));
        // Canvas font sizes are pixels, not points.
        QFont font = CVS.font();
        font.setPixelSize(12);
        CVS.setFont(font);
    }

    // Held to the 101 tile slots, whatever the stored count is.
    const int32_t tiles = std::clamp<int32_t>(Tilecount, 0, 101);
    for (int32_t i = 0; i < tiles; ++i)
        DrawTile(Tiles[i], CVS);
    CVS.setOpacity(oldOpacity);
}

void DrawSmoothPoints(const Tcp200 &Samples, QPainter &CVS, TPointF PixelOffset, bool ShowZ, bool ShowDir)
{
    const QColor oldColor = CVS.pen().color();
    const auto at = [&](int i) { return Q(Shifted(Samples.p[i].Pos, PixelOffset)); };
    // All 200 slots are drawn; padded repeats at the end give zero-length segments.
    for (int i = 1; i < SmoothSampleCount; ++i) {
        if (ShowZ)
            SetStrokeThickness(CVS, Samples.p[i].WD * double(DrawingPPI) / 25.4 + 0.5);
        CVS.drawLine(at(i - 1), at(i));
    }
    if (ShowDir) {
        SetStrokeColor(CVS, DirTickColor);
        SetStrokeThickness(CVS, 1.0);
        for (int i = 1; i < SmoothSampleCount; ++i) {
            // Ticks stand at right angles to the sample direction, 20 pixels long, drawn from the
            // previous sample.
            const double a = double(Samples.p[i].Dir) + Pi / 2;
            const QPointF s = at(i - 1);
            CVS.drawLine(s, s + QPointF(20.0 * std::cos(a), 20.0 * std::sin(a)));
        }
    }
    QPen pen = CVS.pen();
    pen.setColor(oldColor);
    CVS.setPen(pen);
}
