// The shared bitmaps, the project folder and the cell plan that the windows
// and the engine both reach.
#pragma once

#include "uTileMosaic2026.h"

#include <QImage>
#include <QString>

extern QString ProjectPath;
extern QImage BmpMosaic;
extern QImage BmpSrcOrg;
extern QImage BmpCropSrc;
extern QImage BmpSrcReady;

// Static storage, never on the stack; emptied by ClearCells.
extern Ttilemosaic_IR_2026 CellPlan;
// Written by the tile-mosaic render command, read by the matcher.
extern TtilemosaicIRcfg TileMosaicCfg;

void CreateBridgeBitmaps();
