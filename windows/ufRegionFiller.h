// The tile filler: tiles settle into a region in a physics simulation.
#pragma once

#include <QWidget>

class TFormRF : public QWidget {
    Q_OBJECT
public:
    explicit TFormRF(QWidget *parent = nullptr);
    // The create handler; start-up runs it once, right after construction.
    void FormCreate();
};

extern TFormRF *FormRF;
