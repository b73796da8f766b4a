// The main window's path and region commands, vector-drawing files, "Save Pic"
// and the display options.
#include "Unit1.h"

#include "BandPainter.h"
#include "BusyCursor.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "MemoSink.h"
#include "PictureFile.h"
#include "UFregionPreview.h"
#include "ufOption.h"
#include "UserLocale.h"

#include "OODrawing.h"
#include "Random.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
const QString VectorFilter = QStringLiteral("VectorFile (*.VLdata)");
const QString MosaicPicFilter = QStringLiteral("PNG (*.png);;JPG (*.jpg);;BMP (*.bmp);;other (*.*)");

int32_t crackPathCount() { return std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths); }
int32_t simplePathCount() { return std::clamp<int32_t>(SimplePaths.ct, 0, MaxSimplePaths); }
}  // namespace

// The region preview shown as a child of the main window and painted anew.
void TForm1::ShowRegionPreview()
{
    ShowChildOf(FormRegionPreview, this);
    DrawRegionPreview(FormRegionPreview->Image_regionpv->Bitmap);
    FormRegionPreview->Image_regionpv->update();
}

void TForm1::BuildRegions()
{
    TMemoBlockSink memo(Memo1);
    BuildRegionsFromCrackPaths(&memo);
}

void TForm1::DrawRegionPreview(QImage &Bmp)
{
    const int w = Prjcfg.WidthPx;
    const int h = Prjcfg.HeightPx;
    if (w <= 0 || h <= 0) {
        Bmp = QImage();
        return;
    }
    const int32_t n = std::clamp<int32_t>(Regions.CT, 0, MaxRegions);
    std::vector<QPolygonF> shapes(static_cast<size_t>(n));
    std::vector<QRectF> reach(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const TGiantPoly &poly = Regions.GP[i];
        const int32_t ct = std::clamp<int32_t>(poly.ct, 0, MaxGiantPolyPoints);
        QPolygonF &points = shapes[size_t(i)];
        points.reserve(ct);
        for (int32_t k = 0; k < ct; ++k)
            points.append(poly.P[k].toQt());
        // Room for the antialiased edge; a shape with a NaN corner reaches everywhere.
        const QRectF b = points.boundingRect().adjusted(-2.0, -2.0, 2.0, 2.0);
        reach[size_t(i)] = b.isValid() ? b : QRectF(-1e30, -1e30, 2e30, 2e30);
    }
    std::vector<QColor> colours(static_cast<size_t>(n));
    // The picture of the last preview is painted over when it has the size;
    // its old pixels are not kept either way.
    const bool reuse = Bmp.width() == w && Bmp.height() == h && Bmp.format() == QImage::Format_ARGB32 &&
                       Bmp.devicePixelRatio() == 1.0;
    QImage fresh = reuse ? std::move(Bmp) : NewFilledPicture(w, h, 0xFFFFFFFFu);
    // Colours come from the generator in region order; then the bands, each
    // with the regions that reach it, are painted side by side.
    for (int32_t i = 0; i < n; ++i)
        colours[size_t(i)] = QColor::fromRgba(0xFF000000u + QRgb(Random(0xFFFFFF)));
    PaintInBands(fresh, 0, [&](QPainter &canvas, const QRect &part) {
        FillPart(canvas, part, 0xFFFFFFFFu);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(Qt::NoPen);
        canvas.setOpacity(1.0);
        const QRectF area(part);
        for (int32_t i = 0; i < n; ++i) {
            if (!reach[size_t(i)].intersects(area))
                continue;
            canvas.setBrush(colours[size_t(i)]);
            canvas.drawPolygon(shapes[size_t(i)], Qt::OddEvenFill);
        }
    });
    Bmp = std::move(fresh);
}

// ---- Commands ----

void TForm1::Button_clearClick()
{
    Dialogs().Confirm(QStringLiteral("Clear Vector Drawing?"), [this](bool yes) {
        if (yes)
            ClearDrawingConfirmed();
    });
}

void TForm1::ClearDrawingConfirmed()
{
    ResetCrackPaths();
    RedrawVectorLayer();
}

void TForm1::Button_dellineClick()
{
    const int32_t n = crackPathCount();
    if (n < 1)
        return;
    std::vector<bool> doomed(size_t(n), false);
    for (int32_t i = 0; i < n; ++i)
        doomed[size_t(i)] = CrackPaths.cp[i].Selected && !CrackPaths.cp[i].IsBorder;
    DeleteCrackPaths(doomed);
    RedrawVectorLayer();
}

void TForm1::Button1Click()
{
    const TBusyCursor busy;
    BuildSimplePaths(SimplePaths);
    {
        const TSimplePathEnds ends(SimplePaths);
        MarkSingleHeads(&ends);
    }
    const int32_t n = std::min(simplePathCount(), crackPathCount());
    for (int32_t i = 0; i < n; ++i)
        CrackPaths.cp[i].IsSingle = SimplePaths.sp[i].IsSingleHead;
    CrackPathsChanged();
    DisableSingleHeads();
    // One pass, as deleting each path from the highest index down would leave it.
    std::vector<bool> doomed(size_t(n), false);
    std::vector<bool> marks(size_t(n), false);
    std::vector<TPointF> goneEnds;
    for (int32_t i = 0; i < n; ++i) {
        const Tsimplepath &s = SimplePaths.sp[i];
        doomed[size_t(i)] = !s.enabled;
        marks[size_t(i)] = s.IsSingleHead;
        if (!s.enabled) {
            goneEnds.push_back(s.P0);
            goneEnds.push_back(s.P1);
        }
    }
    DeleteCrackPaths(doomed);
    // The paths that dangle now are marked, but neither disabled nor copied;
    // only paths near a deleted one can have changed.
    BuildSimplePaths(SimplePaths);
    const TSimplePathEnds ends(SimplePaths);
    MarkSingleHeadsAfterDeletion(ends, marks, doomed, goneEnds);
    RedrawVectorLayer();
}

void TForm1::Button_regionbuildClick()
{
    const TBusyCursor busy;
    BuildRegions();
    ShowRegionPreview();
}

void TForm1::Button_SaveRegionClick()
{
    const QString name =
        Dialogs().SaveFile(this, QStringLiteral("Save Vector Drawing"), QString(), VectorFilter, QStringLiteral("VLdata"));
    if (name.isEmpty())
        return;
    const TBusyCursor busy;
    SaveCrackPaths(CrackPaths, name);
}

void TForm1::Button_LoadRegionClick()
{
    const QString name = Dialogs().OpenFile(this, QStringLiteral("Open Vector Drawing"), QString(), VectorFilter);
    if (name.isEmpty())
        return;
    const TBusyCursor busy;
    // A refused file throws here, before anything changes.
    LoadCrackPaths(CrackPaths, name);
    RedrawVectorLayer();
    BuildRegions();
    ShowRegionPreview();
}

void TForm1::Button_savemosaicpicClick() { SaveMosaicPicture(); }

bool TForm1::SaveMosaicPicture()
{
    const QString name = Dialogs().SaveFile(this, QStringLiteral("Save Mosaic Picture"), QString(), MosaicPicFilter,
                                            QStringLiteral("png"));
    if (name.isEmpty())
        return false;
    const TBusyCursor busy;
    SavePictureByExtension(Image_mosaic->Bitmap, WithPictureSuffix(name));  // throws when not written
    m_unsavedRenderKey = 0;
    return true;
}

// A render is kept only by "Save Pic": the project's Save writes the cells, not
// the picture. The layer's picture key tells whether the render still shows:
// a new project, a load or a flat redraw of the cells has replaced it.
void TForm1::MarkMosaicRendered(qint64 KeyBefore)
{
    const qint64 now = Image_mosaic->Bitmap.cacheKey();
    if (now != KeyBefore && !Image_mosaic->Bitmap.isNull())
        m_unsavedRenderKey = now;
}

bool TForm1::MosaicHasUnsavedRender() const
{
    return m_unsavedRenderKey != 0 && Image_mosaic->Bitmap.cacheKey() == m_unsavedRenderKey;
}

bool TForm1::CanDropRenderedMosaic()
{
    const QString question = QStringLiteral("The mosaic layer holds a rendered mosaic that is not saved. A project "
                                            "\"Save\" does not keep it. Save it with \"Save Pic\" first?");
    return !MosaicHasUnsavedRender() ||
           SaveOrDiscard(question, [this] { return SaveMosaicPicture(); }, QStringLiteral("Save Pic"));
}

void TForm1::Button_pointcheckClick()
{
    BuildSimplePaths(SimplePaths);
    const QLocale loc = UserLocale();
    const auto line = [&loc](int32_t id, const Tsimplepath &s) {
        return QStringLiteral("%1 %2 %3 %4 %5 ")
            .arg(loc.toString(id), loc.toString(double(s.P0.X), 'f', 6), loc.toString(double(s.P0.Y), 'f', 6),
                 loc.toString(double(s.P1.X), 'f', 6), loc.toString(double(s.P1.Y), 'f', 6));
    };
    // Ends that nearly, but not exactly, meet.
    const auto nearMiss = [](TPointF a, TPointF b) {
        const double d = std::hypot(double(a.X) - double(b.X), double(a.Y) - double(b.Y));
        return d < 0.01 && d > 1e-9;
    };
    const int32_t n = simplePathCount();
    for (int32_t i = 0; i < n; ++i) {
        const Tsimplepath &a = SimplePaths.sp[i];
        for (int32_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const Tsimplepath &b = SimplePaths.sp[j];
            if (nearMiss(a.P0, b.P0) || nearMiss(a.P0, b.P1) || nearMiss(a.P1, b.P0) || nearMiss(a.P1, b.P1)) {
                Memo1->appendPlainText(line(i, a));
                Memo1->appendPlainText(line(j, b));
            }
        }
    }
}

void TForm1::Button_autobreakClick()
{
    const TBusyCursor busy;
    AutoBreak();
}

void TForm1::AutoBreak()
{
    constexpr double HalfPi = std::numbers::pi / 2.0;
    for (int32_t level = 0; level <= 1; ++level) {
        const int32_t existing = crackPathCount();
        for (int32_t i = 0; i < existing; ++i) {
            if (CrackPaths.cp[i].Level != level || CrackPaths.cp[i].ct < 11)
                continue;
            // Two branches and two pieces are appended; a drawing without room
            // for all four is left as it is.
            if (crackPathCount() + 4 > MaxCrackPaths)
                return;
            const int32_t ct = std::min<int32_t>(CrackPaths.cp[i].ct, MaxPathNodes);
            const int32_t a = ct / 3;
            const int32_t b = (2 * ct) / 3;
            const int32_t r = Random(100);
            const Tpathnode na = CrackPaths.cp[i].pn[a];
            const Tpathnode nb = CrackPaths.cp[i].pn[b];
            const double da = r < 51 ? na.Dir - HalfPi : na.Dir + HalfPi;
            const double db = r < 51 ? nb.Dir + HalfPi : nb.Dir - HalfPi;

            AddCrackPath(GrowCrackPath(na.Pos, level + 1, CrackPaths.ct, float(da), 500.0f));
            AddCrackPath(GrowCrackPath(nb.Pos, level + 1, CrackPaths.ct, float(db), 500.0f));
            const TcrackPathA &path = CrackPaths.cp[i];
            AddCrackPath(SubCrackPath(path, a, b));
            AddCrackPath(SubCrackPath(path, b, ct - 1));

            CrackPaths.cp[i].ct = a + 1;
            CrackPaths.cp[i].Level += 1;
            CrackPathsChanged();
        }
    }
}

void TForm1::Button_optionClick()
{
    ShowChildOf(formoption, this);
}
