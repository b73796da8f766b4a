// Small tile libraries on disk for the engine and window tests.
#pragma once

#include "MosaicTileLib2026.h"
#include "OOBasic2026.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstring>
#include <memory>
#include <random>

// A library of Count enabled tiles; tile i's sample is the i-th 10 x 10 square
// of a srcmap strip, its colour (10 i, 20, 30).
inline std::unique_ptr<TTilelib2022> MakeTileLib(const char *Name, float W, float H, int32_t Count = 2)
{
    auto lib = std::make_unique<TTilelib2022>();
    std::memset(static_cast<void *>(lib.get()), 0, sizeof(TTilelib2022));
    lib->Cfg.Name.assign(QString::fromLatin1(Name));
    lib->Cfg.Widthf = W;
    lib->Cfg.Heightf = H;
    lib->Cfg.Rootpath.assign(QStringLiteral("/nowhere/at/all/"));  // never used: replaced on reading
    lib->TileCount = Count;
    for (int32_t i = 0; i < Count && i < TileLibCapacity; ++i) {
        lib->Tiles[i].ItemEnable = 1;
        lib->Tiles[i].RGB = TRGBAgs{uint8_t(10 * i), 20, 30, 255, 0};
        lib->Tiles[i].Sample.PicSrcRect = TRect{10 * i, 0, 10 * i + 10, 10};
    }
    return lib;
}

inline QByteArray TileLibBytes(const TTilelib2022 &Lib)
{
    return QByteArray(reinterpret_cast<const char *>(&Lib), sizeof Lib);
}

// TileLib and SrcMapBmp: 1001 enabled tiles of random colours, each sample a
// 100 x 100 square of a pattern, 32 to a row of the srcmap.
inline void FillPatternLibrary(uint32_t Seed = 5)
{
    std::mt19937 rng(Seed);
    std::memset(static_cast<void *>(&TileLib), 0, sizeof TileLib);
    TileLib.TileCount = TileLibCapacity;
    constexpr int Cols = 32;
    SrcMapBmp = QImage(Cols * 100, ((TileLibCapacity + Cols - 1) / Cols) * 100, QImage::Format_ARGB32);
    for (int y = 0; y < SrcMapBmp.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(SrcMapBmp.scanLine(y));
        for (int x = 0; x < SrcMapBmp.width(); ++x)
            row[x] = 0xFF000000u | (uint32_t(x * 7 + y) & 0xFFu) << 16 | (uint32_t(x ^ y) & 0xFFu) << 8 | uint32_t(y & 0xFF);
    }
    for (int i = 0; i < TileLibCapacity; ++i) {
        TTile2022 &t = TileLib.Tiles[i];
        t.ItemEnable = 1;
        t.RGB = TRGBAgs{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255, 0};
        t.Sample.PicSrcRect = TRect{(i % Cols) * 100, (i / Cols) * 100, (i % Cols) * 100 + 100, (i / Cols) * 100 + 100};
    }
}


inline QImage FilledPicture(int W, int H, QRgb Colour)
{
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(Colour);
    return img;
}

// A whole library folder: "tilelib.dat", a 20 x 10 srcmap and the picker picture for scale 1.
inline bool WriteTileLibFolder(const QString &Folder, const TTilelib2022 &Lib, QRgb SrcColour = 0xFF102030u)
{
    return WriteTestFile(TileLibFileName(Folder), TileLibBytes(Lib))
           && FilledPicture(20, 10, SrcColour).save(PathJoin(Folder, QStringLiteral("srcmap.bmp")))
           && FilledPicture(32, 48, 0xFF00FF00u).save(PathJoin(Folder, QStringLiteral("pickermap3248.bmp")));
}
