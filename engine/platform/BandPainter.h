// One picture painted on several cores at once, with the pixels one painter gives.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include <functional>

// Below this many pixels, Threads 0 gives one painter.
constexpr qint64 SmallPicturePixels = 128 * 128;

// Calls Paint(canvas, part) for horizontal bands of Bmp, up to Threads at
// once (0: as many as the machine has, one for a picture under
// SmallPicturePixels; 1: one painter over the whole picture, the plain form). Paint must first set every pixel of its part
// (a fill), then draw as it would over the whole picture: the canvas clips
// to the part. Its calls run on several threads at once, so it may only
// write through the canvas (FillPart included), never to Bmp itself.
//
// The clip of every band also takes in a few edge pixels that span the
// picture, so the rasterizer works to the picture's bounds, exactly as one
// painter does. Each thread has edge pixels of its own in the first and the
// last rows, which are painted last, on the calling thread; so no two threads
// write one pixel. Bands are whole rows: spans are never cut short across a row.
// Pictures other than 32-bit ones at a pixel ratio of 1 get one painter.
void PaintInBands(QImage &Bmp, int Threads, const std::function<void(QPainter &, const QRect &)> &Paint);

// A second picture over the same pixels, so that several painters (one per
// thread) can work on one picture at once.
QImage ViewOf(uchar *Bits, const QImage &Bmp);

// Every pixel of Part of a 32-bit picture set to Colour, as QImage::fill
// sets it: written, never blended. The first form fills the canvas's picture.
void FillPart(QPainter &Canvas, const QRect &Part, QRgb Colour);
void FillPart(QImage &Bmp, const QRect &Part, QRgb Colour);
