// The PLT import window.
#pragma once

#include <QWidget>

class TFloadplt : public QWidget {
    Q_OBJECT
public:
    explicit TFloadplt(QWidget *parent = nullptr);
};

extern TFloadplt *Floadplt;
