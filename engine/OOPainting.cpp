// The painting of finished lines, its element file, the G-code export, the
// plot-file import and tiles laid along a line (unit OODrawing).
#include "OODrawing.h"

#include "BSplines.h"
#include "FileBytes.h"
#include "OOPolyBasic.h"
#include "PlatformException.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

// ElementToBytes and ElementFromBytes copy the count and each ToolineData with memcpy, so the
// bytes in the file are the in-memory byte order; on a big-endian build every count and coordinate
// would be read byte-swapped.
static_assert(std::endian::native == std::endian::little, "the element file is a little-endian byte image");

namespace {

constexpr double Pi = std::numbers::pi;
// The point type that splits a line into separately sampled and measured segments in DrawGcode and
// updatelength; a non-spline plot import gives it to every point.
constexpr uint8_t KnotPoint = 10;
// The Amode value for which ArrayCopies adds rotated copies; any other mode adds none.
constexpr int32_t CircularArray = 20;
// The capacity of Tiles that TCPtotiles fills; Tilecount is clamped to it before indexing.
constexpr int32_t MaxLineTiles = 100;
constexpr qsizetype ElementCountBytes = 4;
// One record is the raw byte image of a ToolineData, padding included, so the record size follows
// the struct layout of the build.
constexpr qsizetype ElementRecordBytes = qsizetype(sizeof(ToolineData));
// A plot file larger than this is not read: its lines would overflow the painting long before.
constexpr qint64 MaxPltFileBytes = 16 * 1024 * 1024;

inline float F32(double v) { return static_cast<float>(v); }

inline TVertex Vertex(TPointF p) { return TVertex{p.X, p.Y}; }

// Copies a circular array adds to its line.
int32_t ArrayCopies(const Tooline &L)
{
    if (!L.IsArrayed || L.Ainfo.Amode != CircularArray)
        return 0;
    // CA_Count includes the original line, hence the minus one: a count of 6 gives 5 copies, and a
    // count of 0 or below is clamped to 1 and gives none.
    return std::clamp<int32_t>(L.Ainfo.CA_Count, 1, MaxArrayCopies) - 1;
}

// The k-th copy turns k steps of CA_Step degrees, converted to radians: a step of 60 and k = 2
// give 120 degrees, about 2.0944.
inline float ArrayAngle(const Tooline &L, int32_t k) { return F32(k * double(L.Ainfo.CA_Step) * Pi / 180.0); }

// Machine controllers read only a "." decimal point, whatever the user's locale.
QString Fixed4(double v)
{
    // Fixed notation of the largest double needs 309 integer digits plus sign, point and four
    // decimals, so 400 characters hold any finite value.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    if (r.ec != std::errc())
        return QStringLiteral("0.0000");
    // to_chars writes only ASCII, so the Latin-1 conversion is exact; the length comes from the
    // end pointer it returns.
    return QString::fromLatin1(buf, qsizetype(r.ptr - buf));
}

QString GcodeMove(double x, double y, double z)
{
    // For example GcodeMove(1.5, -2, -3) gives "G00 X1.5000 Y-2.0000 Z-3.0000".
    return QStringLiteral("G00 X") + Fixed4(x) + QStringLiteral(" Y") + Fixed4(y) + QStringLiteral(" Z") + Fixed4(z);
}

// Lifts the tool without moving X or Y; it opens the painting's G-code and closes every line's.
const QString TravelUp = QStringLiteral("G00 z-3");

// The move to a line's start at the travel height.
QString TravelMove(TPointF p)
{
    // Pixels per millimetre, an inch being 25.4 mm: at 254 PPI that is 10, so pixel (100, 50)
    // becomes "G00 X10.0000 Y5.0000 Z-3.0000".
    const double pxPerMM = double(DrawingPPI) / 25.4;
    return GcodeMove(p.X / pxPerMM, p.Y / pxPerMM, -3.0);
}

// Millimetres per pixel, held as a single.
inline float GcodeScale() { return F32(1.0 / (double(DrawingPPI) / 25.4)); }

// Refuses once the list holds MaxPaintingLines; otherwise appends a deep copy whose ID is its
// index in the list, and returns a pointer the list owns. what names the container in the message.
Tooline *AppendCopy(std::vector<std::unique_ptr<Tooline>> &list, const Tooline &L, const QString &what)
{
    if (list.size() >= size_t(MaxPaintingLines))
        throw Exception(QStringLiteral("%1 holds at most %2 lines.").arg(what).arg(MaxPaintingLines));
    auto copy = std::make_unique<Tooline>();
    copy->assign(L);
    copy->ID = int32_t(list.size());
    list.push_back(std::move(copy));
    return list.back().get();
}

// The laying angle of the step from sample i to the next; a step of no length
// takes the step that led to i, so a tile never turns to 0 by accident.
float LayingAngle(const TCtrlPoint *p, int i, int count)
{
    // The forward step is used when there is a next sample that differs from sample i.
    if (i + 1 < count && !(p[i + 1].Pos.X == p[i].Pos.X && p[i + 1].Pos.Y == p[i].Pos.Y))
        return F32(-NormalAngle(Vertex(p[i + 1].Pos), Vertex(p[i].Pos)));
    // Otherwise walks back to the nearest step of non-zero length ending at or before i: for
    // samples (0,0), (1,0), (1,0) and i = 2, j = 1 is found and the step (0,0) to (1,0) gives the
    // angle.
    for (int j = i; j >= 1; --j)
        if (!(p[j].Pos.X == p[j - 1].Pos.X && p[j].Pos.Y == p[j - 1].Pos.Y))
            return F32(-NormalAngle(Vertex(p[j].Pos), Vertex(p[j - 1].Pos)));
    // Every sample is at the same place, so there is no direction at all.
    return 0.0f;
}

QString Shortened(const QString &s)
{
    constexpr qsizetype Shown = 60;
    // A line of 61 or more characters shows its first 60 followed by "...".
    return s.size() <= Shown ? s : s.left(Shown) + QStringLiteral("...");
}

[[noreturn]] void RefusePlot(qsizetype index, const QString &line, const QString &why)
{
    // index counts from zero; the message shows the line number counting from one.
    throw Exception(QStringLiteral("Plot file line %1 (\"%2\"): %3").arg(index + 1).arg(Shortened(line), why));
}

// A decimal integer with an optional sign, in 32 bits.
int32_t PlotInteger(const QString &text, qsizetype index, const QString &line)
{
    // Characters outside Latin-1 become '?', which then fails the digit test.
    const QByteArray latin = text.toLatin1();
    const char *b = latin.constData(), *e = b + latin.size();
    // A single leading sign is skipped for the digit test; "+-5" therefore fails at the '-'.
    const char *digits = b != e && (*b == '+' || *b == '-') ? b + 1 : b;
    // An empty text or a lone sign is no number.
    bool ok = digits != e;
    for (const char *c = digits; ok && c != e; ++c)
        ok = *c >= '0' && *c <= '9';
    int32_t v = 0;
    if (ok) {
        // The plus sign is no part of the number for the parser.
        const auto r = std::from_chars(*b == '+' ? b + 1 : b, e, v, 10);
        // A value beyond 32 bits sets an error: "2147483648" is refused while "-2147483648" is
        // accepted.
        ok = r.ec == std::errc() && r.ptr == e;
    }
    if (!ok)
        RefusePlot(index, line, QStringLiteral("'%1' is not a valid integer value.").arg(Shortened(text)));
    return v;
}

} // namespace

// ---- Painting ----

TooPainting::TooPainting() = default;
TooPainting::~TooPainting() = default;

void TooPainting::clear() { lines.clear(); }

void TooPainting::clearSelection()
{
    for (auto &l : lines)
        l->Selected = false;
}

// The painting keeps its own copy; the caller's line is not linked to it.
Tooline *TooPainting::AddLine(const Tooline &L) { return AppendCopy(lines, L, QStringLiteral("A painting")); }

void TooPainting::SaveLine(Tooline &L)
{
    // A new line is appended, and both the stored copy and the caller's line are marked as no
    // longer new.
    if (L.IsNew) {
        Tooline *added = AddLine(L);
        added->IsNew = false;
        L.IsNew = false;
        // The line now stands for its copy: saving it again overwrites that copy.
        L.ID = added->ID;
        return;
    }
    // An existing line must name a stored copy by its ID, which AppendCopy set to its index.
    if (L.ID < 0 || size_t(L.ID) >= lines.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(L.ID));
    lines[size_t(L.ID)]->assign(L);
}

int32_t TooPainting::FindLine(TPointF p1, float distance) const
{
    // Returns the index of the first unselected line with a control point within distance of p1,
    // or -1; selected lines are not considered.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i]->Selected && lines[i]->findCtrlPoint(p1, distance) >= 0)
            return int32_t(i);
    return -1;
}

TPoint TooPainting::FindCtrlPoint(TPointF p1, float distance) const
{
    TPoint r{-1, -1};
    r.X = FindLine(p1, distance);
    // X is the line index and Y the control point's index within it; both stay -1 when no line is
    // near.
    if (r.X >= 0)
        r.Y = lines[size_t(r.X)]->findCtrlPoint(p1, distance);
    return r;
}

void TooPainting::Draw(QPainter &CVS)
{
    // Clearing replaces the pixels, the background's alpha included: a bitmap
    // is filled directly, since painting would store a clear colour premultiplied.
    if (QPaintDevice *dev = CVS.device()) {
        // A QImage device is filled in place with BgColor, its alpha kept as given.
        if (dev->devType() == QInternal::Image) {
            static_cast<QImage *>(dev)->fill(BgColor);
        } else {
            // Any other device is overwritten with Source composition in device coordinates, so
            // the current transform does not shrink the cleared area and nothing blends; save and
            // restore return the painter's state.
            CVS.save();
            CVS.resetTransform();
            CVS.setCompositionMode(QPainter::CompositionMode_Source);
            CVS.fillRect(QRect(0, 0, dev->width(), dev->height()), QColor::fromRgba(BgColor));
            CVS.restore();
        }
    }

    // Lines are drawn after the background, each at no offset.
    for (auto &l : lines)
        l->Draw(CVS, TPointF(), false, false, false);

    // A red frame three pixels wide around the project picture, drawn last so it lies over every
    // line; r and b are the last pixel column and row.
    QPen pen = CVS.pen();
    pen.setColor(QColor::fromRgba(0xFFFF0000u));
    pen.setWidthF(3.0);
    pen.setStyle(Qt::SolidLine);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    CVS.setPen(pen);
    CVS.setOpacity(1.0);
    const QBrush oldBrush = CVS.brush();
    // No brush, so the frame is an outline and does not cover the picture.
    CVS.setBrush(Qt::NoBrush);
    const double r = double(Prj.WidthPx) - 1.0, b = double(Prj.HeightPx) - 1.0;
    const QPointF frame[4] = {QPointF(0.0, 0.0), QPointF(r, 0.0), QPointF(r, b), QPointF(0.0, b)};
    CVS.drawPolygon(frame, 4);
    CVS.setBrush(oldBrush);
}

void TooPainting::DrawGcode(QStringList &CodeS)
{
    // GcodeSmoothPoints adds each sample step of every line, in millimetres, to PaintedLength
    // through the global Painting.
    PaintedLength = 0.0f;
    CodeS.append(TravelUp);
    for (auto &l : lines) {
        // Each line is preceded by a travel to its first control point; the line's own DrawGcode
        // then adds its samples, its array copies and a lift.
        CodeS.append(TravelMove(l->data.CP[0].Pos));
        l->DrawGcode(CodeS, TPointF(), true);
    }
}

void TooPainting::ConvertToElement(TooElement &Element) const
{
    // Built apart, so an element that would overflow leaves the old one.
    TooElement built;
    // One scratch line is reused for every rotated copy.
    auto turned = std::make_unique<Tooline>();
    const TPointF centre(F32(Prj.WidthPx * 0.5), F32(Prj.HeightPx * 0.5));
    for (const auto &l : lines) {
        // TooElement::AddLine clears IsArrayed on its copy, so the element's lines carry no array
        // of their own; each copy is turned about the picture centre of Prj.
        built.AddLine(*l);
        const int32_t copies = ArrayCopies(*l);
        for (int32_t k = 1; k <= copies; ++k) {
            turned->assign(*l);
            turned->rotate(centre, ArrayAngle(*l, k));
            built.AddLine(*turned);
        }
    }
    // The element's old lines end up in built and are freed when it goes out of scope.
    Element.Lines.swap(built.Lines);
}

void TooPainting::SaveAsElement(const QString &f) const
{
    // An empty painting writes nothing, and any file already at f is left as it was.
    if (lines.empty())
        return;
    // Only each line's data is written, as is; array copies are not expanded here.
    std::vector<const ToolineData *> records;
    records.reserve(lines.size());
    for (const auto &l : lines)
        records.push_back(&l->data);
    // WriteFileBytes returns an error message, empty on success.
    const QString failed = WriteFileBytes(f, ElementToBytes(records));
    if (!failed.isEmpty())
        throw Exception(failed);
}

void DrawPaintingOn(QImage &bitmap)
{
    // No painting, a null bitmap or a painter that cannot begin leaves the bitmap unchanged,
    // without error.
    if (!Painting || bitmap.isNull())
        return;
    QPainter canvas;
    if (!canvas.begin(&bitmap))
        return;
    canvas.setRenderHint(QPainter::Antialiasing);
    Painting->Draw(canvas);
    canvas.end();
}

// ---- Element ----

void TooElement::Clear() { Lines.clear(); }

void TooElement::Assign(const TooElement &src)
{
    if (&src == this)
        return;
    // Copies are gathered apart and swapped in, so an overflow leaves the lines as they were; the
    // copies are renumbered 0 to n-1.
    std::vector<std::unique_ptr<Tooline>> copies;
    for (const auto &l : src.Lines)
        AppendCopy(copies, *l, QStringLiteral("An element"));
    Lines.swap(copies);
}

Tooline *TooElement::AddLine(const Tooline &L)
{
    Tooline *added = AppendCopy(Lines, L, QStringLiteral("An element"));
    // A line added to an element never carries an array of its own.
    added->IsArrayed = false;
    return added;
}

QByteArray ElementToBytes(const std::vector<const ToolineData *> &records)
{
    const int32_t count = int32_t(records.size());
    // The layout is an int32 line count followed by count records; the buffer starts zero-filled.
    QByteArray bytes(ElementCountBytes + qsizetype(records.size()) * ElementRecordBytes, '\0');
    char *out = bytes.data();
    std::memcpy(out, &count, ElementCountBytes);
    out += ElementCountBytes;
    for (const ToolineData *r : records) {
        // The whole record is copied, then the loop below runs over point indices 0 to
        // MaxLineCtrlPoints inclusive and zeroes every byte after each point's PointType up to the
        // point's end, so equal lines give equal bytes.
        std::memcpy(out, r, ElementRecordBytes);
        // The padding after each point type is written as zeros.
        for (int i = 0; i <= MaxLineCtrlPoints; ++i)
            std::memset(out + offsetof(ToolineData, CP) + i * sizeof(TCtrlPoint) + offsetof(TCtrlPoint, PointType) + 1,
                        0, sizeof(TCtrlPoint) - offsetof(TCtrlPoint, PointType) - 1);
        out += ElementRecordBytes;
    }
    return bytes;
}

void ElementFromBytes(TooElement &Element, const QByteArray &bytes)
{
    // The file must be exactly 4 + count × record bytes: with count 2, one byte more or less than
    // 4 + 2 records is refused.
    if (bytes.size() < ElementCountBytes)
        throw Exception(QStringLiteral("The element file is too short to hold its line count."));
    int32_t count = 0;
    std::memcpy(&count, bytes.constData(), ElementCountBytes);
    if (count < 0)
        throw Exception(QStringLiteral("The element file's line count (%1) is negative.").arg(count));
    const qsizetype data = bytes.size() - ElementCountBytes;
    // The product is taken in 64 bits, so a huge count cannot overflow it.
    if (qint64(count) * ElementRecordBytes > data)
        throw Exception(QStringLiteral("The element file is truncated: it names %1 lines but holds %2 bytes of line data.")
                            .arg(count)
                            .arg(data));
    if (qint64(count) * ElementRecordBytes < data)
        throw Exception(QStringLiteral("The element file holds %1 bytes past its last line.")
                            .arg(data - qint64(count) * ElementRecordBytes));
    // Loaded lines are appended to those already held, and the total stays within
    // MaxPaintingLines.
    if (qint64(Element.Lines.size()) + count > MaxPaintingLines)
        throw Exception(QStringLiteral("The element would hold more than %1 lines.").arg(MaxPaintingLines));

    // Lines are gathered apart, so a bad record later in the file leaves Element untouched.
    std::vector<std::unique_ptr<Tooline>> loaded;
    loaded.reserve(size_t(count));
    const char *in = bytes.constData() + ElementCountBytes;
    for (int32_t i = 0; i < count; ++i, in += ElementRecordBytes) {
        auto line = std::make_unique<Tooline>();
        std::memcpy(&line->data, in, ElementRecordBytes);
        // Only the control point count is checked; the other fields are taken as stored.
        if (line->data.cpcount < 0 || line->data.cpcount > MaxLineCtrlPoints)
            throw Exception(QStringLiteral("Line %1 of the element file has %2 control points; a line holds 0 to %3.")
                                .arg(i)
                                .arg(line->data.cpcount)
                                .arg(MaxLineCtrlPoints));
        // IDs continue after the lines already held.
        line->ID = int32_t(Element.Lines.size() + loaded.size());
        loaded.push_back(std::move(line));
    }
    for (auto &l : loaded)
        Element.Lines.push_back(std::move(l));
}

void TooElement::LoadFromFile(const QString &f)
{
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(f, file.errorString()));
    // The largest valid file: the count plus MaxPaintingLines records.
    constexpr qint64 MaxFileBytes = ElementCountBytes + qint64(MaxPaintingLines) * ElementRecordBytes;
    // One byte more than the largest file, so an oversized one is seen as such.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(f, file.errorString()));
    // Format errors are prefixed with the file name; open and read errors above are thrown as they
    // are.
    try {
        if (bytes.size() > MaxFileBytes)
            throw Exception(QStringLiteral("An element holds at most %1 lines.").arg(MaxPaintingLines));
        ElementFromBytes(*this, bytes);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("\"%1\" is not a usable element file. %2").arg(f, e.Message()));
    }
}

// ---- G-code and lengths ----

void GcodeSmoothPoints(const Tcp200 &S, QStringList &codes, TPointF offset, bool ShowZ)
{
    // Millimetres per pixel.
    const float f = GcodeScale();
    for (int i = 0; i < SmoothSampleCount; ++i) {
        const TPointF &pos = S.p[i].Pos;
        const TPointF P(pos.X + offset.X, pos.Y + offset.Y);
        // With ShowZ the depth is the sample's WD plus 0.2; otherwise every sample gets Z 1.0.
        const float Z = ShowZ ? F32(double(S.p[i].WD) + 0.2) : 1.0f;
        // The length is measured on the untranslated samples, in millimetres, and only when a
        // global painting exists.
        if (i >= 1 && Painting) {
            const TPointF &prev = S.p[i - 1].Pos;
            Painting->PaintedLength += SingleDistance(TPointF(prev.X * f, prev.Y * f), TPointF(pos.X * f, pos.Y * f));
        }
        // Each sample is shifted by offset and then scaled to millimetres.
        codes.append(GcodeMove(P.X * f, P.Y * f, Z));
    }
}

void Tooline::DrawGcode(QStringList &codes, TPointF PixelOffset, bool ShowZ)
{
    const int32_t n = CtrlCount();
    if (n < 1)
        return;
    // The tool travels to where the translated samples begin.
    const TPointF first = data.CP[0].Pos;
    codes.append(TravelMove(TPointF(first.X + PixelOffset.X, first.Y + PixelOffset.Y)));
    // The head and tail lengths below are fractions of the full length, which must be current.
    updatelength();
    const float FullHL = LineLength * data.HeadPct;
    const float FullTL = LineLength * data.TailPct;
    // The distance already sampled, so each segment knows where it lies relative to head and tail.
    double CurrentL = 0.0;
    const auto segment = [&](int32_t from, int32_t to) {
        Tcp200 S;
        SampleSegment(from, to, CurrentL, FullHL, FullTL, S);
        CurrentL += S.Length;
        GcodeSmoothPoints(S, codes, PixelOffset, ShowZ);
    };
    // Segments run from knot to knot: with a knot at index 2 of five points, samples come from 0
    // to 2 and 2 to 4; when the last point is a knot, the knot branch already covers the final
    // segment. A single point gives only the travel and the lift.
    if (n >= 2) {
        int32_t start = 0;
        for (int32_t i = 1; i < n; ++i) {
            if (data.CP[i].PointType == KnotPoint) {
                segment(start, i);
                start = i;
            } else if (i == n - 1 && start != i) {
                segment(start, i);
            }
        }
    }

    // Copies turn about the centre of Prjcfg; each has IsArrayed cleared, so the recursive call
    // emits only its own travel, samples and lift.
    const int32_t copies = ArrayCopies(*this);
    if (copies > 0) {
        auto turned = std::make_unique<Tooline>();
        const TPointF centre(F32(Prjcfg.WidthPx / 2.0), F32(Prjcfg.HeightPx / 2.0));
        for (int32_t k = 1; k <= copies; ++k) {
            turned->assign(*this);
            turned->IsArrayed = false;
            turned->rotate(centre, ArrayAngle(*this, k));
            turned->DrawGcode(codes, PixelOffset, ShowZ);
        }
    }
    // Lifts the tool after the original line and all its copies.
    codes.append(TravelUp);
}

float Tooline::updatelength()
{
    const int32_t n = CtrlCount();
    float L = 0.0f;
    if (n >= 2) {
        int32_t start = 0;
        for (int32_t i = 1; i < n; ++i)
            if (data.CP[i].PointType == KnotPoint) {
                L += GetParaLength(start, i);
                start = i;
            }
        // When the last point is a knot, the loop already counted the final segment.
        if (start != n - 1)
            L += GetParaLength(start, n - 1);
    }
    LineLength = L;
    return L;
}

float Tooline::GetParaLength(int32_t startid, int32_t endid) const
{
    const int32_t n = CtrlCount();
    if (n < 1)
        return 0.0f;
    // Out-of-range ids are clamped; fewer than two points in range measure 0.
    startid = std::clamp(startid, 0, n - 1);
    endid = std::clamp(endid, 0, n - 1);
    if (endid - startid + 1 < 2)
        return 0.0f;
    TBSpline curve;
    PrepareCurve(curve, startid, endid, false, SmoothSampleCount - 1);
    return F32(curve.TotalLength());
}

// ---- Tiles along a line ----

int32_t Tooline::linewidthToTileID() const
{
    const double t = std::trunc(double(data.BaseWidth));
    // Negative, very wide and unreadable widths all take the largest tile.
    if (!(t >= 0.0 && t < 35.0))
        return 7;
    // A width of 12.7 truncates to 12 and takes tile 2; 34.9 takes tile 6, and 35 or more takes
    // tile 7.
    return int32_t(t) / 5;
}

void Tooline::GetSmoothPoints1k(int32_t startid, int32_t endid, double CurrentL, double FullHL, double FullTL,
                                Tcp1k &Result) const
{
    if (CtrlCount() < 1)
        return;
    // 1000 samples; Result is left untouched when the line has no control points.
    Result.Length = SampleCurve(startid, endid, false, false, Result.p, 1000, CurrentL, FullHL, FullTL);
}

void Tooline::TCPtotiles(const Tcp1k &mytcp)
{
    // Tiles are appended after those already placed, and the clamp keeps the index within Tiles.
    Tilecount = std::clamp<int32_t>(Tilecount, 0, MaxLineTiles);
    if (Tilecount >= MaxLineTiles)
        return;
    const int32_t id = linewidthToTileID();
    const double step = TileIDToStep(id);
    const TooTile shape = TileFromID(id);
    constexpr int Count = 1000;
    const TCtrlPoint *p = mytcp.p;
    // The first tile always sits on the first sample.
    Tiles[Tilecount++] = PlaceTile(shape, Vertex(p[0].Pos), LayingAngle(p, 0, Count));
    double dist = 0.0;
    // Path length is summed along the samples, and a tile is placed once the sum exceeds step,
    // then the sum restarts: with step 10 and samples 1 apart, tiles fall on samples 0, 11, 22 and
    // so on. The last sample is not reached.
    for (int i = 1; i < Count - 1; ++i) {
        const double dx = double(p[i].Pos.X) - p[i - 1].Pos.X, dy = double(p[i].Pos.Y) - p[i - 1].Pos.Y;
        dist += std::sqrt(dx * dx + dy * dy);
        if (dist > step && Tilecount < MaxLineTiles) {
            Tiles[Tilecount++] = PlaceTile(shape, Vertex(p[i].Pos), LayingAngle(p, i, Count));
            dist = 0.0;
        }
    }
}

void Tooline::LineToTiles()
{
    // Tiles are rebuilt from none; a line of fewer than two points keeps none.
    Tilecount = 0;
    updatelength();
    const int32_t n = CtrlCount();
    if (n < 2)
        return;
    // The 1000 samples are held on the heap rather than the stack.
    auto S = std::make_unique<Tcp1k>();
    GetSmoothPoints1k(0, n - 1, 0.0, 0.0, 0.0, *S);
    TCPtotiles(*S);
}

// ---- Plot-file import ----

TPltLineReader::TPltLineReader(QIODevice &Device, qint64 Limit, const QString &Name)
    : m_device(Device), m_limit(Limit), m_name(Name)
{
}

void TPltLineReader::Fill()
{
    // Drop what was handed out already, then read one more chunk behind the rest.
    m_buffer.remove(0, m_pos);
    m_scanned -= m_pos;
    m_pos = 0;
    constexpr qsizetype Chunk = 64 * 1024;
    const qsizetype had = m_buffer.size();
    // The buffer grows by a chunk, the device reads into the tail, and the buffer shrinks to what
    // actually arrived.
    m_buffer.resize(had + Chunk);
    const qint64 got = m_device.read(m_buffer.data() + had, Chunk);
    if (got < 0)
        throw Exception(QStringLiteral("Cannot read \"%1\": %2").arg(m_name, m_device.errorString()));
    m_buffer.resize(had + qsizetype(got));
    m_read += got;
    // The limit counts every byte read so far; a negative limit sets none. With the 16 MB plot
    // limit the message shows 16.
    if (m_limit >= 0 && m_read > m_limit)
        throw Exception(QStringLiteral("\"%1\" is larger than %2 MB, more than a painting can hold.")
                            .arg(m_name)
                            .arg(m_limit / (1024 * 1024)));
    // A read of zero bytes marks the end of the data.
    m_end = got == 0;
}

bool TPltLineReader::Next(QByteArray &Line)
{
    for (;;) {
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        // Scanning resumes where it stopped, so bytes already searched are not searched again
        // after a Fill.
        qsizetype i = m_scanned;
        while (i < size && data[i] != '\r' && data[i] != '\n')
            ++i;
        m_scanned = i;
        // A CR that ends the bytes read so far may be the first half of a CR LF.
        if (i < size && (m_end || data[i] == '\n' || i + 1 < size)) {
            Line = m_buffer.mid(m_pos, i - m_pos);
            m_pos = i + 1;
            // CR LF counts as one terminator: "a\r\nb" gives "a" then "b", and "a\n\n" gives "a"
            // then an empty line.
            if (data[i] == '\r' && m_pos < size && data[m_pos] == '\n')
                ++m_pos;
            m_scanned = m_pos;
            break;
        }
        if (m_end) {
            // The data ends right after a terminator or is empty, so there is no further line.
            if (m_pos >= size)
                return false;
            Line = m_buffer.mid(m_pos);  // the last line, without an end
            m_pos = m_scanned = size;
            break;
        }
        Fill();
    }
    // Only the very first line handed out may start with the mark.
    if (m_index == 0 && Line.startsWith("\xEF\xBB\xBF"))
        Line.remove(0, 3);  // the byte-order mark
    ++m_index;
    return true;
}

QString PltLineText(const QByteArray &Line)
{
    // A byte-order mark belongs only at the start of the file, where the
    // reader drops it; anywhere else it stays a character of its line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    // Each line is decoded on its own; bytes that are not valid UTF-8 become replacement
    // characters.
    return decoder.decode(QByteArrayView(Line));
}

QStringList PltTextLines(const QByteArray &bytes)
{
    // QBuffer reads from a non-const array, hence the copy.
    QByteArray copy(bytes);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TPltLineReader reader(buffer);
    QStringList out;
    QByteArray line;
    while (reader.Next(line))
        out.append(PltLineText(line));
    return out;
}

namespace {

// Only text lines of at least three characters that begin with "PU" or "PD"
// (either case) are commands. Those two letters are single bytes in UTF-8, so
// the test holds for the bytes as for the text.
bool MayBePlotCommand(const QByteArray &line)
{
    if (line.size() < 3)
        return false;
    const char a = line[0], b = line[1];
    // For example "PD1 2;" passes, while "PD" is too short and "PA1 2;" is no command.
    return (a == 'P' || a == 'p') && (b == 'U' || b == 'u' || b == 'D' || b == 'd');
}

// The import itself, over the text lines that Next hands out with their index
// in the file. The lines are gathered as plain points first, so a bad or
// oversized file is refused before any line is made and the painting is
// untouched; the first refusal ends the reading. Commands receives every
// command line that was read.
template <class TNext>
void ImportPlotCommands(TooPainting &target, TNext &&Next, bool splineMode, float width, float head, float tail,
                        QStringList *Commands)
{
    // Starts with one empty line, so the first point has a line to go to; a file without commands
    // leaves it empty and yields one line with no points.
    std::vector<std::vector<TPointF>> plotLines(1);
    QStringList commands;
    QString s;
    qsizetype k = 0;
    const auto startLine = [&] {
        // The limit counts lines still being gathered, and the message names the plot line that
        // would pass it.
        if (plotLines.size() >= size_t(MaxPaintingLines))
            RefusePlot(k, s,
                       QStringLiteral("the drawing has more lines than a painting holds (%1).").arg(MaxPaintingLines));
        plotLines.emplace_back();
    };

    while (Next(s, k)) {
        if (s.size() < 3)
            continue;
        QString cmd = s.left(2);
        // Only ASCII letters are raised, so "pd" and "Pd" both read as "PD".
        for (QChar &c : cmd)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - u'a' + u'A');
        const bool penUp = cmd == QLatin1String("PU"), penDown = cmd == QLatin1String("PD");
        if (!penUp && !penDown)
            continue;
        // X runs from the third character to the first space, Y from there to
        // the terminator.
        const qsizetype p = s.indexOf(u' ') + 1;
        const QString xs = p > 3 ? s.mid(2, p - 3) : QString();
        const int32_t X = PlotInteger(xs, k, s);
        const qsizetype ylen = s.size() - p - 1;
        const QString ys = ylen > 0 ? s.mid(p, ylen) : QString();
        const int32_t Y = PlotInteger(ys, k, s);
        const TPointF pt{float(X), float(Y)};

        // A pen-up begins a new line with its point unless the current line is still empty.
        if (penUp && !plotLines.back().empty())
            startLine();
        plotLines.back().push_back(pt);
        // A full line is done; the next one begins where it ends.
        if (penDown && plotLines.back().size() >= size_t(MaxLineCtrlPoints)) {
            startLine();
            plotLines.back().push_back(pt);
        }
        if (Commands)
            commands.append(s);
    }

    // Fit the drawing into the project picture: scaled uniformly, centred.
    bool any = false;
    // The bounding box of every gathered point, in plot units.
    float left = 0, top = 0, right = 0, bottom = 0;
    for (const auto &l : plotLines)
        for (const TPointF &q : l) {
            if (!any) {
                left = right = q.X;
                top = bottom = q.Y;
                any = true;
            }
            left = std::min(left, q.X);
            right = std::max(right, q.X);
            top = std::min(top, q.Y);
            bottom = std::max(bottom, q.Y);
        }
    if (any) {
        const float w = right - left, h = bottom - top;
        // An extent of 0 sets no bound; a drawing of one point keeps its size.
        const double sx = w > 0.0f ? double(Prjcfg.WidthPx) / w : HUGE_VAL;
        const double sy = h > 0.0f ? double(Prjcfg.HeightPx) / h : HUGE_VAL;
        const double sc = std::min(sx, sy);
        const float scale = F32(std::isfinite(sc) ? sc : 1.0);
        const float ox = F32((Prjcfg.WidthPx - w * scale) * 0.5);
        const float oy = F32((Prjcfg.HeightPx - h * scale) * 0.5);
        for (auto &l : plotLines)
            for (TPointF &q : l)
                q = TPointF((q.X - left) * scale + ox, (q.Y - top) * scale + oy);
    }

    std::vector<std::unique_ptr<Tooline>> lines;
    lines.reserve(plotLines.size());
    // In spline mode no point is a knot, so each line is one curve; otherwise every point is a
    // knot and each step is its own segment.
    const int32_t pointType = splineMode ? 0 : KnotPoint;
    for (const auto &l : plotLines) {
        auto line = std::make_unique<Tooline>();
        for (const TPointF &q : l)
            line->AddCtrlPoint(q, pointType);
        line->ID = int32_t(lines.size());
        line->data.BaseWidth = width;
        line->data.HeadPct = head;
        line->data.TailPct = tail;
        lines.push_back(std::move(line));
    }

    // The painting's lines are replaced only here, after every check; the old lines are freed with
    // lines on return, and the defaults and Prj are taken from this import.
    target.lines.swap(lines);
    target.dftWD = width;
    target.dftheadpct = head;
    target.dftTailPct = tail;
    target.Prj = Prjcfg;
    // The command list is replaced only when the import succeeds.
    if (Commands)
        Commands->swap(commands);
}

}  // namespace

void ImportPLT(TooPainting &target, const QStringList &text, bool splineMode, float width, float head, float tail)
{
    // Each line's index is its position in the list; no size limit applies to a list.
    qsizetype next = 0;
    ImportPlotCommands(
        target,
        [&](QString &line, qsizetype &index) {
            if (next >= text.size())
                return false;
            index = next;
            line = text.at(next++);
            return true;
        },
        splineMode, width, head, tail, nullptr);
}

void ImportPLT(TooPainting &target, QIODevice &Device, const QString &Name, bool splineMode, float width,
               float head, float tail, QStringList *Commands)
{
    // Reading stops with an error once more than MaxPltFileBytes have been read.
    TPltLineReader reader(Device, MaxPltFileBytes, Name);
    QByteArray bytes;
    ImportPlotCommands(
        target,
        [&](QString &line, qsizetype &index) {
            // Only the lines that may be commands are turned into text.
            while (reader.Next(bytes))
                if (MayBePlotCommand(bytes)) {
                    // Index counts every line handed out, skipped ones included, so minus one is
                    // this line's zero-based number in the file.
                    index = reader.Index() - 1;
                    line = PltLineText(bytes);
                    return true;
                }
            return false;
        },
        splineMode, width, head, tail, Commands);
}

void ImportPltFile(TooPainting &target, const QString &f, bool splineMode, float width, float head, float tail,
                   QStringList *Commands)
{
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(f, file.errorString()));
    ImportPLT(target, file, f, splineMode, width, head, tail, Commands);
}

void ImportPLT(const QStringList &text, bool splineMode, float width, float head, float tail)
{
    // Imports into the global painting, which must exist.
    if (!Painting)
        throw Exception(QStringLiteral("There is no painting to import into."));
    ImportPLT(*Painting, text, splineMode, width, head, tail);
}
