#include "ooGlassCrack.h"

#include "ByteIO.h"
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooDataBridge.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

TCrackPathGroup CrackPaths;
TglassParam GlassParam;

// Stand-in until the region-tracing unit is linked; its definition wins.
__attribute__((weak)) void ClearRegionGroups() {}

namespace {

// Node count clamped to the slots, so a damaged count never reads past them.
inline int32_t UsedNodes(const TcrackPathA &Path)
{
    return std::clamp<int32_t>(Path.ct, 0, MaxPathNodes);
}

inline float Distance(TPointF A, TPointF B)
{
    const float dx = A.X - B.X;
    const float dy = A.Y - B.Y;
    return std::sqrt(dx * dx + dy * dy);
}

inline TRectF Grown(const TRectF &R, float By)
{
    return TRectF(R.Left - By, R.Top - By, R.Right + By, R.Bottom + By);
}

QColor ToQColor(TAlphaColor C)
{
    return QColor::fromRgba(C);
}

[[noreturn]] void Refuse(const QString &Why)
{
    throw TVectorFileError{Why};
}

}  // namespace

void ResetCrackPaths()
{
    if (WorkLine)
        WorkLine->clear();
    if (WorkLine2)
        WorkLine2->clear();
    if (!BmpMosaic.isNull())
        BmpMosaic.fill(0x00000000);

    const TcrackPathA empty = InitCrackPath();
    std::fill(std::begin(CrackPaths.cp), std::end(CrackPaths.cp), empty);

    const float w = float(Prjcfg.WidthPx - 50);
    const float h = float(Prjcfg.HeightPx - 50);
    const TPointF corners[5] = {{50.0f, 50.0f}, {w, 50.0f}, {w, h}, {50.0f, h}, {50.0f, 50.0f}};
    for (int i = 0; i < 4; ++i) {
        TcrackPathA &p = CrackPaths.cp[i];
        p.pn[0].Pos = corners[i];
        p.pn[1].Pos = corners[i + 1];
        p.ct = 2;
        p.Level = 100;
        p.cpid = i;
        p.IsBorder = true;
        // No margin here: the line picker cannot catch the border.
        p.BoundEx = CrackPathBounds(p);
    }

    CrackPaths.ct = 4;
    ClearRegionGroups();
}

TcrackPathA InitCrackPath()
{
    TcrackPathA p{};
    p.ct = 0;
    p.Level = 0;
    p.cpid = 0;
    p.IsBorder = false;
    p.IsSingle = false;
    p.Selected = false;
    return p;
}

bool AddCrackPath(const TcrackPathA &Path)
{
    if (CrackPaths.ct < 0 || CrackPaths.ct >= MaxCrackPaths)
        return false;
    if (Path.ct < 2 || Path.ct > MaxPathNodes)
        return false;
    const int32_t ix = CrackPaths.ct;
    TcrackPathA &slot = CrackPaths.cp[ix];
    slot = Path;  // Path may not alias a slot at or past ct, so this copy is safe
    slot.cpid = ix;
    slot.bound = CrackPathBounds(slot);
    slot.BoundEx = Grown(slot.bound, 20.0f);
    slot.Selected = false;
    CrackPaths.ct = ix + 1;
    return true;
}

void DeleteCrackPath(int32_t Index)
{
    if (Index < 0 || Index >= CrackPaths.ct || CrackPaths.ct > MaxCrackPaths)
        return;
    for (int32_t i = Index + 1; i < CrackPaths.ct; ++i) {
        CrackPaths.cp[i - 1] = CrackPaths.cp[i];
        CrackPaths.cp[i - 1].cpid = i - 1;
    }
    CrackPaths.cp[CrackPaths.ct - 1] = InitCrackPath();
    CrackPaths.ct -= 1;
}

TRectF CrackPathBounds(const TcrackPathA &Path)
{
    const int32_t n = UsedNodes(Path);
    if (n < 1)
        return TRectF(0, 0, 0, 0);
    TRectF r(Path.pn[0].Pos.X, Path.pn[0].Pos.Y, Path.pn[0].Pos.X, Path.pn[0].Pos.Y);
    for (int32_t k = 1; k < n; ++k) {
        const TPointF q = Path.pn[k].Pos;
        r.Left = std::min(r.Left, q.X);
        r.Top = std::min(r.Top, q.Y);
        r.Right = std::max(r.Right, q.X);
        r.Bottom = std::max(r.Bottom, q.Y);
    }
    return r;
}

void ClearCrackPathSelection()
{
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i)
        CrackPaths.cp[i].Selected = false;
}

void ToggleCrackPathAt(TPointF P, float Distance)
{
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i) {
        TcrackPathA &path = CrackPaths.cp[i];
        if (!path.BoundEx.Contains(P))
            continue;
        const int32_t nodes = UsedNodes(path);
        for (int32_t j = 0; j + 1 < nodes; ++j) {
            if (PointSegmentDistance(path.pn[j].Pos, path.pn[j + 1].Pos, P) < Distance) {
                path.Selected = !path.Selected;
                break;
            }
        }
    }
}

double PointSegmentDistance(TPointF A, TPointF B, TPointF P)
{
    const double ax = A.X, ay = A.Y;
    const double dx = double(B.X) - ax, dy = double(B.Y) - ay;
    const double px = P.X, py = P.Y;
    const double l = dx * dx + dy * dy;
    if (l == 0.0)
        return std::hypot(px - ax, py - ay);
    const double t = ((px - ax) * dx + (py - ay) * dy) / l;
    double nx, ny;
    if (t <= 0.0) {
        nx = ax;
        ny = ay;
    } else if (t >= 1.0) {
        nx = B.X;
        ny = B.Y;
    } else {
        nx = ax + t * dx;
        ny = ay + t * dy;
    }
    return std::hypot(px - nx, py - ny);
}

TpointSearchResult FindCrackPathEndNear(float X, float Y)
{
    TpointSearchResult r;
    const TPointF q(X, Y);
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i) {
        const TcrackPathA &path = CrackPaths.cp[i];
        const int32_t nodes = UsedNodes(path);
        if (nodes < 1)
            continue;
        const TPointF ends[2] = {path.pn[0].Pos, path.pn[nodes - 1].Pos};
        for (const TPointF &e : ends) {
            if (Distance(e, q) < 20.0f) {
                r.Found = true;
                r.P = e;
                return r;
            }
        }
    }
    return r;
}

void ListCrackPathsNear(TPointF P, TLineSink &Memo, float Distance)
{
    // The user's decimal mark, but no digit grouping, as the plain format has none.
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto num = [&loc](float v) { return loc.toString(double(v), 'f', 8); };

    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i) {
        const TcrackPathA &path = CrackPaths.cp[i];
        const int32_t nodes = UsedNodes(path);
        if (nodes < 1)
            continue;
        const TPointF p0 = path.pn[0].Pos;
        const TPointF p1 = path.pn[nodes - 1].Pos;
        if (::Distance(p0, P) < Distance || ::Distance(p1, P) < Distance) {
            Memo.Append(QStringLiteral("ID %1 Length %2  P0 %3-%4, P1 %5 - %6")
                            .arg(loc.toString(i), num(::Distance(p0, p1)), num(p0.X), num(p0.Y),
                                 num(p1.X), num(p1.Y)));
        }
    }
}

QByteArray CrackPathsToBytes(const TCrackPathGroup &Group)
{
    if (Group.ct < 0 || Group.ct > MaxCrackPaths)
        Refuse(QStringLiteral("The drawing holds %1 paths, more than the %2 a file can hold.")
                   .arg(Group.ct)
                   .arg(MaxCrackPaths));
    TByteWriter w;
    w.data.reserve(4 + qsizetype(Group.ct) * (14 + 16 * 3));
    w.put<int32_t>(Group.ct);
    const Tpathnode blank{};
    for (int32_t i = 0; i < Group.ct; ++i) {
        const TcrackPathA &p = Group.cp[i];
        if (p.ct < 2 || p.ct > MaxPathNodes)
            Refuse(QStringLiteral("Path %1 has %2 nodes; a path needs 2 to %3.")
                       .arg(i)
                       .arg(p.ct)
                       .arg(MaxPathNodes));
        w.put<int32_t>(p.ct);
        w.put<int32_t>(p.Level);
        w.put<int32_t>(p.cpid);
        w.put<uint8_t>(p.IsBorder ? 1 : 0);
        w.put<uint8_t>(p.IsSingle ? 1 : 0);
        // One record more than the nodes in use; the extra one is written as zeros.
        for (int32_t k = 0; k <= p.ct; ++k) {
            const Tpathnode &nd = k < p.ct ? p.pn[k] : blank;
            w.put<float>(nd.Pos.X);
            w.put<float>(nd.Pos.Y);
            w.put<float>(nd.Dir);
            w.put<float>(nd.Energy);
        }
    }
    return w.data;
}

void CrackPathsFromBytes(TCrackPathGroup &Group, const QByteArray &Data)
{
    TByteReader r(Data);
    if (Data.size() < 4)
        Refuse(QStringLiteral("The file is empty or too short to hold a path count."));
    const int32_t n = r.get<int32_t>();
    if (n < 0 || n > MaxCrackPaths)
        Refuse(QStringLiteral("The file announces %1 paths; a drawing holds 0 to %2.")
                   .arg(n)
                   .arg(MaxCrackPaths));

    // Read everything into scratch first, so a refused file changes nothing.
    std::vector<TcrackPathA> scratch;
    scratch.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (r.remaining() < 14)
            Refuse(QStringLiteral("The file ends inside path %1.").arg(i));
        TcrackPathA p = InitCrackPath();
        p.ct = r.get<int32_t>();
        p.Level = r.get<int32_t>();
        p.cpid = r.get<int32_t>();
        p.IsBorder = r.get<uint8_t>() != 0;
        p.IsSingle = r.get<uint8_t>() != 0;
        if (p.ct < 2 || p.ct > MaxPathNodes)
            Refuse(QStringLiteral("Path %1 announces %2 nodes; a path holds 2 to %3.")
                       .arg(i)
                       .arg(p.ct)
                       .arg(MaxPathNodes));
        if (r.remaining() < qsizetype(16) * (p.ct + 1))
            Refuse(QStringLiteral("The file ends inside the nodes of path %1.").arg(i));
        for (int32_t k = 0; k <= p.ct; ++k) {
            Tpathnode nd;
            nd.Pos.X = r.get<float>();
            nd.Pos.Y = r.get<float>();
            nd.Dir = r.get<float>();
            nd.Energy = r.get<float>();
            if (k == p.ct)
                break;  // the record after the last node carries nothing
            if (!std::isfinite(nd.Pos.X) || !std::isfinite(nd.Pos.Y))
                Refuse(QStringLiteral("Node %1 of path %2 has no valid position.").arg(k).arg(i));
            p.pn[k] = nd;
        }
        p.bound = CrackPathBounds(p);
        p.BoundEx = Grown(p.bound, 20.0f);
        p.Selected = false;
        scratch.push_back(p);
    }
    // Bytes after the last path are ignored.

    std::copy(scratch.begin(), scratch.end(), Group.cp);
    Group.ct = n;
}

void SaveCrackPaths(const TCrackPathGroup &Group, const QString &FileName)
{
    const QByteArray bytes = CrackPathsToBytes(Group);
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        Refuse(QStringLiteral("Cannot create \"%1\": %2").arg(FileName, f.errorString()));
    if (f.write(bytes) != bytes.size() || !f.commit())
        Refuse(QStringLiteral("Cannot write \"%1\": %2").arg(FileName, f.errorString()));
}

void LoadCrackPaths(TCrackPathGroup &Group, const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("Cannot open \"%1\": %2").arg(FileName, f.errorString()));
    // Largest file a full drawing can make; anything longer is not read whole.
    constexpr qint64 MaxFileSize = 4 + qint64(MaxCrackPaths) * (14 + 16 * (MaxPathNodes + 1));
    const QByteArray bytes = f.read(MaxFileSize);
    if (f.error() != QFileDevice::NoError)
        Refuse(QStringLiteral("Cannot read \"%1\": %2").arg(FileName, f.errorString()));
    try {
        CrackPathsFromBytes(Group, bytes);
    } catch (const TVectorFileError &e) {
        Refuse(QStringLiteral("\"%1\" is not a usable vector drawing. %2").arg(FileName, e.message));
    }
}

void DrawCrackPaths(QImage &Bmp, TPointF Offset, float Scale)
{
    if (Bmp.isNull())
        return;
    Bmp.fill(0x00000000);
    QPainter canvas(&Bmp);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i)
        DrawCrackPath(canvas, CrackPaths.cp[i], Offset, Scale);
    canvas.end();
}

TPointF CrackPathLabelPoint(const TcrackPathA &Path)
{
    const int32_t n = UsedNodes(Path);
    if (n < 1)
        return TPointF();
    if (n < 3)
        return TPointF((Path.pn[0].Pos.X + Path.pn[n - 1].Pos.X) * 0.5f,
                       (Path.pn[0].Pos.Y + Path.pn[n - 1].Pos.Y) * 0.5f);
    return Path.pn[n / 2].Pos;
}

void DrawCrackPath(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale)
{
    const int32_t n = UsedNodes(Path);
    if (n < 1)
        return;
    const auto map = [&](TPointF q) {
        return QPointF(double((q.X + Offset.X) * Scale), double((q.Y + Offset.Y) * Scale));
    };

    const QPointF s = map(CrackPathLabelPoint(Path));
    const QRectF labelRect(QPointF(s.x() - 20, s.y() - 10), QPointF(s.x() + 20, s.y() + 10));

    TAlphaColor colour = DisplayOption.ColorLineBasic;
    if (Path.IsSingle)
        colour = DisplayOption.ColorLineSingleHead;
    if (Path.IsBorder)
        colour = DisplayOption.ColorLineBorder;
    if (Path.Selected)
        colour = DisplayOption.ColorLineSelected;

    Canvas.save();
    Canvas.setOpacity(1.0);
    Canvas.setBrush(Qt::NoBrush);
    QPen pen(ToQColor(colour), double(DisplayOption.CrackPathDrawSize), Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    Canvas.setPen(pen);
    for (int32_t j = 0; j + 1 < n; ++j)
        Canvas.drawLine(map(Path.pn[j].Pos), map(Path.pn[j + 1].Pos));

    if (DisplayOption.showlineid) {
        QFont font = Canvas.font();
        font.setPixelSize(20);
        Canvas.setFont(font);
        Canvas.setPen(ToQColor(0xFF000000));
        Canvas.drawText(labelRect, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine,
                        QString::number(Path.cpid));
    }

    pen.setColor(ToQColor(colour));
    pen.setWidthF(double(DisplayOption.CrackPathDrawSize) / 2.0);
    Canvas.setPen(pen);
    Canvas.drawEllipse(map(Path.pn[0].Pos), 5.0, 5.0);
    Canvas.drawEllipse(map(Path.pn[n - 1].Pos), 5.0, 5.0);
    Canvas.restore();
}
