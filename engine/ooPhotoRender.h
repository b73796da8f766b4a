// Photo rendering of one region: the region cut from the ready source picture
// and reduced to six turned samples (the brick), then painted with the library
// photo that matches one of them best.
#pragma once

#include "ooGlassCrack.h"
#include "ooPatternMatching2026.h"
#include "ooRegionTrace.h"

#include <QImage>
#include <QStringList>
#include <memory>
#include <vector>

// Width and height both above 1 pixel.
bool IsRectUsable(const TRectF &Rect);

// A brick square of up to BrickExactSide pixels (every region up to 1000 x 1000
// pixels) is built whole and gives exactly the plain samples. A larger one is
// turned and masked only in the rows that the samples read, and one larger
// than BrickMaxSide is first built reduced to that side; Brick.R stays the
// full side either way.
constexpr int32_t BrickExactSide = 1448;
constexpr int32_t BrickMaxSide = 2560;
// The work pictures of the six turns that may exist at once.
constexpr qint64 BrickWorkBytes = qint64(160) << 20;

// Fills Brick for region RegionID (outline Region) of the picture Src. Memo,
// when given, receives "Org Bound ..." and "pxcount ..." of a usable region.
// Throws Exception when the brick's pictures cannot be allocated. The six
// turns run on Threads threads (0: all cores).
void PrepareBrick(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                  TLineSink *Memo, int Threads = 0);
// The same at full size on one thread, whatever the region's size (the plain form).
void PrepareBrickPlain(Tbrick &Brick, int32_t RegionID, const TGiantPoly &Region, const QImage &Src, int32_t PatSize,
                       TLineSink *Memo);

// Searches Lib for the prepared brick and draws the winning photo, turned,
// shifted, colour-adjusted by AdjLevel (0..1) and cut to the outline, onto
// Target at the region's place. Photos: line i names the photo of item i.
// False, and Target unchanged, when the brick is unusable or empty or the
// library has no item. Threads: 0 for all cores.
// The piece is made and drawn in tiles on Threads threads; the photo square
// is never made whole. The same winner and, where no resampling is involved,
// the same pixels as RenderBrickPlain.
bool RenderBrick(QImage &Target, const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos,
                 float AdjLevel, int Threads = 0);
// The plain form: the whole photo square made, turned and masked, then drawn.
bool RenderBrickPlain(QImage &Target, const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos,
                      float AdjLevel, int Threads = 0);

// The search of RenderBrick alone; not Found for an unusable or empty brick.
TPhotoMatch SearchBrick(const Tbrick &Brick, const Timagelib2026 &Lib, int Threads = 0);
// RenderBrick with its winner given (as SearchBrick finds it).
bool RenderBrickWith(QImage &Target, const Tbrick &Brick, const TPhotoMatch &Winner, const Timagelib2026 &Lib,
                     const QStringList &Photos, float AdjLevel, int Threads = 0);

// A region's finished piece, made ahead and drawn later.
struct TBrickPiece {
    bool Found = false;
    TPhotoMatch Winner;
    QImage Picture;  // photo-square pixels At of the finished square
    QRect At;
    QRectF Source;   // O0's bounds in the photo square
};
TBrickPiece MakeBrickPiece(const Tbrick &Brick, const TPhotoMatch &Winner, const Timagelib2026 &Lib,
                           const QStringList &Photos, float AdjLevel);
// Draws the piece as RenderBrickWith would; false when there is none.
bool DrawBrickPiece(QImage &Target, const Tbrick &Brick, const TBrickPiece &Piece);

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
};
// Everything of RenderBrickPlain but the final drawing; Winner.Found false when there is nothing to draw.
TBrickPhoto MakeBrickPhoto(const Tbrick &Brick, const Timagelib2026 &Lib, const QStringList &Photos, float AdjLevel,
                           int Threads = 0);

// Work of a render of many regions made ahead: a batch of the regions that
// follow is prepared, searched and given its piece on several threads, one
// region a thread, and the caller takes them in order. A region is taken
// only while its outline and the source picture are those it was made from;
// large regions are left to the caller. References are kept: the arguments
// must outlive the object, and m_src must stay the same picture object.
class TRegionsAhead {
public:
    TRegionsAhead(const TGiantPolyGroup &Regions, const QImage &Src, int32_t PatSize, const Timagelib2026 &Lib,
                  const QStringList &Photos, float AdjLevel, int Threads = 0);
    ~TRegionsAhead();
    TRegionsAhead(const TRegionsAhead &) = delete;
    TRegionsAhead &operator=(const TRegionsAhead &) = delete;
    // For region Id (of a run ending at Last): Brick and the lines of Memo as
    // PrepareBrick gives them, and the piece to draw. False when it was not
    // made ahead: the caller prepares and renders it itself.
    bool Take(int32_t Id, int32_t Last, Tbrick &Brick, TLineSink *Memo, TBrickPiece &Piece);

private:
    struct TEntry;
    void Fill(int32_t From, int32_t Last);
    const TGiantPolyGroup &m_regions;
    const QImage &m_src;
    int32_t m_patSize;
    const Timagelib2026 &m_lib;
    QStringList m_photos;
    float m_adj;
    int m_threads;
    qint64 m_srcKey;
    std::vector<std::unique_ptr<TEntry>> m_batch;
};
