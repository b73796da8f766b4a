// The kept vector layer: after any edit it shows what a full redraw draws.
#include "EngineTestSupport.h"
#include "ooCrackLayer.h"
#include "ooGlassCrack.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

struct TPixelDiff {
    int worst = 0;     // largest difference of one channel
    int pixels = 0;    // pixels that differ at all
    int solid = 0;     // differing pixels that are opaque or empty in both pictures
};

TPixelDiff Compare(const QImage &a, const QImage &b)
{
    TPixelDiff d;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (pa[x] == pb[x])
                continue;
            ++d.pixels;
            const int channels[4] = {qAlpha(pa[x]) - qAlpha(pb[x]), qRed(pa[x]) - qRed(pb[x]),
                                     qGreen(pa[x]) - qGreen(pb[x]), qBlue(pa[x]) - qBlue(pb[x])};
            for (int c : channels)
                d.worst = std::max(d.worst, std::abs(c));
            const auto edge = [](QRgb p) { return qAlpha(p) != 0 && qAlpha(p) != 255; };
            if (!edge(pa[x]) && !edge(pb[x]))
                ++d.solid;
        }
    }
    return d;
}

QImage FullRedraw(int w, int h)
{
    QImage ref(w, h, QImage::Format_ARGB32);
    DrawCrackPaths(ref, TPointF(0, 0), 1.0f);
    return ref;
}

// The very same pixels: every tile is drawn with the rasterizer's clip
// bounds at the picture's edges, so no line is cut where a full redraw does
// not cut it.
void ExpectSameAsFullRedraw(const QImage &layer, const char *what, int step)
{
    const TPixelDiff d = Compare(layer, FullRedraw(layer.width(), layer.height()));
    EXPECT_EQ(d.pixels, 0) << what << " at step " << step << ", worst channel off by " << d.worst;
}

class CrackLayerTest : public DrawingTest {
protected:
    std::mt19937 rng{20261217};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A random walk: short wiggles, long straight strokes across the picture,
    // or many tiny steps; some run off the picture.
    TcrackPathA RandomPath(int w, int h)
    {
        TcrackPathA p = InitCrackPath();
        const int kind = Pick(0, 2);
        const int nodes = kind == 0 ? Pick(2, 12) : kind == 1 ? 2 : Pick(50, MaxPathNodes);
        TPointF q(Uniform(-30, float(w) + 30), Uniform(-30, float(h) + 30));
        for (int k = 0; k < nodes; ++k) {
            p.pn[p.ct++].Pos = q;
            const float step = kind == 1 ? float(std::max(w, h)) : kind == 0 ? 60.0f : 6.0f;
            q = TPointF(q.X + Uniform(-step, step), q.Y + Uniform(-step, step));
        }
        p.IsSingle = Pick(0, 5) == 0;
        p.IsBorder = Pick(0, 7) == 0;
        return p;
    }

    void Edit(int w, int h)
    {
        const int n = CrackPaths.ct;
        switch (Pick(0, 6)) {
        case 0:
        case 1:
            if (n < MaxCrackPaths)
                AddCrackPath(RandomPath(w, h));
            break;
        case 2:
            if (n > 0)
                DeleteCrackPath(Pick(0, n - 1));
            break;
        case 3:
            if (n > 0)
                CrackPaths.cp[Pick(0, n - 1)].Selected ^= true;
            break;
        case 4:
            if (n > 0) {
                TcrackPathA &p = CrackPaths.cp[Pick(0, n - 1)];
                p.pn[Pick(0, p.ct - 1)].Pos.X += Uniform(-40, 40);
            }
            break;
        case 5:
            if (n > 0)  // what is not drawn changes nothing
                CrackPaths.cp[Pick(0, n - 1)].pn[0].Energy += 1.0f;
            break;
        default:
            if (n > 1)
                CrackPaths.cp[Pick(1, n - 1)].pn[0].Pos = CrackPaths.cp[0].pn[0].Pos;
            break;
        }
        CrackPathsChanged();  // for the edits made here by hand
    }
};

TEST_F(CrackLayerTest, FollowsRandomEditsLikeAFullRedraw)
{
    struct Case {
        const char *what;
        int w, h;
        float size;
        bool labels;
        int paths, edits;
        TAlphaColor basic = 0xFF000000u, border = 0xFF191970u;
    };
    // Sizes that leave part tiles at the right and bottom edges.
    const Case cases[] = {
        {"default lines", 1000, 700, 2.0f, false, 150, 40},
        {"thick lines", 700, 900, 11.5f, false, 80, 25},
        {"edge tiles a few pixels wide", 642, 387, 2.0f, false, 120, 30},
        {"thin lines with ids", 640, 520, 0.5f, true, 60, 25},
        {"see-through colours", 900, 600, 3.0f, false, 120, 25, 0x80C03010u, 0x1F2060F0u},
    };
    for (const Case &c : cases) {
        NewProject(QStringLiteral("untitled"), c.w, c.h, 50.8f);
        DisplayOption.CrackPathDrawSize = c.size;
        DisplayOption.showlineid = c.labels;
        DisplayOption.ColorLineBasic = c.basic;
        DisplayOption.ColorLineBorder = c.border;
        for (int i = 0; i < c.paths; ++i)
            AddCrackPath(RandomPath(c.w, c.h));
        // Tiles redrawn on several threads at once, and one after another.
        QImage layer(c.w, c.h, QImage::Format_ARGB32), inTurn(c.w, c.h, QImage::Format_ARGB32);
        TCrackLayer kept, keptInTurn;
        kept.SetThreads(6);
        keptInTurn.SetThreads(1);
        EXPECT_EQ(kept.Update(layer), layer.rect()) << c.what;
        keptInTurn.Update(inTurn);
        ExpectSameAsFullRedraw(layer, c.what, 0);
        for (int step = 1; step <= c.edits; ++step) {
            Edit(c.w, c.h);
            EXPECT_EQ(kept.Update(layer), keptInTurn.Update(inTurn)) << c.what << " at step " << step;
            ExpectSameAsFullRedraw(layer, c.what, step);
            EXPECT_TRUE(layer == inTurn) << c.what << ": threads and one thread differ at step " << step;
        }
    }
    SetDefaultDisplayOption();
}

TEST_F(CrackLayerTest, RedrawsOnlyWhatChanged)
{
    for (int i = 0; i < 200; ++i)
        AddCrackPath(RandomPath(2000, 2000));
    QImage layer(2000, 2000, QImage::Format_ARGB32);
    TCrackLayer kept;
    kept.Update(layer);
    const int tiles = kept.TilesRedrawn();
    EXPECT_EQ(tiles, 16 * 16);

    // Nothing shown changed: no tile, and a node's energy is not shown.
    CrackPaths.cp[5].pn[0].Energy = 7.0f;
    CrackPathsChanged();
    EXPECT_TRUE(kept.Update(layer).isNull());
    EXPECT_EQ(kept.TilesRedrawn(), 0);

    // A short path in one corner touches one tile.
    AddCrackPath(Straight({10, 10}, {40, 30}));
    EXPECT_EQ(kept.Update(layer), QRect(0, 0, 128, 128));
    EXPECT_EQ(kept.TilesRedrawn(), 1);

    // Only the last node of a three-node path moves, within its one tile.
    AddCrackPath(MakePath({{20, 20}, {60, 90}, {100, 40}}));
    kept.Update(layer);
    CrackPaths.cp[CrackPaths.ct - 1].pn[2].Pos = TPointF(104, 44);
    CrackPathsChanged();
    EXPECT_EQ(kept.Update(layer), QRect(0, 0, 128, 128));
    EXPECT_EQ(kept.TilesRedrawn(), 1);
    ExpectSameAsFullRedraw(layer, "after the last node moved", 0);

    // The picture changed elsewhere, or an option: everything again.
    layer.fill(0xFF123456u);
    kept.Update(layer);
    EXPECT_EQ(kept.TilesRedrawn(), tiles);
    ExpectSameAsFullRedraw(layer, "after an outside change", 0);
    DisplayOption.ColorLineBasic = 0xFF804020u;
    kept.Update(layer);
    EXPECT_EQ(kept.TilesRedrawn(), tiles);
    ExpectSameAsFullRedraw(layer, "after a colour change", 0);
    SetDefaultDisplayOption();

    // A resized picture is redrawn whole at its new size.
    layer = QImage(300, 200, QImage::Format_ARGB32);
    EXPECT_EQ(kept.Update(layer), layer.rect());
    ExpectSameAsFullRedraw(layer, "after a resize", 0);
}

// Every routine that changes the drawing moves its stamp; while the stamp
// stands still the layer reads no path (the tests' check mode aside).
TEST_F(CrackLayerTest, EveryChangeOfTheDrawingMovesItsStamp)
{
    for (int i = 0; i < 30; ++i)
        AddCrackPath(RandomPath(900, 700));
    const auto moves = [](const char *what, const std::function<void()> &change) {
        const uint64_t before = CrackPathsStamp;
        change();
        EXPECT_NE(CrackPathsStamp, before) << what;
    };
    moves("add", [&] { AddCrackPath(Straight({10, 10}, {400, 300})); });
    moves("delete one", [] { DeleteCrackPath(7); });
    moves("delete several", [] {
        std::vector<bool> doomed(12, false);
        doomed[5] = doomed[11] = true;
        DeleteCrackPaths(doomed);
    });
    moves("toggle", [] { ToggleCrackPathAt(CrackPaths.cp[6].pn[0].Pos, 10.0f); });
    moves("clear the selection", [] { ClearCrackPathSelection(); });
    moves("split", [] { SplitCrackPathAt(CrackPaths.cp[8], 0, CrackPaths.cp[8].pn[0].Pos); });
    moves("commit", [] { CommitCrackPath(Straight({5, 350}, {895, 350})); });
    const TcrackPathA bad[2] = {Straight({5, 20}, {895, 600}), InitCrackPath()};
    moves("a refused sequence taken back", [&] { EXPECT_FALSE(CommitCrackPathSequence(bad, 2)); });
    const QByteArray bytes = CrackPathsToBytes(CrackPaths);
    moves("read from bytes", [&] { CrackPathsFromBytes(CrackPaths, bytes); });
    moves("reset", [] { ResetCrackPaths(); });

    // A scratch drawing is not the drawing.
    auto scratch = std::make_unique<TCrackPathGroup>();
    const uint64_t before = CrackPathsStamp;
    CrackPathsFromBytes(*scratch, bytes);
    EXPECT_EQ(CrackPathsStamp, before);

    // Outside the check, a stamp that stands still is taken at its word.
    QImage layer(900, 700, QImage::Format_ARGB32);
    TCrackLayer kept;
    kept.Update(layer);
    CrackPathsStampCheck.On = false;
    CrackPaths.cp[0].Selected = true;  // the top border, in the picture
    EXPECT_TRUE(kept.Update(layer).isNull());
    CrackPathsChanged();
    EXPECT_FALSE(kept.Update(layer).isNull());
    ExpectSameAsFullRedraw(layer, "after the stamp moved", 0);
    CrackPathsStampCheck.On = true;
}

TEST_F(CrackLayerTest, BandedDrawingMatchesTheStraightDrawing)
{
    for (int i = 0; i < 150; ++i)
        AddCrackPath(RandomPath(1200, 900));
    struct Case {
        TPointF offset;
        float scale;
        int threads;
    };
    const Case cases[] = {{{0, 0}, 1.0f, 1}, {{0, 0}, 1.0f, 5}, {{-300, 120}, 2.0f, 3}, {{10, -20}, 0.5f, 0}};
    for (const Case &c : cases) {
        QImage banded(1000, 800, QImage::Format_ARGB32);
        QImage straight(1000, 800, QImage::Format_ARGB32);
        DrawCrackPathsBanded(banded, c.offset, c.scale, c.threads);
        DrawCrackPaths(straight, c.offset, c.scale);
        const TPixelDiff d = Compare(banded, straight);
        EXPECT_LE(d.worst, 1) << "scale " << c.scale << ", threads " << c.threads;
        EXPECT_EQ(d.solid, 0) << "scale " << c.scale << ", threads " << c.threads;
    }
}

}  // namespace
