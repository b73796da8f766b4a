// Crack paths for tests and benchmarks, built node by node without the commit's cuts.
#pragma once

#include "ooGlassCrack.h"

#include <initializer_list>
#include <vector>

// A path through the given points, in order.
inline TcrackPathA MakePath(std::initializer_list<TPointF> points)
{
    TcrackPathA p = InitCrackPath();
    for (const TPointF &q : points)
        p.pn[p.ct++].Pos = q;
    return p;
}

// A path of one straight segment.
inline TcrackPathA Straight(TPointF a, TPointF b) { return MakePath({a, b}); }

// Commits n lines each way across a 4000 x 4000 picture, like drawn ones: every
// crossing splits both paths, and each vertical line comes as `segments`
// straight pieces in a row (off the grid's spacing, so no joint falls on a
// crossing). The lines run past the border, leaving dangling stubs.
inline void CommitGridLines(int n, int segments)
{
    const float lo = 50, hi = 3950;
    const float step = (hi - lo) / float(n + 1);
    for (int i = 1; i <= n; ++i)
        CommitCrackPath(Straight({10, lo + float(i) * step}, {3990, lo + float(i) * step}));
    std::vector<TcrackPathA> parts;
    for (int i = 1; i <= n; ++i) {
        const float v = lo + float(i) * step + 0.37f * step;
        parts.clear();
        for (int k = 0; k < segments; ++k) {
            const float y0 = 10 + 3980.0f * float(k) / float(segments);
            const float y1 = k == segments - 1 ? 3990.0f : 10 + 3980.0f * float(k + 1) / float(segments);
            parts.push_back(Straight({v, y0}, {v, y1}));
        }
        CommitCrackPathSequence(parts.data(), int32_t(parts.size()));
    }
}
