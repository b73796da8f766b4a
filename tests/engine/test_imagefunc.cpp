/*
 * Checks the colour record, the global lookup tables and the bitmap helpers of the two headers
 * against values worked out by hand. The helpers in the anonymous namespace read and write raw
 * 32-bit pixels through the scan lines of Format_ARGB32 images, so every expected pixel is written
 * as 0xAARRGGBB. Tests that read DiffTable, DitherTable, ClampAddTable or SqrDiffTable rebuild
 * them first through BuildMosaicTables, so their results do not depend on which test ran before.
 * Bitmap tests build small filled images, run one helper and then compare sizes or single pixels.
 */
#include "FastMathTable2022.h"
#include "ooImageFunc2026.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Reads one pixel as the native 32-bit word, 0xAARRGGBB for Format_ARGB32; nothing checks bounds,
// so x and y must lie inside the image.
uint32_t Px(const QImage &img, int x, int y)
{
    return reinterpret_cast<const uint32_t *>(img.constScanLine(y))[x];
}

// The non-const scanLine detaches an image that shares its data, so writing here never changes
// another QImage copied from this one; x and y must be in range.
void SetPx(QImage &img, int x, int y, uint32_t c)
{
    reinterpret_cast<uint32_t *>(img.scanLine(y))[x] = c;
}

QImage Filled(int w, int h, uint32_t c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

void FillRect(QImage &img, int x0, int y0, int x1, int y1, uint32_t c)  // x1, y1 exclusive
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            SetPx(img, x, y, c);
}

// GS is not set here, so tests compare GS only on records returned by a conversion,
// SpreadColorError or AverageColor.
TRGBAgs Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    TRGBAgs c;
    c.R = r;
    c.G = g;
    c.B = b;
    c.A = a;
    return c;
}

void BuildMosaicTables()
{
    BuildDiffTable();
    BuildDitherTable(0.75f);
    BuildClampAddTable();
    BuildSqrDiffTable();
}

}  // namespace

// Pins a packed five-byte record with no padding: R, G, B and A, then the grey byte GS at offset
// 4.
TEST(ColourRecord, Layout)
{
    EXPECT_EQ(sizeof(TRGBAgs), 5u);
    EXPECT_EQ(offsetof(TRGBAgs, R), 0u);
    EXPECT_EQ(offsetof(TRGBAgs, G), 1u);
    EXPECT_EQ(offsetof(TRGBAgs, B), 2u);
    EXPECT_EQ(offsetof(TRGBAgs, A), 3u);
    EXPECT_EQ(offsetof(TRGBAgs, GS), 4u);
}

TEST(ColourRecord, Conversions)
{
    struct Case {
        TAlphaColor colour;
        uint8_t r, g, b, a, gs;
    };
    // TAlphaColor is 0xAARRGGBB, so 0x800000FF is half-transparent blue; the grey column follows
    // the 0.299/0.587/0.114 weights, e.g. blue gives (114 * 255 + 500) / 1000 = 29570 / 1000 = 29.
    const Case cases[] = {
        {0xFFFFFFFFu, 255, 255, 255, 255, 255},
        {0xFFFF0000u, 255, 0, 0, 255, 76},  // (299 * 255 + 500) div 1000
        {0xFF00FF00u, 0, 255, 0, 255, 150},
        {0x800000FFu, 0, 0, 255, 128, 29},
        {0x00000000u, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const TRGBAgs v = ColorToRGBAgs(c.colour);
        EXPECT_EQ(v.R, c.r);
        EXPECT_EQ(v.G, c.g);
        EXPECT_EQ(v.B, c.b);
        EXPECT_EQ(v.A, c.a);
        EXPECT_EQ(v.GS, c.gs) << std::hex << c.colour;
        EXPECT_EQ(RGBAgsToAlphaColor(v), c.colour);
        EXPECT_EQ(MakeAlphaColor(c.r, c.g, c.b, c.a), c.colour);
    }
    // The float formula rounds where the integer one truncates.
    EXPECT_EQ(GreyOfInt(255, 0, 0), 76);
    EXPECT_EQ(GreyOfFloat(255, 0, 0), 76);   // 76.245
    EXPECT_EQ(GreyOfFloat(0, 255, 0), 150);  // 149.685
    EXPECT_EQ(GreyOfInt(0, 255, 0), 150);
    EXPECT_EQ(GreyOfFloat(255, 255, 255), 255);
}

TEST(ColourRecord, ClampByte)
{
    // The cases straddle both clamp edges and reach the int32 extremes; ClampByte and ClampByte2
    // must give the same byte on every one.
    const std::pair<int32_t, uint8_t> cases[] = {
        {INT32_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {INT32_MAX, 255}};
    for (auto [v, want] : cases) {
        EXPECT_EQ(ClampByte(v), want) << v;
        EXPECT_EQ(ClampByte2(v), want) << v;
    }
}

TEST(LookupTables, Entries)
{
    BuildMosaicTables();
    BuildSqrDiffTable2();
    // ClampAddTable's second index is an offset shifted by 255: [100][255] adds 0, [100][305] adds
    // 50 giving 150, [100][0] gives 100 - 255 clamped to 0, and [100][510] gives 355 clamped to
    // 255.
    EXPECT_EQ(ClampAddTable[0][0], 0);
    EXPECT_EQ(ClampAddTable[255][510], 255);
    EXPECT_EQ(ClampAddTable[100][255], 100);
    EXPECT_EQ(ClampAddTable[100][0], 0);
    EXPECT_EQ(ClampAddTable[100][510], 255);
    EXPECT_EQ(ClampAddTable[100][255 + 50], 150);
    // DiffTable holds the signed a - b, e.g. 3 - 10 = -7, and SqrDiffTable its square, 49; 0
    // against 255 gives 65025.
    EXPECT_EQ(DiffTable[3][10], -7);
    EXPECT_EQ(DiffTable[255][0], 255);
    EXPECT_EQ(SqrDiffTable[3][10], 49);
    EXPECT_EQ(SqrDiffTable[0][255], 65025);
    for (int a = 0; a < 256; a += 17)
        for (int b = 0; b < 256; b += 13)
            EXPECT_EQ(SqrDiffTable2[a][b], SqrDiffTable[a][b]);
    // DitherTable[c1][c2] spreads the error c1 - c2 with weights of 7, 3, 5 and 1 sixteenths,
    // scaled by 0.75 and rounded: 255 * 7 / 16 * 0.75 = 83.67 -> 84, then 35.86 -> 36, 59.77 -> 60
    // and 11.95 -> 12; the reversed pair gives the negated values.
    const Tdither4result &hi = DitherTable[255][0];
    EXPECT_EQ(hi.d0, 84);
    EXPECT_EQ(hi.d1, 36);
    EXPECT_EQ(hi.d2, 60);
    EXPECT_EQ(hi.d3, 12);
    const Tdither4result &lo = DitherTable[0][255];
    EXPECT_EQ(lo.d0, -84);
    EXPECT_EQ(lo.d1, -36);
    EXPECT_EQ(lo.d2, -60);
    EXPECT_EQ(lo.d3, -12);
    // 2 * 0.0625 * 0.75 = 0.09375 -> 0; 8 * 0.4375 * 0.75 = 2.625 -> 3
    EXPECT_EQ(DitherTable[2][0].d3, 0);
    EXPECT_EQ(DitherTable[8][0].d0, 3);
}

TEST(ColourRecord, ColorDistanceSq)
{
    BuildMosaicTables();
    // Alpha is ignored even though it differs by 255: only the colour channels count, 3 squared
    // plus 4 squared gives 25, and black to white is three full squares.
    EXPECT_EQ(ColorDistanceSq(Rgb(10, 20, 30, 0), Rgb(13, 16, 30, 255)), 9 + 16);
    EXPECT_EQ(ColorDistanceSq(Rgb(0, 0, 0), Rgb(255, 255, 255)), 3 * 65025);
}

TEST(ColourRecord, SpreadColorError)
{
    BuildMosaicTables();
    struct Case {
        int32_t N;
        uint8_t c1, c2;  // red channel; c1 - c2 is the error
        int added;
    };
    // Only red differs, so only red moves. The expected values follow from multiplying the error
    // by the single-precision 1/N and rounding halves to even: with N = 2, 3 -> 1.5 -> 2, 5 -> 2.5
    // -> 2 and -1 -> -0.5 -> 0; with N = 6, an error of 3 lands just above 0.5 and gives 1; with N
    // = 4, -255 gives -63.75 -> -64.
    const Case cases[] = {
        {2, 129, 128, 0}, {2, 131, 128, 2}, {2, 127, 128, 0}, {2, 125, 128, -2}, {2, 133, 128, 2},
        {6, 131, 128, 1},   // the 32-bit 1/6 lies above 1/6
        {10, 133, 128, 1},  // likewise 1/10
        {1, 150, 10, 140}, {3, 255, 0, 85}, {4, 0, 255, -64},
    };
    for (const Case &c : cases) {
        const TRGBAgs c3 = Rgb(100, 50, 60, 77);
        const TRGBAgs out = SpreadColorError(Rgb(c.c1, 40, 40), Rgb(c.c2, 40, 40), c3, c.N);
        EXPECT_EQ(out.R, 100 + c.added) << "N " << c.N << " c1 " << int(c.c1) << " c2 " << int(c.c2);
        EXPECT_EQ(out.G, 50);
        EXPECT_EQ(out.B, 60);
        EXPECT_EQ(out.A, 77);
        EXPECT_EQ(out.GS, GreyOfFloat(out.R, out.G, out.B));
    }
    // Clamped at both ends of the channel.
    const TRGBAgs up = SpreadColorError(Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(200, 100, 0), 1);
    // The red error of 255 added to 200 stops at 255; the green error of -255 added to 100 stops
    // at 0.
    EXPECT_EQ(up.R, 255);
    EXPECT_EQ(up.G, 0);
    // No neighbour: nothing to spread.
    const TRGBAgs same = SpreadColorError(Rgb(255, 0, 0), Rgb(0, 0, 0), Rgb(1, 2, 3, 4), 0);
    EXPECT_EQ(same.R, 1);
    EXPECT_EQ(same.A, 4);
}

TEST(BitmapFunc, CropSourceRect)
{
    struct Case {
        int sw, sh, W, H;
        TRectF want;
    };
    // CropSourceRect gives the largest centred part of an sw x sh source that has the W:H shape,
    // as Left, Top, Right, Bottom; e.g. a 100 x 100 source for 80 x 40 keeps the full width and
    // the 50 rows from 25 to 75. The 101-wide case shows that the offset is not rounded to whole
    // pixels: (101 - 100) / 2 = 0.5.
    const Case cases[] = {
        {200, 100, 50, 50, TRectF(50, 0, 150, 100)},
        {100, 200, 50, 50, TRectF(0, 50, 100, 150)},
        {100, 100, 80, 40, TRectF(0, 25, 100, 75)},
        {100, 100, 8, 8, TRectF(0, 0, 100, 100)},
        {0, 0, 8, 8, TRectF(0, 0, 0, 0)},
        {101, 100, 50, 50, TRectF(0.5f, 0, 100.5f, 100)},
    };
    for (const Case &c : cases) {
        const TRectF r = CropSourceRect(c.sw, c.sh, c.W, c.H);
        EXPECT_FLOAT_EQ(r.Left, c.want.Left);
        EXPECT_FLOAT_EQ(r.Top, c.want.Top);
        EXPECT_FLOAT_EQ(r.Right, c.want.Right);
        EXPECT_FLOAT_EQ(r.Bottom, c.want.Bottom);
    }
}

TEST(BitmapFunc, CropResizeDrawsTheCentredPart)
{
    // Three bands; the centred square is the blue one.
    QImage wide = Filled(200, 100, 0xFFFF0000u);
    // Red fills columns 0 to 49, blue 50 to 149 and green 150 to 199, so the centred 100 x 100
    // square is all blue.
    FillRect(wide, 50, 0, 150, 100, 0xFF0000FFu);
    FillRect(wide, 150, 0, 200, 100, 0xFF00FF00u);
    // Turning by 90 degrees gives a 100 x 200 image whose blue band is centred vertically, which
    // checks the crop along the other axis.
    QImage tall = wide.transformed(QTransform().rotate(90));
    for (QImage *src : {&wide, &tall}) {
        QImage dst;
        CropResizeBitmap(*src, dst, 50, 50);
        ASSERT_EQ(dst.size(), QSize(50, 50));
        ASSERT_EQ(dst.format(), QImage::Format_ARGB32);
        for (int y = 1; y < 49; ++y)
            for (int x = 1; x < 49; ++x)
                ASSERT_EQ(Px(dst, x, y), 0xFF0000FFu) << x << "," << y;
    }
}

TEST(BitmapFunc, CropResizeSameImageAndEmpty)
{
    QImage img = Filled(200, 100, 0xFFFF0000u);
    FillRect(img, 50, 0, 150, 100, 0xFF0000FFu);
    CropResizeBitmap(img, img, 20, 20);
    ASSERT_EQ(img.size(), QSize(20, 20));
    EXPECT_EQ(Px(img, 10, 10), 0xFF0000FFu);

    QImage dst;
    // A null source yields a destination of the requested size in which every pixel is 0,
    // transparent black.
    CropResizeBitmap(QImage(), dst, 7, 5);
    ASSERT_EQ(dst.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(Px(dst, x, y), 0u);
    // Also when the destination already has the requested size.
    QImage reused = Filled(7, 5, 0xFF00FF00u);
    CropResizeBitmap(QImage(), reused, 7, 5);
    ASSERT_EQ(reused.size(), QSize(7, 5));
    EXPECT_EQ(Px(reused, 3, 2), 0u);
    CropResizeBitmap(img, dst, 0, 0);
    EXPECT_TRUE(dst.isNull());
}

TEST(BitmapFunc, StretchBitmap)
{
    QImage src = Filled(10, 10, 0xFF204060u);
    QImage dst;
    StretchBitmap(src, dst, 30, 20);
    ASSERT_EQ(dst.size(), QSize(30, 20));
    EXPECT_EQ(Px(dst, 0, 0), 0xFF204060u);
    EXPECT_EQ(Px(dst, 29, 19), 0xFF204060u);
    StretchBitmap(src, src, 5, 40);
    ASSERT_EQ(src.size(), QSize(5, 40));
    EXPECT_EQ(Px(src, 2, 20), 0xFF204060u);
    // Same size: what the destination holds stays under a transparent source.
    QImage keep = Filled(4, 4, 0xFF00FF00u);
    StretchBitmap(Filled(2, 2, 0u), keep, 4, 4);
    EXPECT_EQ(Px(keep, 1, 1), 0xFF00FF00u);
}

TEST(BitmapFunc, RotateBitmap)
{
    QImage img = Filled(100, 100, 0xFFFFFFFFu);
    FillRect(img, 70, 45, 80, 55, 0xFFFF0000u);  // right of the centre
    QImage same = img;
    RotateBitmap(same, 0.0f);
    EXPECT_EQ(same, img);

    // Coordinates grow downward, so turning by pi/2 moves the red block from the right of the
    // centre to below it, and its old place turns white.
    RotateBitmap(img, float(std::numbers::pi / 2));
    ASSERT_EQ(img.size(), QSize(100, 100));
    EXPECT_EQ(Px(img, 50, 75), 0xFFFF0000u);  // turned clockwise: now below the centre
    EXPECT_EQ(Px(img, 75, 50), 0xFFFFFFFFu);

    QImage wide = Filled(100, 50, 0xFF00FF00u);
    // The size stays 100 x 50, so the turned content is a band 50 wide and 100 tall that is
    // clipped at the top and bottom; the corners and the columns outside it, such as x = 10 and x
    // = 89, must be fully transparent.
    RotateBitmap(wide, float(std::numbers::pi / 2));
    ASSERT_EQ(wide.size(), QSize(100, 50));
    EXPECT_EQ(Px(wide, 50, 25), 0xFF00FF00u);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 49}, {99, 49}, {10, 25}, {89, 25}})
        EXPECT_EQ(AlphaOf(Px(wide, x, y)), 0) << x << "," << y;
}

TEST(BitmapFunc, ShiftBitmap)
{
    struct Case {
        int dx, dy;
    };
    // Each pixel gets a distinct red and green from its position, so any wrong offset shows (x *
    // 10 stays below 256 for x < 20); pixels the shift uncovers must become opaque white.
    for (const Case c : {Case{10, 0}, Case{-3, 4}}) {
        QImage img(20, 12, QImage::Format_ARGB32);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                SetPx(img, x, y, MakeAlphaColor(uint8_t(x * 10), uint8_t(y * 10), 7, 255));
        const QImage orig = img.copy();
        ShiftBitmap(img, c.dx, c.dy);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const int sx = x - c.dx, sy = y - c.dy;
                const bool inside = sx >= 0 && sx < 20 && sy >= 0 && sy < 12;
                ASSERT_EQ(Px(img, x, y), inside ? Px(orig, sx, sy) : 0xFFFFFFFFu) << x << "," << y;
            }
    }
}

TEST(BitmapFunc, AdjustBitmapRGB)
{
    QImage img(3, 2, QImage::Format_ARGB32);
    const uint32_t px[6] = {0xFF000000u, 0x80FFFFFFu, 0x00123456u, 0xFF7F7F7Fu, 0x01020304u, 0xFFFF00FFu};
    for (int i = 0; i < 6; ++i)
        SetPx(img, i % 3, i / 3, px[i]);
    // The offsets add to each colour channel and clamp, with alpha untouched even where it is 0:
    // +300 takes red to 255, -300 takes green to 0 and 0 leaves blue, so each pixel keeps its own
    // alpha and blue with red 0xFF.
    AdjustBitmapRGB(img, 300, -300, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Px(img, i % 3, i / 3), (px[i] & 0xFF0000FFu) | 0x00FF0000u) << i;

    QImage img2 = Filled(2, 2, 0xFF646464u);
    // 0x64 is 100, so red becomes 110 = 0x6E and green 80 = 0x50, while INT32_MAX on blue clamps
    // to 0xFF.
    AdjustBitmapRGB(img2, 10, -20, INT32_MAX);
    EXPECT_EQ(Px(img2, 1, 1), 0xFF6E50FFu);
    QImage empty;
    AdjustBitmapRGB(empty, 1, 1, 1);
    EXPECT_TRUE(empty.isNull());
}

TEST(BitmapFunc, ApplyAlphaFromBitmap)
{
    QImage mask = Filled(3, 1, 0u);
    SetPx(mask, 0, 0, 0xFFFFFF00u);  // opaque yellow: blue 0
    SetPx(mask, 1, 0, 0xFFFFFF80u);
    SetPx(mask, 2, 0, 0x00FFFFFFu);
    QImage dst = Filled(4, 2, 0xFF112233u);
    // The mask's blue byte becomes each pixel's alpha and the mask's own alpha is ignored, so
    // 0x00FFFFFF still gives 0xFF. An alpha of 0 leaves the whole pixel 0, while 0x80 keeps the
    // colour as it is, 0x80112233. Pixels outside the 3 x 1 mask keep their value.
    ApplyAlphaFromBitmap(mask, dst);
    EXPECT_EQ(Px(dst, 0, 0), 0u);
    EXPECT_EQ(Px(dst, 1, 0), 0x80112233u);
    EXPECT_EQ(Px(dst, 2, 0), 0xFF112233u);
    EXPECT_EQ(Px(dst, 3, 0), 0xFF112233u);  // outside the mask
    EXPECT_EQ(Px(dst, 0, 1), 0xFF112233u);

    QImage small = Filled(1, 1, 0xFF112233u);  // smaller than the mask: only its own pixel
    ApplyAlphaFromBitmap(mask, small);
    EXPECT_EQ(Px(small, 0, 0), 0u);
}

TEST(BitmapFunc, AverageColor)
{
    QImage img = Filled(80, 80, 0xFF10C040u);
    TRGBAgs c = AverageColor(img, false);
    EXPECT_EQ(RGBAgsToAlphaColor(c), 0xFF10C040u);
    EXPECT_EQ(c.GS, GreyOfFloat(0x10, 0xC0, 0x40));

    // A ring one reduced pixel wide does not count with Inner.
    FillRect(img, 0, 0, 80, 10, 0xFFFFFFFFu);
    FillRect(img, 0, 70, 80, 80, 0xFF000000u);
    FillRect(img, 0, 0, 10, 80, 0xFFFF0000u);
    FillRect(img, 70, 0, 80, 80, 0xFF0000FFu);
    // With Inner set, the 10-pixel bands on every side are left out and only the middle colour
    // remains; without it they pull the average away.
    c = AverageColor(img, true);
    EXPECT_EQ(RGBAgsToAlphaColor(c), 0xFF10C040u);
    EXPECT_NE(RGBAgsToAlphaColor(AverageColor(img, false)), 0xFF10C040u);

    // Only the centred square counts: side bands of a wide picture are cut.
    QImage wide = Filled(160, 80, 0xFF000000u);
    FillRect(wide, 40, 0, 120, 80, 0xFF806040u);
    EXPECT_EQ(RGBAgsToAlphaColor(AverageColor(wide, false)), 0xFF806040u);

    c = AverageColor(QImage(), true);
    EXPECT_EQ(RGBAgsToAlphaColor(c), 0xFF000000u);
    EXPECT_EQ(c.GS, 0);
}
