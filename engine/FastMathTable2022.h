// Lookup tables over pairs of 8-bit channel values for the tile mosaic's
// inner loops (matching, error spreading). Zero until built; every build
// gives the same contents.
#pragma once

#include <cstdint>

struct Tdither4result {
    int32_t d0 = 0;
    int32_t d1 = 0;
    int32_t d2 = 0;
    int32_t d3 = 0;
};
static_assert(sizeof(Tdither4result) == 16);

// [a][b], a the first operand (row).
extern int32_t DiffTable[256][256];          // a - b
extern Tdither4result DitherTable[256][256];  // (a - b) * 7/16, 3/16, 5/16, 1/16 * Strength
extern uint8_t ClampAddTable[256][511];       // [a][d + 255] = ClampByte(a + d)
extern int32_t SqrDiffTable[256][256];        // (a - b)^2

uint8_t ClampByte(int32_t value);

void BuildDiffTable();
void BuildDitherTable(float Strength);
void BuildClampAddTable();
void BuildSqrDiffTable();
// Fills any 256 x 256 table with (a - b)^2; the pattern matcher keeps a table of its own.
void FillSqrDiffTable(int32_t (&Table)[256][256]);
