// A picture shown smaller than 1:1: every pixel of the result is the mean of the
// area of the source that it covers (pixels cut by its edge count by their share),
// taken over premultiplied colour so that transparent pixels add no colour. Thin
// lines fade by their share of the area instead of vanishing between samples.
#pragma once

#include <QImage>

// Src (any format; ARGB32 is read without a copy) shrunk to W x H, 0 < W <= its
// width and 0 < H <= its height, as Format_ARGB32_Premultiplied. Sums are exact
// integers, so the result does not depend on the order of summing. A null
// picture for an empty source or a size out of range.
QImage ShrinkByAreaAverage(const QImage &Src, int W, int H);

// The same result by the plain per-pixel sum over each covered area; kept to
// check and measure the streaming form against.
QImage ShrinkByAreaAverageDirect(const QImage &Src, int W, int H);
