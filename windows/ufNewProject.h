// The new-project window: name, size in pixels and resolution of a new project.
#pragma once

#include <QWidget>

class QSpinBox;

class TFnewproject : public QWidget {
    Q_OBJECT
public:
    explicit TFnewproject(QWidget *parent = nullptr);

    QSpinBox *SpinBox_PRJwidth = nullptr;
    QSpinBox *SpinBox_PRJheight = nullptr;
};

extern TFnewproject *Fnewproject;
