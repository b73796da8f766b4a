// The photo-mosaic window.
#pragma once

#include <QWidget>

class TFormMosaicRender : public QWidget {
    Q_OBJECT
public:
    explicit TFormMosaicRender(QWidget *parent = nullptr);
};

extern TFormMosaicRender *FormMosaicRender;
