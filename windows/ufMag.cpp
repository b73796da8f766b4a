/*
 * Builds the magnifier window: a white ground holding a layer image with a 2000 x 2000 transparent
 * bitmap, a button and three number boxes for scale, X and Y. A click on the button reads the
 * three boxes and passes them to DrawMagnified. DrawMagnified draws every path into a new bitmap
 * and only then replaces the shown one, so a failed draw leaves the earlier picture on screen.
 */
#include "ufMag.h"

#include "AppHandler.h"
#include "Controls.h"

#include "PlatformException.h"
#include "ooCrackLayer.h"
#include "ooGlassCrack.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

TFormMag *FormMag = nullptr;

namespace {
// The side of the magnifier bitmap, used both for the first empty bitmap and for each redraw.
constexpr int MagBitmapSize = 2000;

// Makes a parented number box with two decimals, its range and its starting value. The value is
// set after the range, so it is clamped into it.
QDoubleSpinBox *makeNumberBox(QWidget *parent, const char *name, double min, double max, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(2);
    box->setRange(min, max);
    box->setValue(value);
    return box;
}
}  // namespace

TFormMag::TFormMag(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMag"));
    setWindowTitle(QStringLiteral("Form3"));
    resize(1046, 805);

    // A white ground under the picture, whose empty pixels are transparent.
    auto *ground = new QWidget(this);
    ground->setGeometry(8, 8, 800, 800);
    ground->setAutoFillBackground(true);
    QPalette pal = ground->palette();
    pal.setColor(QPalette::Window, Qt::white);
    ground->setPalette(pal);

    Image_mag = new TLayerImage(ground);
    Image_mag->setObjectName(QStringLiteral("Image_mag"));
    Image_mag->SetUnitSize(800.0f, 800.0f);
    // Ready for the magnifier pen before "Button1" is ever pressed.
    Image_mag->Bitmap = QImage(MagBitmapSize, MagBitmapSize, QImage::Format_ARGB32);
    // Zero is fully transparent ARGB, so the white ground shows until something is drawn.
    Image_mag->Bitmap.fill(0u);

    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(824, 8, 120, 30);

    auto *labelScale = new QLabel(QStringLiteral("Scale"), this);
    labelScale->setGeometry(824, 50, 60, 24);
    // Scale runs from 0.5 to 100 in steps of 0.5 and starts at 2; X and Y offsets run from -2000
    // to 2000.
    NumberBoxscale = makeNumberBox(this, "NumberBoxscale", 0.5, 100.0, 2.0);
    NumberBoxscale->setSingleStep(0.5);
    NumberBoxscale->setGeometry(890, 50, 120, 24);

    auto *labelX = new QLabel(QStringLiteral("X"), this);
    labelX->setGeometry(824, 84, 60, 24);
    NumberBoxx = makeNumberBox(this, "NumberBoxx", -2000.0, 2000.0, 0.0);
    NumberBoxx->setGeometry(890, 84, 120, 24);

    auto *labelY = new QLabel(QStringLiteral("Y"), this);
    labelY->setGeometry(824, 118, 60, 24);
    NumberBoxy = makeNumberBox(this, "NumberBoxy", -2000.0, 2000.0, 0.0);
    NumberBoxy->setGeometry(890, 118, 120, 24);

    // The click goes through RunGuarded rather than calling Button1Click directly.
    connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
}

void TFormMag::Button1Click()
{
    const float scale = float(NumberBoxscale->value());
    const TPointF offset(float(NumberBoxx->value()), float(NumberBoxy->value()));
    DrawMagnified(offset, scale);
}

void TFormMag::DrawMagnified(TPointF Offset, float Scale)
{
    // A fresh bitmap: the old pixels are not kept.
    QImage bmp(MagBitmapSize, MagBitmapSize, QImage::Format_ARGB32);
    // A QImage that could not be allocated comes back null; the error is raised here, before
    // anything shown is touched.
    if (bmp.isNull())
        throw Exception(QStringLiteral("The magnifier's picture could not be created."));
    DrawCrackPathsBanded(bmp, Offset, Scale);
    // Moved in only after DrawCrackPathsBanded returns. If drawing throws, Image_mag keeps its old
    // bitmap.
    Image_mag->Bitmap = std::move(bmp);
    Image_mag->update();
}
