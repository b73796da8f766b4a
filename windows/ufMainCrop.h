// The image loader: loads the source picture, shows it fitted into a preview
// and cuts the part under a crop frame of the project's aspect into the
// reference and edge layers.
#pragma once

#include "Controls.h"
#include "PlatformTypes.h"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The preview: shows its bitmap unstretched from its top-left corner and
// passes the mouse on in its own units.
class TCropImage : public QWidget {
    Q_OBJECT
public:
    explicit TCropImage(QWidget *parent = nullptr);
    QImage Bitmap;

    std::function<void(TMouseButton, TShiftState, float, float)> OnMouseDown;
    std::function<void(TShiftState, float, float)> OnMouseMove;
    std::function<void(TMouseButton, TShiftState, float, float)> OnMouseUp;
    std::function<void()> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_inside = false;
};

// A filled shape over the preview (the crop frame or a corner handle); it
// takes no mouse input.
class TCropShape : public QWidget {
    Q_OBJECT
public:
    TCropShape(bool Ellipse, TAlphaColor Fill, float Opacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ellipse;
    TAlphaColor m_fill;
    float m_opacity;
};

// Module state of the window: the frame in preview units.
extern TRectF CropRect;
extern TPointF CropCorners[4];  // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
extern bool CornerDragging;
extern int32_t DragCorner;
extern bool FrameMoving;
extern TPointF MoveStart;

// The smallest width and height, in preview units, that a corner drag leaves
// the frame before the aspect is kept.
constexpr float MinCropFrame = 8.0f;

class Tfmaincrop : public QWidget {
    Q_OBJECT
public:
    explicit Tfmaincrop(QWidget *parent = nullptr);

    QPushButton *BT_loadmainimage = nullptr;  // "Load Pic"
    QPushButton *btMaxsize = nullptr;         // "Reset Crop Area"
    QPushButton *Button_applycrop = nullptr;  // "Use Crop"
    QLabel *lb_prjsize = nullptr;
    QLabel *lb_miSize = nullptr;
    TCropImage *Img_maincrop = nullptr;
    TCropShape *rect_microp = nullptr;
    TCropShape *Circle[4] = {nullptr, nullptr, nullptr, nullptr};
    QWidget *Panel_right = nullptr;
    QLabel *Label1 = nullptr;  // "Crop Preview"
    TPictureBox *Image_maincropPV = nullptr;
    QLabel *Label17 = nullptr;  // "Enhance"
    QDoubleSpinBox *sb_SrcColorEnhance = nullptr;

    void BT_loadmainimageClick();
    void btMaxsizeClick();
    void Button_applycropClick();
    void Img_maincropMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    void Img_maincropMouseMove(TShiftState Shift, float X, float Y);
    void Img_maincropMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
    void Img_maincropMouseLeave();

    // The open dialog's filter: all files first, then JPEG, PNG and BMP.
    static QString OpenDialog1Filter();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void layoutControls();
};

// Loads a picture into BmpSrcOrg and sets up the preview and the frame. A
// missing file does nothing; a file the codecs cannot read raises an
// Exception before anything has changed.
void LoadSourcePicture(const QString &FileName);
// BmpSrcOrg := Picture (empty for none), with the previews and the crop frame.
void ShowSourcePicture(QImage Picture);
// Dst := Src scaled to fit W x H pixels (enlarged when smaller).
void ResampleForPreview(const QImage &Src, QImage &Dst, int32_t W, int32_t H);
void InitCropFrame(float f);
void UpdateCropFrame();
int32_t FindCropCorner(TPointF P);
TRectF KeepCropAspect(const TRectF &R, int32_t FixedCorner, int32_t Wp, int32_t Hp);
// Out := a white W x H picture with the part From of Src drawn smoothly
// scaled over all of it, painted on up to Threads cores (0: all, 1: one
// painter; the pixels are the same). Out's own pixels are painted over when
// it has the size and shares them with no other picture. Throws Exception,
// Out unchanged, when a new picture cannot be made.
void DrawScaledOnWhite(const QImage &Src, const QRectF &From, QImage &Out, int W, int H, int Threads,
                       const char *What);
// BmpSrcReady := the part of the loaded picture under the frame at the
// project's size (Threads as for DrawScaledOnWhite), shown as the reference.
void ApplyCrop(int Threads = 0);
// The part of the preview under the frame, at the frame's size.
QImage CropThumbnail();

// "Project Size: 3000 x 1500 Pixels" (each number at least four wide).
QString ProjectSizeText(int32_t W, int32_t H);

extern Tfmaincrop *fmaincrop;
