#include "MosaicTileLib2026.h"

#include <algorithm>

TTilelib2022 TileLib;
Tlibcfglist LibCfgList;
QImage SrcMapBmp;
QImage FastMapBmp;
QImage PickerMapBmp;

void ResetTileUseCounts(TTilelib2022 &Lib)
{
    const int32_t n = std::clamp<int32_t>(Lib.TileCount, 0, TileLibCapacity);
    for (int32_t i = 0; i < n; ++i)
        Lib.Tiles[i].usecount = 0;
}
