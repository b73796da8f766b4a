// Photo rendering of one region: the region cut from the ready source picture
// and reduced to six turned samples (the brick), then painted with the library
// photo that matches one of them best.
#pragma once

#include "ooGlassCrack.h"
#include "ooPatternMatching2026.h"
#include "ooRegionTrace.h"

#include <QImage>
#include <QStringList>

// Width and height both above 1 pixel.
bool IsRectUsable(const TRectF &Rect);

// Fills Brick for region RegionID (outline Region) of the picture Src. Memo,
// when given, receives "Org Bound ..." and "pxcount ..." of a usable region.
// Throws Exception when the brick's pictures cannot be allocated.
void PrepareBrick(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                  TLineSink *Memo);

// Searches Lib for the prepared brick and draws the winning photo, turned,
// shifted, colour-adjusted by AdjLevel (0..1) and cut to the outline, onto
// Target at the region's place. Photos: line i names the photo of item i.
// False, and Target unchanged, when the brick is unusable or empty or the
// library has no item. Threads: 0 for all cores. MissingPhoto, when given,
// receives the winning photo's name when that file is gone or does not read
// (the piece is then white), else an empty text.
bool RenderBrick(QImage &Target, const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos,
                 float AdjLevel, int Threads = 0, QString *MissingPhoto = nullptr);

// The colour change of the photo: Diff x AdjLevel truncated toward zero, or
// nothing below a level of 0.01.
TRGBdiff PhotoAdjustment(const TRGBdiff &Diff, float AdjLevel);

// The photo square of a winner, before it is drawn: exposed for tests.
struct TBrickPhoto {
    QImage Photo;      // S x S, transparent outside the outline
    QRectF Source;     // O0's bounds in Photo: the part drawn onto the region
    int32_t S = 0;
    TRGBdiff Diff;     // mean pattern-minus-photo colour at the match
    TPhotoMatch Winner;
    QString MissingPhoto;  // the winner's photo name when it could not be read
};
// Everything of RenderBrick but the final drawing; Winner.Found false when there is nothing to draw.
TBrickPhoto MakeBrickPhoto(const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos, float AdjLevel,
                           int Threads = 0);
