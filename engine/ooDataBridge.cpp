#include "ooDataBridge.h"

QString ProjectPath;
QImage BmpMosaic;
QImage BmpSrcOrg;
QImage BmpCropSrc;
QImage BmpSrcReady;

void CreateBridgeBitmaps()
{
    BmpMosaic = QImage();
    BmpSrcOrg = QImage();
    BmpCropSrc = QImage();
    BmpSrcReady = QImage();
}
