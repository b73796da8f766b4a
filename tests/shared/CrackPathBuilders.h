// Crack paths for tests and benchmarks, built node by node without the commit's cuts.
#pragma once

#include "ooGlassCrack.h"

#include <initializer_list>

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
