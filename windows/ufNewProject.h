// The new-project window: name, size in pixels and resolution of a new project.
#pragma once

#include <QLocale>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFnewproject : public QWidget {
    Q_OBJECT
public:
    explicit TFnewproject(QWidget *parent = nullptr);

    QLabel *Label3 = nullptr;  // "Common"
    QLabel *Label4 = nullptr;  // "Name"
    QLineEdit *Edit_name = nullptr;
    QLabel *Label5 = nullptr;  // "Dimension"
    QLabel *Label_screenppi = nullptr;
    QDoubleSpinBox *SpinBox_PPI = nullptr;
    QLabel *Label1 = nullptr;  // "Width Pixels"
    QSpinBox *SpinBox_PRJwidth = nullptr;
    QLabel *Label2 = nullptr;  // "Height Pixels"
    QSpinBox *SpinBox_PRJheight = nullptr;
    QPushButton *Button2 = nullptr;  // "Create Project and Load Source Pic >>"

    void Button2Click();
};

// "Display res:  50.8  Pixels per Inch": the resolution one decimal, at least
// five characters wide, in the user's locale.
QString ScreenPPIText(float ppi, const QLocale &locale = QLocale::system());

extern TFnewproject *Fnewproject;
