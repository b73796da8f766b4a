// The photo-mosaic window: renders traced regions with library photos into
// the mosaic layer, and manages the photo library.
#pragma once

#include "Controls.h"

#include <QStringList>
#include <QWidget>
#include <cstdint>

struct TPhotoMatch;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TFormMosaicRender : public QWidget {
    Q_OBJECT
public:
    explicit TFormMosaicRender(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;  // "Mosaic Render"
    QPushButton *ButtonPrepareBrick = nullptr;  // "Render One"
    QSpinBox *NumberBox_sgid = nullptr;
    QPushButton *Button2 = nullptr;  // "Render All >>"
    QSpinBox *NumberBox_Idstart = nullptr;
    QSpinBox *NumberBox_idend = nullptr;
    QPushButton *Button1 = nullptr;  // "Clear Canvas"
    QCheckBox *CheckBox_transbg = nullptr;
    QLabel *Label1 = nullptr;  // "RGBAdj"
    QDoubleSpinBox *NumberBox_adjlevel = nullptr;
    TPictureBox *Image_RegionSrc = nullptr;
    TPictureBox *Image_regionMask = nullptr;
    TPictureBox *Image_maskedsrc = nullptr;
    TPictureBox *Image_SR_Mask = nullptr;
    TPictureBox *Image_SR_ready = nullptr;
    QPlainTextEdit *Memodebug = nullptr;
    QGroupBox *GroupBox2 = nullptr;  // "Photo Library"
    QPushButton *Button_loadphotolib = nullptr;
    QPushButton *Button5 = nullptr;  // "Clear": the same command as "Render All >>"
    QPushButton *Button_addphotos = nullptr;
    QPushButton *Button_savephotolib = nullptr;
    QProgressBar *ProgressBar_savephotolib = nullptr;
    QListWidget *ListBox_imglib = nullptr;

    void ButtonPrepareBrickClick();
    void Button2Click();
    void Button1Click();
    void Button_loadphotolibClick();
    void Button_addphotosClick();
    void Button_savephotolibClick();

    // Fills Brick for region RegionID of the ready source picture, with the
    // memo lines and the three previews.
    void PrepareBrick(int32_t RegionID, int32_t PatSize);
    // The three previews of the prepared region.
    void ShowBrickPreviews();
    // Draws the prepared region's best photo into BmpMosaic. The winning photo,
    // when it is gone or no longer reads, is added to MissingPhotos (once).
    void RenderBrick(QStringList *MissingPhotos = nullptr);
    // The main window's mosaic layer takes a copy of BmpMosaic.
    void ShowMosaic();
    // ShowMosaic after a render: the main window asks before the render is dropped unsaved.
    void ShowRenderedMosaic();
    // The main window's "Photo Mosaic": owned by Owner, the last id set to the last region, shown.
    void OpenFrom(QWidget *Owner);
    // Off while a long photo command runs.
    void SetCommandsEnabled(bool Enabled);

private:
    // False, after a message, when there is nothing to render with or into.
    bool CanRender();
    // One message for a command whose pieces were painted without their photo.
    static void TellMissingPhotos(const QStringList &Missing);
    // Adds Winner's photo (line Item of Photos) to Missing, once, when it is gone or no longer reads.
    static void NoteMissingPhoto(const TPhotoMatch &Winner, const QStringList &Photos, QStringList &Missing);
};

extern TFormMosaicRender *FormMosaicRender;
