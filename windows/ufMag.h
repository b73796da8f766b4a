// The magnifier: the drawing enlarged around a point.
#pragma once

#include <QWidget>

class TFormMag : public QWidget {
    Q_OBJECT
public:
    explicit TFormMag(QWidget *parent = nullptr);
};

extern TFormMag *FormMag;
