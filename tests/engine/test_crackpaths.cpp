/*
 * Exercises the crack-path drawing kept in the global CrackPaths group: the four border paths of a
 * fresh drawing, adding, splitting, deleting and picking paths, the binary form written by
 * SaveCrackPaths and CrackPathsToBytes and read by LoadCrackPaths and CrackPathsFromBytes, the
 * digest of those bytes, and rendering. Tests edit the globals directly, starting from the
 * fixture's fresh drawing. The Snapshot helpers capture both the written bytes and fields the file
 * does not hold, so refused operations can be shown to leave the drawing untouched. The layout
 * relied on is a 4-byte path count, then per path a 14-byte header starting with the node count,
 * one 16-byte record (X, Y, Dir, Energy) per node and one zeroed record after the last node.
 */
#include "EngineTestSupport.h"
#include "FileSizeLimit.h"

#include "OOBasic2026.h"
#include "OODrawing.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace {

// Fixture on top of DrawingTest, adding helpers that name files inside tmp and write raw bytes to
// them.
class CrackPathsTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        // Restores default display options so a flag set by one test, such as showlineid in the
        // drawing test, cannot change what a later test draws.
        DisplayOption = TdisplayOption{};
    }
    // Builds a path inside tmp, so each file a test writes stays within that directory.
    QString file(const char *name) const { return tmp.filePath(QString::fromLatin1(name)); }
    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(name);
        // A fatal assertion here only returns from writeFile; the calling test carries on and its
        // load then sees a missing or stale file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Everything that a file holds or the loader derives, for "drawing unchanged" checks.
struct Snapshot {
    // The writer's output for the whole group, covering counts, ids, levels, marks and nodes.
    QByteArray bytes;
    int32_t ct;
    // Selection is not in the file and a load clears it, so it is captured on its own, here for
    // path 0.
    bool sel0;
    // BoundEx is not written either; a successful load recomputes it with a margin of 20, so
    // keeping path 3's shows whether a refused load still replaced it.
    TRectF boundEx3;
};
Snapshot Take()
{
    // CrackPathsToBytes throws TVectorFileError for a group holding a non-finite node, so a
    // snapshot is only taken while the drawing is writable.
    return {CrackPathsToBytes(CrackPaths), CrackPaths.ct, CrackPaths.cp[0].Selected, CrackPaths.cp[3].BoundEx};
}
void ExpectSame(const Snapshot &a, const Snapshot &b)
{
    EXPECT_EQ(a.ct, b.ct);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.sel0, b.sel0);
    // Compared bit for bit instead of with float equality, so values are matched exactly as
    // stored.
    EXPECT_EQ(std::memcmp(&a.boundEx3, &b.boundEx3, sizeof(TRectF)), 0);
}

void ExpectRect(const TRectF &r, float l, float t, float rr, float b)
{
    EXPECT_FLOAT_EQ(r.Left, l);
    EXPECT_FLOAT_EQ(r.Top, t);
    EXPECT_FLOAT_EQ(r.Right, rr);
    EXPECT_FLOAT_EQ(r.Bottom, b);
}

}  // namespace

// The fixture's drawing has its border 50 inside each edge of a 2000 by 2000 area, traced from the
// top-left corner as four two-node paths, each ending where the next begins.
TEST_F(CrackPathsTest, FreshDrawingHoldsTheFourBorderPaths)
{
    struct Row { float x0, y0, x1, y1; } const rows[4] = {
        {50, 50, 1950, 50}, {1950, 50, 1950, 1950}, {1950, 1950, 50, 1950}, {50, 1950, 50, 50}};
    ASSERT_EQ(CrackPaths.ct, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TcrackPathA &p = CrackPaths.cp[i];
        EXPECT_EQ(p.ct, 2);
        EXPECT_EQ(p.cpid, i);
        EXPECT_EQ(p.Level, 100);
        EXPECT_TRUE(p.IsBorder);
        EXPECT_FALSE(p.IsSingle);
        EXPECT_FALSE(p.Selected);
        EXPECT_EQ(p.pn[0].Pos.X, rows[i].x0);
        EXPECT_EQ(p.pn[0].Pos.Y, rows[i].y0);
        EXPECT_EQ(p.pn[1].Pos.X, rows[i].x1);
        EXPECT_EQ(p.pn[1].Pos.Y, rows[i].y1);
        // Exact bounds, no margin.
        ExpectRect(p.BoundEx, std::min(rows[i].x0, rows[i].x1), std::min(rows[i].y0, rows[i].y1),
                   std::max(rows[i].x0, rows[i].x1), std::max(rows[i].y0, rows[i].y1));
    }
    // The slot just past the count is empty, so nothing is left over beyond the four border paths.
    EXPECT_EQ(CrackPaths.cp[4].ct, 0);
}

TEST_F(CrackPathsTest, ResetClearsWorkingLinesAndMosaic)
{
    // Filled with an opaque colour so the check below can tell that reset cleared it to fully
    // transparent.
    BmpMosaic = QImage(8, 8, QImage::Format_ARGB32);
    BmpMosaic.fill(0xFF123456);
    WorkLine->cpcount = 5;
    WorkLine2->cpcount = 3;
    ASSERT_TRUE(AddCrackPath(MakePath({{0, 0}, {10, 10}})));
    // Counts set by hand rather than real content; the reset must zero them whatever they hold.
    SimplePaths.ct = 5;
    Regions.CT = 2;
    // Afterwards the group is back to the four border paths, and the path added above at index 4
    // is gone with its slot emptied.
    ResetCrackPaths();
    EXPECT_EQ(SimplePaths.ct, 0);  // the region unit's clearing, not the fallback
    EXPECT_EQ(Regions.CT, 0);
    EXPECT_EQ(BmpMosaic.pixel(3, 3), 0x00000000u);
    EXPECT_EQ(WorkLine->cpcount, 0);
    EXPECT_EQ(WorkLine2->cpcount, 0);
    EXPECT_EQ(CrackPaths.ct, 4);
    EXPECT_EQ(CrackPaths.cp[4].ct, 0);
}

TEST_F(CrackPathsTest, AddCrackPathSetsIdBoundsAndRefusesPastCapacity)
{
    // These nodes span x 100..300 and y 150..400; BoundEx widens each side by 20, giving 80..320
    // by 130..420.
    TcrackPathA p = MakePath({{100, 200}, {300, 150}, {250, 400}});
    // Selected, Level and cpid are set to show what AddCrackPath keeps: the level stays, the id
    // becomes the new index 4 and the selection is cleared.
    p.Selected = true;
    p.Level = 7;
    p.cpid = 99;
    ASSERT_TRUE(AddCrackPath(p));
    const TcrackPathA &a = CrackPaths.cp[4];
    EXPECT_EQ(a.cpid, 4);
    EXPECT_EQ(a.Level, 7);
    EXPECT_FALSE(a.Selected);
    ExpectRect(a.bound, 100, 150, 300, 400);
    ExpectRect(a.BoundEx, 80, 130, 320, 420);

    // Node counts the drawing cannot hold.
    TcrackPathA bad = MakePath({{1, 1}});
    EXPECT_FALSE(AddCrackPath(bad));
    // One node above MaxPathNodes is refused too; neither refusal adds a path, so the count stays
    // at five.
    bad.ct = MaxPathNodes + 1;
    EXPECT_FALSE(AddCrackPath(bad));
    EXPECT_EQ(CrackPaths.ct, 5);

    // A full group.
    for (int i = CrackPaths.ct; i < MaxCrackPaths; ++i)
        ASSERT_TRUE(AddCrackPath(MakePath({{float(i), 0}, {float(i), 5}})));
    // With the group at MaxCrackPaths paths, one more add must fail and leave bytes, count and the
    // fields outside the file as they were.
    const Snapshot before = Take();
    EXPECT_FALSE(AddCrackPath(MakePath({{1, 2}, {3, 4}})));
    ExpectSame(before, Take());
}

// The fresh drawing writes 4 + 4 * (14 + 16 * 3) = 252 bytes: two node records per path plus the
// zeroed record after them.
TEST_F(CrackPathsTest, SaveWritesTheFreshDrawingIn252BytesAndLoadsItBack)
{
    // Header fields given non-default values so the round trip proves each one is stored rather
    // than recomputed.
    CrackPaths.cp[1].IsSingle = true;
    CrackPaths.cp[1].Level = 7;
    CrackPaths.cp[2].cpid = 42;  // kept as stored, even when it is not the index
    // Selection set to show it is not saved; the loaded path comes back unselected.
    CrackPaths.cp[0].Selected = true;
    CrackPaths.cp[3].pn[0].Dir = 1.5f;
    CrackPaths.cp[3].pn[1].Energy = 1000.0f;
    // pn[2] lies past the two-node path; the writer still emits a record for that slot but fills
    // it with zeros, which the last 16 bytes confirm.
    CrackPaths.cp[3].pn[2].Pos = TPointF(7, 7);  // the slot after the last node
    const QString name = file("a.VLdata");
    SaveCrackPaths(CrackPaths, name);

    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 252);
    int32_t n;
    std::memcpy(&n, bytes.constData(), 4);
    EXPECT_EQ(n, 4);
    // The record after the last node of the last path is zeros.
    EXPECT_EQ(bytes.right(16), QByteArray(16, '\0'));

    // Loaded into a second group on the heap so CrackPaths stays as the reference.
    auto group = std::make_unique<TCrackPathGroup>();
    LoadCrackPaths(*group, name);
    ASSERT_EQ(group->ct, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TcrackPathA &a = CrackPaths.cp[i];
        const TcrackPathA &b = group->cp[i];
        EXPECT_EQ(b.ct, 2);
        EXPECT_EQ(b.cpid, a.cpid);
        EXPECT_EQ(b.Level, a.Level);
        EXPECT_EQ(b.IsBorder, a.IsBorder);
        EXPECT_EQ(b.IsSingle, a.IsSingle);
        EXPECT_FALSE(b.Selected);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(b.pn[k].Pos.X, a.pn[k].Pos.X);
            EXPECT_EQ(b.pn[k].Pos.Y, a.pn[k].Pos.Y);
            EXPECT_EQ(b.pn[k].Dir, a.pn[k].Dir);
            EXPECT_EQ(b.pn[k].Energy, a.pn[k].Energy);
        }
        // Loading recomputes bounds: bound is exact and BoundEx adds 20 on each side, even for
        // border paths whose fresh BoundEx had no margin.
        const TRectF r = CrackPathBounds(a);
        ExpectRect(b.bound, r.Left, r.Top, r.Right, r.Bottom);
        ExpectRect(b.BoundEx, r.Left - 20, r.Top - 20, r.Right + 20, r.Bottom + 20);
    }
    EXPECT_EQ(group->cp[2].cpid, 42);
    EXPECT_TRUE(group->cp[1].IsSingle);
    EXPECT_EQ(group->cp[1].Level, 7);
    // Equal bytes both ways mean ids, levels, marks and every node came back unchanged.
    EXPECT_EQ(CrackPathsToBytes(*group), CrackPathsToBytes(CrackPaths));
}

TEST_F(CrackPathsTest, LoadAcceptsAnEmptyDrawingAndTrailingBytes)
{
    const QString name = file("b.VLdata");
    // A count of zero and nothing after it, which loads as an empty group.
    writeFile(name, QByteArray(4, '\0'));
    LoadCrackPaths(CrackPaths, name);
    EXPECT_EQ(CrackPaths.ct, 0);

    // Rebuilds the fresh drawing that the empty load above cleared.
    NewProject(QStringLiteral("p"), 2000, 2000, 50.8f);
    const QByteArray fresh = CrackPathsToBytes(CrackPaths);
    // Bytes after the last counted path are ignored, not refused.
    writeFile(name, fresh + QByteArray("junk after the last path"));
    ResetCrackPaths();
    // ct is zeroed after the reset so four paths afterwards can only come from the file.
    CrackPaths.ct = 0;
    LoadCrackPaths(CrackPaths, name);
    EXPECT_EQ(CrackPaths.ct, 4);
    EXPECT_EQ(CrackPathsToBytes(CrackPaths), fresh);
}

TEST_F(CrackPathsTest, MalformedFilesAreRefusedAndTheDrawingStays)
{
    // A fifth path of three nodes adds 14 + 16 * 4 bytes to the fresh 252.
    ASSERT_TRUE(AddCrackPath(MakePath({{300, 300}, {400, 300}, {400, 500}})));
    // Set so Snapshot would notice a refused load that still cleared the selection.
    CrackPaths.cp[0].Selected = true;
    const QByteArray good = CrackPathsToBytes(CrackPaths);  // 5 paths
    ASSERT_EQ(good.size(), 252 + 14 + 16 * 4);

    // withInt(0, v) replaces the path count and withInt(4, v) path 0's node count; good.left(252)
    // keeps the count of 5 but holds only four paths' bytes.
    const auto withInt = [&](int at, int32_t v) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // For the float cases, 4 + 14 is the first node's X, + 4 its Y, + 12 its Energy, and 4 + 14 +
    // 16 + 8 is the second node's Dir.
    const auto withFloat = [&](int at, float v) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // Path 0 starts at byte 4; its node count is its first field, its first node at 4 + 14.
    struct Case { const char *what; QByteArray bytes; bool write; } const cases[] = {
        {"missing file", {}, false},
        {"empty file", QByteArray(), true},
        {"three bytes", QByteArray(3, '\0'), true},
        {"truncated in a node", good.left(good.size() - 1), true},
        {"truncated in a path header", good.left(4 + 10), true},
        {"one path fewer than counted", good.left(252), true},
        {"huge count", withInt(0, 10001), true},
        {"int max count", withInt(0, 0x7FFFFFFF), true},
        {"negative count", withInt(0, -1), true},
        {"node count 1", withInt(4, 1), true},
        {"node count 201", withInt(4, 201), true},
        {"node count negative", withInt(4, -5), true},
        {"NaN position", withFloat(4 + 14, std::nanf("")), true},
        {"infinite position", withFloat(4 + 14 + 4, INFINITY), true},
        {"NaN direction", withFloat(4 + 14 + 16 + 8, std::nanf("")), true},
        {"infinite energy", withFloat(4 + 14 + 12, -INFINITY), true},
    };
    // Each case first removes the file and then rewrites it unless the case is a missing file, so
    // no case sees the bytes of the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = file("bad.VLdata");
        QFile::remove(name);
        if (c.write)
            writeFile(name, c.bytes);
        const Snapshot before = Take();
        bool refused = false;
        try {
            LoadCrackPaths(CrackPaths, name);
        } catch (const TVectorFileError &e) {
            refused = true;
            // Each refusal names the file in its message.
            EXPECT_TRUE(e.message.contains(name)) << e.message.toStdString();
        }
        EXPECT_TRUE(refused);
        // Count, bytes, selection and bounds must match the snapshot, so nothing from a bad file
        // may be applied before its fault is found.
        ExpectSame(before, Take());
    }
}

TEST_F(CrackPathsTest, SaveToAFullTargetSaysWhyAndKeepsTheOldFile)
{
    const QString name = file("full.VLdata");
    const QByteArray old = CrackPathsToBytes(CrackPaths);
    writeFile(name, old);
    // Forty three-node paths add 40 * 78 = 3120 bytes, well past the 2048-byte limit set below.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(AddCrackPath(MakePath({{100.0f + i, 100}, {100.0f + i, 900}, {200.0f + i, 900}})));
    const Snapshot before = Take();
    ASSERT_GT(before.bytes.size(), 2048);
    QString message;
    {
        // Scoped to this block, so the reads that follow run without the limit.
        const FileSizeLimit limit(2048);
        try {
            SaveCrackPaths(CrackPaths, name);
        } catch (const TVectorFileError &e) {
            message = e.message;
        }
    }
    // The message must carry the system's text for EFBIG rather than a generic unknown-error text.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1String("Unknown error"))) << message.toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file still holds the earlier bytes, so a save cut short by the size limit leaves no
    // partial file.
    EXPECT_EQ(f.readAll(), old);
    ExpectSame(before, Take());
}

// Nodes that are not numbers never enter a drawing, so no file holds them;
// levels read from a file stop at the largest Int32 instead of overflowing.
TEST_F(CrackPathsTest, NonFiniteNodesAreRefusedEverywhere)
{
    const float nan = std::nanf(""), inf = INFINITY;
    struct Row { const char *what; Tpathnode node; } const rows[] = {
        {"x", {{nan, 5}, 0, 0}},  {"y", {{5, -inf}, 0, 0}},
        {"direction", {{5, 5}, nan, 0}}, {"energy", {{5, 5}, 0, inf}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Only the middle node is replaced, so the refusal comes from that node's own values and
        // not from the endpoints.
        TcrackPathA p = MakePath({{300, 300}, {400, 300}, {400, 500}});
        p.pn[1] = r.node;
        const Snapshot before = Take();
        EXPECT_FALSE(AddCrackPath(p));
        ExpectSame(before, Take());
        // A node set in place (as no command does) is refused by the writer, not written.
        ASSERT_TRUE(AddCrackPath(MakePath({{300, 300}, {400, 300}})));
        // Written straight into the stored path, bypassing the check in AddCrackPath.
        CrackPaths.cp[CrackPaths.ct - 1].pn[1] = r.node;
        EXPECT_THROW(CrackPathsToBytes(CrackPaths), TVectorFileError);
        const QString name = file("nan.VLdata");
        QFile::remove(name);
        // Saving is refused before any file is created, as the next line checks.
        EXPECT_THROW(SaveCrackPaths(CrackPaths, name), TVectorFileError);
        EXPECT_FALSE(QFile::exists(name));
        // Removes the path again so the next row starts from the four border paths.
        DeleteCrackPath(CrackPaths.ct - 1);
    }
    // A crossing point that is not a number cuts nothing.
    TcrackPathA p = MakePath({{300, 300}, {400, 300}});
    EXPECT_FALSE(SplitCrackPathAt(p, 0, TPointF(nan, 300)));
    EXPECT_EQ(p.ct, 2);
}

TEST_F(CrackPathsTest, LevelsSaturateWhenCut)
{
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    // Ordinary levels, negative ones included, step by one; the largest Int32 stays put instead of
    // wrapping to the smallest.
    struct Row { int32_t level, next; } const rows[] = {{0, 1}, {-5, -4}, {top - 1, top}, {top, top}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.level);
        EXPECT_EQ(NextLevel(r.level), r.next);
        TcrackPathA p = MakePath({{300, 300}, {400, 300}, {500, 300}});
        p.Level = r.level;
        EXPECT_EQ(SubCrackPath(p, 0, 1).Level, r.next);
        // Cutting the first segment at (350, 300) raises p's own level and appends a new path at
        // the end of the group, both to the next level.
        ASSERT_TRUE(SplitCrackPathAt(p, 0, TPointF(350, 300)));
        EXPECT_EQ(p.Level, r.next);
        EXPECT_EQ(CrackPaths.cp[CrackPaths.ct - 1].Level, r.next);
    }
}

// Whatever the edits, what the writer writes the reader reads back to the same bytes.
TEST_F(CrackPathsTest, EveryDrawingTheEditsMakeSavesAndLoadsBack)
{
    const float nan = std::nanf(""), inf = INFINITY;
    auto group = std::make_unique<TCrackPathGroup>();
    // Fixed seed, so a failing round replays the same edits.
    std::mt19937 rng(16);
    // Most values are whole numbers below 2000; one in eight is scaled by a power of two from
    // 2^-100 to 2^99, and one in eight is plus or minus 3.0e38, near the float limit.
    const auto coord = [&]() -> float {
        switch (rng() % 8) {
        case 0: return std::ldexp(float(rng() % 1000) - 500.0f, int(rng() % 200) - 100);  // tiny to huge
        case 1: return float(rng() % 2) ? 3.0e38f : -3.0e38f;
        default: return float(rng() % 2000);
        }
    };
    // One value in six is NaN, an infinity or 1e30; the rest are angles from 0.00 to 6.27.
    const auto dir = [&]() -> float {
        const float odd[] = {nan, inf, -inf, 1e30f};
        return rng() % 6 == 0 ? odd[rng() % 4] : float(rng() % 628) / 100.0f;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const int32_t c = CrackPaths.ct;
        // Edits may be refused and their results are ignored; only the round trip below is
        // checked.
        switch (rng() % 6) {
        case 0:
            CommitCrackPath(MakePath({{coord(), coord()}, {coord(), coord()}, {coord(), coord()}}));
            break;
        case 1:
            AddCrackPath(GrowCrackPath({coord(), coord()}, int32_t(rng()), c, dir(), 500.0f));
            break;
        case 2:
            if (c > 0) {
                TcrackPathA &p = CrackPaths.cp[rng() % c];
                // Half the time the level is the largest Int32, so splits often reach the
                // saturating case.
                p.Level = rng() % 2 ? std::numeric_limits<int32_t>::max() : int32_t(rng());
                // The segment index is below ct - 1, so it names an existing segment; one crossing
                // in five has a NaN y, which must cut nothing.
                SplitCrackPathAt(p, int32_t(rng() % std::max(p.ct - 1, 1)), {coord(), rng() % 5 ? coord() : nan});
            }
            break;
        case 3:
            if (c > 0)
                AddCrackPath(SubCrackPath(CrackPaths.cp[rng() % c], 0, 1));
            break;
        case 4:
            if (c > 0)
                DeleteCrackPath(int32_t(rng() % c));
            break;
        default: {
            TcrackPathA p = MakePath({{coord(), coord()}, {coord(), coord()}});
            p.pn[rng() % 2].Dir = dir();
            p.pn[rng() % 2].Energy = dir();
            AddCrackPath(p);
        }
        }
        // Whatever the edits left must write, read and rewrite to the same bytes without throwing.
        QByteArray bytes;
        ASSERT_NO_THROW(bytes = CrackPathsToBytes(CrackPaths));
        ASSERT_NO_THROW(CrackPathsFromBytes(*group, bytes));
        ASSERT_EQ(CrackPathsToBytes(*group), bytes);
    }
}

TEST_F(CrackPathsTest, SaveToAnUnwritablePlaceThrowsAndKeepsTheDrawing)
{
    const Snapshot before = Take();
    // The folders do not exist inside tmp, so the file cannot be opened and the save throws.
    EXPECT_THROW(SaveCrackPaths(CrackPaths, file("no/such/folder/x.VLdata")), TVectorFileError);
    ExpectSame(before, Take());
}

TEST_F(CrackPathsTest, LinePickerSkipsFreshBorderButNotLoadedOne)
{
    // Two units below the top border line at y = 50, inside the pick radius of 10.
    const TPointF onTop(1000, 52);
    // The fresh top border is not picked here; its BoundEx is exact and has zero height at y = 50.
    ToggleCrackPathAt(onTop, 10.0f);
    EXPECT_FALSE(CrackPaths.cp[0].Selected);

    const QString name = file("c.VLdata");
    SaveCrackPaths(CrackPaths, name);
    LoadCrackPaths(CrackPaths, name);
    // After the save and load the same path has BoundEx with the 20 margin, and the same point now
    // picks it and none of the other borders.
    ToggleCrackPathAt(onTop, 10.0f);
    EXPECT_TRUE(CrackPaths.cp[0].Selected);
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(CrackPaths.cp[i].Selected);
    // A second toggle at the same point deselects it.
    ToggleCrackPathAt(onTop, 10.0f);
    EXPECT_FALSE(CrackPaths.cp[0].Selected);

    // Two paths near the point both flip, each once.
    ASSERT_TRUE(AddCrackPath(MakePath({{500, 500}, {600, 500}, {600, 600}})));
    ASSERT_TRUE(AddCrackPath(MakePath({{500, 505}, {600, 505}})));
    // (599, 502) is 2 from path 4's first segment, 1 from its second and 3 from path 5; each path
    // flips once, not once per segment in reach.
    ToggleCrackPathAt(TPointF(599, 502), 10.0f);
    EXPECT_TRUE(CrackPaths.cp[4].Selected);
    EXPECT_TRUE(CrackPaths.cp[5].Selected);
    ClearCrackPathSelection();
    EXPECT_FALSE(CrackPaths.cp[4].Selected);
    EXPECT_FALSE(CrackPaths.cp[5].Selected);
}

TEST_F(CrackPathsTest, LinePickerReachesStrictlyBelowTenPixels)
{
    ASSERT_TRUE(AddCrackPath(MakePath({{300, 1000}, {1700, 1000}})));
    const int32_t k = CrackPaths.ct - 1;
    struct Row { float away; bool selected; } const rows[] = {{9.9f, true}, {10.0f, false}, {15.0f, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.away);
        ClearCrackPathSelection();
        // The point's distance to the line equals away; 9.9 picks and exactly 10 does not, so only
        // distances strictly below the radius count.
        ToggleCrackPathAt(TPointF(1000, 1000 + r.away), 10.0f);
        EXPECT_EQ(CrackPaths.cp[k].Selected, r.selected);
    }
}

TEST_F(CrackPathsTest, PointSegmentDistanceCases)
{
    struct Row { TPointF a, b, p; double d; } const rows[] = {
        {{0, 0}, {10, 0}, {5, 3}, 3.0},   // beside the middle
        {{0, 0}, {10, 0}, {-3, 4}, 5.0},  // before A
        {{0, 0}, {10, 0}, {13, 4}, 5.0},  // past B
        {{2, 2}, {2, 2}, {5, 6}, 5.0},    // a point segment
    };
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(PointSegmentDistance(r.a, r.b, r.p), r.d);
}

TEST_F(CrackPathsTest, SnapTargetIsStrictlyCloserThan20)
{
    struct Row { float x, y; bool found; } const rows[] = {
        {70.0f, 50.0f, false}, {69.99f, 50.0f, true}, {50.0f, 70.0f, false}, {50.0f, 69.99f, true}};
    for (const Row &r : rows) {
        // x + y tells the four rows apart in the trace.
        SCOPED_TRACE(r.x + r.y);
        // Each point lies 20 or 19.99 from the corner (50, 50) shared by the first and last border
        // paths; exactly 20 is not found.
        const TpointSearchResult s = FindCrackPathEndNear(r.x, r.y);
        EXPECT_EQ(s.Found, r.found);
        if (s.Found) {
            EXPECT_EQ(s.P.X, 50.0f);
            EXPECT_EQ(s.P.Y, 50.0f);
        }
    }
    // With no paths there is no end to find.
    CrackPaths.ct = 0;
    EXPECT_FALSE(FindCrackPathEndNear(50, 50).Found);
}

TEST_F(CrackPathsTest, ListCrackPathsNearUsesStrictDistanceAndStraightLength)
{
    ASSERT_TRUE(AddCrackPath(MakePath({{500, 500}, {580, 500}})));               // 4
    ASSERT_TRUE(AddCrackPath(MakePath({{800, 800}, {900, 850}, {800, 800}})));  // 5, closed
    TStringListSink sink;
    // (540, 500) lies on path 4 itself yet is not listed, so nearness is measured to the path's
    // ends, and exactly 40 does not count.
    ListCrackPathsNear(TPointF(540, 500), sink, 40.0f);  // exactly 40 from both ends
    EXPECT_TRUE(sink.lines.isEmpty());

    // 10 from the closed path's ends; its reported length is the straight distance from first to
    // last node, 0 for a closed path.
    ListCrackPathsNear(TPointF(810, 800), sink, 40.0f);
    ASSERT_EQ(sink.lines.size(), 1);
    // Numbers are formatted with the system locale, 8 decimals and no group separator, so the
    // expected text is built the same way.
    QLocale loc = QLocale::system();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString z = loc.toString(0.0, 'f', 8), e = loc.toString(800.0, 'f', 8);
    EXPECT_EQ(sink.lines[0], QStringLiteral("ID 5 Length %1  P0 %2-%2, P1 %2 - %2").arg(z, e));

    // 35 from path 4's end at (580, 500); its straight length is 80.
    ListCrackPathsNear(TPointF(545, 500), sink, 40.0f);  // appends, does not clear
    ASSERT_EQ(sink.lines.size(), 2);
    EXPECT_TRUE(sink.lines[1].startsWith(QStringLiteral("ID 4 Length ") + loc.toString(80.0, 'f', 8)));
}

TEST_F(CrackPathsTest, DeletingRenumbersTheLaterPaths)
{
    ASSERT_TRUE(AddCrackPath(MakePath({{100, 100}, {200, 100}})));
    ASSERT_TRUE(AddCrackPath(MakePath({{300, 100}, {400, 100}})));
    ASSERT_EQ(CrackPaths.ct, 6);
    // Path 2 is the bottom border; the paths after it each move down one slot and take their new
    // index as cpid.
    DeleteCrackPath(2);
    ASSERT_EQ(CrackPaths.ct, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CrackPaths.cp[i].cpid, i);
    EXPECT_EQ(CrackPaths.cp[2].pn[0].Pos.Y, 1950.0f);  // old path 3
    EXPECT_EQ(CrackPaths.cp[4].pn[0].Pos.X, 300.0f);
    EXPECT_EQ(CrackPaths.cp[5].ct, 0);  // freed slot emptied
    DeleteCrackPath(5);                 // out of range: nothing
    DeleteCrackPath(-1);
    EXPECT_EQ(CrackPaths.ct, 5);
}

// Deleting many paths in one pass leaves exactly what deleting them one at a
// time from the highest index down leaves: order, ids, freed slots emptied.
TEST_F(CrackPathsTest, DeletingManyAtOnceMatchesOneAtATime)
{
    struct Case {
        const char *what;
        std::vector<int> doomed;  // indexes of the 10-path drawing below
        size_t flags;             // length of the flag list
    };
    const Case cases[] = {
        {"none", {}, 10},
        {"the first", {0}, 10},
        {"the last", {9}, 10},
        {"every other", {1, 3, 5, 7, 9}, 10},
        {"a run in the middle", {3, 4, 5}, 10},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {"a short flag list leaves the rest", {2}, 4},
        {"an empty flag list", {}, 0},
    };
    // Six added paths make ten with the border.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(AddCrackPath(MakePath({{float(100 + i), 100}, {200, float(300 + i)}, {250, 400}})));
    CrackPaths.cp[1].cpid = 77;  // ids from a file need not be indexes
    CrackPaths.cp[8].cpid = -3;
    // A selected path among those that shift, so its flag must move with it.
    CrackPaths.cp[8].Selected = true;
    // Groups are far too large for the stack: copied in place.
    auto before = std::make_unique<TCrackPathGroup>();
    auto expected = std::make_unique<TCrackPathGroup>();
    *before = CrackPaths;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bool> flags(c.flags, false);
        for (int i : c.doomed)
            flags[size_t(i)] = true;
        // Expected result built by single deletes from the highest index down, so no index is
        // shifted before it is used.
        CrackPaths = *before;
        for (int i = int(flags.size()) - 1; i >= 0; --i)
            if (flags[size_t(i)])
                DeleteCrackPath(i);
        *expected = CrackPaths;
        CrackPaths = *before;

        // A flag list shorter than the group leaves the paths past its end in place.
        DeleteCrackPaths(flags);
        ASSERT_EQ(CrackPaths.ct, expected->ct);
        // All ten slots are compared byte for byte, emptied ones included.
        EXPECT_EQ(std::memcmp(CrackPaths.cp, expected->cp, sizeof(TcrackPathA) * 10), 0);
    }
}

// The whole-record writer gives the bytes of the field-by-field one.
TEST_F(CrackPathsTest, WholeRecordsGiveTheSameBytesAsFieldByField)
{
    // Fractions, a large and a tiny magnitude and -0.0, all of which must come out bit-identical.
    ASSERT_TRUE(AddCrackPath(MakePath({{1.5f, -2.25f}, {3e7f, 1e-30f}, {-0.0f, 5}})));
    TcrackPathA full = InitCrackPath();
    // A path of MaxPathNodes nodes, so it writes 201 records with the zeroed one after its nodes.
    for (int k = 0; k < MaxPathNodes; ++k)
        full.pn[full.ct++] = Tpathnode{{float(k), float(-k)}, float(k) * 0.1f, 1000.0f};
    ASSERT_TRUE(AddCrackPath(full));
    CrackPaths.cp[4].pn[3].Pos = TPointF(9, 9);  // the slot after the last node holds something
    CrackPaths.cp[4].IsSingle = true;
    CrackPaths.cp[5].Level = -7;
    const QByteArray bytes = CrackPathsToBytes(CrackPaths);
    EXPECT_EQ(bytes, CrackPathsToBytesByField(CrackPaths));
    // 252 for the fresh drawing, 14 + 16 * 4 for the three-node path and 14 + 16 * 201 for the
    // full one.
    EXPECT_EQ(bytes.size(), 252 + 14 + 16 * 4 + 14 + 16 * 201);

    auto group = std::make_unique<TCrackPathGroup>();
    CrackPathsFromBytes(*group, bytes);
    EXPECT_EQ(CrackPathsToBytes(*group), bytes);
    EXPECT_EQ(group->cp[5].pn[199].Energy, 1000.0f);
    EXPECT_EQ(group->cp[4].pn[3].Pos.X, 0.0f);  // the extra record is not kept
}

// The digest stands for the file bytes: the same for drawings that write the
// same bytes, another for a change of any field the file holds, and refused
// where the file is.
TEST_F(CrackPathsTest, DigestFollowsTheFileBytes)
{
    // More paths than one block of the digest's threads.
    std::mt19937 rng(5);
    // Random three-node paths, 704 in all with the border.
    for (int i = 0; i < 700; ++i) {
        const float x = float(rng() % 1900), y = float(rng() % 1900);
        ASSERT_TRUE(AddCrackPath(MakePath({{x, y}, {x + 30, y + 7}, {x + 9, y + 40}})));
    }
    auto base = std::make_unique<TCrackPathGroup>();
    *base = CrackPaths;
    // Digest of the unchanged copy; each case then changes one field of a fresh copy of it.
    const TDigest d0 = CrackPathsDigest(*base);
    struct Case {
        const char *what;
        std::function<void(TCrackPathGroup &)> change;
        bool shows;
    };
    const Case cases[] = {
        {"a node moved", [](TCrackPathGroup &g) { g.cp[600].pn[1].Pos.X += 0.5f; }, true},
        {"a direction", [](TCrackPathGroup &g) { g.cp[9].pn[2].Dir = 1.0f; }, true},
        {"an energy", [](TCrackPathGroup &g) { g.cp[300].pn[0].Energy = 3.0f; }, true},
        {"minus zero", [](TCrackPathGroup &g) { g.cp[4].pn[0].Dir = -0.0f; }, true},
        {"a level", [](TCrackPathGroup &g) { g.cp[7].Level = 4; }, true},
        {"an id", [](TCrackPathGroup &g) { g.cp[450].cpid = 3; }, true},
        {"a border mark", [](TCrackPathGroup &g) { g.cp[5].IsBorder = true; }, true},
        {"a single mark", [](TCrackPathGroup &g) { g.cp[699].IsSingle = true; }, true},
        {"a node fewer", [](TCrackPathGroup &g) { g.cp[20].ct = 2; }, true},
        {"a path fewer", [](TCrackPathGroup &g) { g.ct -= 1; }, true},
        {"two paths swapped", [](TCrackPathGroup &g) { std::swap(g.cp[10], g.cp[11]); }, true},
        {"a selection", [](TCrackPathGroup &g) { g.cp[8].Selected = true; }, false},
        {"the bounds", [](TCrackPathGroup &g) { g.cp[8].BoundEx = TRectF(0, 0, 1, 1); }, false},
        {"a slot past the nodes", [](TCrackPathGroup &g) { g.cp[8].pn[5].Pos = TPointF(1, 1); }, false},
    };
    auto g = std::make_unique<TCrackPathGroup>();
    // Minus zero counts as a change, so both digest and bytes follow the stored bits rather than
    // float equality.
    for (const Case &c : cases) {
        *g = *base;
        c.change(*g);
        // The digest differs exactly when the written bytes differ, which the next line checks for
        // the same case.
        EXPECT_EQ(CrackPathsDigest(*g) != d0, c.shows) << c.what;
        EXPECT_EQ(CrackPathsToBytes(*g) != CrackPathsToBytes(*base), c.shows) << c.what;
    }
    *g = *base;
    g->cp[500].pn[1].Pos.Y = std::numeric_limits<float>::quiet_NaN();
    // A non-finite node is refused, as the writer refuses it.
    EXPECT_THROW(CrackPathsDigest(*g), TVectorFileError);
    g->ct = MaxCrackPaths + 1;
    // So is a count past MaxCrackPaths.
    EXPECT_THROW(CrackPathsDigest(*g), TVectorFileError);
}

TEST_F(CrackPathsTest, LabelPoints)
{
    const TcrackPathA two = MakePath({{0, 0}, {10, 20}});
    const TcrackPathA three = MakePath({{0, 0}, {5, 5}, {10, 0}});
    const TcrackPathA four = MakePath({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    struct Row { const TcrackPathA *p; float x, y; } const rows[] = {
        {&two, 5, 10}, {&three, 5, 5}, {&four, 2, 2}};
    for (const Row &r : rows) {
        // Two nodes give the midpoint of the segment; three and four nodes give the node at index
        // ct / 2, here (5, 5) and (2, 2).
        const TPointF l = CrackPathLabelPoint(*r.p);
        EXPECT_EQ(l.X, r.x);
        EXPECT_EQ(l.Y, r.y);
    }
}

TEST_F(CrackPathsTest, DrawingUsesTheColourThatWins)
{
    NewProject(QStringLiteral("small"), 200, 200, 50.8f);  // border 50..150
    ASSERT_TRUE(AddCrackPath(MakePath({{80, 100}, {120, 100}})));
    CrackPaths.cp[4].IsSingle = true;
    ASSERT_TRUE(AddCrackPath(MakePath({{80, 120}, {120, 120}})));
    CrackPaths.cp[0].Selected = true;  // selected and border

    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(0xFFFFFFFF);
    // The image is cleared to transparent and each path drawn in one colour, selected taking
    // precedence over border.
    DrawCrackPaths(img, TPointF(0, 0), 1.0f);
    EXPECT_EQ(img.pixel(100, 10), 0x00000000u);   // cleared, transparent
    // One row above the border line at y = 50, so the line covers more than that single row.
    EXPECT_EQ(img.pixel(100, 49), 0xFF00FF00u);   // selected wins over border
    EXPECT_EQ(img.pixel(149, 100), 0xFF191970u);  // border
    EXPECT_EQ(img.pixel(100, 99), 0xFFEE82EEu);   // single head
    EXPECT_EQ(img.pixel(100, 119), 0xFF000000u);  // basic

    // Offset, then scale: the top border lands at y = (50 + 10) * 2.
    DrawCrackPaths(img, TPointF(0, 10), 2.0f);
    // Offset then scale maps the top border to y = 120; row 119 lies on that line, while row 100
    // stays clear.
    EXPECT_EQ(img.pixel(190, 119), 0xFF00FF00u);
    EXPECT_EQ(img.pixel(190, 100), 0x00000000u);

    // Ids in black over the label point of path 4 (100, 100).
    DisplayOption.showlineid = true;
    DrawCrackPaths(img, TPointF(0, 0), 1.0f);
    // The window spans y 90 to 109, away from the basic black path at y = 120, and the single path
    // through y = 100 is not black, so black pixels there come from the drawn id.
    int black = 0;
    for (int y = 90; y < 110; ++y)
        for (int x = 80; x < 120; ++x)
            black += img.pixel(x, y) == 0xFF000000u;
    EXPECT_GT(black, 5);
}
