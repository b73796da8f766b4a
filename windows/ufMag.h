// The magnifier: the paths drawn at an offset and scale of their own.
#pragma once

#include "PlatformTypes.h"

#include <QWidget>

class QDoubleSpinBox;
class QPushButton;
class TLayerImage;

class TFormMag : public QWidget {
    Q_OBJECT
public:
    explicit TFormMag(QWidget *parent = nullptr);

    // Shows its bitmap at the bitmap's own size, not stretched.
    TLayerImage *Image_mag = nullptr;
    QPushButton *Button1 = nullptr;
    QDoubleSpinBox *NumberBoxscale = nullptr;
    QDoubleSpinBox *NumberBoxx = nullptr;
    QDoubleSpinBox *NumberBoxy = nullptr;

    void Button1Click();

    // The bitmap made 2000 x 2000 and every path drawn into it, a node (x, y)
    // landing at ((x + Offset.X) * Scale, (y + Offset.Y) * Scale).
    void DrawMagnified(TPointF Offset, float Scale);
};

extern TFormMag *FormMag;
