// Integer rectangle as stored in data files: four Int32 edges, right and bottom exclusive
// unless the user of the record says otherwise.
#pragma once

#include <cstdint>

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
};
static_assert(sizeof(TRect) == 16);
