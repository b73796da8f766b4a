// The shared bitmaps and the project folder that the windows and the engine both reach.
#pragma once

#include <QImage>
#include <QString>

extern QString ProjectPath;
extern QImage BmpMosaic;
extern QImage BmpSrcOrg;
extern QImage BmpCropSrc;
extern QImage BmpSrcReady;

void CreateBridgeBitmaps();
