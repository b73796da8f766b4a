/*
 * Keeps the drawing as one global group of crack paths and offers the operations on it: adding,
 * deleting, picking and splitting paths, growing a random crack until it meets the drawing, and
 * committing a path, which cuts every path it crosses and the new path itself at each crossing.
 * Every function here that edits CrackPaths calls CrackPathsChanged afterwards. Commits search for
 * all crossings first, check that the pieces fit, and only then add and split. Files hold a path
 * count and then one head and node records per path. Loading checks the whole byte array before
 * any slot is written. DrawCrackPaths paints every path into a QImage.
 */
#include "ooGlassCrack.h"

#include "ByteIO.h"
#include "FileBytes.h"
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "Random.h"
#include "Threads.h"
#include "ooDataBridge.h"
#include "UserLocale.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The slots cp hold the paths, and ct counts those in use at the front. Most code here clamps ct
// to 0..MaxCrackPaths before looping over the slots.
TCrackPathGroup CrackPaths;
TglassParam GlassParam;
uint64_t CrackPathsStamp = 0;
TStampCheck CrackPathsStampCheck;

// Stand-in until the region-tracing unit is linked; its definition wins.
__attribute__((weak)) void ClearRegionGroups() {}

namespace {

// Node count clamped to the slots, so a damaged count never reads past them.
inline int32_t UsedNodes(const TcrackPathA &Path)
{
    // A damaged count of, say, -3 becomes 0, so loops over the nodes run no times.
    return std::clamp<int32_t>(Path.ct, 0, MaxPathNodes);
}

// The first and last node of a path; false for a path without nodes.
inline bool PathEnds(const TcrackPathA &Path, TPointF &First, TPointF &Last)
{
    const int32_t nodes = UsedNodes(Path);
    if (nodes < 1)
        return false;
    First = Path.pn[0].Pos;
    Last = Path.pn[nodes - 1].Pos;
    return true;
}

QColor ToQColor(TAlphaColor C)
{
    return QColor::fromRgba(C);
}

[[noreturn]] void Refuse(const QString &Why)
{
    throw TVectorFileError{Why};
}

}  // namespace

void ResetCrackPaths()
{
    if (WorkLine)
        WorkLine->clear();
    if (WorkLine2)
        WorkLine2->clear();
    // Clears to transparent only when the mosaic has pixels; a null image is left alone.
    if (!BmpMosaic.isNull())
        BmpMosaic.fill(0x00000000);

    // Every slot is blanked, not only the ones in use, so no stale path lingers past ct.
    const TcrackPathA empty = InitCrackPath();
    std::fill(std::begin(CrackPaths.cp), std::end(CrackPaths.cp), empty);

    // The border sits 50 px inside each edge. For a width of 1000 the right side lies at x = 950.
    // The corner list repeats its first point, so corner i + 1 closes the loop for i = 3.
    const float w = float(Prjcfg.WidthPx - 50);
    const float h = float(Prjcfg.HeightPx - 50);
    const TPointF corners[5] = {{50.0f, 50.0f}, {w, 50.0f}, {w, h}, {50.0f, h}, {50.0f, 50.0f}};
    // Four two-node border paths with ids 0 to 3 and Level 100, one for each side.
    for (int i = 0; i < 4; ++i) {
        TcrackPathA &p = CrackPaths.cp[i];
        p.pn[0].Pos = corners[i];
        p.pn[1].Pos = corners[i + 1];
        p.ct = 2;
        p.Level = 100;
        p.cpid = i;
        p.IsBorder = true;
        // No margin here: the line picker cannot catch the border.
        p.BoundEx = CrackPathBounds(p);
    }

    // With ct at 4, the next path added gets index and id 4.
    CrackPaths.ct = 4;
    CrackPathsChanged();
    // The region groups are cleared after the paths; the weak default definition does nothing.
    ClearRegionGroups();
}

TcrackPathA InitCrackPath()
{
    // Value-initialisation already zeroes every node and box; the assignments below repeat the
    // zeros for the named fields.
    TcrackPathA p{};
    p.ct = 0;
    p.Level = 0;
    p.cpid = 0;
    p.IsBorder = false;
    p.IsSingle = false;
    p.Selected = false;
    return p;
}

static bool NodeFinite(const Tpathnode &N)
{
    // A node counts only when its position, direction and energy are all finite.
    return std::isfinite(N.Pos.X) && std::isfinite(N.Pos.Y) && std::isfinite(N.Dir) && std::isfinite(N.Energy);
}

bool CrackPathNodesFinite(const TcrackPathA &Path)
{
    const int32_t n = std::clamp<int32_t>(Path.ct, 0, MaxPathNodes);
    return std::all_of(Path.pn, Path.pn + n, NodeFinite);
}

// Saturates instead of overflowing: a path at INT32_MAX stays there when split again.
int32_t NextLevel(int32_t Level) { return Level < std::numeric_limits<int32_t>::max() ? Level + 1 : Level; }

bool AddCrackPath(const TcrackPathA &Path)
{
    // Refuses when every slot is taken or the count is damaged.
    if (CrackPaths.ct < 0 || CrackPaths.ct >= MaxCrackPaths)
        return false;
    if (Path.ct < 2 || Path.ct > MaxPathNodes)
        return false;
    // A node that is not a number would make a drawing that no file can hold.
    if (!CrackPathNodesFinite(Path))
        return false;
    const int32_t ix = CrackPaths.ct;
    TcrackPathA &slot = CrackPaths.cp[ix];
    slot = Path;  // Path may not alias a slot at or past ct, so this copy is safe
    // The id is the slot index. The exact box goes into bound, and BoundEx is that box Grown by
    // 20, the box ToggleCrackPathAt tests first. A copied path comes in unselected.
    slot.cpid = ix;
    slot.bound = CrackPathBounds(slot);
    slot.BoundEx = slot.bound.Grown(20.0f);
    slot.Selected = false;
    CrackPaths.ct = ix + 1;
    CrackPathsChanged();
    return true;
}

void DeleteCrackPath(int32_t Index)
{
    // A bad index or a damaged count leaves the drawing as it is and sends no change notice.
    if (Index < 0 || Index >= CrackPaths.ct || CrackPaths.ct > MaxCrackPaths)
        return;
    // Later paths move down one slot and take their new index as id. Deleting index 2 of 5 moves
    // paths 3 and 4 to slots 2 and 3.
    for (int32_t i = Index + 1; i < CrackPaths.ct; ++i) {
        CrackPaths.cp[i - 1] = CrackPaths.cp[i];
        CrackPaths.cp[i - 1].cpid = i - 1;
    }
    // The slot left free at the end is blanked.
    CrackPaths.cp[CrackPaths.ct - 1] = InitCrackPath();
    CrackPaths.ct -= 1;
    CrackPathsChanged();
}

void DeleteCrackPaths(const std::vector<bool> &Doomed)
{
    const int32_t n = CrackPaths.ct;
    if (n < 0 || n > MaxCrackPaths)
        return;
    // Only flags below both the path count and MaxCrackPaths are read. With 10 paths and 6 flags,
    // paths 6 to 9 are always kept.
    const int32_t last = std::min<int32_t>(n, int32_t(std::min<size_t>(Doomed.size(), size_t(MaxCrackPaths))));
    int32_t first = 0;
    // When no flag is set the function returns before any notice of change.
    while (first < last && !Doomed[size_t(first)])
        ++first;
    if (first == last)
        return;
    // Paths before the first deleted one keep their ids untouched, as they
    // would when deleted one at a time; every later survivor moves and is renumbered.
    int32_t out = first;
    // Compaction in place: out never passes i, so a copy never overwrites a path not yet read.
    // With flags {F,T,F,T}, path 2 moves to slot 1 and ct becomes 2.
    for (int32_t i = first; i < n; ++i) {
        if (i < last && Doomed[size_t(i)])
            continue;
        if (out != i)
            CrackPaths.cp[out] = CrackPaths.cp[i];
        CrackPaths.cp[out].cpid = out;
        ++out;
    }
    // The vacated slots from out up to the old count are blanked.
    std::fill(CrackPaths.cp + out, CrackPaths.cp + n, InitCrackPath());
    CrackPaths.ct = out;
    CrackPathsChanged();
}

// Returns the box from the minimum to the maximum node coordinates, widened node by node from the
// first. A path without nodes gives an all-zero box.
TRectF CrackPathBounds(const TcrackPathA &Path)
{
    const int32_t n = UsedNodes(Path);
    if (n < 1)
        return TRectF(0, 0, 0, 0);
    TRectF r(Path.pn[0].Pos.X, Path.pn[0].Pos.Y, Path.pn[0].Pos.X, Path.pn[0].Pos.Y);
    for (int32_t k = 1; k < n; ++k) {
        const TPointF q = Path.pn[k].Pos;
        r.Left = std::min(r.Left, q.X);
        r.Top = std::min(r.Top, q.Y);
        r.Right = std::max(r.Right, q.X);
        r.Bottom = std::max(r.Bottom, q.Y);
    }
    return r;
}

void ClearCrackPathSelection()
{
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i)
        CrackPaths.cp[i].Selected = false;
    CrackPathsChanged();
}

// Flips each path that has a segment closer than Distance to P, at most once per path because of
// the break. Overlapping paths near P therefore all flip, each with its own change notice.
void ToggleCrackPathAt(TPointF P, float Distance)
{
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i) {
        TcrackPathA &path = CrackPaths.cp[i];
        // The BoundEx test skips most paths without measuring any segment.
        if (!path.BoundEx.Contains(P))
            continue;
        const int32_t nodes = UsedNodes(path);
        for (int32_t j = 0; j + 1 < nodes; ++j) {
            if (PointSegmentDistance(path.pn[j].Pos, path.pn[j + 1].Pos, P) < Distance) {
                path.Selected = !path.Selected;
                CrackPathsChanged();
                break;
            }
        }
    }
}

// Projects P onto AB in double precision and clamps the parameter to [0, 1]. For A(0,0), B(10,0)
// and P(15,3), t = 1.5 picks B, giving hypot(5,3) ≈ 5.83. A zero-length segment measures to A.
double PointSegmentDistance(TPointF A, TPointF B, TPointF P)
{
    const double ax = A.X, ay = A.Y;
    const double dx = double(B.X) - ax, dy = double(B.Y) - ay;
    const double px = P.X, py = P.Y;
    const double l = dx * dx + dy * dy;
    if (l == 0.0)
        return std::hypot(px - ax, py - ay);
    const double t = ((px - ax) * dx + (py - ay) * dy) / l;
    double nx, ny;
    if (t <= 0.0) {
        nx = ax;
        ny = ay;
    } else if (t >= 1.0) {
        nx = B.X;
        ny = B.Y;
    } else {
        nx = ax + t * dx;
        ny = ay + t * dy;
    }
    return std::hypot(px - nx, py - ny);
}

// Returns the first path end, in index order and first end before last, that lies within 20 of (X,
// Y). When none does, r comes back as constructed.
TpointSearchResult FindCrackPathEndNear(float X, float Y)
{
    TpointSearchResult r;
    const TPointF q(X, Y);
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i) {
        TPointF ends[2];
        if (!PathEnds(CrackPaths.cp[i], ends[0], ends[1]))
            continue;
        for (const TPointF &e : ends) {
            if (SingleDistance(e, q) < 20.0f) {
                r.Found = true;
                r.P = e;
                return r;
            }
        }
    }
    return r;
}

// Writes one line for each path with either end nearer than Distance. The line gives the slot
// index (not cpid), the straight distance between the ends and the ends' coordinates.
void ListCrackPathsNear(TPointF P, TLineSink &Memo, float Distance)
{
    // The user's decimal mark, but no digit grouping, as the plain format has none.
    const QLocale loc = UserLocale();
    // Fixed notation with 8 decimals in the user's locale.
    const auto num = [&loc](float v) { return loc.toString(double(v), 'f', 8); };

    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i) {
        TPointF p0, p1;
        if (!PathEnds(CrackPaths.cp[i], p0, p1))
            continue;
        if (SingleDistance(p0, P) < Distance || SingleDistance(p1, P) < Distance) {
            Memo.Append(QStringLiteral("ID %1 Length %2  P0 %3-%4, P1 %5 - %6")
                            .arg(loc.toString(i), num(SingleDistance(p0, p1)), num(p0.X), num(p0.Y),
                                 num(p1.X), num(p1.Y)));
        }
    }
}

namespace {

// A path record on file: a 14-byte head, then c + 1 node records laid out as
// Tpathnode is in memory (on a little-endian machine, byte for byte).
static_assert(std::endian::native == std::endian::little, "node records are copied as they lie in memory");
// The node record on file is Pos.X, Pos.Y, Dir and Energy, 4 bytes each in that order. This lets
// whole node arrays be copied with memcpy and still match the field-by-field writer's order.
static_assert(offsetof(Tpathnode, Pos) == 0 && offsetof(TPointF, X) == 0 && offsetof(TPointF, Y) == 4 &&
              offsetof(Tpathnode, Dir) == 8 && offsetof(Tpathnode, Energy) == 12);
// The head holds ct, Level and cpid as 4-byte integers, then one byte each for IsBorder and
// IsSingle.
constexpr qsizetype PathHeadBytes = 14;
constexpr qsizetype NodeBytes = sizeof(Tpathnode);

// The file's size for Group; refuses a group or a path outside the capacities.
qsizetype CheckedFileSize(const TCrackPathGroup &Group)
{
    // A bad path count is refused before any path is looked at.
    if (Group.ct < 0 || Group.ct > MaxCrackPaths)
        Refuse(QStringLiteral("The drawing holds %1 paths, more than the %2 a file can hold.")
                   .arg(Group.ct)
                   .arg(MaxCrackPaths));
    // Four bytes for the count, then 14 + NodeBytes × (ct + 1) per path, so a 3-node path takes 14
    // + 4 × NodeBytes. Every path is checked on the way, so the first bad one is the one named.
    qsizetype size = 4;
    for (int32_t i = 0; i < Group.ct; ++i) {
        const TcrackPathA &p = Group.cp[i];
        if (p.ct < 2 || p.ct > MaxPathNodes)
            Refuse(QStringLiteral("Path %1 has %2 nodes; a path needs 2 to %3.")
                       .arg(i)
                       .arg(p.ct)
                       .arg(MaxPathNodes));
        if (!CrackPathNodesFinite(p))
            Refuse(QStringLiteral("Path %1 has a node that is not a number.").arg(i));
        size += PathHeadBytes + NodeBytes * (p.ct + 1);
    }
    return size;
}

void PathHead(const TcrackPathA &p, char (&Head)[PathHeadBytes])
{
    // Native byte order, which the static_assert above pins to little-endian.
    std::memcpy(Head, &p.ct, 4);
    std::memcpy(Head + 4, &p.Level, 4);
    std::memcpy(Head + 8, &p.cpid, 4);
    Head[12] = p.IsBorder ? 1 : 0;
    Head[13] = p.IsSingle ? 1 : 0;
}

}  // namespace

QByteArray CrackPathsToBytes(const TCrackPathGroup &Group)
{
    // CheckedFileSize throws before any allocation. The uninitialised buffer is filled completely:
    // count, heads, nodes and one zeroed record per path add up to exactly the checked size.
    QByteArray data(CheckedFileSize(Group), Qt::Uninitialized);
    char *o = data.data();
    const auto put = [&o](const void *v, size_t n) {
        std::memcpy(o, v, n);
        o += n;
    };
    put(&Group.ct, 4);
    for (int32_t i = 0; i < Group.ct; ++i) {
        const TcrackPathA &p = Group.cp[i];
        char head[PathHeadBytes];
        PathHead(p, head);
        put(head, sizeof head);
        // The ct nodes in use are copied as they lie in memory.
        put(p.pn, size_t(NodeBytes) * size_t(p.ct));
        // One record more than the nodes in use; the extra one is written as zeros.
        std::memset(o, 0, size_t(NodeBytes));
        o += NodeBytes;
    }
    return data;
}

// Digests the same heads and used nodes as the file, though not the zero records, so two groups
// that save alike digest alike. Paths go in blocks of 256 (600 paths make 3 blocks), and each
// block is digested alone. The final digest takes n and the block digests in block order, so it
// does not depend on which thread ran which block.
TDigest CrackPathsDigest(const TCrackPathGroup &Group)
{
    // A bad count makes CheckedFileSize throw here, before any block is formed.
    if (Group.ct < 0 || Group.ct > MaxCrackPaths)
        CheckedFileSize(Group);  // refuses it
    // Blocks of paths digested side by side, then the blocks' digests in order.
    constexpr int32_t Block = 256;
    const int32_t n = Group.ct;
    const int32_t blocks = (n + Block - 1) / Block;
    std::vector<TDigest> parts(static_cast<size_t>(blocks));
    std::atomic<int32_t> next{0};
    std::atomic<bool> unwritable{false};
    OnThreads(std::min(blocks, ThreadCount(0, 8)), [&](int) {
        // The shared counter hands each block to exactly one thread, and each thread writes only
        // its own slot in parts.
        for (int32_t b = next++; b < blocks; b = next++) {
            TDigester d;
            for (int32_t i = b * Block; i < std::min(n, (b + 1) * Block); ++i) {
                const TcrackPathA &p = Group.cp[i];
                // A bad path ends its block early and raises the flag. After the threads finish,
                // CheckedFileSize scans from path 0 and throws for the first bad path.
                if (p.ct < 2 || p.ct > MaxPathNodes || !CrackPathNodesFinite(p)) {
                    unwritable = true;
                    break;
                }
                char head[PathHeadBytes];
                PathHead(p, head);
                d.Add(head, sizeof head);
                d.Add(p.pn, size_t(NodeBytes) * size_t(p.ct));
            }
            parts[size_t(b)] = d.Result();
        }
    });
    if (unwritable)
        CheckedFileSize(Group);  // refuses it, naming the first path at fault
    TDigester all;
    all.AddValue(n);
    all.Add(parts.data(), parts.size() * sizeof(TDigest));
    return all.Result();
}

// Builds the same record layout as CrackPathsToBytes one field at a time through TByteWriter, with
// a blank node as each path's extra record.
QByteArray CrackPathsToBytesByField(const TCrackPathGroup &Group)
{
    TByteWriter w;
    // CheckedFileSize both refuses a bad group and gives the exact size to reserve.
    w.data.reserve(CheckedFileSize(Group));
    w.put<int32_t>(Group.ct);
    const Tpathnode blank{};
    for (int32_t i = 0; i < Group.ct; ++i) {
        const TcrackPathA &p = Group.cp[i];
        w.put<int32_t>(p.ct);
        w.put<int32_t>(p.Level);
        w.put<int32_t>(p.cpid);
        w.put<uint8_t>(p.IsBorder ? 1 : 0);
        w.put<uint8_t>(p.IsSingle ? 1 : 0);
        for (int32_t k = 0; k <= p.ct; ++k) {
            const Tpathnode &nd = k < p.ct ? p.pn[k] : blank;
            w.put<float>(nd.Pos.X);
            w.put<float>(nd.Pos.Y);
            w.put<float>(nd.Dir);
            w.put<float>(nd.Energy);
        }
    }
    return w.data;
}

// Walks the bytes path by path and throws TVectorFileError with a message for the first problem
// found. Otherwise it returns the path count. Only the used nodes are checked; the extra record is
// stepped over unread.
int32_t CheckCrackPathBytes(const QByteArray &Data)
{
    TByteReader r(Data);
    // The length is checked before the first read, so a short file gets this message rather than a
    // failed read.
    if (Data.size() < 4)
        Refuse(QStringLiteral("The file is empty or too short to hold a path count."));
    const int32_t n = r.get<int32_t>();
    if (n < 0 || n > MaxCrackPaths)
        Refuse(QStringLiteral("The file announces %1 paths; a drawing holds 0 to %2.")
                   .arg(n)
                   .arg(MaxCrackPaths));

    for (int32_t i = 0; i < n; ++i) {
        char head[PathHeadBytes];
        if (!r.read(head, PathHeadBytes))
            Refuse(QStringLiteral("The file ends inside path %1.").arg(i));
        int32_t ct;
        std::memcpy(&ct, head, 4);
        // ct is bounded before it sizes anything, so NodeBytes × (ct + 1) cannot overflow.
        if (ct < 2 || ct > MaxPathNodes)
            Refuse(QStringLiteral("Path %1 announces %2 nodes; a path holds 2 to %3.")
                       .arg(i)
                       .arg(ct)
                       .arg(MaxPathNodes));
        // The nodes in use, then the record after the last node, which carries nothing.
        if (r.remaining() < NodeBytes * (ct + 1))
            Refuse(QStringLiteral("The file ends inside the nodes of path %1.").arg(i));
        // Nodes are read in place from the array; the reader moves past them only afterwards, with
        // skip.
        const char *nodes = Data.constData() + r.position();
        for (int32_t k = 0; k < ct; ++k) {
            Tpathnode nd;
            // Each node is copied out with memcpy, so the data's alignment does not matter.
            std::memcpy(&nd, nodes + k * NodeBytes, NodeBytes);
            // Position is tested first so that its message is the more specific one.
            if (!std::isfinite(nd.Pos.X) || !std::isfinite(nd.Pos.Y))
                Refuse(QStringLiteral("Node %1 of path %2 has no valid position.").arg(k).arg(i));
            if (!NodeFinite(nd))
                Refuse(QStringLiteral("Node %1 of path %2 has no valid direction or energy.").arg(k).arg(i));
        }
        r.skip(NodeBytes * (ct + 1));
    }
    // Bytes after the last path are ignored.
    return n;
}

namespace {
// The paths of bytes that CheckCrackPathBytes accepted, copied straight in.
void UseCheckedCrackPaths(TCrackPathGroup &Group, const QByteArray &Data)
{
    // No bounds are checked here. The counts and lengths must already have passed
    // CheckCrackPathBytes.
    int32_t n;
    std::memcpy(&n, Data.constData(), 4);
    const char *at = Data.constData() + 4;
    for (int32_t i = 0; i < n; ++i) {
        TcrackPathA &p = Group.cp[i];
        std::memcpy(&p.ct, at, 4);
        std::memcpy(&p.Level, at + 4, 4);
        // cpid is taken from the file as it stands and not renumbered, so after a load ids follow
        // the file, not the slot indexes.
        std::memcpy(&p.cpid, at + 8, 4);
        p.IsBorder = at[12] != 0;
        p.IsSingle = at[13] != 0;
        at += PathHeadBytes;
        std::memcpy(p.pn, at, size_t(NodeBytes) * size_t(p.ct));
        // The node slots past the count stay zero.
        std::memset(static_cast<void *>(p.pn + p.ct), 0, sizeof(Tpathnode) * size_t(MaxPathNodes - p.ct));
        // Steps past the used nodes and the one extra record.
        at += NodeBytes * (p.ct + 1);
        // Boxes are not stored on file; they are rebuilt here exactly as AddCrackPath builds them.
        p.bound = CrackPathBounds(p);
        p.BoundEx = p.bound.Grown(20.0f);
        p.Selected = false;
    }
    // Slots from n upwards keep whatever they held before the load.
    Group.ct = n;
    // Only the global drawing gets a change notice; a scratch group does not.
    if (&Group == &CrackPaths)
        CrackPathsChanged();
}
}  // namespace

void CrackPathsFromBytes(TCrackPathGroup &Group, const QByteArray &Data)
{
    // The whole file is checked before the drawing is touched, so a refused
    // file changes nothing. (A separate scratch drawing would cost a second
    // copy of every path and, at full size, tens of megabytes of fresh memory.)
    CheckCrackPathBytes(Data);
    UseCheckedCrackPaths(Group, Data);
}

void SaveCrackPaths(const TCrackPathGroup &Group, const QString &FileName)
{
    // CrackPathsToBytes throws for a group that cannot be written before the file is touched. A
    // write failure's message is thrown as it comes.
    const QString failed = WriteFileBytes(FileName, CrackPathsToBytes(Group));
    if (!failed.isEmpty())
        Refuse(failed);
}

QByteArray ReadCrackPathFile(const QString &FileName)
{
    // Largest file a full drawing can make; anything longer is not read whole.
    constexpr qint64 MaxFileSize = 4 + qint64(MaxCrackPaths) * (14 + 16 * (MaxPathNodes + 1));
    QByteArray bytes;
    const QString failed = ReadFileBytes(FileName, MaxFileSize, bytes);
    if (!failed.isEmpty())
        Refuse(failed);
    // The check's message is wrapped with the file name; the bytes are returned only after they
    // pass.
    try {
        CheckCrackPathBytes(bytes);
    } catch (const TVectorFileError &e) {
        Refuse(QStringLiteral("\"%1\" is not a usable vector drawing. %2").arg(FileName, e.message));
    }
    return bytes;
}

void LoadCrackPaths(TCrackPathGroup &Group, const QString &FileName)
{
    // The bytes arrive already checked by ReadCrackPathFile, which is what UseCheckedCrackPaths
    // relies on.
    UseCheckedCrackPaths(Group, ReadCrackPathFile(FileName));
}

// Clears to transparent and paints the paths in index order, so later paths cover earlier ones. A
// null image is left untouched.
void DrawCrackPaths(QImage &Bmp, TPointF Offset, float Scale)
{
    if (Bmp.isNull())
        return;
    Bmp.fill(0x00000000);
    QPainter canvas(&Bmp);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    const int32_t n = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    for (int32_t i = 0; i < n; ++i)
        DrawCrackPath(canvas, CrackPaths.cp[i], Offset, Scale);
    canvas.end();
}

// Paths of 1 or 2 nodes are labelled at the midpoint of their ends. Longer ones use node n/2: for
// 5 nodes that is node 2, and for 4 nodes also node 2.
TPointF CrackPathLabelPoint(const TcrackPathA &Path)
{
    const int32_t n = UsedNodes(Path);
    if (n < 1)
        return TPointF();
    if (n < 3)
        return TPointF((Path.pn[0].Pos.X + Path.pn[n - 1].Pos.X) * 0.5f,
                       (Path.pn[0].Pos.Y + Path.pn[n - 1].Pos.Y) * 0.5f);
    return Path.pn[n / 2].Pos;
}

// Later tests override earlier ones, so selected beats border, border beats single-head, and
// single-head beats basic.
TAlphaColor CrackPathColour(const TcrackPathA &Path)
{
    TAlphaColor colour = DisplayOption.ColorLineBasic;
    if (Path.IsSingle)
        colour = DisplayOption.ColorLineSingleHead;
    if (Path.IsBorder)
        colour = DisplayOption.ColorLineBorder;
    if (Path.Selected)
        colour = DisplayOption.ColorLineSelected;
    return colour;
}

void DrawCrackPath(QPainter &Canvas, const TcrackPathA &Path, TPointF Offset, float Scale)
{
    const int32_t n = UsedNodes(Path);
    if (n < 1)
        return;
    // Maps a drawing point as (q + Offset) × Scale. Point (10, 20) with Offset (5, 0) and Scale 2
    // lands at (30, 40).
    const auto map = [&](TPointF q) {
        return QPointF(double((q.X + Offset.X) * Scale), double((q.Y + Offset.Y) * Scale));
    };

    const QPointF s = map(CrackPathLabelPoint(Path));
    // The label is centred in a 40 × 20 box around the label point; TextDontClip lets longer ids
    // spill out of it.
    const QRectF labelRect(QPointF(s.x() - 20, s.y() - 10), QPointF(s.x() + 20, s.y() + 10));

    const TAlphaColor colour = CrackPathColour(Path);
    // save and restore leave the caller's painter as it was for the next path.
    Canvas.save();
    Canvas.setOpacity(1.0);
    Canvas.setBrush(Qt::NoBrush);
    QPen pen(ToQColor(colour), double(DisplayOption.CrackPathDrawSize), Qt::SolidLine, Qt::FlatCap,
             Qt::MiterJoin);
    Canvas.setPen(pen);
    for (int32_t j = 0; j + 1 < n; ++j)
        Canvas.drawLine(map(Path.pn[j].Pos), map(Path.pn[j + 1].Pos));

    if (DisplayOption.showlineid) {
        QFont font = Canvas.font();
        font.setPixelSize(20);
        Canvas.setFont(font);
        Canvas.setPen(ToQColor(0xFF000000));
        Canvas.drawText(labelRect, Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine,
                        QString::number(Path.cpid));
    }

    // The same colour, at half the line width, draws a circle of radius 5 around each end node.
    pen.setColor(ToQColor(colour));
    pen.setWidthF(double(DisplayOption.CrackPathDrawSize) / 2.0);
    Canvas.setPen(pen);
    Canvas.drawEllipse(map(Path.pn[0].Pos), 5.0, 5.0);
    Canvas.drawEllipse(map(Path.pn[n - 1].Pos), 5.0, 5.0);
    Canvas.restore();
}

// ---- Crossings, splitting and crack growth ----

T2DLine Make2DLine(TPointF A, TPointF B)
{
    return T2DLine{A, B};
}

// Refuses degenerate segments and segments that share an exact end, so paths joined end to end
// never count as crossing. Otherwise L2 is rotated into L1's frame and must have its ends on
// opposite sides of the axis. For L1 (0,0)–(10,0) and L2 (5,−2)–(5,3), t = 5 and P = (5,0).
bool SegmentIntersection(const T2DLine &L1, const T2DLine &L2, TPointF &P)
{
    const TPointF a1 = L1.P1, a2 = L1.P2, b1 = L2.P1, b2 = L2.P2;
    const auto same = [](TPointF u, TPointF v) { return u.X == v.X && u.Y == v.Y; };
    if (same(a1, a2) || same(b1, b2))
        return false;
    if (same(a1, b1) || same(a2, b1) || same(a1, b2) || same(a2, b2))
        return false;

    // In the frame of L1: origin at its start, L1 along the positive X axis.
    const float ax = float(double(a2.X) - double(a1.X));
    const float ay = float(double(a2.Y) - double(a1.Y));
    const float b1x0 = float(double(b1.X) - double(a1.X));
    const float b1y0 = float(double(b1.Y) - double(a1.Y));
    const float b2x0 = float(double(b2.X) - double(a1.X));
    const float b2y0 = float(double(b2.Y) - double(a1.Y));
    const double len = std::sqrt(double(ax) * ax + double(ay) * ay);
    if (!(len > 0.0))
        return false;
    // c and s are the cosine and sine of L1's angle, used to rotate L2's ends.
    const double c = ax / len;
    const double s = ay / len;
    const float b1x = float(b1x0 * c + b1y0 * s);
    const float b1y = float(b1y0 * c - b1x0 * s);
    const float b2x = float(b2x0 * c + b2y0 * s);
    const float b2y = float(b2y0 * c - b2x0 * s);

    // An end on L1's line counts as the non-negative side.
    if (b1y < 0 && b2y < 0)
        return false;
    if (b1y >= 0 && b2y >= 0)
        return false;
    // The X where L2 meets L1's line, interpolated between L2's two rotated ends.
    const double t = b2x + (double(b1x) - double(b2x)) * double(b2y) / (double(b2y) - double(b1y));
    if (!(t >= 0.0 && t <= len))  // also refuses a NaN from damaged input
        return false;
    P = TPointF(float(a1.X + t * c), float(a1.Y + t * s));
    return true;
}

namespace {

TintercheckResult Crossing(const TcrackPathA &Path1, int32_t I, int32_t J, const TcrackPathA &Path2,
                           int32_t m, TPointF P, float d1)
{
    // Records both sides of a crossing. Each side keeps its segment's node indexes and the
    // distance from that segment's start node to P.
    TintercheckResult r;
    r.cp1id = Path1.cpid;
    r.cp1p1 = I;
    r.cp1p2 = J;
    r.cp2id = Path2.cpid;
    r.cp2p1 = m;
    r.cp2p2 = m + 1;
    r.p = P;
    r.distanceCP[0] = d1;
    r.distanceCP[1] = SingleDistance(Path2.pn[m].Pos, P);
    return r;
}

// Fills R with the crossings of Path1's segment I..J with Path2, in segment
// order, skipping the segments m for which SkipSegment(m) holds. When R holds
// MaxIntercheck it is marked TooMany and handed to Full, which empties it to
// go on or returns false to stop.
template <typename Skip, typename OnFull>
void ScanCrossings(TicrsArray &R, const TcrackPathA &Path1, int32_t I, int32_t J, const TcrackPathA &Path2,
                   Skip SkipSegment, OnFull Full)
{
    const int32_t n2 = UsedNodes(Path2);
    if (n2 < 2)
        return;
    const T2DLine l2 = Make2DLine(Path1.pn[I].Pos, Path1.pn[J].Pos);
    for (int32_t m = 0; m + 1 < n2; ++m) {
        if (SkipSegment(m))
            continue;
        TPointF p;
        if (!SegmentIntersection(Make2DLine(Path2.pn[m].Pos, Path2.pn[m + 1].Pos), l2, p))
            continue;
        // distanceCP[0] measures from Path1's node I, which later orders crossings along Path1.
        R.icr[R.ct++] = Crossing(Path1, I, J, Path2, m, p, SingleDistance(Path1.pn[I].Pos, p));
        if (R.ct == MaxIntercheck) {
            R.TooMany = true;
            if (!Full())
                return;
        }
    }
}

// Appends every crossing of Path1's segment I..J with Path2 to Out, in
// batches of at most MaxIntercheck.
template <typename Skip>
void CollectAllCrossings(std::vector<TCrossingBatch> &Out, const TcrackPathA &Path1, int32_t I, int32_t J,
                         const TcrackPathA &Path2, int32_t PathIndex, Skip SkipSegment)
{
    // Each full batch is copied to Out and the batch restarted, so Out lists crossings in Path2's
    // segment order. A final partial batch is kept only when it holds something.
    TCrossingBatch b;
    b.PathIndex = PathIndex;
    ScanCrossings(b.R, Path1, I, J, Path2, SkipSegment, [&] {
        Out.push_back(b);
        b.R = TicrsArray{};
        return true;
    });
    if (b.R.ct > 0)
        Out.push_back(b);
}

// True when the two boxes lie apart by more than the rounding of the
// crossing test can bridge, so no segment inside one can cross one inside
// the other. NaN or infinite coordinates never count as apart.
inline bool FarApart(const TRectF &a, const TRectF &b)
{
    // The margin grows with the largest coordinate: near 1000 it is 1e-5 × 1001 ≈ 0.01. A NaN
    // makes every comparison false, and an infinity makes the margin infinite; in both cases the
    // boxes never count as apart.
    const float big = std::max({std::fabs(a.Left), std::fabs(a.Top), std::fabs(a.Right), std::fabs(a.Bottom),
                                std::fabs(b.Left), std::fabs(b.Top), std::fabs(b.Right), std::fabs(b.Bottom)});
    const double margin = 1e-5 * (1.0 + double(big));
    return double(a.Right) + margin < b.Left || double(b.Right) + margin < a.Left ||
           double(a.Bottom) + margin < b.Top || double(b.Bottom) + margin < a.Top;
}

inline TRectF SegmentBox(TPointF A, TPointF B)
{
    return TRectF(std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y));
}

// The selection sort of a crossing list: stable enough for the cuts, and the
// order the drawing's numbering depends on.
template <typename Key>
void SelectionSort(TintercheckResult *A, int32_t Count, Key KeyOf)
{
    // Orders by segment index, then by distance from the segment's start: the order along the
    // path.
    const auto less = [&](const TintercheckResult &x, const TintercheckResult &y) {
        const auto kx = KeyOf(x), ky = KeyOf(y);
        return kx.first < ky.first || (kx.first == ky.first && kx.second < ky.second);
    };
    // A swap happens only on a strict less. Each pass scans every remaining entry, so the cost
    // grows with the square of Count.
    for (int32_t i = 0; i + 1 < Count; ++i) {
        int32_t m = i;
        for (int32_t k = i + 1; k < Count; ++k)
            if (less(A[k], A[m]))
                m = k;
        if (less(A[m], A[i]))
            std::swap(A[i], A[m]);
    }
}

inline std::pair<int32_t, float> KeyPath1(const TintercheckResult &r) { return {r.cp1p1, r.distanceCP[0]}; }
inline std::pair<int32_t, float> KeyPath2(const TintercheckResult &r) { return {r.cp2p1, r.distanceCP[1]}; }

// Node indexes of a segment that lie inside the node slots.
inline bool NodeSlots(int32_t I, int32_t J)
{
    return I >= 0 && J >= 0 && I < MaxPathNodes && J < MaxPathNodes;
}

inline int32_t UsedCrossings(const TicrsArray &A)
{
    // A damaged count sorts nothing when negative and at most MaxIntercheck + 1 entries otherwise.
    return std::clamp<int32_t>(A.ct, 0, MaxIntercheck + 1);
}

}  // namespace

// Stops at the first full array, which is then marked TooMany. Segment indexes outside the node
// slots give an empty result.
TicrsArray CollectIntersections(const TcrackPathA &Path1, const TcrackPathA &Path2, int32_t I, int32_t J)
{
    TicrsArray r;
    if (!NodeSlots(I, J))
        return r;
    ScanCrossings(r, Path1, I, J, Path2, [](int32_t) { return false; }, [] { return false; });
    return r;
}

void SortIntercheckByPath1(TicrsArray &A)
{
    SelectionSort(A.icr, UsedCrossings(A), KeyPath1);
}

void SortIntercheckByPath2(TicrsArray &A)
{
    SelectionSort(A.icr, UsedCrossings(A), KeyPath2);
}

void SwapIntercheck(TicrsArray &A, int32_t I, int32_t J)
{
    // Accepts indexes 0 to MaxIntercheck inclusive and ignores any others.
    if (I < 0 || J < 0 || I > MaxIntercheck || J > MaxIntercheck)
        return;
    std::swap(A.icr[I], A.icr[J]);
}

// Copies nodes From to To, held to the slots, into a fresh path one Level deeper that keeps
// IsBorder. From 3 to 6 gives 4 nodes; To below From gives none.
TcrackPathA SubCrackPath(const TcrackPathA &Path, int32_t From, int32_t To)
{
    TcrackPathA r = InitCrackPath();
    From = std::max<int32_t>(From, 0);
    To = std::min<int32_t>(To, MaxPathNodes - 1);
    for (int32_t k = From; k <= To; ++k)
        r.pn[k - From] = Path.pn[k];
    r.ct = To >= From ? To - From + 1 : 0;
    r.Level = NextLevel(Path.Level);
    r.IsBorder = Path.IsBorder;
    return r;
}

// Cuts segment Index..Index+1 at P. For 5 nodes and Index 1, the tail is P, n2, n3, n4, appended
// at the end with a new id. Path keeps n0, n1, P. Both pieces go one Level deeper.
bool SplitCrackPathAt(TcrackPathA &Path, int32_t Index, TPointF P)
{
    if (Path.ct < 2 || Path.ct > MaxPathNodes || Index < 0 || Index > Path.ct - 2)
        return false;
    if (!std::isfinite(P.X) || !std::isfinite(P.Y))
        return false;
    // Room is checked before the tail is built, so a full drawing leaves Path unchanged.
    if (CrackPaths.ct < 0 || CrackPaths.ct >= MaxCrackPaths)
        return false;
    TcrackPathA tail = SubCrackPath(Path, Index, Path.ct - 1);
    tail.pn[0].Pos = P;
    // The tail goes in first; if AddCrackPath refuses it, Path is left whole.
    if (!AddCrackPath(tail))
        return false;
    Path.ct = Index + 2;
    Path.pn[Index + 1].Pos = P;
    Path.Level = NextLevel(Path.Level);
    CrackPathsChanged();  // Path is, as a rule, one of the drawing's
    return true;
}

// Tests Path1's segment I..J against each segment of Path2. Each crossing found overwrites R, so R
// ends with the one on Path2's highest-numbered crossing segment. Both distances are measured from
// Path1's node I. With no crossing, cp2id stays −1.
bool FirstIntersection(const TcrackPathA &Path1, const TcrackPathA &Path2, int32_t I, int32_t J,
                       TintercheckResult &R)
{
    R.cp2id = -1;
    bool found = false;
    const int32_t n2 = UsedNodes(Path2);
    if (n2 < 2 || !NodeSlots(I, J))
        return false;
    const T2DLine l1 = Make2DLine(Path1.pn[I].Pos, Path1.pn[J].Pos);
    for (int32_t m = 0; m + 1 < n2; ++m) {
        TPointF p;
        if (!SegmentIntersection(l1, Make2DLine(Path2.pn[m].Pos, Path2.pn[m + 1].Pos), p))
            continue;
        const float d = SingleDistance(Path1.pn[I].Pos, p);
        R = Crossing(Path1, I, J, Path2, m, p, d);
        R.distanceCP[1] = d;
        found = true;
    }
    return found;
}

// Grows one step at a time from Start. Each step turns the last direction by RandG(crackDirM,
// CrackDirS), takes a RandG length and adds an energy of Limit × RandG(1, 0.5) / 100. A step that
// crosses the drawing ends at the crossing nearest to where the step began.
TcrackPathA GrowCrackPath(TPointF Start, int32_t Level, int32_t Id, float Dir, float Limit)
{
    TcrackPathA path = InitCrackPath();
    path.pn[0].Pos = Start;
    path.pn[0].Dir = Dir;
    path.pn[0].Energy = 0.0f;
    path.Level = Level;
    path.cpid = Id;
    path.IsBorder = false;

    // The drawing does not change while the crack grows: take its bounds once.
    const int32_t paths = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    std::vector<TRectF> bounds(static_cast<size_t>(paths));
    for (int32_t j = 0; j < paths; ++j)
        bounds[size_t(j)] = CrackPathBounds(CrackPaths.cp[j]);

    double total = 0.0;
    int32_t i = 0;
    for (;;) {
        // from and to are different node slots, so writing to does not change from.
        const Tpathnode &from = path.pn[i];
        const float d = from.Dir + float(RandG(GlassParam.crackDirM, GlassParam.CrackDirS));
        const float step = float(RandG(GlassParam.LengthM, GlassParam.LengthS));
        const double e = double(Limit) * RandG(1.0, 0.5) * 0.01;
        total += e;
        Tpathnode &to = path.pn[i + 1];
        to.Pos = TPointF(from.Pos.X + step * std::cos(d), from.Pos.Y + step * std::sin(d));
        to.Dir = d;
        to.Energy = float(e);

        const TRectF seg = SegmentBox(path.pn[i].Pos, to.Pos);
        bool hit = false;
        TintercheckResult best;
        for (int32_t j = 0; j < paths; ++j) {
            // Paths whose whole box lies apart from this step's box are skipped without a segment
            // test.
            if (FarApart(bounds[size_t(j)], seg))
                continue;
            TintercheckResult r;
            if (FirstIntersection(path, CrackPaths.cp[j], i, i + 1, r) &&
                (!hit || r.distanceCP[0] < best.distanceCP[0])) {
                best = r;
                hit = true;
            }
        }
        if (hit)
            to.Pos = best.p;
        ++i;
        // Growth stops at a hit, after 99 steps (100 nodes) or once the summed energy passes
        // Limit. With Limit 50, each step adds about 0.5 on average.
        if (hit || i >= 99 || total > double(Limit))
            break;
    }
    path.ct = i + 1;
    return path;
}

// ---- Committing ----

namespace {

template <bool Prefilter>
std::vector<TCrossingBatch> CommitCrossings(const TCrackPathGroup &Group, const TcrackPathA &NewPath)
{
    // The new path counts as index c among the c + 1 candidates, so it is also tested against
    // itself. A segment shares ends with itself and with its neighbours, so SegmentIntersection
    // refuses those pairs.
    std::vector<TCrossingBatch> out;
    const int32_t c = std::clamp<int32_t>(Group.ct, 0, MaxCrackPaths);
    const int32_t m = c + 1;  // the new path stands at index c
    const int32_t n = UsedNodes(NewPath);
    const auto pathAt = [&](int32_t j) -> const TcrackPathA & { return j == c ? NewPath : Group.cp[j]; };

    std::vector<int32_t> near;  // paths whose bounds come near the new path's
    std::vector<TRectF> bounds;
    if (Prefilter) {
        // Only paths whose box comes near the new path's whole box are kept for the segment loop.
        const TRectF all = CrackPathBounds(NewPath);
        bounds.resize(size_t(m));
        for (int32_t j = 0; j < m; ++j) {
            bounds[size_t(j)] = CrackPathBounds(pathAt(j));
            if (!FarApart(bounds[size_t(j)], all))
                near.push_back(j);
        }
    } else {
        near.resize(size_t(m));
        for (int32_t j = 0; j < m; ++j)
            near[size_t(j)] = j;
    }

    // The new path's segments are scanned from last to first, and each batch is tagged with the
    // index of the path crossed.
    for (int32_t i = n - 2; i >= 0; --i) {
        const TRectF seg = SegmentBox(NewPath.pn[i].Pos, NewPath.pn[i + 1].Pos);
        for (const int32_t j : near) {
            const TcrackPathA &other = pathAt(j);
            if (Prefilter) {
                if (FarApart(bounds[size_t(j)], seg))
                    continue;
                CollectAllCrossings(out, NewPath, i, i + 1, other, j, [&](int32_t s) {
                    // Inside a near path, segments whose own box lies apart from this segment's
                    // box are skipped.
                    return FarApart(SegmentBox(other.pn[s].Pos, other.pn[s + 1].Pos), seg);
                });
            } else {
                CollectAllCrossings(out, NewPath, i, i + 1, other, j, [](int32_t) { return false; });
            }
        }
    }
    return out;
}

}  // namespace

std::vector<TCrossingBatch> CollectCommitCrossings(const TCrackPathGroup &Group, const TcrackPathA &NewPath)
{
    return CommitCrossings<true>(Group, NewPath);
}

std::vector<TCrossingBatch> CollectCommitCrossingsExhaustive(const TCrackPathGroup &Group,
                                                             const TcrackPathA &NewPath)
{
    return CommitCrossings<false>(Group, NewPath);
}

namespace {

// The paths below Keep as they were before their first cut, so that a
// sequence of commits can be taken back without a copy of the whole drawing.
struct TCommitJournal {
    int32_t Keep = 0;
    std::vector<char> saved;
    std::vector<std::pair<int32_t, TcrackPathA>> paths;
    void Save(int32_t q)
    {
        // q ≥ Keep is a path added during the sequence, and it is removed by resetting ct. The
        // flag saves each older path only once, as it was before its first cut.
        if (q >= Keep || saved[size_t(q)])
            return;
        saved[size_t(q)] = 1;
        paths.emplace_back(q, CrackPaths.cp[q]);
    }
};

// Each crossing with another path adds one piece of that path and one of the new path. Self
// crossings are found from both of their segments and add pieces to the new path only.
bool CommitCrackPathInto(const TcrackPathA &Path, TCommitJournal *Journal)
{
    const int32_t c = CrackPaths.ct;
    if (c < 0 || c >= MaxCrackPaths || Path.ct < 2 || Path.ct > MaxPathNodes)
        return false;
    TcrackPathA fresh = Path;
    // The new path goes in as id c, Level 0 and not a border, whatever Path carried.
    fresh.cpid = c;
    fresh.Level = 0;
    fresh.IsBorder = false;

    // Search first, with the new path standing at c, so the room for every
    // piece is known before anything changes.
    const std::vector<TCrossingBatch> batches = CollectCommitCrossings(CrackPaths, fresh);
    int64_t all = 0, others = 0;
    for (const TCrossingBatch &b : batches) {
        all += b.R.ct;
        if (b.PathIndex != c)
            others += b.R.ct;
    }
    // Counts the slots needed. With c = 10 and three crossings with other paths, 10 + 1 + 3 + 3 =
    // 17 must not exceed MaxCrackPaths.
    if (int64_t(c) + 1 + others + all > MaxCrackPaths)
        return false;

    AddCrackPath(fresh);

    // Cut the crossed paths, in increasing index; batches are gathered by the
    // index they were found at, which is the crossing's cp2id in a drawing
    // whose ids follow their indexes.
    std::vector<std::vector<const TCrossingBatch *>> byPath(static_cast<size_t>(c));
    for (const TCrossingBatch &b : batches)
        if (b.PathIndex != c)
            byPath[size_t(b.PathIndex)].push_back(&b);
    std::vector<TintercheckResult> gather;
    for (int32_t q = 0; q < c; ++q) {
        if (byPath[size_t(q)].empty())
            continue;
        gather.clear();
        for (const TCrossingBatch *b : byPath[size_t(q)])
            gather.insert(gather.end(), b->R.icr, b->R.icr + b->R.ct);
        // Cuts run from the last crossing back to the first. Each split keeps the nodes before the
        // cut in slot q, so the segment indexes of earlier crossings stay valid. On a shared
        // segment, the farther cut comes first, and the nearer one still lies between node Index
        // and the first cut point.
        SelectionSort(gather.data(), int32_t(gather.size()), KeyPath2);
        // The path is saved before its first cut, so a failed sequence can put it back.
        if (Journal)
            Journal->Save(q);
        for (auto it = gather.rbegin(); it != gather.rend(); ++it)
            SplitCrackPathAt(CrackPaths.cp[q], it->cp2p1, it->p);
    }

    // Then the new path itself, at every crossing.
    gather.clear();
    for (const TCrossingBatch &b : batches)
        gather.insert(gather.end(), b.R.icr, b.R.icr + b.R.ct);
    // Every crossing, self crossings included, is ordered along the new path and cut from the last
    // back, for the same reason as above.
    SelectionSort(gather.data(), int32_t(gather.size()), KeyPath1);
    for (auto it = gather.rbegin(); it != gather.rend(); ++it)
        SplitCrackPathAt(CrackPaths.cp[c], it->cp1p1, it->p);
    return true;
}

}  // namespace

bool CommitCrackPath(const TcrackPathA &Path) { return CommitCrackPathInto(Path, nullptr); }

// Commits the paths in order. At the first refusal it restores each saved path, blanks the slots
// added since the start and resets ct, which also undoes the earlier commits of this call. Count ≤
// 0 changes nothing and returns true.
bool CommitCrackPathSequence(const TcrackPathA *Paths, int32_t Count)
{
    if (Count <= 0)
        return true;
    const int32_t before = std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths);
    // Cuts change paths in place: each path is kept as it was before its
    // first cut until all went in. A refused commit changes nothing itself.
    TCommitJournal journal;
    journal.Keep = before;
    journal.saved.assign(size_t(before), 0);
    for (int32_t k = 0; k < Count; ++k) {
        if (CommitCrackPathInto(Paths[k], &journal))
            continue;
        for (const auto &[q, path] : journal.paths)
            CrackPaths.cp[q] = path;
        const TcrackPathA empty = InitCrackPath();
        std::fill(CrackPaths.cp + before, CrackPaths.cp + std::clamp<int32_t>(CrackPaths.ct, 0, MaxCrackPaths),
                  empty);
        CrackPaths.ct = before;
        CrackPathsChanged();
        return false;
    }
    return true;
}

// ---- The brick ----

Tbrick Brick;

void CreateBrickObjects(Tbrick &Brick)
{
    // Every painter path and image of the brick is set back to an empty one.
    Brick.pd_org = QPainterPath();
    Brick.pd_mask = QPainterPath();
    Brick.pd_trimmed = QPainterPath();
    Brick.Bmp_src = QImage();
    Brick.bmp_mask = QImage();
    Brick.bmp_maskedSrc = QImage();
}

int32_t BrickMaskPixelCount(const Tbrick &Brick)
{
    // Counts non-zero mask cells in the box from l to r and t to b, held to 0..PatSide − 1. For l
    // = −5 and r = 3, columns 0 to 3 are counted.
    const tSSData &d = Brick.PatData;
    int32_t n = 0;
    // Held to the planes: the box of an empty sample (99 > 0) counts nothing.
    for (int x = std::max(d.l, 0); x <= std::min(d.r, PatSide - 1); ++x)
        for (int y = std::max(d.t, 0); y <= std::min(d.b, PatSide - 1); ++y)
            n += d.MaskMat[MatIndex(x, y)] != 0;
    return n;
}
