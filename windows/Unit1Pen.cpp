// The main window's pen tools, mouse modes, paint handler and keys. The
// handlers only turn pointer input into changes of WorkLine / WorkLine2 and
// into commits (Unit1Commit.cpp); the engine draws.
#include "Unit1.h"

#include "FormUtils.h"
#include "MemoSink.h"
#include "ufMag.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>
#include <numbers>

// Shared with the paint handler, which draws both working lines shifted by this offset while a
// Ctrl+left drag is in progress; mouse up adds it to the lines for good and sets it back to zero.
TPointF PanOffset;
// Set only by a Ctrl+left press in a pen mode, and cleared at the start of every press and on
// release in a pen mode.
bool Panning = false;
// True while a left press that began within 20 px of one of WorkLine's control points is held; a
// move then puts that point under the pointer.
bool DraggingCP = false;
// The pan offset is measured from this press point.
TPointF MouseDownPos;
// Set on every mouse move over an open project; until then the paint handler leaves WorkLine2
// undrawn.
bool WorkLine2Shown = false;

namespace {
// These six drawing modes get panning, control-point dragging, hover previews and right-button
// commits; the magnifier and both pickers do not.
bool IsPenMode(TmouseMode m)
{
    switch (m) {
    case mmBSPLine:
    case mmpolyline:
    case mmtearer:
    case mmRound:
    case mmSpRegion:
    case mmPolygon:
        return true;
    default:
        return false;
    }
}

// The modes whose left press adds to WorkLine like the spline pen does.
bool IsPointListMode(TmouseMode m)
{
    return m == mmBSPLine || m == mmpolyline || m == mmSpRegion || m == mmPolygon;
}

// A path end strictly within 20 px of the pointer, else the pointer itself.
TPointF SnappedPoint(float X, float Y)
{
    const TpointSearchResult r = FindCrackPathEndNear(X, Y);
    return r.Found ? r.P : TPointF(X, Y);
}

// A move with no button held counts as hovering, which rebuilds the preview line.
bool NoButton(const TShiftState &s) { return !s.Left && !s.Right && !s.Middle; }

void ShowCountInfo(QLabel *label)
{
    // Shows the raw counts as stored, without clamping them to the array sizes.
    label->setText(QStringLiteral("Line Count:%1, Region Count:%2, Cell Count:%3")
                       .arg(CrackPaths.ct)
                       .arg(Regions.CT)
                       .arg(CellPlan.ct));
}

// The paths enlarged by the magnifier's scale, the clicked point at (400, 400).
void DrawMagnifier(float X, float Y)
{
    if (!FormMag)
        return;
    const float s = float(FormMag->NumberBoxscale->value());
    // If the view adds the offset and then scales by s, the click lands at (400, 400); for s = 2
    // and a click at (100, 100) the offset is (100, 100), and (100 + 100) × 2 = 400.
    const TPointF offset(400.0f / s - X, 400.0f / s - Y);
    // With no picture yet, DrawMagnified builds it; afterwards the paths are drawn into the
    // existing picture and the view is updated.
    if (FormMag->Image_mag->Bitmap.isNull()) {
        FormMag->DrawMagnified(offset, s);  // makes the picture first
        return;
    }
    DrawCrackPathsBanded(FormMag->Image_mag->Bitmap, offset, s);
    FormMag->Image_mag->update();
}

// Replaces a pen's lines: both cleared, then the pen's line type.
void ChoosePen(TmouseMode mode, TLineType type)
{
    // Any half-drawn line is discarded when the pen changes; the magnifier also uses this, with
    // LTpoint as its type.
    MouseMode = mode;
    WorkLine->clear();
    WorkLine2->clear();
    WorkLine->LineType = type;
}
}  // namespace

// ---- Tool buttons ----

void TForm1::ShowCounts() { ShowCountInfo(Label_countinfo); }

void TForm1::SpeedButton_splineClick() { ChoosePen(mmBSPLine, LTbSPLine); }
void TForm1::SpeedButton_polylineClick() { ChoosePen(mmpolyline, LTpolyline); }
void TForm1::SpeedButton_teaserClick() { ChoosePen(mmtearer, LTtearer); }
void TForm1::SpeedButton_spregionClick() { ChoosePen(mmSpRegion, LTSpRegion); }
void TForm1::SpeedButton_polygonClick() { ChoosePen(mmPolygon, LTPolygon); }
void TForm1::SpeedButton_EllipseClick() { ChoosePen(mmRound, LTEllipse); }

void TForm1::SpeedButton_magClick()
{
    ShowChildOf(FormMag, this);
    ChoosePen(mmMag, LTpoint);
}

// Unlike the region picker, this one also discards the working lines.
void TForm1::SpeedButton_linepickerClick()
{
    ClearRegionSelection();
    MouseMode = mmLinePicker;
    WorkLine->clear();
    WorkLine2->clear();
}

void TForm1::SpeedButton_regionpickerClick()
{
    // The working lines stay as they are.
    ClearCrackPathSelection();
    MouseMode = mmRegionPicker;
}

// ---- Mouse ----

void TForm1::PaintBox1MouseDown(TMouseButton, TShiftState Shift, float X, float Y)
{
    if (!ProjectOpen)
        return;
    // Each press starts with no pan and no drag, so a press that neither holds Ctrl nor hits a
    // control point ends both.
    Panning = false;
    DraggingCP = false;
    Tooline &line = *WorkLine;
    Tooline &preview = *WorkLine2;
    const TPointF here(X, Y);

    // The right button finishes the line: one control point is too few and is dropped, while two
    // or more are committed. A failed commit, such as a full drawing, keeps the line. A press with
    // both buttons handles the right one first.
    if (Shift.Right) {
        switch (MouseMode) {
        case mmBSPLine:
        case mmSpRegion:
            if (line.cpcount == 1)
                line.clear();
            else if (line.cpcount >= 2 && CommitCurveLine(line))
                line.clear();
            break;
        case mmpolyline:
        case mmPolygon:
            if (line.cpcount == 1)
                line.clear();
            else if (line.cpcount >= 2 && CommitPolyLine(line))
                line.clear();
            break;
        // These commit WorkLine2, which holds the tear or ellipse that hovering generated, not the
        // clicked points in WorkLine.
        case mmtearer:
        case mmRound:
            // The committed line is the generated one: the tear or the ellipse.
            if (preview.cpcount == 1) {
                line.clear();
            } else if (preview.cpcount >= 2 && CommitCurveLine(preview)) {
                preview.clear();
                line.clear();
            }
            break;
        default:
            break;
        }
        // A commit may have added paths, so the counts are shown again.
        ShowCountInfo(Label_countinfo);
    }

    if (Shift.Left) {
        // Ctrl+left in a pen mode starts a pan and adds no point.
        if (IsPenMode(MouseMode) && Shift.Ctrl) {
            PanOffset = TPointF(0.0f, 0.0f);
            Panning = true;
            MouseDownPos = here;
        } else if (IsPenMode(MouseMode)) {
            // A line of the painting near the pointer takes nothing from the
            // pen; only the working line's own control points are picked.
            Painting->FindLine(here, 20.0f);
            // A press within 20 px of a control point drags it; elsewhere it places a new point,
            // snapped to a nearby path end.
            const int32_t c = line.findCtrlPoint(here, 20.0f);
            if (c >= 0) {
                line.DraggingCPID = c;
                MouseDownPos = here;
                DraggingCP = true;
            } else {
                const TPointF p = SnappedPoint(X, Y);
                if (IsPointListMode(MouseMode)) {
                    line.AddCtrlPoint(p, UIMode.LinePointType);
                } else if (MouseMode == mmtearer) {
                    // The tear's line is its start point alone.
                    if (line.cpcount > 0) {
                        line.data.CP[0].Pos = p;
                        line.data.CP[0].PointType = uint8_t(UIMode.LinePointType);
                    } else {
                        line.AddCtrlPoint(p, UIMode.LinePointType);
                    }
                } else if (MouseMode == mmRound) {
                    // At most the centre and one rim point.
                    if (line.cpcount >= 2)
                        line.cpcount = 1;
                    line.AddCtrlPoint(p, UIMode.LinePointType);
                    preview.assign(line);
                }
            }
        } else if (MouseMode == mmLinePicker) {
            // Selects or deselects the path within 10 px of the click.
            ToggleCrackPathAt(here, 10.0f);
        } else if (MouseMode == mmRegionPicker) {
            const int32_t i = FindRegionAt(here);
            SelectRegion(i);  // -1 leaves every region unselected
            Label_SelectedRegion->setText(QStringLiteral("Region:") + QString::number(i));
        } else if (MouseMode == mmMag) {
            // Lists the paths within 40 px of the click in the memo and redraws the magnifier
            // around it.
            TMemoSink memo(Memo1);
            ListCrackPathsNear(here, memo, 40.0f);
            DrawMagnifier(X, Y);
        }
    }

    RedrawVectorLayer();
    ShowPaintBox();
}

void TForm1::PaintBox1MouseMove(TShiftState Shift, float X, float Y)
{
    if (!ProjectOpen)
        return;
    // The shown position is truncated toward zero, so X = 12.9 shows as 12.
    Label_SBXY->setText(QStringLiteral("Cursor Pos: X%1 Y%2").arg(qint64(std::trunc(X))).arg(qint64(std::trunc(Y))));
    WorkLine2Shown = true;
    Tooline &line = *WorkLine;
    Tooline &preview = *WorkLine2;

    if (IsPenMode(MouseMode) && Shift.Left) {
        if (Panning)
            PanOffset = TPointF(X - MouseDownPos.X, Y - MouseDownPos.Y);
        // The index is checked against cpcount because the Delete key can remove points during a
        // drag.
        if (DraggingCP && line.DraggingCPID >= 0 && line.DraggingCPID < line.cpcount) {
            line.data.CP[line.DraggingCPID].Pos = TPointF(X, Y);
            preview.assign(line);
        }
    } else if (IsPenMode(MouseMode) && NoButton(Shift)) {
        // The preview is rebuilt from WorkLine on each move. For the tearer, a new random tear
        // runs from the start point toward the snapped pointer; for other pens, the pointer is
        // appended as a trial next point.
        preview.assign(line);
        const TPointF p = SnappedPoint(X, Y);
        if (MouseMode == mmtearer) {
            // A fresh random tear on every move.
            if (preview.cpcount > 0)
                GenerateTearPath(preview, preview.data.CP[0].Pos, p);
        } else {
            // The ellipse preview keeps at most its first two points before the pointer's point is
            // appended.
            if (MouseMode == mmRound && preview.cpcount >= 2)
                preview.cpcount = 2;
            preview.AddCtrlPoint(p, 0);
        }
    } else if (MouseMode == mmLinePicker) {
        // Highlights the control point within 20 px of the pointer; FindCtrlPoint's result is
        // stored as it is.
        Painting->HighlightLP = Painting->FindCtrlPoint(TPointF(X, Y), 20.0f);
    } else if (MouseMode == mmMag) {
        // The magnifier's mark follows the pointer.
        line.data.CP[0].Pos = TPointF(X, Y);
        line.cpcount = 1;
    }

    ShowPaintBox();
    ShowCountInfo(Label_countinfo);
}

void TForm1::PaintBox1MouseUp(TMouseButton, TShiftState, float, float)
{
    if (!ProjectOpen)
        return;
    if (IsPenMode(MouseMode)) {
        // The pan becomes permanent on release, and the offset is zeroed so that painting does not
        // shift the lines a second time.
        if (Panning) {
            WorkLine->Offset(PanOffset);
            WorkLine2->Offset(PanOffset);
        }
        Panning = false;
        PanOffset = TPointF(0.0f, 0.0f);
        DraggingCP = false;
    }
    // Runs on any release in any mode, so a width set with the wheel lasts only until the next
    // mouse up resets it to the display option.
    WorkLine->data.BaseWidth = DisplayOption.CrackPathDrawSize;
    WorkLine->data.HeadPct = 0.1f;
    WorkLine->data.TailPct = 0.1f;
    ShowPaintBox();
}

void TForm1::PaintBox1MouseWheel(TShiftState, int WheelDelta, bool &)
{
    // Handled stays false: the wheel scrolls the view as well.
    if (!ProjectOpen)
        return;
    float &w = WorkLine->data.BaseWidth;
    // Each wheel unit adds 1/20 px: from width 10, a delta of 120 gives 16, and the result is held
    // between 0.5 and 50.
    w = std::clamp(w + float(WheelDelta) / 20.0f, 0.5f, 50.0f);
    ShowPaintBox();
}

// ---- Keys ----

void TForm1::FormKeyDown(int &Key, QChar &KeyChar, TShiftState)
{
    const char16_t c = KeyChar.unicode();
    // Only ASCII lowercase is folded, so 'a' and 'A' both toggle the array mode.
    const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
    if (Key == Qt::Key_Escape) {
        WorkLine->clear();
        WorkLine2->clear();
        Key = 0;
    } else if (Key == Qt::Key_Delete) {
        WorkLine->DeleteCtrlPoint(WorkLine->SelectedCPID);
        Key = 0;
    } else if (upper == u'A') {
        UIMode.LineisArray = !UIMode.LineisArray;
        WorkLine->IsArrayed = UIMode.LineisArray;
        Key = 0;
    } else if (upper == u'S') {
        // Switches the point type for new control points between 0 and 10.
        UIMode.LinePointType = UIMode.LinePointType == 0 ? 10 : 0;
        Key = 0;
    }
    ShowPaintBox();
}

// ---- Painting ----

void TForm1::ShowPaintBox()
{
    // With the vector layer kept, only the changed part is repainted; otherwise the whole box is.
    if (KeepVectorLayer)
        PaintBox1->UpdateChanged();
    else
        PaintBox1->update();
}

void TForm1::PaintBox1Paint(QPainter &Canvas, const QRectF &)
{
    Canvas.setRenderHint(QPainter::Antialiasing);
    WorkLine->Draw(Canvas, PanOffset, true, false, false);
    if (WorkLine2Shown)
        WorkLine2->Draw(Canvas, PanOffset, true, false, false);
    if (DisplayOption.showgrid)
        DrawOverlays(Canvas, 10);
    // Drawn at scale 1 with no offset, so the selected regions ignore any pan.
    DrawSelectedRegions(Canvas, TPointF(0.0f, 0.0f), 1.0f);
}

void DrawOverlays(QPainter &Canvas, int Style)
{
    // The pen is set before the style check, so any other style still leaves this solid grey pen
    // on the painter.
    QPen pen(QColor::fromRgba(0xA0404040u), 1.0);
    Canvas.setPen(pen);
    if (Style != 10)
        return;
    Canvas.save();
    pen.setStyle(Qt::DashLine);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setOpacity(1.0);
    const int W = Prjcfg.WidthPx;
    const int H = Prjcfg.HeightPx;
    // Quarter lines: for W = 800 they fall at x = 200, 400 and 600.
    for (int i = 1; i <= 3; ++i) {
        const double x = double(W * i) / 4.0;
        Canvas.drawLine(QPointF(x, 0.0), QPointF(x, H));
    }
    for (int i = 1; i <= 3; ++i) {
        const double y = double(H * i) / 4.0;
        Canvas.drawLine(QPointF(0.0, y), QPointF(W, y));
    }
    // Four nested ellipses, each inset by a further eighth: for W = 800 they span 0–800, 100–700,
    // 200–600 and 300–500.
    for (int i = 0; i <= 3; ++i)
        Canvas.drawEllipse(QRectF(QPointF(double(W * i) / 8.0, double(H * i) / 8.0),
                                  QPointF(double(W * (8 - i)) / 8.0, double(H * (8 - i)) / 8.0)));
    const QPointF centre(W / 2.0, H / 2.0);
    const double reach = std::max(W, H);
    // Sixteen rays 22.5° apart; a length of max(W, H) lets each ray run from the centre past the
    // edge.
    for (int k = 0; k < 16; ++k) {
        const double a = 2.0 * std::numbers::pi * k / 16.0;
        Canvas.drawLine(centre, centre + QPointF(reach * std::cos(a), reach * std::sin(a)));
    }
    // The dashed pen is undone by restore, and the pen left active afterward is solid.
    Canvas.restore();
    pen.setStyle(Qt::SolidLine);
    Canvas.setPen(pen);
}

