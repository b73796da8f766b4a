// The photo-library builder.
#pragma once

#include <QWidget>

class TFormImglib : public QWidget {
    Q_OBJECT
public:
    explicit TFormImglib(QWidget *parent = nullptr);
};

extern TFormImglib *FormImglib;
