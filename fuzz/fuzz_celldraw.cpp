// Loads a cell plan from the input, as "Load" does, then draws it into a
// small picture: flat (also drawn one cell at a time, which must give the
// same pixels) and with tile pictures from a small library, each also in two
// bands on two threads (the same pixels again). Corners, counts, tile
// numbers and colours of any value meet the drawing.
#include "MosaicTileLib2026.h"
#include "PlatformException.h"
#include "ooDataBridge.h"
#include "uTileMosaic2026.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Four tiles of 10 x 10 samples side by side, the last one off the srcmap.
void SmallLibrary()
{
    std::memset(static_cast<void *>(&TileLib), 0, sizeof TileLib);
    TileLib.TileCount = 4;
    SrcMapBmp = QImage(30, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            SrcMapBmp.setPixel(x, y, 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 25) << 8 | uint32_t(x ^ y));
    for (int i = 0; i < 4; ++i) {
        TileLib.Tiles[i].ItemEnable = 1;
        TileLib.Tiles[i].Sample.PicSrcRect = TRect{10 * i, 0, 10 * i + 10, 10};
    }
}

// Every corner of every cell within Reach pixels of the picture: the
// cell-by-cell drawing stays cheap enough to compare with.
bool Near(float Reach)
{
    for (int32_t i = 0; i < CellPlan.ct; ++i)
        for (int32_t k = 0; k < CellPlan.Cells[i].Poly.pct && k < CellPolyCapacity; ++k) {
            const TPointF p = CellPlan.Cells[i].Poly.p[k];
            if (!(std::fabs(p.X) * 2.0f <= Reach) || !(std::fabs(p.Y) * 2.0f <= Reach))
                return false;
        }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        SmallLibrary();
        return true;
    }();
    (void)ready;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        CellsFromBytes(CellPlan, bytes);
    } catch (const Exception &) {
        return 0;
    }
    constexpr int W = 64, H = 48;
    QImage flat(W, H, QImage::Format_ARGB32);
    flat.fill(0xFF123456u);
    DrawTileMosaic(flat, TPointF(), 0, 1.0f);
    if (flat.size() != QSize(W, H) || flat.format() != QImage::Format_ARGB32)
        __builtin_trap();
    if (Near(1024.0f)) {
        QImage plain(W, H, QImage::Format_ARGB32);
        plain.fill(0xFF123456u);
        DrawTileMosaicPerCell(plain, TPointF(), 0, 1.0f);
        if (plain != flat)
            __builtin_trap();  // skipping hidden work must not change a pixel
    }
    QImage tiles(W, H, QImage::Format_ARGB32);
    tiles.fill(0xFF123456u);
    DrawTileMosaic(tiles, TPointF(), 10, 1.0f);
    if (tiles.size() != QSize(W, H) || tiles.format() != QImage::Format_ARGB32)
        __builtin_trap();
    for (const auto &[mode, one] : {std::pair{0, &flat}, std::pair{10, &tiles}}) {
        QImage banded(W, H, QImage::Format_ARGB32);
        banded.fill(0xFF123456u);  // an empty plan leaves the picture as it was
        DrawTileMosaicInBands(banded, mode, 2);
        if (banded != *one)
            __builtin_trap();  // bands on threads must draw as one thread does
    }
    return 0;
}
