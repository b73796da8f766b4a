// Feeds arbitrary bytes to the tile-library reader; an accepted library is
// described and its tiles are drawn from a small srcmap, so sample rectangles
// and tile numbers of any value meet the drawing.
#include "MosaicTileLib2026.h"
#include "PlatformException.h"
#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader needs a whole library image: short inputs are padded with
    // their own bytes so the fuzzer reaches the fields without 429 KB inputs.
    constexpr qsizetype Whole = qsizetype(sizeof(TTilelib2022));
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && size % 2 == 1) {
        QByteArray grown;
        grown.reserve(Whole + bytes.size());
        while (grown.size() < Whole)
            grown.append(bytes);
        grown.truncate(Whole);
        bytes = grown;
    }
    try {
        TileLibFromBytes(TileLib, bytes);
    } catch (const Exception &) {
        return 0;
    }
    TStringListSink memo;
    TileLibInfoText(TileLib.Cfg, memo);
    if (memo.lines.size() != 19)
        __builtin_trap();
    (void)ShapeName(TileLib.Cfg.Shape);
    ResetTileUseCounts(TileLib);

    static QImage srcmap = [] {
        QImage img(40, 20, QImage::Format_ARGB32);
        img.fill(0xFF808080u);
        return img;
    }();
    SrcMapBmp = srcmap;
    QImage target(24, 24, QImage::Format_ARGB32);
    const int32_t count = TileLib.TileCount;
    for (int32_t k = 0; k < 4 && k < count; ++k) {
        TSimpleCell c = InitCell();
        c.Poly.pct = 3;
        c.Poly.p[0] = TPointF(1, 1);
        c.Poly.p[1] = TPointF(10, 2);
        c.Poly.p[2] = TPointF(4, 9);
        c.TileID = (k * 331) % count;
        DrawCellTile(c, target, TPointF(), 10, 1.0f);
    }
    return 0;
}
