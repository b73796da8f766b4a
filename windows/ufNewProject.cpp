/*
 * Builds the new-project window: a name field, a resolution box and two pixel-size boxes in a
 * column, with the create button at the bottom. Clicking the button first commits any half-typed
 * values. It then rejects a resolution that is not a positive finite number and asks the main
 * window whether the current project may be dropped. Only then does it create the project, set up
 * and redraw the vector layer, clear the cells and mark the project saved. Last, it writes the new
 * size into the crop window's label, shows that window as a child of the main window and hides
 * this one.
 */
#include "ufNewProject.h"

#include "AppHandler.h"
#include "BusyCursor.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "Unit1.h"
#include "ufMainCrop.h"

#include "OODrawing.h"
#include "PlatformTypes.h"
#include "ooGlassCrack.h"
#include "uTileMosaic2026.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

TFnewproject *Fnewproject = nullptr;

namespace {
// A size box that takes a typed value above its maximum and holds it there,
// instead of refusing the keystroke.
class TSizeSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // The base validator calls a number above the maximum Invalid, so the keystroke would be
    // refused. With the range 1000 to 8000, typing "9000" gives Invalid from the base, then v =
    // 9000 > 8000 turns it into Intermediate, and the text stays until fixup. Every other result
    // of the base is passed on unchanged.
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State s = QSpinBox::validate(input, pos);
        if (s != QValidator::Invalid)
            return s;
        bool ok = false;
        const int v = locale().toInt(input.trimmed(), &ok);
        return ok && v > maximum() ? QValidator::Intermediate : s;
    }
    // Runs when editing ends on Intermediate text and clamps it into the range: "9000" becomes
    // "8000" and "500" becomes "1000". Text that is not an integer in the locale goes to the base
    // fixup.
    void fixup(QString &input) const override
    {
        bool ok = false;
        const int v = locale().toInt(input.trimmed(), &ok);
        if (ok && v > maximum())
            input = locale().toString(maximum());
        else if (ok && v < minimum())
            input = locale().toString(minimum());
        else
            QSpinBox::fixup(input);
    }
};
// Shows a resolution without trailing zeros: 50.8, 300.
class TPPISpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    // Formats with the box's decimals, then trims trailing zeros and a bare decimal point. With
    // two decimals, 50.80 becomes "50.8" and 300.00 becomes "300". The check for a decimal point
    // matters: without it, "300" shown with no decimals would lose its zeros and become "3".
    QString textFromValue(double value) const override
    {
        QLocale loc = locale();
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        QString t = loc.toString(value, 'f', decimals());
        if (t.contains(loc.decimalPoint())) {
            while (t.endsWith(loc.zeroDigit()))
                t.chop(1);
            if (t.endsWith(loc.decimalPoint()))
                t.chop(loc.decimalPoint().size());
        }
        return t;
    }
};
}  // namespace

// Group separators are left out, so a value such as 1000.0 stays one unbroken number inside the
// padded field.
QString ScreenPPIText(float ppi, const QLocale &locale)
{
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString num = loc.toString(double(ppi), 'f', 1).rightJustified(5, QLatin1Char(' '));
    return QStringLiteral("Display res: ") + num + QStringLiteral("  Pixels per Inch");
}

TFnewproject::TFnewproject(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Fnewproject"));
    setWindowTitle(QStringLiteral("New Project"));

    Label3 = MakeLabel(this, "Label3", QStringLiteral("Common"), true);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Name"));
    Edit_name = new QLineEdit(QStringLiteral("New Drawing"), this);
    Edit_name->setObjectName(QStringLiteral("Edit_name"));
    Label5 = MakeLabel(this, "Label5", QStringLiteral("Dimension"), true);
    Label_screenppi = MakeLabel(this, "Label_screenppi", QString());

    // The range starts at 0, but Button2Click refuses 0, so the box can show a value that cannot
    // be used.
    SpinBox_PPI = new TPPISpinBox(this);
    SpinBox_PPI->setObjectName(QStringLiteral("SpinBox_PPI"));
    SpinBox_PPI->setDecimals(2);
    SpinBox_PPI->setRange(0.0, 300.0);
    SpinBox_PPI->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);

    // Each size box accepts 1000 to 8000 pixels and starts at 2000.
    auto makeSize = [this](const char *name) {
        auto *box = new TSizeSpinBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(1000, 8000);
        box->setValue(2000);
        box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        return box;
    };
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Width Pixels"));
    SpinBox_PRJwidth = makeSize("SpinBox_PRJwidth");
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Height Pixels"));
    SpinBox_PRJheight = makeSize("SpinBox_PRJheight");

    Button2 = new QPushButton(QStringLiteral("Create Project and Load Source Pic >>"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(8);
    v->addWidget(Label3);
    auto *common = new QGridLayout;
    common->setContentsMargins(12, 0, 0, 0);
    common->setColumnStretch(1, 1);
    common->addWidget(Label4, 0, 0);
    common->addWidget(Edit_name, 0, 1);
    v->addLayout(common);
    v->addSpacing(10);
    v->addWidget(Label5);
    auto *dim = new QGridLayout;
    dim->setContentsMargins(12, 0, 0, 0);
    dim->setColumnStretch(0, 1);
    dim->setHorizontalSpacing(10);
    dim->setVerticalSpacing(8);
    dim->addWidget(Label_screenppi, 0, 0);
    dim->addWidget(SpinBox_PPI, 0, 1);
    dim->addWidget(Label1, 1, 0);
    dim->addWidget(SpinBox_PRJwidth, 1, 1);
    dim->addWidget(Label2, 2, 0);
    dim->addWidget(SpinBox_PRJheight, 2, 1);
    // All three boxes get the same minimum width, so their column lines up.
    for (QAbstractSpinBox *b : {static_cast<QAbstractSpinBox *>(SpinBox_PPI),
                                static_cast<QAbstractSpinBox *>(SpinBox_PRJwidth),
                                static_cast<QAbstractSpinBox *>(SpinBox_PRJheight)})
        b->setMinimumWidth(110);
    v->addLayout(dim);
    v->addStretch(1);
    v->addWidget(Button2);

    ConnectGuarded(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    resize(361, 316);
}

void TFnewproject::Button2Click()
{
    // Finish any value still being typed, so the boxes hold what is shown.
    for (QAbstractSpinBox *b : {static_cast<QAbstractSpinBox *>(SpinBox_PPI),
                                static_cast<QAbstractSpinBox *>(SpinBox_PRJwidth),
                                static_cast<QAbstractSpinBox *>(SpinBox_PRJheight)})
        b->interpretText();

    const QString name = Edit_name->text();
    const int32_t width = int32_t(Round(SpinBox_PRJwidth->value()));
    const int32_t height = int32_t(Round(SpinBox_PRJheight->value()));
    const float ppi = float(SpinBox_PPI->value());
    // A resolution of 0 would give the project infinite millimetre sizes.
    if (!(ppi > 0.0f) || !std::isfinite(ppi)) {
        Dialogs().ShowMessage(QStringLiteral("The resolution must be more than 0 pixels per inch."));
        return;
    }
    // This comes after the input checks, so bad input never drops the open project. A refusal here
    // leaves everything unchanged.
    if (!Form1->CanDropProject())
        return;

    // busy lives until the method returns, which covers the project setup below.
    const TBusyCursor busy;
    NewProject(name, width, height, ppi);
    Form1->SetupLayers(TLayerPictures::lpVector);
    Form1->RedrawVectorLayer();
    ClearCells();
    Form1->MarkProjectSaved();  // nothing of the new project is unsaved yet

    // Reads the size back from Prjcfg as NewProject stored it, rather than from the boxes.
    fmaincrop->lb_prjsize->setText(ProjectSizeText(Prjcfg.WidthPx, Prjcfg.HeightPx));
    ShowChildOf(fmaincrop, Form1);
    hide();
    Form1->update();
}
