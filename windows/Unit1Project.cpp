// The main window's project commands and the buttons that open the mosaic windows.
#include "Unit1.h"

#include "DialogSeam.h"
#include "FormUtils.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufRegionFiller.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include "OODrawing.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <algorithm>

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
void TForm1::Button3Click()
{
    DrawGravityDial(FormRF->Image2Bitmap);
    FormRF->Image2->update();
    ShowChildOf(FormRF, this);
    AssignCellRegions();
    ResetFillerWorld();
    for (int32_t i = 0; i < std::clamp(Regions.CT, 0, MaxRegions); ++i)
        if (Regions.GP[i].Selected) {
            FormRF->LoadRegion(Regions.GP[i], i);
            break;
        }
}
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
