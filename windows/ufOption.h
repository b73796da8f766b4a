// The display options: edits DisplayOption, which the path drawing reads.
#pragma once

#include <QComboBox>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

// A drop-down list of named colours; a colour outside the list gets an entry of its own.
class TComboColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboColorBox(QWidget *parent = nullptr);
    QRgb Color() const;
    void SetColor(QRgb color);
};

class Tformoption : public QWidget {
    Q_OBJECT
public:
    explicit Tformoption(QWidget *parent = nullptr);

    QCheckBox *CheckBox_showgrid = nullptr;
    QCheckBox *CheckBox_lineID = nullptr;
    QDoubleSpinBox *SpinBox_baselinewidth = nullptr;  // "Line Size (mm)"
    TComboColorBox *ComboColorBox_line = nullptr;
    TComboColorBox *ComboColorBox_lineselected = nullptr;
    TComboColorBox *ComboColorBox_lineborder = nullptr;
    TComboColorBox *ComboColorBox_linesinglehead = nullptr;
    QPushButton *Button1 = nullptr;  // "OK"
    QPushButton *Button2 = nullptr;  // "Cancel": no handler

    void Button1Click();
    void CheckBox_lineIDChange();
    void CheckBox_showgridChange();
    // Bound to no control.
    void SpinBox1Change();
};

extern Tformoption *formoption;
