// The photo-library builder: the library commands of the photo-mosaic window,
// split into load, add, build and save. Created at start; no command shows it.
#pragma once

#include "Controls.h"

#include <QWidget>

class QListWidget;
class QPushButton;

class TFormImglib : public QWidget {
    Q_OBJECT
public:
    explicit TFormImglib(QWidget *parent = nullptr);

    QPushButton *Button1 = nullptr;  // "Load"
    QPushButton *Button2 = nullptr;  // "Add Pic"
    QPushButton *Button3 = nullptr;  // "Build Lib"
    QPushButton *Button4 = nullptr;  // "Save Lib"
    QListWidget *ListBox_imglib = nullptr;
    TPictureBox *Image_libitemPV = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // Off while a long photo command runs.
    void SetCommandsEnabled(bool Enabled);
};

extern TFormImglib *FormImglib;
