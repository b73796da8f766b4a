// Tile libraries: the records of "tilelib.dat". The file is the byte image of
// TTilelib2022 (little-endian, natural alignment), so every field offset below
// is part of the file format and checked at compile time.
#pragma once

#include "IntRect.h"
#include "ShortString.h"
#include "Sinks.h"
#include "ooImageFunc2026.h"

#include <QImage>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int32_t TileLibCapacity = 1001;     // tile slots 0..1000
constexpr int32_t LibCfgListCapacity = 501;   // library headers 0..500

using TDateTime = double;  // days since 30 December 1899, time of day as the fraction

struct TtileLibCfg2022 {
    int32_t Header = 0;
    int32_t FileVersion = 0;
    int32_t Shape = 0;
    int32_t SizeUnit = 0;
    float Widthf = 0.0f;
    float Heightf = 0.0f;
    float DefaultGapfxx = 0.0f;
    float Cost1 = 0.0f;
    float Cost2 = 0.0f;
    float Weight1 = 0.0f;
    float Weight2 = 0.0f;
    int32_t CellwdPx = 0;
    int32_t CellhtPx = 0;
    int32_t CellwdPxL2 = 0;
    int32_t CellhtPxL2 = 0;
    int32_t DftWPShcc = 0;
    int32_t DftWPSvcc = 0;
    int32_t TileCount = 0;
    TDateTime UpdateTime = 0.0;
    ShortString<255> Rootpath;
    ShortString<50> Name;
    ShortString<50> Brand;
    ShortString<50> Material;
    ShortString<50> Manufacturer;
    ShortString<50> Shipinfo;
    ShortString<50> MOQinfo;
    ShortString<100> OrderLink;
    ShortString<100> Memo;
    uint8_t pad[4] = {};
};

struct TTileSample2022 {
    int32_t PicCount = 0;
    TRect PicSrcRect;
    uint8_t PicPos[80] = {};
    ShortString<255> SrcFilename;
};

struct TTile2022 {
    TTileSample2022 Sample;
    TRGBAgs RGB;
    uint8_t pad1[3] = {};
    int32_t usecount = 0;
    uint8_t ItemEnable = 0;  // a Boolean byte: any value but 0 means enabled
    uint8_t pad2[3] = {};
    float Costof1000pc = 0.0f;
    ShortString<51> ShortName;
};

struct TTilelib2022 {
    TtileLibCfg2022 Cfg;
    int32_t TileCount = 0;  // tiles 0..TileCount-1 are in use
    TTile2022 Tiles[TileLibCapacity];
};

struct Tlibcfglist {
    TtileLibCfg2022 cfgs[LibCfgListCapacity];
};

// Declared with the library records; no operation uses it.
struct Tsupplier {
    uint8_t AreaFlag[32] = {};
    ShortString<50> Name;
    ShortString<50> Info1;
    ShortString<50> Info2;
    ShortString<50> Info3;
    ShortString<50> Info4;
    ShortString<50> Info5;
    ShortString<50> GUID;
    ShortString<50> PK;
};

static_assert(std::endian::native == std::endian::little, "the file is a little-endian byte image");
static_assert(std::is_trivially_copyable_v<TTilelib2022> && std::is_standard_layout_v<TTilelib2022>);
static_assert(sizeof(ShortString<50>) == 51 && sizeof(ShortString<255>) == 256);

static_assert(sizeof(TtileLibCfg2022) == 848);
static_assert(offsetof(TtileLibCfg2022, Header) == 0);
static_assert(offsetof(TtileLibCfg2022, FileVersion) == 4);
static_assert(offsetof(TtileLibCfg2022, Shape) == 8);
static_assert(offsetof(TtileLibCfg2022, SizeUnit) == 12);
static_assert(offsetof(TtileLibCfg2022, Widthf) == 16);
static_assert(offsetof(TtileLibCfg2022, Heightf) == 20);
static_assert(offsetof(TtileLibCfg2022, DefaultGapfxx) == 24);
static_assert(offsetof(TtileLibCfg2022, Cost1) == 28);
static_assert(offsetof(TtileLibCfg2022, Cost2) == 32);
static_assert(offsetof(TtileLibCfg2022, Weight1) == 36);
static_assert(offsetof(TtileLibCfg2022, Weight2) == 40);
static_assert(offsetof(TtileLibCfg2022, CellwdPx) == 44);
static_assert(offsetof(TtileLibCfg2022, CellhtPx) == 48);
static_assert(offsetof(TtileLibCfg2022, CellwdPxL2) == 52);
static_assert(offsetof(TtileLibCfg2022, CellhtPxL2) == 56);
static_assert(offsetof(TtileLibCfg2022, DftWPShcc) == 60);
static_assert(offsetof(TtileLibCfg2022, DftWPSvcc) == 64);
static_assert(offsetof(TtileLibCfg2022, TileCount) == 68);
static_assert(offsetof(TtileLibCfg2022, UpdateTime) == 72);
static_assert(offsetof(TtileLibCfg2022, Rootpath) == 80);
static_assert(offsetof(TtileLibCfg2022, Name) == 336);
static_assert(offsetof(TtileLibCfg2022, Brand) == 387);
static_assert(offsetof(TtileLibCfg2022, Material) == 438);
static_assert(offsetof(TtileLibCfg2022, Manufacturer) == 489);
static_assert(offsetof(TtileLibCfg2022, Shipinfo) == 540);
static_assert(offsetof(TtileLibCfg2022, MOQinfo) == 591);
static_assert(offsetof(TtileLibCfg2022, OrderLink) == 642);
static_assert(offsetof(TtileLibCfg2022, Memo) == 743);
static_assert(offsetof(TtileLibCfg2022, pad) == 844);

static_assert(sizeof(TTileSample2022) == 356);
static_assert(offsetof(TTileSample2022, PicCount) == 0);
static_assert(offsetof(TTileSample2022, PicSrcRect) == 4);
static_assert(offsetof(TTileSample2022, PicPos) == 20);
static_assert(offsetof(TTileSample2022, SrcFilename) == 100);

static_assert(sizeof(TTile2022) == 428);
static_assert(offsetof(TTile2022, Sample) == 0);
static_assert(offsetof(TTile2022, RGB) == 356);
static_assert(offsetof(TTile2022, usecount) == 364);
static_assert(offsetof(TTile2022, ItemEnable) == 368);
static_assert(offsetof(TTile2022, Costof1000pc) == 372);
static_assert(offsetof(TTile2022, ShortName) == 376);

static_assert(sizeof(TTilelib2022) == 429280);
static_assert(offsetof(TTilelib2022, Cfg) == 0);
static_assert(offsetof(TTilelib2022, TileCount) == 848);
static_assert(offsetof(TTilelib2022, Tiles) == 852);

static_assert(sizeof(Tlibcfglist) == 501 * 848);
static_assert(sizeof(Tsupplier) == 32 + 8 * 51);

// The loaded library (all zero before the first load) and the headers of the
// last scan; static storage only.
extern TTilelib2022 TileLib;
extern Tlibcfglist LibCfgList;
// The loaded library's pictures: tile samples, "fastmap.bmp" (read by
// nothing) and the picker preview. Empty until a load.
extern QImage SrcMapBmp;
extern QImage FastMapBmp;
extern QImage PickerMapBmp;

// usecount := 0 for tiles 0..TileCount-1 (the count held to the slots).
void ResetTileUseCounts(TTilelib2022 &Lib);

// The full folder of every listed library (slot k belongs to list line k):
// the header's Rootpath holds at most 255 bytes, this holds any path.
extern QString LibCfgFolders[LibCfgListCapacity];
// The number of libraries the last scan listed.
extern int32_t LibCfgCount;

// Empties ListBox, then lists every library folder (one holding a loadable
// "tilelib.dat") in ExtraTileLibFolder and then TileLibFolder, "." and ".."
// included, in name order; at most 501 libraries.
void ScanTileLibs(TLineSink &ListBox, Tlibcfglist &List);
// The header of a "tilelib.dat" with Rootpath set to its folder. Throws
// Exception for a file that cannot be read or is too short for a header.
TtileLibCfg2022 ReadTileLibCfg(const QString &FileName);
// Reads a library and the pictures asked for (null: not read). Throws
// Exception, changing nothing, for a file shorter than a library or with a
// tile count outside 0..1001, for a missing or unreadable srcmap and for an
// unreadable picker picture; a missing "fastmap.bmp" keeps the previous
// picture. A library without a picker picture at any scale loads with an
// empty preview, and Note (when given) says so; otherwise Note is emptied.
void LoadTileLib(TTilelib2022 &Lib, QImage *SrcMap, QImage *FastMap, QImage *Picker, const QString &FileName,
                 QString *Note = nullptr);
// The library part of LoadTileLib: accepts a whole library image (bytes past
// it ignored) or throws Exception with the reason, leaving Lib as it was.
void TileLibFromBytes(TTilelib2022 &Lib, const QByteArray &Bytes);
// Loads listed library Index into TileLib and its three pictures, when its
// file still exists.
void LoadTileLibByIndex(int32_t Index);
QString TileLibFileName(const QString &Folder);
// True when Folder holds a "tilelib.dat" file (links followed).
bool TileLibExists(const QString &Folder);
// "srcmap.jpg" when it exists, else "srcmap.bmp".
QString SrcMapFileName(const QString &Folder);
// The picker picture for the display scale: "pickermap" + W + H + ".bmp".
QString PickerMapFileName(const QString &Folder);
// That picture when it exists, else the existing picker picture made for
// the nearest scale; empty when there is none.
QString NearestPickerMapFileName(const QString &Folder);
// The 19 description lines of a library, numbers in the user's locale.
void TileLibInfoText(TtileLibCfg2022 Cfg, TLineSink &Memo);
QString ShapeName(int32_t Shape);
