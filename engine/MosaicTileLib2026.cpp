#include "MosaicTileLib2026.h"

TTilelib2022 TileLib;
Tlibcfglist LibCfgList;
QImage SrcMapBmp;
QImage FastMapBmp;
QImage PickerMapBmp;
