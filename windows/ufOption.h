// The display options.
#pragma once

#include <QWidget>

class Tformoption : public QWidget {
    Q_OBJECT
public:
    explicit Tformoption(QWidget *parent = nullptr);
};

extern Tformoption *formoption;
