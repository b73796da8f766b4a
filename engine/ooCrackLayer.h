// The vector layer kept between redraws. Its picture is what DrawCrackPaths
// draws; a change of a few paths redraws only the fixed tiles they touch.
// Tiles are redrawn whole, side by side on several cores, each with the
// paths that cross it.
#pragma once

#include "ooGlassCrack.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

// Draws every path as DrawCrackPaths does, the picture cut into runs of tiles
// drawn on up to Threads cores at once (0: as many as the machine has;
// labels are always drawn on the caller's thread).
void DrawCrackPathsBanded(QImage &Bmp, TPointF Offset, float Scale, int Threads = 0);

class TCrackLayer {
public:
    static constexpr int TileSize = 128;

    // Brings Bmp to what DrawCrackPaths (Bmp, (0, 0), 1.0) draws for the
    // drawing and the display options as they are now. Only tiles whose list
    // of paths (in drawing order, with what each path shows) changed are
    // cleared and drawn again; everything is redrawn after Invalidate, when
    // the picture was changed or resized elsewhere, or when an option
    // changed. While CrackPathsStamp stands still no path is read. Returns
    // the part of the picture redrawn, empty when nothing changed.
    QRect Update(QImage &Bmp);
    void Invalidate() { m_valid = false; }
    // Tiles drawn by the last Update (every tile after a full redraw).
    int TilesRedrawn() const { return m_redrawn; }
    // Cores that redraw tiles at once (0: as many as the machine has).
    void SetThreads(int Threads) { m_threads = Threads; }

    // What one thread finds for a range of paths: (tile, path) in drawing
    // order, and per tile the last path found there.
    struct TTileScan {
        std::vector<std::pair<int32_t, int32_t>> touch;
        std::vector<int32_t> stamp;
    };

private:
    bool m_valid = false;
    qint64 m_key = 0;        // the picture's cache key after the last update
    uint64_t m_stamp = 0;    // CrackPathsStamp at the last update
    uint64_t m_look = 0;     // size and display options of the last update
    int m_redrawn = 0;
    int m_threads = 0;
    std::vector<uint64_t> m_tiles;  // per tile: hash of the paths drawn into it
    std::vector<uint64_t> m_paths;  // per path: hash of what it shows
    // Scratch kept between updates.
    QImage m_shadow;  // premultiplied: tiles are drawn here, then stored into the picture
    std::vector<uint64_t> m_next;
    std::vector<uint64_t> m_pathNext;
    std::vector<TTileScan> m_scan;
    std::vector<std::pair<int32_t, int32_t>> m_touch;  // (tile, path) in drawing order
};
