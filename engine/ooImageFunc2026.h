// Colour record with its grey value (the same 5 bytes sit inside the cell-plan
// and tile-library records), conversions, the pattern matcher's
// difference table and whole-bitmap transforms. Bitmaps are QImage in
// Format_ARGB32 (a pixel is the non-premultiplied ARGB colour).
#pragma once

#include "PlatformTypes.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct TRGBAgs {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 0;
    uint8_t GS = 0;  // grey value of R, G, B
};
#pragma pack(pop)
static_assert(sizeof(TRGBAgs) == 5 && alignof(TRGBAgs) == 1);
static_assert(offsetof(TRGBAgs, A) == 3 && offsetof(TRGBAgs, GS) == 4);

// [a][b] = (a - b)^2, read by the pattern matcher.
extern int32_t SqrDiffTable2[256][256];
void BuildSqrDiffTable2();

uint8_t ClampByte2(int32_t value);

// Grey by the integer formula (colour conversion).
uint8_t GreyOfInt(uint8_t R, uint8_t G, uint8_t B);
// Grey by the float formula (mean colour, spread colour), capped at 255.
uint8_t GreyOfFloat(uint8_t R, uint8_t G, uint8_t B);

TRGBAgs ColorToRGBAgs(TAlphaColor color);
TAlphaColor MakeAlphaColor(uint8_t R, uint8_t G, uint8_t B, uint8_t A);
TAlphaColor RGBAgsToAlphaColor(const TRGBAgs &c);
int32_t ColorDistanceSq(const TRGBAgs &a, const TRGBAgs &b);
TRGBAgs SpreadColorError(const TRGBAgs &c1, const TRGBAgs &c2, const TRGBAgs &c3, int32_t N);
TRGBAgs AverageColor(const QImage &Bmp, bool Inner);

// The largest centred rectangle of a sw x sh picture with the aspect W:H.
TRectF CropSourceRect(int32_t sw, int32_t sh, int32_t W, int32_t H);

void RotateBitmap(QImage &Bmp, float Angle);
void StretchBitmap(const QImage &Src, QImage &Dst, int32_t W, int32_t H);
void CropResizeBitmap(const QImage &Src, QImage &Dst, int32_t W, int32_t H);
void ShiftBitmap(QImage &Bmp, int32_t dx, int32_t dy);
void AdjustBitmapRGB(QImage &Bmp, int32_t dR, int32_t dG, int32_t dB);
void ApplyAlphaFromBitmap(const QImage &Mask, QImage &Dst);
