// The array options window: created at start-up, never shown.
#pragma once

#include <QWidget>

class TFarray : public QWidget {
    Q_OBJECT
public:
    explicit TFarray(QWidget *parent = nullptr);
};

extern TFarray *Farray;
