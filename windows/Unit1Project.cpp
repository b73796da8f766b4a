// The main window's project commands and the buttons that open the mosaic windows.
#include "Unit1.h"

#include "DialogSeam.h"
#include "FormUtils.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include "OODrawing.h"
#include "uTileMosaic2026.h"

#include <QDoubleSpinBox>
#include <QLabel>

void TForm1::BT_NewPrjClick()
{
    Fnewproject->Label_screenppi->setText(ScreenPPIText(DrawingPPI));
    Fnewproject->SpinBox_PPI->setValue(double(DrawingPPI));
    ShowChildOf(Fnewproject, this);
}
void TForm1::BT_LoadClick() {}
void TForm1::BT_SaveClick() {}
void TForm1::bt_loadImageRefClick()
{
    if (!ProjectOpen) {
        Dialogs().ShowMessage(QStringLiteral("Create new project first."));
        return;
    }
    fmaincrop->lb_prjsize->setText(ProjectSizeText(Prjcfg.WidthPx, Prjcfg.HeightPx));
    ShowChildOf(fmaincrop, this);
}
void TForm1::Button3Click() {}
void TForm1::Button_mrenderClick() { FormMosaicRender->OpenFrom(this); }
// Bound to no control: the library builder is never shown.
void TForm1::Button_imglibClick() { ShowChildOf(FormImglib, this); }
void TForm1::ButtonTilemosaicClick() { ShowChildOf(FormTMRender, this); }
// "redraw": disabled in the layout and never enabled.
void TForm1::Button4Click()
{
    DrawTileMosaic(Image_mosaic->Bitmap, TPointF(0.0f, 0.0f), 0, 1.0f);
    Image_mosaic->update();
}
