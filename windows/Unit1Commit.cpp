// Turning the line being drawn into paths of the drawing, and the tearer.
// The nodes are built here; appending, the crossing search and the cutting
// are the engine's commit.
#include "Unit1.h"

#include "DialogSeam.h"

#include "OODrawing.h"
#include "ooGlassCrack.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr float CommitEnergy = 1000.0f;

// The direction stored in a committed node points back along the line: from
// the next point to this one.
float BackDir(TPointF node, TPointF next)
{
    return float(std::atan2(double(node.Y) - double(next.Y), double(node.X) - double(next.X)));
}

Tpathnode Node(TPointF pos, float dir) { return Tpathnode{pos, dir, CommitEnergy}; }

void TellNoRoom()
{
    Dialogs().ShowMessage(QStringLiteral("The drawing is full: it holds at most %1 paths. "
                                         "The line was not added.")
                              .arg(MaxCrackPaths));
}

// The single path of a spline, closed spline, ellipse or tear; ct 0 when the
// line's type is not one of those.
TcrackPathA CurvePath(const Tooline &line)
{
    // A damaged count is held to the control-point slots.
    const int32_t n = std::clamp<int32_t>(line.data.cpcount, 0, MaxLineCtrlPoints);
    const TCtrlPoint *P = line.data.CP;
    TcrackPathA path = InitCrackPath();
    switch (line.LineType) {
    case LTbSPLine:
    case LTSpRegion:
        if (n == 2) {
            const float d = BackDir(P[0].Pos, P[1].Pos);
            path.pn[0] = Node(P[0].Pos, d);
            path.pn[1] = Node(P[1].Pos, d);
            path.ct = 2;
        } else {
            // Every second of the 200 samples, and the last one.
            const Tcp200 S = line.GetSmoothPoints(0, n - 1, 1.0, 0.0, 0.0);
            for (int i = 0; i <= 98; ++i)
                path.pn[i] = Node(S.p[2 * i].Pos, BackDir(S.p[2 * i].Pos, S.p[2 * i + 2].Pos));
            path.pn[99] = Node(S.p[199].Pos, path.pn[98].Dir);
            path.ct = 100;
        }
        break;
    case LTEllipse:
        path = line.TCPAfromEllipse();
        for (int i = 0; i < path.ct; ++i)
            path.pn[i].Energy = CommitEnergy;
        break;
    case LTtearer:
        for (int i = 0; i < n; ++i)
            path.pn[i] = Node(P[i].Pos, P[i].Dir);
        path.ct = n;
        break;
    default:
        break;
    }
    path.Level = 0;
    path.IsBorder = false;
    return path;
}
}  // namespace

bool CommitCurveLine(const Tooline &line)
{
    if (line.data.cpcount < 2)
        return false;
    const TcrackPathA path = CurvePath(line);
    if (path.ct < 2)
        return false;
    if (!CommitCrackPath(path)) {
        TellNoRoom();
        return false;
    }
    return true;
}

bool CommitPolyLine(const Tooline &line)
{
    const int32_t n = std::min<int32_t>(line.data.cpcount, MaxLineCtrlPoints);
    if (n < 2)
        return false;
    const TCtrlPoint *P = line.data.CP;

    std::vector<Tpathnode> V;
    V.reserve(size_t(n) + 1);
    for (int32_t i = 0; i < n - 1; ++i)
        V.push_back(Node(P[i].Pos, BackDir(P[i].Pos, P[i + 1].Pos)));
    V.push_back(Node(P[n - 1].Pos, V.back().Dir));
    if (line.LineType == LTPolygon)
        V.push_back(Node(P[0].Pos, BackDir(P[n - 1].Pos, P[0].Pos)));

    // One two-node path per segment; each is cut against the ones before it.
    std::vector<TcrackPathA> segments(V.size() - 1, InitCrackPath());
    for (size_t s = 0; s + 1 < V.size(); ++s) {
        segments[s].pn[0] = V[s];
        segments[s].pn[1] = V[s + 1];
        segments[s].ct = 2;
    }
    if (!CommitCrackPathSequence(segments.data(), int32_t(segments.size()))) {
        TellNoRoom();
        return false;
    }
    return true;
}

void GenerateTearPath(Tooline &line, TPointF Start, TPointF Target)
{
    TCtrlPoint *cp = line.data.CP;
    line.LineType = LTtearer;
    cp[0].Pos = Start;
    cp[0].Dir = float(std::atan2(double(Target.Y) - double(Start.Y), double(Target.X) - double(Start.X)));
    const float D = std::hypot(Target.X - Start.X, Target.Y - Start.Y);
    float L = 0.0f;
    double W = 0.0;
    int32_t i = 0;
    // The walk drifts step by step and never aims at Target again; the step
    // that passes Target's distance (or the last one allowed) is not kept.
    for (;;) {
        const float d = cp[i].Dir + float(RandG(GlassParam.crackDirM, GlassParam.CrackDirS));
        const float s = float(RandG(GlassParam.LengthM, GlassParam.LengthS));
        L += s;
        W += 1000.0 * RandG(1.0, 0.5) * 0.01;
        cp[i + 1].Pos = TPointF(cp[i].Pos.X + s * std::cos(d), cp[i].Pos.Y + s * std::sin(d));
        cp[i + 1].Dir = d;
        ++i;
        if (L > D || i >= 99 || W > 1000.0)
            break;
    }
    line.data.cpcount = i;
}
