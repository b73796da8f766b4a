// The side windows of the main window and the commands that open them, for the
// tests of where they stand.
#pragma once

#include "FormUtils.h"
#include "UFloadplt.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "ufMag.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"
#include "ufOption.h"
#include "ufRegionFiller.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include <QHash>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <utility>

// By object name: the window and what opens it, once the windows exist.
inline QHash<QString, std::pair<QWidget *, std::function<void()>>> SideWindowOpeners()
{
    return {
        {"FormRegionPreview", {FormRegionPreview, [] { Form1->Button_regionbuild->click(); }}},
        {"FormMag", {FormMag, [] { Form1->SpeedButton_mag->click(); }}},
        {"formoption", {formoption, [] { Form1->Button_option->click(); }}},
        {"fmaincrop", {fmaincrop, [] { Form1->bt_loadImageRef->click(); }}},
        {"Fnewproject", {Fnewproject, [] { Form1->BT_NewPrj->click(); }}},
        {"FormTMRender", {FormTMRender, [] { Form1->ButtonTilemosaic->click(); }}},
        {"FormMosaicRender", {FormMosaicRender, [] { Form1->Button_mrender->click(); }}},
        // "Tile Planner" may open nothing without a picked region.
        {"FormRF", {FormRF, [] { ShowChildOf(FormRF, Form1); }}},
        {"Floadplt", {Floadplt, [] { Floadplt->show(); }}},
    };
}
