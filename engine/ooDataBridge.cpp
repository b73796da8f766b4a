/*
 * Defines the bitmaps, project path and cell plan shared across the program; CreateBridgeBitmaps
 * resets the four bitmaps to null images.
 */
#include "ooDataBridge.h"

QString ProjectPath;
QImage BmpMosaic;
QImage BmpSrcOrg;
QImage BmpCropSrc;
QImage BmpSrcReady;
Ttilemosaic_IR_2026 CellPlan;
TtilemosaicIRcfg TileMosaicCfg;

void CreateBridgeBitmaps()
{
    BmpMosaic = QImage();
    BmpSrcOrg = QImage();
    BmpCropSrc = QImage();
    BmpSrcReady = QImage();
}
