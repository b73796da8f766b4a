// Colour records and bitmap functions.
#pragma once

#include <cstdint>

// A colour with its grey value; the same 5 bytes sit inside the cell-plan and
// tile-library records, so the layout is fixed.
struct TRGBAgs {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 0;
    uint8_t GS = 0;
};
static_assert(sizeof(TRGBAgs) == 5 && alignof(TRGBAgs) == 1);
