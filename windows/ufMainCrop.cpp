/*
 * Runs the picture-crop window. A preview of the loaded picture, BmpCropSrc, is scaled to fit the
 * preview area. Over it sit a translucent frame and four round handles that the mouse drags or
 * moves, always held to the project's aspect. The frame lives in the globals CropRect and
 * CropCorners in preview units; the mouse handlers change it and UpdateCropFrame moves the shapes
 * to match. LoadSourcePicture reads a file and ShowSourcePicture installs it and refits the frame.
 * ApplyCrop maps the frame back to loaded-picture pixels and draws that part on white at the
 * project size into BmpSrcReady, which the main window's reference layer then shows.
 */
#include "ufMainCrop.h"

#include "AppHandler.h"
#include "BusyCursor.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "PictureFile.h"
#include "Unit1.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "PhotoFile.h"
#include "PlatformException.h"
#include "BandPainter.h"
#include "Uoosobel.h"
#include "ooDataBridge.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

Tfmaincrop *fmaincrop = nullptr;

// The crop frame in preview units, measured from Img_maincrop's top-left corner.
TRectF CropRect;
// The frame's corners in the order top-left, top-right, bottom-right, bottom-left, as
// SetCornersFromRect writes them; DragCorner and the Circle handles use the same indices.
TPointF CropCorners[4];
// At most one of CornerDragging and FrameMoving is true. A press clears both before setting one,
// and a release or a leave clears both.
bool CornerDragging = false;
int32_t DragCorner = 0;
bool FrameMoving = false;
// The last mouse point of a frame move. Each axis is updated after its own step, so every move
// applies only the change since the previous event.
TPointF MoveStart;

namespace {
// The preview starts this far down, below the two label lines, which end at 34.
constexpr int TopBarHeight = 49;
constexpr int RightPanelWidth = 208;
// Subtracted from a corner to place a 25-pixel handle roughly centred on it.
constexpr float HandleHalf = 13.0f;
// A press closer than this to a corner grabs that corner.
constexpr float CornerReach = 20.0f;
// The frame can be moved by dragging inside it only when it is wider and taller than this.
constexpr float MoveMinSize = 20.0f;

// The project size the frame was last fitted to; a new project refits it.
int32_t FrameFitW = 0;
// Written by InitCropFrame and compared by showEvent, starting at 0 so the first show with a
// picture always refits.
int32_t FrameFitH = 0;


// The preview's size in pixels of BmpCropSrc, taken as preview units.
float PreviewUnitWidth() { return float(BmpCropSrc.width()) / ScreenScale; }
float PreviewUnitHeight() { return float(BmpCropSrc.height()) / ScreenScale; }

// Must follow every change to CropRect, since FindCropCorner and UpdateCropFrame read CropCorners,
// not CropRect.
void SetCornersFromRect()
{
    CropCorners[0] = TPointF(CropRect.Left, CropRect.Top);
    CropCorners[1] = TPointF(CropRect.Right, CropRect.Top);
    CropCorners[2] = TPointF(CropRect.Right, CropRect.Bottom);
    CropCorners[3] = TPointF(CropRect.Left, CropRect.Bottom);
}

// Right and middle map to their own buttons; every other button, NoButton included, maps to
// mbLeft.
TMouseButton ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

}  // namespace

// ---- The preview control ----

TCropImage::TCropImage(QWidget *parent) : QWidget(parent) {}

// Draws the bitmap at its pixel size divided by ScreenScale, so a 1200 x 800 bitmap at ScreenScale
// 2 covers 600 x 400 units. A non-positive ScreenScale is treated as 1.
void TCropImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x60, 0x60, 0x60));
    if (!Bitmap.isNull()) {
        const float ss = ScreenScale > 0.0f ? ScreenScale : 1.0f;
        p.drawImage(QRectF(0.0, 0.0, Bitmap.width() / ss, Bitmap.height() / ss), Bitmap);
    }
}

void TCropImage::mousePressEvent(QMouseEvent *event)
{
    // Marks the pointer as inside, so the check in mouseMoveEvent can report leaving once per
    // drag.
    m_inside = true;
    const QPointF pos = event->position();
    if (OnMouseDown)
        OnMouseDown(ButtonOf(event->button()), ShiftStateOf(event->buttons(), event->modifiers()), float(pos.x()),
                    float(pos.y()));
}

void TCropImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (OnMouseMove)
        OnMouseMove(ShiftStateOf(event->buttons(), event->modifiers()), float(pos.x()), float(pos.y()));
    // While a button is held the platform keeps sending moves from outside;
    // leaving the preview ends a drag all the same.
    if (m_inside && !rect().contains(pos.toPoint())) {
        m_inside = false;
        if (OnMouseLeave)
            OnMouseLeave();
    }
}

void TCropImage::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (OnMouseUp)
        OnMouseUp(ButtonOf(event->button()), ShiftStateOf(event->buttons(), event->modifiers()), float(pos.x()),
                  float(pos.y()));
}

void TCropImage::leaveEvent(QEvent *event)
{
    // Clearing m_inside here stops mouseMoveEvent from reporting the same leave again.
    m_inside = false;
    if (OnMouseLeave)
        OnMouseLeave();
    QWidget::leaveEvent(event);
}

TCropShape::TCropShape(bool Ellipse, TAlphaColor Fill, float Opacity, QWidget *parent)
    : QWidget(parent), m_ellipse(Ellipse), m_fill(Fill), m_opacity(Opacity)
{
    // Presses fall through to the preview underneath, so the frame and handles never take them;
    // only the shape is painted.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TCropShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setBrush(QColor::fromRgba(m_fill));
    p.setPen(QPen(Qt::black, 1.0));
    // Inset by half a pixel so the 1-pixel outline falls inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_ellipse)
        p.drawEllipse(r);
    else
        p.drawRect(r);
}

// ---- The window ----

Tfmaincrop::Tfmaincrop(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmaincrop"));
    setWindowTitle(QStringLiteral("Image Loader"));

    lb_prjsize = MakeLabel(this, "lb_prjsize", QStringLiteral("Mosaic Size"));
    lb_miSize = MakeLabel(this, "lb_miSize", QStringLiteral("File Size"));

    Img_maincrop = new TCropImage(this);
    Img_maincrop->setObjectName(QStringLiteral("Img_maincrop"));
    // The frame at 40% opacity, hidden until UpdateCropFrame shows it once a preview exists.
    rect_microp = new TCropShape(false, 0xFFFEF576u, 0.4f, this);
    rect_microp->setObjectName(QStringLiteral("rect_microp"));
    rect_microp->hide();
    // Four 25-pixel handles, hidden until UpdateCropFrame shows them.
    for (int k = 0; k < 4; ++k) {
        Circle[k] = new TCropShape(true, 0xFF66CCFFu, 0.5f, this);
        Circle[k]->setObjectName(QStringLiteral("Circle%1").arg(k));
        Circle[k]->resize(25, 25);
        Circle[k]->hide();
    }

    Panel_right = new QWidget(this);
    Panel_right->setObjectName(QStringLiteral("Panel_right"));
    auto *v = new QVBoxLayout(Panel_right);
    v->setContentsMargins(6, 8, 6, 8);
    v->setSpacing(6);
    BT_loadmainimage = MakeButton(Panel_right, "BT_loadmainimage", QStringLiteral("Load Pic"));
    btMaxsize = MakeButton(Panel_right, "btMaxsize", QStringLiteral("Reset Crop Area"));
    Label1 = MakeLabel(Panel_right, "Label1", QStringLiteral("Crop Preview"));
    Image_maincropPV = new TPictureBox(Panel_right);
    Image_maincropPV->setObjectName(QStringLiteral("Image_maincropPV"));
    Image_maincropPV->setFixedSize(196, 196);
    {
        QPalette pal = Image_maincropPV->palette();
        pal.setColor(QPalette::Window, QColor(0xD4, 0xD4, 0xD4));
        Image_maincropPV->setPalette(pal);
        Image_maincropPV->setAutoFillBackground(true);
    }
    // The right-hand corner handles reach 12 units into the panel: the labels start clear of them.
    Label1->setIndent(int(HandleHalf) + 2);
    Label17 = MakeLabel(Panel_right, "Label17", QStringLiteral("Enhance"));
    Label17->setIndent(int(HandleHalf) + 2);
    sb_SrcColorEnhance = new QDoubleSpinBox(Panel_right);
    sb_SrcColorEnhance->setObjectName(QStringLiteral("sb_SrcColorEnhance"));
    sb_SrcColorEnhance->setDecimals(2);
    sb_SrcColorEnhance->setSingleStep(0.05);
    sb_SrcColorEnhance->setRange(1.0, 2.0);
    sb_SrcColorEnhance->setValue(1.15);
    // Nothing reads it yet; shown as in the layout but not offered.
    sb_SrcColorEnhance->setEnabled(false);
    Label17->setEnabled(false);
    Button_applycrop = MakeButton(Panel_right, "Button_applycrop", QStringLiteral("Use Crop"));

    v->addWidget(BT_loadmainimage);
    v->addWidget(btMaxsize);
    v->addSpacing(8);
    v->addWidget(Label1);
    v->addWidget(Image_maincropPV);
    auto *enhance = new QHBoxLayout;
    enhance->addWidget(Label17);
    enhance->addWidget(sb_SrcColorEnhance, 1);
    v->addLayout(enhance);
    v->addStretch(1);
    v->addWidget(Button_applycrop);

    // Connects each button to one member handler through ConnectGuarded.
    auto on = [this](QPushButton *b, void (Tfmaincrop::*handler)()) {
        ConnectGuarded(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    on(BT_loadmainimage, &Tfmaincrop::BT_loadmainimageClick);
    on(btMaxsize, &Tfmaincrop::btMaxsizeClick);
    on(Button_applycrop, &Tfmaincrop::Button_applycropClick);
    // Each mouse callback copies its arguments into a lambda run by RunGuarded.
    Img_maincrop->OnMouseDown = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { Img_maincropMouseDown(b, s, x, y); });
    };
    Img_maincrop->OnMouseMove = [this](TShiftState s, float x, float y) {
        RunGuarded([=, this] { Img_maincropMouseMove(s, x, y); });
    };
    Img_maincrop->OnMouseUp = [this](TMouseButton b, TShiftState s, float x, float y) {
        RunGuarded([=, this] { Img_maincropMouseUp(b, s, x, y); });
    };
    Img_maincrop->OnMouseLeave = [this] { RunGuarded([this] { Img_maincropMouseLeave(); }); };

    // Sized first, because layoutControls reads width() and height().
    resize(578, 480);
    layoutControls();
}

QString Tfmaincrop::OpenDialog1Filter()
{
    return QStringLiteral("*.* (*);;jpg (*.jpg *.jpeg);;png (*.png);;bmp (*.bmp)");
}

// Splits the window into a preview on the left and a 208-wide panel on the right; at width 578 the
// preview is 370 wide and the panel starts at x 370. The shapes are raised so they stay above
// Panel_right, which was created after them and which the right-hand handles overlap.
void Tfmaincrop::layoutControls()
{
    // The preview fills the window left of the right panel, below the labels.
    const int w = std::max(0, width() - RightPanelWidth);
    // Two short lines, clear of the corner handles that may reach 13 units up.
    lb_prjsize->setGeometry(8, 1, std::max(0, w - 16), 17);
    lb_miSize->setGeometry(8, 17, std::max(0, w - 16), 17);
    Img_maincrop->setGeometry(0, TopBarHeight, w, std::max(0, height() - TopBarHeight));
    Panel_right->setGeometry(w, 0, RightPanelWidth, height());
    rect_microp->raise();
    for (TCropShape *c : Circle)
        c->raise();
    // Places the shapes again against the preview's new geometry.
    UpdateCropFrame();
}

void Tfmaincrop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void Tfmaincrop::showEvent(QShowEvent *event)
{
    // Acts only on shows the program asks for, not on ones the window system sends.
    if (!event->spontaneous()) {
        // A frame made for another project size does not have this one's aspect.
        if (!BmpCropSrc.isNull() && (FrameFitW != Prjcfg.WidthPx || FrameFitH != Prjcfg.HeightPx)) {
            // The same near-full fit as Reset Crop Area.
            InitCropFrame(0.999f);
            UpdateCropFrame();
        }
    }
    QWidget::showEvent(event);
}

void Tfmaincrop::BT_loadmainimageClick()
{
    const QString name = Dialogs().OpenFile(this, QStringLiteral("Load Pic"), QString(), OpenDialog1Filter());
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    const TBusyCursor busy;
    LoadSourcePicture(name);
}

void Tfmaincrop::btMaxsizeClick()
{
    InitCropFrame(0.999f);
    UpdateCropFrame();
}

void Tfmaincrop::Img_maincropMouseDown(TMouseButton, TShiftState, float X, float Y)
{
    // Both states are cleared first, so a press on neither a handle nor the frame starts nothing.
    // A handle wins over a move when both match.
    CornerDragging = false;
    FrameMoving = false;
    const int32_t k = FindCropCorner(TPointF(X, Y));
    if (k >= 0) {
        CornerDragging = true;
        DragCorner = k;
        return;
    }
    // A move starts only inside a frame larger than MoveMinSize on both sides.
    if (CropRect.Width() > MoveMinSize && CropRect.Height() > MoveMinSize && CropRect.Contains(TPointF(X, Y))) {
        FrameMoving = true;
        MoveStart = TPointF(X, Y);
    }
}

void Tfmaincrop::Img_maincropMouseMove(TShiftState, float X, float Y)
{
    // Without a drag or a move, this only re-places the shapes.
    const float PW = PreviewUnitWidth();
    const float PH = PreviewUnitHeight();
    if (CornerDragging) {
        float L = CropRect.Left, T = CropRect.Top, R = CropRect.Right, B = CropRect.Bottom;
        int32_t fixed = 0;
        // The dragged corner stops at the preview's edges and never comes
        // closer than MinCropFrame to the fixed one.
        auto lowEdge = [](float v, float opposite) { return std::max(0.0f, std::min(v, opposite - MinCropFrame)); };
        auto highEdge = [](float v, float opposite, float limit) {
            return std::min(limit, std::max(v, opposite + MinCropFrame));
        };
        // The fixed corner is the one opposite the dragged one (0 with 2, 1 with 3). Dragging
        // corner 0 to X = -5 with R = 300 gives L = max(0, min(-5, 300 - MinCropFrame)) = 0.
        switch (DragCorner) {
        case 0:
            L = lowEdge(X, R);
            T = lowEdge(Y, B);
            fixed = 2;
            break;
        case 1:
            T = lowEdge(Y, B);
            R = highEdge(X, L, PW);
            fixed = 3;
            break;
        case 2:
            R = highEdge(X, L, PW);
            B = highEdge(Y, T, PH);
            fixed = 0;
            break;
        default:
            L = lowEdge(X, R);
            B = highEdge(Y, T, PH);
            fixed = 1;
            break;
        }
        // KeepCropAspect only shortens one side toward the fixed corner, so the frame stays within
        // the limits just applied.
        CropRect = KeepCropAspect(TRectF(L, T, R, B), fixed, Prjcfg.WidthPx, Prjcfg.HeightPx);
        SetCornersFromRect();
    } else if (FrameMoving) {
        auto inside = [PW, PH](const TRectF &r) {
            return r.Left >= 0.0f && r.Top >= 0.0f && r.Right <= PW && r.Bottom <= PH;
        };
        const float dx = MoveStart.X - X;
        const TRectF h(CropRect.Left - dx, CropRect.Top, CropRect.Right - dx, CropRect.Bottom);
        if (inside(h))
            CropRect = h;
        MoveStart.X = X;
        const float dy = MoveStart.Y - Y;
        const TRectF v(CropRect.Left, CropRect.Top - dy, CropRect.Right, CropRect.Bottom - dy);
        if (inside(v))
            CropRect = v;
        MoveStart.Y = Y;
        SetCornersFromRect();
    }
    UpdateCropFrame();
}

void Tfmaincrop::Img_maincropMouseUp(TMouseButton, TShiftState, float, float)
{
    CornerDragging = false;
    FrameMoving = false;
    // The thumbnail is rebuilt only on release, not on every move during a drag.
    Image_maincropPV->Bitmap = CropThumbnail();
    Image_maincropPV->update();
}

void Tfmaincrop::Img_maincropMouseLeave()
{
    // Leaving ends a drag without rebuilding the thumbnail.
    CornerDragging = false;
    FrameMoving = false;
}

void Tfmaincrop::Button_applycropClick()
{
    const TBusyCursor busy;
    // ApplyCrop returns without drawing when there is no picture or no project size; the edge
    // picture is rebuilt only when BmpSrcReady holds pixels.
    ApplyCrop();
    Form1->Image_cropsrc->Bitmap = CropThumbnail();
    Form1->Image_cropsrc->update();
    if (!BmpSrcReady.isNull()) {
        MakeEdgePicture(Form1->Image_Ref->Bitmap, Form1->Image_Edge->Bitmap);
        Form1->Image_Edge->update();
    }
}

// ---- Routines ----

QString ProjectSizeText(int32_t W, int32_t H)
{
    // Each size is padded to at least four characters.
    return QString::asprintf("Project Size: %4d x %4d Pixels", int(W), int(H));
}

void LoadSourcePicture(const QString &FileName)
{
    // An empty name or a path that is not a regular file returns silently.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return;
    // Read into scratch first: a picture that cannot be read changes nothing.
    QString error, warning;
    QImage picture = ReadPhotoFile(FileName, &error, &warning);
    // A failed read throws the reader's message. A warning is shown only after the picture is
    // installed.
    if (picture.isNull())
        throw Exception(error);
    ShowSourcePicture(std::move(picture));
    if (!warning.isEmpty())
        Dialogs().ShowWarning(warning);
}

// Takes the picture by value and hands it to BmpSrcOrg. It then updates the main window's view if
// Form1 exists and the crop preview and label if fmaincrop exists, and last refits the frame to
// the new preview.
void ShowSourcePicture(QImage Picture)
{
    BmpSrcOrg = std::move(Picture);
    if (Form1) {
        Form1->Image_orgsrc->Bitmap = BmpSrcOrg;
        Form1->Image_orgsrc->update();
    }
    // The old crop no longer fits the new picture, so the ready picture is whitened in place at
    // its size.
    if (!BmpSrcReady.isNull())
        BmpSrcReady.fill(0xFFFFFFFFu);
    if (fmaincrop) {
        TCropImage *img = fmaincrop->Img_maincrop;
        if (BmpSrcOrg.isNull())
            BmpCropSrc = QImage();
        else
            ResampleForPreview(BmpSrcOrg, BmpCropSrc, int32_t(Trunc(double(img->width()) * ScreenScale)),
                               int32_t(Trunc(double(img->height()) * ScreenScale)));
        img->Bitmap = BmpCropSrc;
        img->update();
        fmaincrop->lb_miSize->setText(QStringLiteral("Picture Size %1x%2 Pixels").arg(BmpSrcOrg.width()).arg(BmpSrcOrg.height()));
    }
    InitCropFrame(0.999f);
    UpdateCropFrame();
}

// Fits Src inside W x H while keeping its aspect. A 4000 x 1000 picture into 800 x 600 gives k =
// min(0.2, 0.6) = 0.2 and a 800 x 200 preview. An empty Src leaves Dst untouched.
void ResampleForPreview(const QImage &Src, QImage &Dst, int32_t W, int32_t H)
{
    if (Src.width() <= 0 || Src.height() <= 0)
        return;
    const double k = std::min(double(W) / Src.width(), double(H) / Src.height());
    // At least one pixel each way, so a very long, thin picture still has a preview.
    const int dw = int(std::max<int64_t>(1, Trunc(k * Src.width())));
    const int dh = int(std::max<int64_t>(1, Trunc(k * Src.height())));
    DrawScaledOnWhite(Src, QRectF(Src.rect()), Dst, dw, dh, 0, "preview");
}

void InitCropFrame(float f)
{
    // f is the share of the preview the frame may fill, clamped to 0.1 to 1.
    f = std::clamp(f, 0.1f, 1.0f);
    const float PW = PreviewUnitWidth();
    const float PH = PreviewUnitHeight();
    // The fit size is recorded even when the frame is emptied below.
    FrameFitW = Prjcfg.WidthPx;
    FrameFitH = Prjcfg.HeightPx;
    // Written as !(x > 0) so a NaN preview size also empties the frame.
    if (!(PW > 0.0f) || !(PH > 0.0f) || Prjcfg.WidthPx <= 0 || Prjcfg.HeightPx <= 0) {
        CropRect = TRectF();
        SetCornersFromRect();
        return;
    }
    // The largest frame with the project's aspect inside f of the preview, centred. For a 400 x
    // 300 preview, a 1000 x 1000 project and f = 1: ratio = max(2.5, 3.33) = 3.33 and s = 0.3, so
    // w = h = 300 and the frame is (50, 0, 350, 300).
    const float ratio = std::max(float(Prjcfg.WidthPx) / (PW * f), float(Prjcfg.HeightPx) / (PH * f));
    const float s = 1.0f / ratio;
    const float w = float(Prjcfg.WidthPx) * s;
    const float h = float(Prjcfg.HeightPx) * s;
    const float left = (PW - w) / 2.0f;
    const float top = (PH - h) / 2.0f;
    CropRect = TRectF(left, top, left + w, top + h);
    SetCornersFromRect();
}

void UpdateCropFrame()
{
    // Nothing is placed until the preview has a picture, so the shapes stay hidden before the
    // first load.
    if (BmpCropSrc.isNull() || !fmaincrop)
        return;
    // The shapes are children of the window, not of the preview, so the preview's position is
    // added to every coordinate.
    const QPointF base = fmaincrop->Img_maincrop->pos();
    fmaincrop->rect_microp->setGeometry(
        QRectF(base.x() + CropRect.Left, base.y() + CropRect.Top, std::max(0.0f, CropRect.Width()),
               std::max(0.0f, CropRect.Height()))
            .toRect());
    fmaincrop->rect_microp->show();
    for (int k = 0; k < 4; ++k) {
        TCropShape *c = fmaincrop->Circle[k];
        c->move(QPointF(base.x() + CropCorners[k].X - HandleHalf, base.y() + CropCorners[k].Y - HandleHalf).toPoint());
        c->show();
    }
}

// Returns -1 when no corner is within CornerReach. When handles overlap on a small frame, the
// highest matching index wins.
int32_t FindCropCorner(TPointF P)
{
    int32_t result = -1;
    for (int32_t k = 0; k < 4; ++k)
        if (std::hypot(double(CropCorners[k].X) - P.X, double(CropCorners[k].Y) - P.Y) < CornerReach)
            result = k;
    return result;
}

// Trims the longer side to the Wp : Hp ratio, truncated to whole units, and anchors the result at
// FixedCorner. For (0, 0, 300, 200) and a 1000 x 1000 project, 300000 > 200000 makes w = 200,
// giving (0, 0, 200, 200) with corner 0 fixed. A non-positive Wp or Hp returns R unchanged.
TRectF KeepCropAspect(const TRectF &R, int32_t FixedCorner, int32_t Wp, int32_t Hp)
{
    double w = double(R.Right) - R.Left;
    double h = double(R.Bottom) - R.Top;
    if (Wp <= 0 || Hp <= 0)
        return R;
    if (w * Hp > h * Wp)
        w = std::trunc(h * Wp / Hp);
    else
        h = std::trunc(w * Hp / Wp);
    const float fw = float(w), fh = float(h);
    switch (FixedCorner) {
    case 0:
        return TRectF(R.Left, R.Top, R.Left + fw, R.Top + fh);
    case 1:
        return TRectF(R.Right - fw, R.Top, R.Right, R.Top + fh);
    case 2:
        return TRectF(R.Right - fw, R.Bottom - fh, R.Right, R.Bottom);
    default:
        return TRectF(R.Left, R.Bottom - fh, R.Left + fw, R.Bottom);
    }
}

// Cuts the frame's part out of the preview bitmap at pixel scale; a 150-unit frame at ScreenScale
// 2 gives 300 pixels. It returns a null image with no window, an empty frame, no preview, or a
// failed allocation.
QImage CropThumbnail()
{
    if (!fmaincrop)
        return QImage();
    const QImage &preview = fmaincrop->Img_maincrop->Bitmap;
    const double ss = ScreenScale;
    const int w = int(Round(double(CropRect.Width()) * ss));
    const int h = int(Round(double(CropRect.Height()) * ss));
    if (w <= 0 || h <= 0 || preview.isNull())
        return QImage();
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return QImage();
    out.fill(0u);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0.0, 0.0, w, h), preview,
                QRectF(CropRect.Left * ss, CropRect.Top * ss, CropRect.Width() * ss, CropRect.Height() * ss));
    return out;
}

// Reuses Out only when it already has this size and format, a pixel ratio of 1, and no other
// holder. Each band is then filled white and the From part of Src is drawn over it, scaled to W x
// H.
void DrawScaledOnWhite(const QImage &Src, const QRectF &From, QImage &Out, int W, int H, int Threads,
                       const char *What)
{
    // Every pixel is set anew, so a picture of the size that nobody else
    // holds is painted over instead of taking fresh pages.
    if (Out.width() != W || Out.height() != H || Out.format() != QImage::Format_ARGB32 ||
        Out.devicePixelRatio() != 1.0 || !Out.isDetached())
        Out = NewFilledPicture(W, H, 0xFFFFFFFFu, What);
    PaintInBands(Out, Threads, [&](QPainter &canvas, const QRect &part) {
        FillPart(canvas, part, 0xFFFFFFFFu);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.setOpacity(1.0);
        canvas.drawImage(QRectF(0.0, 0.0, W, H), Src, From);
    });
}

// Draws into BmpSrcReady at the project size and shows it on the main window's reference layer.
void ApplyCrop(int Threads)
{
    if (BmpSrcOrg.isNull() || BmpCropSrc.isNull() || Prjcfg.WidthPx <= 0 || Prjcfg.HeightPx <= 0)
        return;
    // Loaded-picture pixels per preview unit, one factor for both axes.
    const double k = double(BmpSrcOrg.width()) / BmpCropSrc.width() * ScreenScale;
    const QRectF source(QPointF(CropRect.Left * k, CropRect.Top * k), QPointF(CropRect.Right * k, CropRect.Bottom * k));
    const int W = Prjcfg.WidthPx, H = Prjcfg.HeightPx;
    // The shown reference shares the picture; let go of it so the picture
    // can be painted over where it is.
    if (Form1)
        Form1->Image_Ref->Bitmap = QImage();
    try {
        DrawScaledOnWhite(BmpSrcOrg, source, BmpSrcReady, W, H, Threads, "picture");
    } catch (...) {
        // On failure, the reference layer gets BmpSrcReady back in whatever state the draw left
        // it, and the exception is passed on.
        if (Form1)
            Form1->Image_Ref->Bitmap = BmpSrcReady;
        throw;
    }
    if (Form1) {
        // The W x H picture then shows at W / ScreenScale by H / ScreenScale units.
        Form1->Image_Ref->SetPixelsPerUnit(ScreenScale);
        Form1->Image_Ref->SetUnitSize(float(W) / ScreenScale, float(H) / ScreenScale);
        Form1->Image_Ref->Bitmap = BmpSrcReady;
        Form1->Image_Ref->update();
    }
}
