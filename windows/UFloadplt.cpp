/*
 * A small window of fixed size that imports a PLT file into the current painting. The constructor
 * lays out three two-decimal spin boxes for line size, head and tail, a spline check box, and a
 * load button whose click is connected through ConnectGuarded. The window is parented to the main
 * window when it has no parent of its own, and it is placed beside the canvas through
 * PlaceOnFirstShow. A click commits typed values, asks for a file, imports it into Painting with
 * those settings, keeps the imported command lines in PltLines, redraws the main window's vector
 * image and hides.
 */
#include "UFloadplt.h"

#include "AppHandler.h"
#include "BusyCursor.h"
#include "Controls.h"
#include "DialogSeam.h"
#include "FormUtils.h"
#include "Unit1.h"

#include "OODrawing.h"
#include "PlatformException.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

TFloadplt *Floadplt = nullptr;

namespace {
// y is the box's top. Each box sits 5 pixels above its label's y, for example 35 against 40. Text
// outside lo to hi is corrected to the nearest bound.
QDoubleSpinBox *MakeFractionBox(QWidget *parent, const char *name, double lo, double hi, double value, double step,
                                int y)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(2);
    box->setRange(lo, hi);
    box->setValue(value);
    box->setSingleStep(step);
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    box->setGeometry(120, y, 97, 22);
    return box;
}
}  // namespace

TFloadplt::TFloadplt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Floadplt"));
    setWindowTitle(QStringLiteral("PLT Loader"));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Line Size (mm)"));
    Label1->move(8, 40);
    SpinBox_defaultWidth = MakeFractionBox(this, "SpinBox_defaultWidth", 0.1, 5.0, 1.5, 0.5, 35);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Head (Percent)"));
    Label2->move(8, 72);
    SpinBox_defaultHead = MakeFractionBox(this, "SpinBox_defaultHead", 0.01, 0.5, 0.1, 0.1, 67);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Tail "));
    Label3->move(8, 104);
    SpinBox_DefaultTail = MakeFractionBox(this, "SpinBox_DefaultTail", 0.01, 0.5, 0.15, 0.1, 99);
    for (QLabel *l : {Label1, Label2, Label3})
        l->adjustSize();

    CheckBox_Spline = new QCheckBox(QStringLiteral("Spline Mode"), this);
    CheckBox_Spline->setObjectName(QStringLiteral("CheckBox_Spline"));
    CheckBox_Spline->move(64, 152);
    CheckBox_Spline->adjustSize();

    Button_importPlt = MakeButton(this, "Button_importPlt", QStringLiteral("Load PLT"));
    Button_importPlt->setGeometry(120, 192, 80, 41);
    ConnectGuarded(Button_importPlt, &QPushButton::clicked, this, [this] { Button_importPltClick(); });

    setFixedSize(294, 289);
    // Kept above the main window, like every other window of the program.
    if (!parent && Form1)
        SetFormParent(this, Form1);
}

void TFloadplt::showEvent(QShowEvent *event)
{
    PlaceOnFirstShow(this, parentWidget(), TPlace::BesideCanvas);
    QWidget::showEvent(event);
}

void TFloadplt::Button_importPltClick()
{
    // Finish any value still being typed, so the boxes hold what is shown.
    for (QDoubleSpinBox *b : {SpinBox_defaultWidth, SpinBox_defaultHead, SpinBox_DefaultTail})
        b->interpretText();

    const QString file =
        Dialogs().OpenFile(this, QStringLiteral("Load PLT"), QString(), QString::fromLatin1(PltFileFilter));
    if (file.isEmpty())
        return;
    const TBusyCursor busy;
    // Checked after the dialog, so the error shows only once a file has been chosen; the throw
    // skips hide(), so the window stays open.
    if (!Painting)
        throw Exception(QStringLiteral("There is no painting to import into."));
    // Read line by line; a file that cannot be read or is refused stops here,
    // with the painting and the text lines as they were.
    QStringList commands;
    // The box values are narrowed to float for the importer; the line size lies within 0.1 to 5
    // and the head and tail within 0.01 to 0.5, as the boxes' ranges set.
    ImportPltFile(*Painting, file, CheckBox_Spline->isChecked(), float(SpinBox_defaultWidth->value()),
                  float(SpinBox_defaultHead->value()), float(SpinBox_DefaultTail->value()), &commands);
    // The swap leaves the previous lines in commands, which are discarded when it goes out of
    // scope.
    PltLines.swap(commands);
    // The main window or its vector image may be absent; the painting is then changed but not
    // redrawn.
    if (Form1 && Form1->Image_vector) {
        DrawPaintingOn(Form1->Image_vector->Bitmap);
        Form1->Image_vector->update();
    }
    hide();
}
