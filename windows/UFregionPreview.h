// The region preview: the traced regions in colour, and their picture saved.
#pragma once

#include <QWidget>

class QPushButton;
class TPictureBox;

class TFormRegionPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFormRegionPreview(QWidget *parent = nullptr);

    // Its bitmap has the project's size; the control shows it fitted.
    TPictureBox *Image_regionpv = nullptr;
    QPushButton *ButtonSavepic = nullptr;

    void ButtonSavepicClick();
};

extern TFormRegionPreview *FormRegionPreview;
