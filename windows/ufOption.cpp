/*
 * Builds the options window: check boxes for the grid and line IDs, a line-width box in
 * millimetres and four line-colour pickers, grouped in boxes above OK and Cancel. Each check box
 * writes its own setting into DisplayOption and repaints the main window's paint box as soon as it
 * is toggled. The width and the colours reach DisplayOption only through OK, which also writes
 * both check-box settings again. TComboColorBox lists Qt's named colours with swatches and appends
 * a hex entry for any other colour it is given.
 */
#include "ufOption.h"

#include "AppHandler.h"
#include "Controls.h"
#include "Unit1.h"

#include "OOBasic2026.h"

#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

Tformoption *formoption = nullptr;

namespace {
// Paints a 16 x 16 icon: the colour, alpha included, fills the area inside a 1-pixel inset, and a
// gray outline is drawn on the outer edge.
QIcon swatch(QRgb color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, 14, 14), QColor::fromRgba(color));
    p.setPen(Qt::gray);
    p.drawRect(QRect(0, 0, 15, 15));
    return QIcon(pm);
}

// Repaints the main window's paint box, where the guide figure and the
// selected regions show at once.
void repaintPaintBox()
{
    // Both pointers are checked, so this does nothing while the main window or its paint box does
    // not exist yet.
    if (Form1 && Form1->PaintBox1)
        Form1->PaintBox1->update();
}
}  // namespace

TComboColorBox::TComboColorBox(QWidget *parent) : QComboBox(parent)
{
    // Each item's data is the full ARGB value as a uint. Names that map to a value already listed
    // are skipped, so only the first name for each value is kept.
    for (const QString &name : QColor::colorNames()) {
        const QRgb c = QColor::fromString(name).rgba();
        if (findData(c) >= 0)
            continue;  // "aqua" and "cyan" are one colour
        addItem(swatch(c), name, QVariant::fromValue<uint>(c));
    }
}

// Returns the data of the current item. With no current item the data is empty, and toUInt gives
// 0.
QRgb TComboColorBox::Color() const
{
    return QRgb(currentData().toUInt());
}

void TComboColorBox::SetColor(QRgb color)
{
    // A colour that is not listed is appended under its eight-digit ARGB hex, so 0x80FF0000 shows
    // as "#80FF0000". A later call with the same value finds that item instead of adding another.
    int i = findData(QVariant::fromValue<uint>(color));
    if (i < 0) {
        addItem(swatch(color), QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0')).toUpper(),
                QVariant::fromValue<uint>(color));
        i = count() - 1;
    }
    setCurrentIndex(i);
}

Tformoption::Tformoption(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formoption"));
    setWindowTitle(QStringLiteral("Option"));
    resize(272, 649);

    auto *v = new QVBoxLayout(this);

    auto *top = new QGroupBox(QStringLiteral("Top Layer"), this);
    auto *topLayout = new QVBoxLayout(top);
    CheckBox_showgrid = new QCheckBox(QStringLiteral("Show Grid"), top);
    CheckBox_showgrid->setObjectName(QStringLiteral("CheckBox_showgrid"));
    CheckBox_showgrid->setChecked(true);
    topLayout->addWidget(CheckBox_showgrid);
    v->addWidget(top);

    auto *vec = new QGroupBox(QStringLiteral("Vector Layer"), this);
    auto *form = new QFormLayout(vec);
    // Puts each label above its field, which suits the narrow window.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    CheckBox_lineID = new QCheckBox(QStringLiteral("Show Line ID"), vec);
    CheckBox_lineID->setObjectName(QStringLiteral("CheckBox_lineID"));
    form->addRow(CheckBox_lineID);
    SpinBox_baselinewidth = new QDoubleSpinBox(vec);
    SpinBox_baselinewidth->setObjectName(QStringLiteral("SpinBox_baselinewidth"));
    SpinBox_baselinewidth->setDecimals(2);
    SpinBox_baselinewidth->setRange(0.1, 50.0);
    SpinBox_baselinewidth->setSingleStep(0.5);
    SpinBox_baselinewidth->setValue(1.5);
    form->addRow(QStringLiteral("Line Size (mm)"), SpinBox_baselinewidth);

    const auto colorRow = [&](const char *name, const QString &label, QRgb color) {
        auto *box = new TComboColorBox(vec);
        box->setObjectName(QString::fromLatin1(name));
        box->SetColor(color);
        form->addRow(label, box);
        return box;
    };
    // These opaque ARGB values only preselect the boxes. DisplayOption keeps its own values until
    // OK is pressed.
    ComboColorBox_line = colorRow("ComboColorBox_line", QStringLiteral("Line"), 0xFF000000u);
    ComboColorBox_lineselected = colorRow("ComboColorBox_lineselected", QStringLiteral("Selected Line"), 0xFF00FF00u);
    ComboColorBox_lineborder = colorRow("ComboColorBox_lineborder", QStringLiteral("Line - Border"), 0xFF191970u);
    ComboColorBox_linesinglehead =
        colorRow("ComboColorBox_linesinglehead", QStringLiteral("Line - Single Head"), 0xFFEE82EEu);
    v->addWidget(vec);

    auto *mosaic = new QGroupBox(QStringLiteral("Mosaic Layer"), this);
    mosaic->setMinimumHeight(80);
    v->addWidget(mosaic);
    v->addStretch(1);

    auto *buttons = new QHBoxLayout();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    v->addLayout(buttons);

    ConnectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ConnectGuarded(CheckBox_lineID, &QCheckBox::toggled, this, [this] { CheckBox_lineIDChange(); });
    ConnectGuarded(CheckBox_showgrid, &QCheckBox::toggled, this, [this] { CheckBox_showgridChange(); });
}

void Tformoption::Button1Click()
{
    DisplayOption.showgrid = CheckBox_showgrid->isChecked();
    DisplayOption.showlineid = CheckBox_lineID->isChecked();
    DisplayOption.CrackPathDrawSize = float(SpinBox_baselinewidth->value());
    DisplayOption.ColorLineBasic = ComboColorBox_line->Color();
    DisplayOption.ColorLineSelected = ComboColorBox_lineselected->Color();
    // The region-selected colour is taken from the same box as the selected-line colour.
    DisplayOption.ColorLineRegionSelected = ComboColorBox_lineselected->Color();
    DisplayOption.ColorLineBorder = ComboColorBox_lineborder->Color();
    DisplayOption.ColorLineSingleHead = ComboColorBox_linesinglehead->Color();
    repaintPaintBox();
}

// Applies at once, without waiting for OK.
void Tformoption::CheckBox_lineIDChange()
{
    DisplayOption.showlineid = CheckBox_lineID->isChecked();
    repaintPaintBox();
}

void Tformoption::CheckBox_showgridChange()
{
    DisplayOption.showgrid = CheckBox_showgrid->isChecked();
    repaintPaintBox();
}

// Stores only the line width; unlike the check-box handlers, it does not repaint.
void Tformoption::SpinBox1Change()
{
    DisplayOption.CrackPathDrawSize = float(SpinBox_baselinewidth->value());
}
