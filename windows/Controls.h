// Small controls that stand for the original's image, paint box, picture box and
// track bar: a layer has a size in units, a scale factor and an opacity.
#pragma once

#include "PaintRecord.h"

#include <QImage>
#include <QSlider>
#include <QWidget>
#include <functional>

// A control of the layer stack. Its size is given in units before its scale;
// the widget itself takes the scaled size.
class TLayerControl : public QWidget {
    Q_OBJECT
public:
    explicit TLayerControl(QWidget *parent = nullptr);

    float UnitWidth() const { return m_width; }
    float UnitHeight() const { return m_height; }
    void SetUnitSize(float width, float height);

    float Scale() const { return m_scale; }
    void SetScale(float scale);

    float Opacity() const { return m_opacity; }
    void SetOpacity(float opacity);

    // Device pixels per unit (the display scale); bitmaps and picture positions
    // are in device pixels, widget geometry in units.
    float PixelsPerUnit() const { return m_ppu; }
    void SetPixelsPerUnit(float ppu) { m_ppu = ppu > 0.0f ? ppu : 1.0f; update(); }

private:
    void applyGeometry();

    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_scale = 1.0f;
    float m_opacity = 1.0f;
    float m_ppu = 1.0f;
};

// An image control: shows its bitmap unstretched over its unit size, then scaled.
// Shown smaller than 1:1 it shows an area-averaged copy, made when the bitmap or
// the scale has changed and kept for the paints between (scrolling stays cheap).
class TLayerImage : public TLayerControl {
    Q_OBJECT
public:
    explicit TLayerImage(QWidget *parent = nullptr);
    QImage Bitmap;

    // What the control shows for its bitmap at its scale on this display: the
    // bitmap itself at 1:1 or larger, the shrunk copy below.
    QImage Shown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_shrunk;
    qint64 m_shrunkOf = 0;  // cacheKey of the bitmap it was made from
};

// Which mouse buttons are down and which keys are held, as the handlers see them.
struct TShiftState {
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
    bool Left = false;
    bool Right = false;
    bool Middle = false;
};
TShiftState ShiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The paint box on top of the stack. Its positions are picture pixels: pointer
// positions are mapped back through the scale, and its canvas is scaled forward.
class TLayerPaintBox : public TLayerControl {
    Q_OBJECT
public:
    explicit TLayerPaintBox(QWidget *parent = nullptr);

    QPointF PicturePos(const QPointF &widgetPos) const;

    std::function<void(QPainter &, const QRectF &)> OnPaint;
    // Schedules a paint of only the part where what OnPaint draws now can
    // differ from what the box shows; nothing when they are the same.
    void UpdateChanged();
    std::function<void(TMouseButton, TShiftState, float, float)> OnMouseDown;
    std::function<void(TShiftState, float, float)> OnMouseMove;
    std::function<void(TMouseButton, TShiftState, float, float)> OnMouseUp;
    std::function<void(TShiftState, int, bool &)> OnMouseWheel;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QTransform toDevice() const;
    void record(TPaintRecord &Into);
    // What OnPaint drew at the last paint or the last UpdateChanged: the box
    // shows it, apart from the parts whose paint is pending.
    TPaintRecord m_shown;
};

// The content of the scroll box: as large as its largest child.
class TLayerStack : public QWidget {
    Q_OBJECT
public:
    explicit TLayerStack(QWidget *parent = nullptr);
    void FitToChildren();
};

// A picture box: shows its bitmap fitted into the control, keeping the aspect.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget *parent = nullptr);
    QImage Bitmap;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A track bar with a fractional range, kept on an integer slider of fixed steps.
class TTrackBar : public QSlider {
    Q_OBJECT
public:
    TTrackBar(double min, double max, double value, double step, QWidget *parent = nullptr);
    double Value() const;
    void SetValue(double value);
    double Min() const { return m_min; }
    double Max() const { return m_max; }

signals:
    void Changed();

private:
    double m_min;
    double m_max;
    double m_step;
};
