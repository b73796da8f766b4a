#include "ooPhotoRender.h"

#include "PhotoFile.h"
#include "PlatformException.h"
#include "ooImageFunc2026.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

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

QString Fixed2(double v)
{
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(v, 'f', 2);
}

}  // namespace

bool IsRectUsable(const TRectF &Rect)
{
    return double(Rect.Right) - double(Rect.Left) > 1.0 && double(Rect.Bottom) - double(Rect.Top) > 1.0;
}

void PrepareBrick(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                  TLineSink *Memo)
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

    Brick.Bmp_src = NewPicture(R, R, OpaqueWhite);
    if (!Src.isNull()) {
        QPainter p(&Brick.Bmp_src);
        SmoothPainter(p);
        p.drawImage(Brick.bound_mask.toQt(), Src, B.toQt());
    }
    Brick.bmp_mask = MaskPicture(R, Brick.pd_mask);

    const QTransform toCentre = QTransform::fromTranslate(-R * 0.5, -R * 0.5);
    const QTransform back = QTransform::fromTranslate(R * 0.5, R * 0.5);
    for (int k = 0; k < 6; ++k) {
        const float a = TurnAngle(k, 1.0);
        QImage picture = Brick.Bmp_src;
        RotateBitmap(picture, a);
        QImage mask = MaskPicture(R, (toCentre * Rotation(a) * back).map(Brick.pd_mask));
        StretchBitmap(picture, picture, PatSize, PatSize);
        StretchBitmap(mask, mask, PatSize, PatSize);
        Brick.PatData6[k] = BitmapToSSDataMasked(picture, mask);
        if (k == 0)
            SSDataToBitmap(Brick.PatData6[0], Brick.bmp_maskedSrc);
    }
    Brick.PatData = Brick.PatData6[5];
    if (Memo)
        Memo->Append(QStringLiteral("pxcount %1").arg(BrickMaskPixelCount(Brick)));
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

TBrickPhoto MakeBrickPhoto(const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos, float AdjLevel,
                           int Threads)
{
    TBrickPhoto out;
    const int32_t libSide = PatternMarchConfig.ImgLibPatsize;
    const int32_t regionSide = PatternMarchConfig.MosaicRegionPatsizeL1;
    if (!Brick.ShapeSizeOK || Brick.PatData.maskpxct < 1 || libSide < 1 || regionSide < 1)
        return out;
    out.Winner = SearchImageLib(Brick.PatData6, Lib, Threads);
    if (!out.Winner.Found)
        return out;
    const int item = out.Winner.Item;
    const int k = out.Winner.Rotation;
    const TPatMatchResult &m = out.Winner.Match;
    out.Diff = MeanRGBDiff(Brick.PatData6[k], Lib.items[item].Sdata, m);

    // A photo that is gone (or no longer reads) leaves the square empty: it
    // then shows white from the shift below.
    QImage photo;
    const QString name = item < Photos.size() ? Photos[item] : QString();
    if (!name.isEmpty() && QFileInfo::exists(name))
        photo = ReadPhotoFile(name, nullptr);
    if (photo.isNull())
        out.MissingPhoto = name.isEmpty() ? QStringLiteral("(item %1 has no name in the list)").arg(item) : name;
    const int side = std::min(photo.width(), photo.height());
    CropResizeBitmap(photo, photo, side, side);
    const int32_t R = Brick.R;
    const int32_t S = int32_t(Ceil(double(R * libSide) / regionSide));
    const float f = float(double(S) / libSide);
    out.S = S;
    CropResizeBitmap(photo, photo, S, S);
    if (photo.isNull())
        throw Exception(QStringLiteral("A picture of %1 × %1 pixels for the photo render could not be created.").arg(S));
    if (AdjLevel >= 0.01f) {
        const TRGBdiff a = PhotoAdjustment(out.Diff, AdjLevel);
        AdjustBitmapRGB(photo, a.rd, a.gd, a.bd);
    }

    const QPainterPath base = Brick.pd_mask.translated(-R * 0.5, -R * 0.5);
    const QPainterPath O0 = base.translated(S * 0.5, S * 0.5);
    const QPainterPath Ok = Rotation(TurnAngle(k, 1.0)).map(base).translated(S * 0.5, S * 0.5);

    const int32_t cxi = m.MarchRect.Left + (m.MarchRect.Right - m.MarchRect.Left) / 2;
    const int32_t cyi = m.MarchRect.Top + (m.MarchRect.Bottom - m.MarchRect.Top) / 2;
    const float cx = float(cxi) * f;
    const float cy = float(cyi) * f;
    const QPointF pc = Ok.boundingRect().center();
    const float px = float(pc.x());
    const float py = float(pc.y());
    ShiftBitmap(photo, int32_t(Trunc(px - cx)), int32_t(Trunc(py - cy)));
    RotateBitmap(photo, TurnAngle(k, -1.0));

    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setOpacity(1.0);
        p.setPen(QPen(QColor::fromRgba(OpaqueBlack), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(O0);
        p.drawRect(O0.boundingRect());
    }
    QImage mask = NewPicture(S, S, OpaqueBlack);
    FillWhite(mask, O0);
    ClearUnmaskedPixels(photo, mask);
    out.Photo = photo;
    out.Source = O0.boundingRect();
    return out;
}

bool RenderBrick(QImage &Target, const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos,
                 float AdjLevel, int Threads, QString *MissingPhoto)
{
    const TBrickPhoto piece = MakeBrickPhoto(Brick, Lib, Photos, AdjLevel, Threads);
    if (MissingPhoto)
        *MissingPhoto = piece.MissingPhoto;
    if (!piece.Winner.Found || Target.isNull())
        return false;
    QPainter p(&Target);
    SmoothPainter(p);
    p.drawImage(Brick.bound_org.toQt(), piece.Photo, piece.Source);
    return true;
}
