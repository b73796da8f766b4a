// The tile-mosaic window.
#pragma once

#include <QWidget>

class TFormTMRender : public QWidget {
    Q_OBJECT
public:
    explicit TFormTMRender(QWidget *parent = nullptr);
    // The create handler; start-up runs it once, right after construction.
    void FormCreate();
};

extern TFormTMRender *FormTMRender;
