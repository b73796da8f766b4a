/*
 * Layer controls keep a size in units, a scale and an opacity, and resize their widget to the unit
 * size times the scale. The image layer draws its bitmap at scale/ppu units per bitmap pixel, from
 * an area-averaged copy when shown below 1:1. The paint box maps pointer positions back to picture
 * pixels, scales its painter forward, and uses TPaintRecord snapshots in m_shown to repaint only
 * what changed. The stack, picture box and track bar are small sizing, fitting and value-mapping
 * helpers.
 */
#include "Controls.h"

#include "AreaShrink.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TLayerControl::TLayerControl(QWidget *parent) : QWidget(parent)
{
    // Layers are see-through: each one paints over what lies below it.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The control starts empty at the origin; it takes a size only once SetUnitSize gives one.
    move(0, 0);
    resize(0, 0);
}

void TLayerControl::SetUnitSize(float width, float height)
{
    m_width = width;
    m_height = height;
    applyGeometry();
}

void TLayerControl::SetScale(float scale)
{
    m_scale = scale;
    applyGeometry();
}

void TLayerControl::SetOpacity(float opacity)
{
    m_opacity = opacity;
    update();
}

void TLayerControl::applyGeometry()
{
    // For example, 800 by 600 units at scale 0.5 gives a 400 by 300 widget; a negative product is
    // clamped to zero below.
    const int w = int(std::lround(double(m_width) * double(m_scale)));
    const int h = int(std::lround(double(m_height) * double(m_scale)));
    resize(std::max(w, 0), std::max(h, 0));
    update();
}

TLayerImage::TLayerImage(QWidget *parent) : TLayerControl(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage TLayerImage::Shown()
{
    // Device pixels per bitmap pixel.
    const double k = double(Scale()) / double(PixelsPerUnit()) * devicePixelRatioF();
    // A null bitmap, a scale that is zero, negative or NaN (the negated test catches NaN), or a
    // view at 1:1 or larger shows the bitmap itself and drops any shrunk copy.
    if (Bitmap.isNull() || !(k > 0.0) || k >= 1.0) {
        m_shrunk = QImage();
        return Bitmap;
    }
    // For example, a 4000-pixel bitmap at k = 0.25 shrinks to 1000; the clamp keeps at least one
    // pixel and never more than the bitmap has.
    const int w = std::clamp(int(std::lround(Bitmap.width() * k)), 1, Bitmap.width());
    const int h = std::clamp(int(std::lround(Bitmap.height() * k)), 1, Bitmap.height());
    // The copy is rebuilt only when the bitmap's cacheKey or the target size differs, so repeated
    // paints at one scale reuse it.
    if (m_shrunk.isNull() || m_shrunkOf != Bitmap.cacheKey() || m_shrunk.size() != QSize(w, h)) {
        m_shrunk = ShrinkByAreaAverage(Bitmap, w, h);
        m_shrunkOf = Bitmap.cacheKey();
    }
    return m_shrunk;
}

void TLayerImage::paintEvent(QPaintEvent *event)
{
    if (Bitmap.isNull() || Opacity() <= 0.0f)
        return;
    // Units per bitmap pixel: the bitmap shows at its natural size, then scaled.
    const double f = double(Scale()) / double(PixelsPerUnit());
    if (f <= 0.0)
        return;
    // The bitmap's extent in widget units: 4000 pixels at scale 0.5 and ppu 2 give 1000 units.
    const QRectF whole(0.0, 0.0, Bitmap.width() * f, Bitmap.height() * f);
    const QRectF target = whole.intersected(QRectF(event->rect()));
    if (target.isEmpty())
        return;
    const QImage shown = Shown();
    if (shown.isNull())
        return;
    // Only the exposed part is drawn: layers can be 4000 pixels square.
    const double sx = shown.width() / whole.width(), sy = shown.height() / whole.height();
    const QRectF source(target.left() * sx, target.top() * sy, target.width() * sx, target.height() * sy);
    QPainter p(this);
    p.setOpacity(Opacity());
    // Smoothing is needed only when bitmap pixels do not land one to one on units.
    if (f != 1.0)
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, shown, source);
}

TShiftState ShiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    TShiftState s;
    s.Shift = modifiers.testFlag(Qt::ShiftModifier);
    s.Alt = modifiers.testFlag(Qt::AltModifier);
    s.Ctrl = modifiers.testFlag(Qt::ControlModifier);
    s.Left = buttons.testFlag(Qt::LeftButton);
    s.Right = buttons.testFlag(Qt::RightButton);
    s.Middle = buttons.testFlag(Qt::MiddleButton);
    return s;
}

namespace {
bool buttonOf(Qt::MouseButton b, TMouseButton &out)
{
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}
}  // namespace

TLayerPaintBox::TLayerPaintBox(QWidget *parent) : TLayerControl(parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
}

// With scale 2 and ppu 1, widget point (100, 50) maps to picture point (50, 25); a non-positive
// factor returns the point unchanged rather than dividing by it.
QPointF TLayerPaintBox::PicturePos(const QPointF &widgetPos) const
{
    const double f = double(Scale()) / double(PixelsPerUnit());
    if (f <= 0.0)
        return widgetPos;
    return QPointF(widgetPos.x() / f, widgetPos.y() / f);
}

QTransform TLayerPaintBox::toDevice() const
{
    const double f = double(Scale()) / double(PixelsPerUnit());
    return QTransform::fromScale(f, f);
}

void TLayerPaintBox::record(TPaintRecord &Into)
{
    // The canvas in picture pixels: the unit size times the pixels per unit.
    const QRectF area(0.0, 0.0, double(UnitWidth()) * PixelsPerUnit(), double(UnitHeight()) * PixelsPerUnit());
    // The recorder gets the drawing together with the device pixel scale and the logical DPI.
    Into.Record(
        [&](QPainter &p) {
            p.setOpacity(Opacity());
            OnPaint(p, area);
        },
        toDevice().m11() * devicePixelRatioF(), logicalDpiX(), logicalDpiY());
}

void TLayerPaintBox::UpdateChanged()
{
    // Without a handler there is nothing to record or compare, so the whole box is repainted.
    if (!OnPaint) {
        update();
        return;
    }
    TPaintRecord now;
    record(now);
    const QRect seen = visibleRegion().boundingRect();
    // The difference from the last record is taken inside the visible rectangle, then widened by
    // Uncut in the same way paintEvent does.
    const QRect changed = now.Uncut(now.ChangedSince(m_shown, toDevice(), seen), toDevice(), seen);
    // The new record becomes the comparison base at once, so the next call compares against what
    // this update will show.
    m_shown = std::move(now);
    if (!changed.isEmpty())
        update(changed);
}

void TLayerPaintBox::paintEvent(QPaintEvent *event)
{
    if (!OnPaint)
        return;
    // What is drawn here may have changed since the box was last told, and
    // this paint may cut through a line that must be painted whole: such
    // parts are painted next.
    TPaintRecord now;
    record(now);
    const QRegion visible = visibleRegion();
    const QRect seen = visible.boundingRect();
    // Changes since the last record that this paint does not cover are scheduled for a later
    // paint.
    QRegion next = (QRegion(now.Uncut(now.ChangedSince(m_shown, toDevice(), seen), toDevice(), seen)) & visible) -
                   event->region();
    // A line cut here is painted again whole, this part with it. Only what
    // can be painted is asked for, so that this ends.
    const QRegion uncut = QRegion(now.Uncut(event->region().boundingRect(), toDevice(), seen)) & visible;
    // When the widened area lies inside the exposed region, this paint already draws those lines
    // whole.
    if (!(uncut - event->region()).isEmpty())
        next += uncut;
    m_shown = std::move(now);
    if (!next.isEmpty())
        update(next);

    QPainter p(this);
    p.setOpacity(Opacity());
    const double f = double(Scale()) / double(PixelsPerUnit());
    // Scaling the painter lets OnPaint draw in picture pixels.
    p.scale(f, f);
    const QRectF area(0.0, 0.0, double(UnitWidth()) * PixelsPerUnit(), double(UnitHeight()) * PixelsPerUnit());
    OnPaint(p, area);
}

void TLayerPaintBox::mousePressEvent(QMouseEvent *event)
{
    TMouseButton b;
    // Buttons other than left, right and middle are ignored, since buttonOf has no value for them.
    if (!OnMouseDown || !buttonOf(event->button(), b))
        return;
    const QPointF pos = PicturePos(event->position());
    OnMouseDown(b, ShiftStateOf(event->buttons(), event->modifiers()), float(pos.x()), float(pos.y()));
}

void TLayerPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!OnMouseMove)
        return;
    const QPointF pos = PicturePos(event->position());
    OnMouseMove(ShiftStateOf(event->buttons(), event->modifiers()), float(pos.x()), float(pos.y()));
}

void TLayerPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    TMouseButton b;
    if (!OnMouseUp || !buttonOf(event->button(), b))
        return;
    const QPointF pos = PicturePos(event->position());
    // The released button is no longer in buttons(); the state still names it.
    Qt::MouseButtons held = event->buttons() | event->button();
    OnMouseUp(b, ShiftStateOf(held, event->modifiers()), float(pos.x()), float(pos.y()));
}

void TLayerPaintBox::wheelEvent(QWheelEvent *event)
{
    if (!OnMouseWheel) {
        event->ignore();
        return;
    }
    bool handled = false;
    // Only the vertical wheel step is passed on; handled stays false unless the handler sets it.
    OnMouseWheel(ShiftStateOf(event->buttons(), event->modifiers()), event->angleDelta().y(), handled);
    // An unhandled wheel scrolls the scroll box as usual.
    if (handled)
        event->accept();
    else
        event->ignore();
}

TLayerStack::TLayerStack(QWidget *parent) : QWidget(parent) {}

void TLayerStack::FitToChildren()
{
    int w = 0, h = 0;
    // Only widget children count; a child at x 10 with width 300 makes the stack at least 310
    // wide.
    for (QObject *o : children()) {
        if (auto *c = qobject_cast<QWidget *>(o)) {
            w = std::max(w, c->x() + c->width());
            h = std::max(h, c->y() + c->height());
        }
    }
    resize(w, h);
}

TPictureBox::TPictureBox(QWidget *parent) : QWidget(parent) {}

void TPictureBox::paintEvent(QPaintEvent *)
{
    if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
        return;
    // The smaller ratio fits the whole bitmap: 200 by 100 in a 100 by 100 box gives s 0.5, a 100
    // by 50 image, centred 25 from the top.
    const double s = std::min(double(width()) / Bitmap.width(), double(height()) / Bitmap.height());
    const QSizeF size(Bitmap.width() * s, Bitmap.height() * s);
    const QRectF target(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, Bitmap);
}

// A step of zero or below becomes 1, so the divisions below never divide by zero.
TTrackBar::TTrackBar(double min, double max, double value, double step, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_min(min), m_max(max), m_step(step > 0.0 ? step : 1.0)
{
    // The slider counts steps from m_min: min 0, max 1, step 0.1 give range 0 to 10.
    setRange(0, int(std::lround((m_max - m_min) / m_step)));
    SetValue(value);
    // Connected after SetValue, so setting the first value emits no Changed.
    connect(this, &QSlider::valueChanged, this, &TTrackBar::Changed);
}

double TTrackBar::Value() const
{
    // The top step can overshoot: max 1 with step 0.4 rounds to 3 steps, and 3 × 0.4 = 1.2 is
    // clamped to 1.
    return std::clamp(m_min + value() * m_step, m_min, m_max);
}

void TTrackBar::SetValue(double v)
{
    // The value is clamped into range first, then rounded to the nearest step.
    setValue(int(std::lround((std::clamp(v, m_min, m_max) - m_min) / m_step)));
}
