#include "ooPhotoRender.h"

#include "PhotoFile.h"
#include "PlatformException.h"
#include "Threads.h"
#include "ooImageFunc2026.h"
#include "UserLocale.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t OpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t OpaqueBlack = 0xFF000000u;

QImage NewPicture(int W, int H, uint32_t Fill)
{
    QImage img(std::max(W, 1), std::max(H, 1), QImage::Format_ARGB32);
    if (img.isNull())
        throw Exception(QStringLiteral("A picture of %1 × %2 pixels for the photo render could not be created.")
                            .arg(W)
                            .arg(H));
    img.fill(Fill);
    return img;
}

void SmoothPainter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(1.0);
}

void FillWhite(QImage &Bmp, const QPainterPath &Path)
{
    QPainter p(&Bmp);
    SmoothPainter(p);
    p.fillPath(Path, QColor::fromRgba(OpaqueWhite));
}

// An R x R mask: Path filled opaque white on opaque black.
QImage MaskPicture(int R, const QPainterPath &Path)
{
    QImage mask = NewPicture(R, R, OpaqueBlack);
    FillWhite(mask, Path);
    return mask;
}

// Rotation by Angle (row vectors, clockwise on screen), as RotateBitmap turns a picture.
QTransform Rotation(float Angle)
{
    const double a = Angle;
    return QTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);
}

float TurnAngle(int k, double sign) { return float(k * sign * std::numbers::pi / 3); }

QString Fixed2(double v) { return UserFixed(v, 2); }

}  // namespace

bool IsRectUsable(const TRectF &Rect)
{
    return double(Rect.Right) - double(Rect.Left) > 1.0 && double(Rect.Bottom) - double(Rect.Top) > 1.0;
}

namespace {

// The rows of a Side-pixel square that a smooth stretch to PatSize reads: the
// two rows about each sample row's centre, with a row of room either way.
QRegion SampledRows(int32_t Side, int32_t PatSize)
{
    QRegion rows;
    for (int j = 0; j < PatSize; ++j) {
        const int v = int(std::floor((j + 0.5) * Side / PatSize - 0.5));
        const int y0 = std::clamp(v - 1, 0, Side - 1);
        const int y1 = std::clamp(v + 2, 0, Side - 1);
        rows += QRect(0, y0, Side, y1 - y0 + 1);
    }
    return rows;
}

// A Side x Side picture whose Rows are filled with Fill; the other rows are
// never touched, so their memory is never even mapped in.
QImage RowsPicture(int32_t Side, const QRegion &Rows, uint32_t Fill)
{
    QImage img(std::max(Side, 1), std::max(Side, 1), QImage::Format_ARGB32);
    if (img.isNull())
        throw Exception(QStringLiteral("A picture of %1 × %1 pixels for the photo render could not be created.").arg(Side));
    for (const QRect &r : Rows)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<uint32_t *>(img.scanLine(y)), img.width(), Fill);
    return img;
}

// Bytes of work pictures that one turn maps in.
qint64 TurnBytes(int32_t Side, const QRegion &Rows)
{
    qint64 rows = 0;
    for (const QRect &r : Rows)
        rows += r.height();
    return rows * Side * 4 * 2;
}

// The sample of the brick square Picture (side Side) turned by k pi/3, masked by
// MaskPath turned the same way. With Rows, only those rows (the rows that the
// stretch reads) are turned and masked: the platform then blends a few of
// their pixels a level apart from the whole pictures' (made without Rows).
tSSData TurnedSample(const QImage &Picture, const QPainterPath &MaskPath, int32_t Side, int k, int32_t PatSize,
                     const QRegion *Rows)
{
    const float a = TurnAngle(k, 1.0);
    const QTransform toCentre = QTransform::fromTranslate(-Side * 0.5, -Side * 0.5);
    const QTransform back = QTransform::fromTranslate(Side * 0.5, Side * 0.5);
    const QPainterPath turnedPath = (toCentre * Rotation(a) * back).map(MaskPath);
    QImage picture = Picture;
    QImage mask;
    if (!Rows) {
        RotateBitmap(picture, a);
        mask = MaskPicture(Side, turnedPath);
    } else {
        if (double(a) != 0.0) {
            const double W = float(Side);
            picture = RowsPicture(Side, *Rows, 0u);
            QPainter p(&picture);
            SmoothPainter(p);
            p.setClipRegion(*Rows);
            p.setTransform(QTransform::fromTranslate(-W / 2, -W / 2) * Rotation(a) *
                           QTransform::fromTranslate(W / 2, W / 2));
            p.drawImage(QRectF(0, 0, W, W), Picture, QRectF(0, 0, W, W));
        }
        mask = RowsPicture(Side, *Rows, OpaqueBlack);
        QPainter p(&mask);
        SmoothPainter(p);
        p.setClipRegion(*Rows);
        p.fillPath(turnedPath, QColor::fromRgba(OpaqueWhite));
    }
    StretchBitmap(picture, picture, PatSize, PatSize);
    StretchBitmap(mask, mask, PatSize, PatSize);
    return BitmapToSSDataMasked(picture, mask);
}

// Runs Work(k) for k = 0 .. Count-1 on Threads threads; the first exception
// (by k) is thrown again on the calling thread once all are done.
template <class F>
void ForEachOnThreads(int Count, int Threads, F &&Work)
{
    std::vector<std::exception_ptr> errors(size_t(std::max(Count, 0)));
    std::atomic<int> next{0};
    OnThreads(ThreadCount(Threads, Count), [&](int) {
        for (int k = next.fetch_add(1); k < Count; k = next.fetch_add(1)) {
            try {
                Work(k);
            } catch (...) {
                errors[size_t(k)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

void PrepareBrickAt(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                    TLineSink *Memo, int32_t MaxSide, int Threads, bool Plain)
{
    Brick.ID = RegionID;
    Brick.gp = Region;
    QPainterPath outline;
    const int ct = std::clamp(Region.ct, 0, MaxGiantPolyPoints);
    if (ct > 0) {
        outline.moveTo(Region.P[0].toQt());
        for (int i = 1; i < ct; ++i)
            outline.lineTo(Region.P[i].toQt());
        outline.closeSubpath();
    }
    const QRectF qb = outline.boundingRect();
    const TRectF B(float(qb.left()), float(qb.top()), float(qb.right()), float(qb.bottom()));
    Brick.ShapeSizeOK = IsRectUsable(B);
    if (!Brick.ShapeSizeOK)
        return;
    if (Memo)
        Memo->Append(QStringLiteral("Org Bound %1 %2 %3 %4")
                         .arg(Fixed2(B.Left), Fixed2(B.Top), Fixed2(B.Right), Fixed2(B.Bottom)));

    const double w = B.Width(), h = B.Height();
    const int32_t R = int32_t(Trunc(std::sqrt(w * w + h * h)));
    Brick.Scale = float(double(PatSize) / R);
    const float half = float(R * 0.5);
    const TPointF D(half - (B.Left + B.Right) * 0.5f, half - (B.Top + B.Bottom) * 0.5f);
    Brick.pd_org = outline;
    Brick.pd_mask = outline.translated(D.X, D.Y);
    Brick.bound_org = B;
    Brick.bound_mask = TRectF(B.Left + D.X, B.Top + D.Y, B.Right + D.X, B.Bottom + D.Y);
    Brick.R = R;
    Brick.patsize = PatSize;

    // A brick larger than MaxSide is built reduced to MaxSide: the samples only
    // read a few pixels of it, and the full square of the largest region does
    // not fit in memory. Side == R leaves every figure as it is.
    const int32_t Side = R > MaxSide ? std::max(MaxSide, 2) : R;
    const double s = double(Side) / R;
    const QPainterPath maskPath = Side == R ? Brick.pd_mask : QTransform::fromScale(s, s).map(Brick.pd_mask);
    const QRectF at = Brick.bound_mask.toQt();
    Brick.Bmp_src = NewPicture(Side, Side, OpaqueWhite);
    if (!Src.isNull()) {
        QPainter p(&Brick.Bmp_src);
        SmoothPainter(p);
        p.drawImage(Side == R ? at : QRectF(at.x() * s, at.y() * s, at.width() * s, at.height() * s), Src, B.toQt());
    }
    // The turns and the mask picture are independent; as many run at once as
    // fit in the budget.
    const QRegion rows = SampledRows(Side, PatSize);
    const bool rowsOnly = !Plain && R > BrickExactSide;
    const int fit = int(std::clamp<qint64>(
        BrickWorkBytes / TurnBytes(Side, rowsOnly ? rows : QRegion(0, 0, Side, Side)), 1, 7));
    ForEachOnThreads(7, Plain ? 1 : std::min(ThreadCount(Threads, 7), fit), [&](int k) {
        if (k == 6)
            Brick.bmp_mask = MaskPicture(Side, maskPath);
        else
            Brick.PatData6[k] = TurnedSample(Brick.Bmp_src, maskPath, Side, k, PatSize, rowsOnly ? &rows : nullptr);
    });
    SSDataToBitmap(Brick.PatData6[0], Brick.bmp_maskedSrc);
    Brick.PatData = Brick.PatData6[5];
    if (Memo)
        Memo->Append(QStringLiteral("pxcount %1").arg(BrickMaskPixelCount(Brick)));
}

}  // namespace

void PrepareBrick(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                  TLineSink *Memo, int Threads)
{
    PrepareBrickAt(Brick, RegionID, Region, Src, PatSize, Memo, BrickMaxSide, Threads, false);
}

void PrepareBrickPlain(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                       TLineSink *Memo)
{
    PrepareBrickAt(Brick, RegionID, Region, Src, PatSize, Memo, INT32_MAX, 1, true);
}

TRGBdiff PhotoAdjustment(const TRGBdiff &Diff, float AdjLevel)
{
    TRGBdiff a;
    if (!(AdjLevel >= 0.01f))
        return a;
    a.rd = int32_t(Trunc(Diff.rd * double(AdjLevel)));
    a.gd = int32_t(Trunc(Diff.gd * double(AdjLevel)));
    a.bd = int32_t(Trunc(Diff.bd * double(AdjLevel)));
    return a;
}

namespace {

// The winner's photo square and where its pieces go, as the render computes them.
struct TPhotoPlan {
    int32_t R = 0;
    int32_t S = 0;
    int k = 0;
    bool DoAdjust = false;
    TRGBdiff Adjust;
    QPainterPath O0;  // the outline centred in the photo square
    QRectF Source;    // O0's bounds: the part drawn onto the region
    int32_t dx = 0;   // the shift that brings the matched point to the square's centre
    int32_t dy = 0;
    QTransform Back;  // the turn back about the square's centre
    QRectF Crop;      // the photo's centred square, in the photo
    std::vector<QLineF> Lines;  // every stroked line: the outline and O0's bounds
};

TPhotoPlan PlanPhoto(const Tbrick &Brick, const TPhotoMatch &Winner, const TRGBdiff &Diff, float AdjLevel,
                     const QImage &Photo)
{
    TPhotoPlan g;
    const int32_t libSide = PatternMarchConfig.ImgLibPatsize;
    const int32_t regionSide = PatternMarchConfig.MosaicRegionPatsizeL1;
    const TPatMatchResult &m = Winner.Match;
    g.k = Winner.Rotation;
    g.R = Brick.R;
    g.S = int32_t(Ceil(double(g.R * libSide) / regionSide));
    const float f = float(double(g.S) / libSide);
    g.DoAdjust = AdjLevel >= 0.01f;
    g.Adjust = PhotoAdjustment(Diff, AdjLevel);
    const QPainterPath base = Brick.pd_mask.translated(-g.R * 0.5, -g.R * 0.5);
    g.O0 = base.translated(g.S * 0.5, g.S * 0.5);
    g.Source = g.O0.boundingRect();

    // The matched point: the centre of the whole turned sample as placed on
    // the library sample (its mask box lies at l, t within it), in photo-square
    // pixels, measured from pixel edges. It is the brick square's centre, which
    // the turn leaves in place: shifted to the square's centre, the photo turns
    // back under O0 to the pixel.
    const tSSData &pat = Brick.PatData6[g.k];
    const double cx = (double(m.MarchRect.Left - pat.l) + pat.wd * 0.5) * f;
    const double cy = (double(m.MarchRect.Top - pat.t) + pat.Ht * 0.5) * f;
    g.dx = int32_t(std::lround(g.S * 0.5 - cx));
    g.dy = int32_t(std::lround(g.S * 0.5 - cy));
    // RotateBitmap's own transform for the turn back.
    const float a = TurnAngle(g.k, -1.0);
    if (double(a) != 0.0) {
        const double W = float(g.S);
        g.Back = QTransform::fromTranslate(-W / 2, -W / 2) * Rotation(a) * QTransform::fromTranslate(W / 2, W / 2);
    }
    const int side = std::min(Photo.width(), Photo.height());
    if (side > 0)
        g.Crop = CropSourceRect(Photo.width(), Photo.height(), side, side).toQt();
    for (const QPolygonF &poly : g.O0.toSubpathPolygons())
        for (qsizetype i = 0; i + 1 < poly.size(); ++i)
            g.Lines.emplace_back(poly[i], poly[i + 1]);
    const QRectF &b = g.Source;
    g.Lines.insert(g.Lines.end(), {QLineF(b.topLeft(), b.topRight()), QLineF(b.topRight(), b.bottomRight()),
                                   QLineF(b.bottomRight(), b.bottomLeft()), QLineF(b.bottomLeft(), b.topLeft())});
    return g;
}

// The photo of item Item, or an empty picture when its file is gone or no longer reads.
QImage WinnerPhoto(const QStringList &Photos, int Item)
{
    const QString name = Item < Photos.size() ? Photos[Item] : QString();
    if (!name.isEmpty() && QFileInfo::exists(name))
        return ReadPhotoFile(name, nullptr);
    return QImage();
}

// True when some stroked line passes within Margin of Rect (Liang-Barsky clipping).
bool NearLines(const std::vector<QLineF> &Lines, const QRectF &Rect, double Margin)
{
    const QRectF r = Rect.adjusted(-Margin, -Margin, Margin, Margin);
    for (const QLineF &l : Lines) {
        double t0 = 0.0, t1 = 1.0;
        const double dx = l.dx(), dy = l.dy();
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {l.x1() - r.left(), r.right() - l.x1(), l.y1() - r.top(), r.bottom() - l.y1()};
        bool in = true;
        for (int i = 0; i < 4 && in; ++i) {
            if (p[i] == 0.0) {
                in = q[i] >= 0.0;
            } else {
                const double t = q[i] / p[i];
                if (p[i] < 0.0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                in = t0 <= t1;
            }
        }
        if (in)
            return true;
    }
    return false;
}

// The shifted photo square over At (photo-square pixels, inside the square):
// the photo scaled to S x S at the shift, colour-adjusted, white where it does not reach.
void PaintShiftedPhoto(QImage &Bmp, QPoint At, const TPhotoPlan &g, const QImage &Photo)
{
    Bmp.fill(0u);
    if (!Photo.isNull() && !g.Crop.isEmpty()) {
        QPainter p(&Bmp);
        SmoothPainter(p);
        p.drawImage(QRectF(g.dx - At.x(), g.dy - At.y(), g.S, g.S), Photo, g.Crop);
    }
    if (g.DoAdjust)
        AdjustBitmapRGB(Bmp, g.Adjust.rd, g.Adjust.gd, g.Adjust.bd);
    QPainter p(&Bmp);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.fillRect(Bmp.rect(), QColor::fromRgba(OpaqueWhite));
}

// The finished photo square (turned back, stroked, cut to the outline) over
// Tile, a rectangle of photo-square pixels inside the square.
QImage PieceTile(const TPhotoPlan &g, const QImage &Photo, const QRect &Tile)
{
    QImage tile = NewPicture(Tile.width(), Tile.height(), 0u);
    const QRectF tf(Tile);
    const bool edge = NearLines(g.Lines, tf, 3.0);
    if (!edge && !g.O0.contains(tf.center()))
        return tile;  // wholly outside the outline: the mask clears it all
    if (g.k == 0) {
        PaintShiftedPhoto(tile, Tile.topLeft(), g, Photo);
    } else {
        const QRect square(0, 0, g.S, g.S);
        const QRect from = g.Back.inverted().mapRect(tf).toAlignedRect().adjusted(-2, -2, 2, 2) & square;
        if (!from.isEmpty()) {
            QImage shifted = NewPicture(from.width(), from.height(), 0u);
            PaintShiftedPhoto(shifted, from.topLeft(), g, Photo);
            QPainter p(&tile);
            SmoothPainter(p);
            p.setTransform(g.Back * QTransform::fromTranslate(-Tile.x(), -Tile.y()));
            p.drawImage(QRectF(from), shifted, QRectF(0, 0, from.width(), from.height()));
        }
    }
    if (!edge)
        return tile;  // wholly inside: no stroke, nothing cleared
    {
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(1.0);
        p.translate(-Tile.x(), -Tile.y());
        p.setPen(QPen(QColor::fromRgba(OpaqueBlack), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(g.O0);
        p.drawRect(g.Source);
    }
    QImage mask = NewPicture(Tile.width(), Tile.height(), OpaqueBlack);
    {
        QPainter p(&mask);
        SmoothPainter(p);
        p.translate(-Tile.x(), -Tile.y());
        p.fillPath(g.O0, QColor::fromRgba(OpaqueWhite));
    }
    ClearUnmaskedPixels(tile, mask);
    return tile;
}

// The photo-square pixels that the drawing onto the region reads for the
// target pixels Target, with room for the smoothing on every side.
QRect TileFor(const TPhotoPlan &g, const Tbrick &Brick, const QRect &Target)
{
    const QPointF by = Brick.bound_org.toQt().topLeft() - g.Source.topLeft();
    return QRectF(Target).translated(-by).toAlignedRect().adjusted(-2, -2, 2, 2) & QRect(0, 0, g.S, g.S);
}

// Tile (made for TileAt) drawn onto the region in Canvas, as the whole square would be.
void DrawTile(QImage &Canvas, QPoint CanvasAt, const Tbrick &Brick, const TPhotoPlan &g, const QImage &Tile,
              QPoint TileAt)
{
    QPainter p(&Canvas);
    SmoothPainter(p);
    p.translate(-CanvasAt.x(), -CanvasAt.y());
    p.drawImage(Brick.bound_org.toQt(), Tile, g.Source.translated(-TileAt.x(), -TileAt.y()));
}

constexpr int RenderTile = 256;

}  // namespace

TPhotoMatch SearchBrick(const Tbrick &Brick, const Timagelib2026 &Lib, int Threads)
{
    if (!Brick.ShapeSizeOK || Brick.PatData.maskpxct < 1 || PatternMarchConfig.ImgLibPatsize < 1 ||
        PatternMarchConfig.MosaicRegionPatsizeL1 < 1)
        return TPhotoMatch();
    return SearchImageLib(Brick.PatData6, Lib, Threads);
}

TBrickPhoto MakeBrickPhoto(const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos, float AdjLevel,
                           int Threads)
{
    TBrickPhoto out;
    out.Winner = SearchBrick(Brick, Lib, Threads);
    if (!out.Winner.Found)
        return out;
    const int item = out.Winner.Item;
    const int k = out.Winner.Rotation;
    out.Diff = MeanRGBDiff(Brick.PatData6[k], Lib.items[item].Sdata, out.Winner.Match);

    // A photo that is gone (or no longer reads) leaves the square empty: it
    // then shows white from the shift below.
    QImage photo = WinnerPhoto(Photos, item);
    const TPhotoPlan g = PlanPhoto(Brick, out.Winner, out.Diff, AdjLevel, photo);
    const int side = std::min(photo.width(), photo.height());
    CropResizeBitmap(photo, photo, side, side);
    const int32_t S = g.S;
    out.S = S;
    CropResizeBitmap(photo, photo, S, S);
    if (photo.isNull())
        throw Exception(QStringLiteral("A picture of %1 × %1 pixels for the photo render could not be created.").arg(S));
    if (g.DoAdjust)
        AdjustBitmapRGB(photo, g.Adjust.rd, g.Adjust.gd, g.Adjust.bd);
    ShiftBitmap(photo, g.dx, g.dy);
    RotateBitmap(photo, TurnAngle(k, -1.0));

    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(1.0);
        p.setPen(QPen(QColor::fromRgba(OpaqueBlack), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(g.O0);
        p.drawRect(g.Source);
    }
    QImage mask = NewPicture(S, S, OpaqueBlack);
    FillWhite(mask, g.O0);
    ClearUnmaskedPixels(photo, mask);
    out.Photo = photo;
    out.Source = g.Source;
    return out;
}

bool RenderBrickPlain(QImage &Target, const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos,
                      float AdjLevel, int Threads)
{
    const TBrickPhoto piece = MakeBrickPhoto(Brick, Lib, Photos, AdjLevel, Threads);
    if (!piece.Winner.Found || Target.isNull())
        return false;
    QPainter p(&Target);
    SmoothPainter(p);
    p.drawImage(Brick.bound_org.toQt(), piece.Photo, piece.Source);
    return true;
}

TBrickPiece MakeBrickPiece(const Tbrick &Brick, const TPhotoMatch &Winner, const Timagelib2026 &Lib,
                           const QStringList &Photos, float AdjLevel)
{
    TBrickPiece out;
    out.Winner = Winner;
    if (!Winner.Found || !Brick.ShapeSizeOK)
        return out;
    const QImage photo = WinnerPhoto(Photos, Winner.Item);
    const TRGBdiff diff = MeanRGBDiff(Brick.PatData6[Winner.Rotation], Lib.items[Winner.Item].Sdata, Winner.Match);
    const TPhotoPlan g = PlanPhoto(Brick, Winner, diff, AdjLevel, photo);
    out.At = TileFor(g, Brick, Brick.bound_org.toQt().toAlignedRect());
    out.Source = g.Source;
    if (!out.At.isEmpty())
        out.Picture = PieceTile(g, photo, out.At);
    out.Found = true;
    return out;
}

bool DrawBrickPiece(QImage &Target, const Tbrick &Brick, const TBrickPiece &Piece)
{
    if (!Piece.Found || Target.isNull())
        return false;
    if (Piece.Picture.isNull())
        return true;
    QPainter p(&Target);
    SmoothPainter(p);
    p.drawImage(Brick.bound_org.toQt(), Piece.Picture, Piece.Source.translated(-Piece.At.x(), -Piece.At.y()));
    return true;
}

bool RenderBrickWith(QImage &Target, const Tbrick &Brick, const TPhotoMatch &Winner, const Timagelib2026 &Lib,
                     const QStringList &Photos, float AdjLevel, int Threads)
{
    if (!Winner.Found || !Brick.ShapeSizeOK || Target.isNull())
        return false;
    if (Target.format() != QImage::Format_ARGB32)
        return DrawBrickPiece(Target, Brick, MakeBrickPiece(Brick, Winner, Lib, Photos, AdjLevel));
    const QImage photo = WinnerPhoto(Photos, Winner.Item);
    const TRGBdiff diff = MeanRGBDiff(Brick.PatData6[Winner.Rotation], Lib.items[Winner.Item].Sdata, Winner.Match);
    const TPhotoPlan g = PlanPhoto(Brick, Winner, diff, AdjLevel, photo);
    // The region's pixels of Target in tiles, each made and drawn on a thread
    // of its own: the photo square is never made whole.
    const QRect area = Brick.bound_org.toQt().toAlignedRect() & Target.rect();
    const int cols = (area.width() + RenderTile - 1) / RenderTile;
    const int rows = (area.height() + RenderTile - 1) / RenderTile;
    uchar *bits = Target.bits();  // detached here, once, before the threads share it
    const qsizetype bpl = Target.bytesPerLine();
    ForEachOnThreads(cols * rows, Threads, [&](int t) {
        const QRect cell = QRect(area.x() + (t % cols) * RenderTile, area.y() + (t / cols) * RenderTile, RenderTile,
                                 RenderTile) &
                           area;
        const QRect from = TileFor(g, Brick, cell);
        if (from.isEmpty())
            return;
        const QImage tile = PieceTile(g, photo, from);
        QImage view(bits + cell.y() * bpl + qsizetype(cell.x()) * 4, cell.width(), cell.height(), bpl,
                    QImage::Format_ARGB32);
        DrawTile(view, cell.topLeft(), Brick, g, tile, from.topLeft());
    });
    return true;
}

bool RenderBrick(QImage &Target, const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos,
                 float AdjLevel, int Threads)
{
    return RenderBrickWith(Target, Brick, SearchBrick(Brick, Lib, Threads), Lib, Photos, AdjLevel, Threads);
}

// ---- Several regions made ahead ----

namespace {

// Regions whose brick square is larger are left to the caller: their work
// pictures would not fit beside the others'.
constexpr int32_t AheadMaxSide = 1024;
constexpr qint64 AheadBatchBytes = qint64(256) << 20;

bool SameOutline(const std::vector<TPointF> &Points, const TGiantPoly &Region)
{
    const int ct = std::clamp(Region.ct, 0, MaxGiantPolyPoints);
    return size_t(ct) == Points.size() &&
           (ct == 0 || std::memcmp(Points.data(), Region.P, sizeof(TPointF) * size_t(ct)) == 0);
}

// The side of the region's brick square, as PrepareBrick finds it (0 when unusable).
int64_t BrickSideOf(const TGiantPoly &Region)
{
    const int ct = std::clamp(Region.ct, 0, MaxGiantPolyPoints);
    if (ct == 0)
        return 0;
    double l = Region.P[0].X, r = l, t = Region.P[0].Y, b = t;
    for (int i = 1; i < ct; ++i) {
        l = std::min(l, double(Region.P[i].X));
        r = std::max(r, double(Region.P[i].X));
        t = std::min(t, double(Region.P[i].Y));
        b = std::max(b, double(Region.P[i].Y));
    }
    const double d = std::sqrt((r - l) * (r - l) + (b - t) * (b - t));
    return std::isfinite(d) ? int64_t(std::min(d, 1e9)) : int64_t(1e9);
}

}  // namespace

struct TRegionsAhead::TEntry {
    int32_t ID = -1;
    bool Made = false;
    std::vector<TPointF> Outline;
    std::unique_ptr<Tbrick> Brick;
    TStringListSink Memo;
    TBrickPiece Piece;
};

TRegionsAhead::TRegionsAhead(const TGiantPolyGroup &Regions, const QImage &Src, int32_t PatSize,
                             const Timagelib2026 &Lib, const QStringList &Photos, float AdjLevel, int Threads)
    : m_regions(Regions), m_src(Src), m_patSize(PatSize), m_lib(Lib), m_photos(Photos), m_adj(AdjLevel),
      m_threads(Threads), m_srcKey(Src.cacheKey())
{
}

TRegionsAhead::~TRegionsAhead() = default;

void TRegionsAhead::Fill(int32_t From, int32_t Last)
{
    m_batch.clear();
    const int threads = ThreadCount(m_threads, 64);
    qint64 bytes = 0;
    for (int32_t id = From; id <= Last && id < std::min(m_regions.CT, MaxRegions) &&
                            int(m_batch.size()) < 8 * threads;
         ++id) {
        const TGiantPoly &gp = m_regions.GP[id];
        const int64_t side = BrickSideOf(gp);
        const qint64 need = qint64(side) * side * 4 * 5 + qint64(sizeof(Tbrick));
        if (side > AheadMaxSide || (bytes + need > AheadBatchBytes && !m_batch.empty()))
            break;
        bytes += need;
        auto e = std::make_unique<TEntry>();
        e->ID = id;
        e->Outline.assign(gp.P, gp.P + std::clamp(gp.ct, 0, MaxGiantPolyPoints));
        m_batch.push_back(std::move(e));
    }
    if (m_batch.size() < 2) {
        m_batch.clear();  // nothing gained over the caller's own way
        return;
    }
    std::atomic<size_t> next{0};
    OnThreads(ThreadCount(m_threads, int(m_batch.size())), [&](int) {
        for (size_t i = next.fetch_add(1); i < m_batch.size(); i = next.fetch_add(1)) {
            TEntry &e = *m_batch[i];
            try {
                e.Brick = std::make_unique<Tbrick>();
                ::PrepareBrick(*e.Brick, e.ID, m_regions.GP[e.ID], m_src, m_patSize, &e.Memo, 1);
                if (e.Brick->ShapeSizeOK)
                    e.Piece = MakeBrickPiece(*e.Brick, SearchBrick(*e.Brick, m_lib, 1), m_lib, m_photos, m_adj);
                e.Made = true;
            } catch (...) {
                e.Brick.reset();  // left to the caller, who reports the fault
            }
        }
    });
}

bool TRegionsAhead::Take(int32_t Id, int32_t Last, Tbrick &Brick, TLineSink *Memo, TBrickPiece &Piece)
{
    auto find = [&]() -> TEntry * {
        for (auto &e : m_batch)
            if (e->ID == Id)
                return e.get();
        return nullptr;
    };
    TEntry *e = find();
    if (!e) {
        Fill(Id, Last);
        e = find();
    }
    if (!e || !e->Made || Id >= m_regions.CT || !SameOutline(e->Outline, m_regions.GP[Id]) ||
        m_src.cacheKey() != m_srcKey)
        return false;
    Brick = std::move(*e->Brick);
    if (Memo)
        for (const QString &line : e->Memo.lines)
            Memo->Append(line);
    Piece = std::move(e->Piece);
    e->Made = false;
    return true;
}
