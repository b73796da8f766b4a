/*
 * Fills the four global lookup tables over pairs of 8-bit values: signed difference, squared
 * difference, dither error shares and a clamped add. Each Build function rewrites its whole table,
 * and the dither table reflects only the Strength of its last build.
 */
#include "FastMathTable2022.h"

#include "PlatformTypes.h"

int32_t DiffTable[256][256];
Tdither4result DitherTable[256][256];
uint8_t ClampAddTable[256][511];
int32_t SqrDiffTable[256][256];

uint8_t ClampByte(int32_t value)
{
    if (value <= 0)
        return 0;
    if (value >= 255)
        return 255;
    return uint8_t(value);
}

void BuildDiffTable()
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            DiffTable[a][b] = a - b;
}

void BuildDitherTable(float Strength)
{
    const double s = Strength;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const double d = double(a - b);
            Tdither4result &r = DitherTable[a][b];
            r.d0 = int32_t(Round(d * 0.4375 * s));
            r.d1 = int32_t(Round(d * 0.1875 * s));
            r.d2 = int32_t(Round(d * 0.3125 * s));
            r.d3 = int32_t(Round(d * 0.0625 * s));
        }
}

void BuildClampAddTable()
{
    for (int a = 0; a < 256; ++a)
        for (int d = -255; d <= 255; ++d)
            ClampAddTable[a][d + 255] = ClampByte(a + d);
}

void FillSqrDiffTable(int32_t (&Table)[256][256])
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            Table[a][b] = (a - b) * (a - b);
}

void BuildSqrDiffTable()
{
    FillSqrDiffTable(SqrDiffTable);
}
