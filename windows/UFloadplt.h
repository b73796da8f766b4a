// The PLT import window: imports an HPGL plot file into the painting and draws
// it into the main window's vector layer.
#pragma once

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class TFloadplt : public QWidget {
    Q_OBJECT
public:
    explicit TFloadplt(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;  // "Line Size (mm)"
    QDoubleSpinBox *SpinBox_defaultWidth = nullptr;
    QLabel *Label2 = nullptr;  // "Head (Percent)"
    QDoubleSpinBox *SpinBox_defaultHead = nullptr;
    QLabel *Label3 = nullptr;  // "Tail "
    QDoubleSpinBox *SpinBox_DefaultTail = nullptr;
    QCheckBox *CheckBox_Spline = nullptr;
    QPushButton *Button_importPlt = nullptr;

    void Button_importPltClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// The open dialog's filter.
inline constexpr const char *PltFileFilter = "PLT (HPGL) (*.plt)";

extern TFloadplt *Floadplt;
