// The painting of finished lines and the element file.
#include "EngineTestSupport.h"

#include "FileSizeLimit.h"
#include "PlatformException.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Control points are added in order and all share one point type; the caller keeps ownership, and
// AddLine stores its own copy.
std::unique_ptr<Tooline> LineThrough(const std::vector<TPointF> &pts, int32_t pointType = 0)
{
    auto l = std::make_unique<Tooline>();
    for (const auto &p : pts)
        l->AddCtrlPoint(p, pointType);
    return l;
}

// Compares every slot up to and including MaxLineCtrlPoints, not only the used ones, since the
// element file stores all slots; floats are compared exactly because a file round trip must give
// back the same values.
bool SameData(const ToolineData &a, const ToolineData &b)
{
    if (a.cpcount != b.cpcount || a.Color != b.Color || a.BaseWidth != b.BaseWidth || a.HeadPct != b.HeadPct ||
        a.TailPct != b.TailPct)
        return false;
    for (int i = 0; i <= MaxLineCtrlPoints; ++i) {
        const TCtrlPoint &p = a.CP[i], &q = b.CP[i];
        if (p.Pos.X != q.Pos.X || p.Pos.Y != q.Pos.Y || p.WD != q.WD || p.Dir != q.Dir || p.Speed != q.Speed ||
            p.PointType != q.PointType)
            return false;
    }
    return true;
}

// An ASSERT inside a void helper returns only from the helper, so the calling test carries on
// after a failed write.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

using PaintingTest = DrawingTest;

// An empty painting reports no hit: FindLine gives -1 and FindCtrlPoint gives (-1, -1), with X as
// the line and Y as the point.
TEST_F(PaintingTest, EmptyPaintingFindsNothingAndDrawsOnlyItsFrame)
{
    TooPainting p;
    EXPECT_EQ(p.FindLine(TPointF(0, 0), 20.0f), -1);
    const TPoint hit = p.FindCtrlPoint(TPointF(5, 5), 20.0f);
    EXPECT_EQ(hit.X, -1);
    EXPECT_EQ(hit.Y, -1);

    p.BgColor = 0x00FFFFFF;
    p.Prj.WidthPx = 20;
    p.Prj.HeightPx = 10;
    QImage img(30, 20, QImage::Format_ARGB32);
    img.fill(0xFF123456u);
    {
        QPainter c(&img);
        // Draw clears the whole canvas to BgColor, alpha included and also outside the frame, then
        // strokes a red frame whose right and bottom edges lie on column WidthPx - 1 and row
        // HeightPx - 1.
        p.Draw(c);
    }
    EXPECT_EQ(img.pixel(10, 5), 0x00FFFFFFu);   // cleared, alpha included
    EXPECT_EQ(img.pixel(25, 15), 0x00FFFFFFu);  // outside the frame too
    EXPECT_EQ(img.pixel(0, 5), 0xFFFF0000u);    // the frame's left side
    EXPECT_EQ(img.pixel(19, 5), 0xFFFF0000u);   // its right side at WidthPx - 1
    EXPECT_EQ(img.pixel(10, 9), 0xFFFF0000u);   // its bottom at HeightPx - 1
    // The stroke is centred on the last column and the last row.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(img.pixel(19 - k, 5), img.pixel(19 + k, 5)) << k;
        EXPECT_EQ(img.pixel(10, 9 - k), img.pixel(10, 9 + k)) << k;
    }
}

TEST_F(PaintingTest, NewProjectEmptiesThePaintingAndGivesItTheProjectFrame)
{
    Painting->AddLine(*LineThrough({{1, 1}}));
    // NewProject works on the global Painting: it drops every line and takes the new pixel size.
    NewProject(QStringLiteral("p"), 1200, 800, 50.8f);
    EXPECT_TRUE(Painting->lines.empty());
    EXPECT_EQ(Painting->Prj.WidthPx, 1200);
    EXPECT_EQ(Painting->Prj.HeightPx, 800);
}

TEST_F(PaintingTest, AddLineCopiesAndNumbers)
{
    TooPainting p;
    auto src = LineThrough({{10, 10}, {20, 20}});
    // Each AddLine returns the stored copy, numbered by position from 0; later changes to the
    // source must not reach that copy.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.AddLine(*src)->ID, i);
    src->data.CP[0].Pos = TPointF(99, 99);
    src->AddCtrlPoint(TPointF(5, 5), 0);
    EXPECT_EQ(p.lines[0]->cpcount, 2);
    EXPECT_EQ(p.lines[0]->data.CP[0].Pos.X, 10.0f);
}

TEST_F(PaintingTest, FindLineSkipsSelectedLines)
{
    struct Case {
        bool selected0;
        TPointF at;
        int32_t line;
        int32_t point;
    } cases[] = {
        {false, {100, 100}, 0, 0},  // both near: the first wins
        {true, {100, 100}, 1, 1},   // the first is selected
        {false, {500, 500}, -1, -1},
        {false, {119, 100}, 0, 0},  // 19 away: near
        {false, {120.5f, 100}, 1, 0},  // too far from line 0's point, near line 1's first
    };
    for (const Case &c : cases) {
        TooPainting p;
        p.AddLine(*LineThrough({{100, 100}, {300, 300}}));
        p.AddLine(*LineThrough({{140, 100}, {105, 100}}));
        p.lines[0]->Selected = c.selected0;
        EXPECT_EQ(p.FindLine(c.at, 20.0f), c.line);
        const TPoint hit = p.FindCtrlPoint(c.at, 20.0f);
        EXPECT_EQ(hit.X, c.line);
        EXPECT_EQ(hit.Y, c.point);
    }
    TooPainting p;
    p.AddLine(*LineThrough({{0, 0}}))->Selected = true;
    p.clearSelection();
    EXPECT_EQ(p.FindLine(TPointF(1, 1), 20.0f), 0);
}

TEST_F(PaintingTest, SaveLineAppendsNewLinesAndOverwritesSavedOnes)
{
    TooPainting p;
    p.AddLine(*LineThrough({{0, 0}}));
    p.AddLine(*LineThrough({{1, 1}}));
    auto l = LineThrough({{50, 50}, {60, 60}});
    ASSERT_TRUE(l->IsNew);
    // Saving a new line appends a copy, clears IsNew on both the copy and the source, and sets the
    // source's ID to the copy's index, 2 here.
    p.SaveLine(*l);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_FALSE(p.lines[2]->IsNew);
    EXPECT_FALSE(l->IsNew);
    EXPECT_EQ(l->ID, 2);  // the saved line now names its copy

    l->AddCtrlPoint(TPointF(70, 70), 0);
    // A line that was saved before is written back over lines[ID] instead of being appended.
    p.SaveLine(*l);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[2]->cpcount, 3);
    EXPECT_EQ(p.lines[0]->cpcount, 1);

    // An ID outside 0 to lines.size() - 1 throws Exception and leaves every stored line as it was.
    l->ID = 3;
    EXPECT_THROW(p.SaveLine(*l), Exception);
    l->ID = -1;
    EXPECT_THROW(p.SaveLine(*l), Exception);
    EXPECT_EQ(p.lines[2]->cpcount, 3);
}

TEST_F(PaintingTest, ConvertToElementExpandsCircularArrays)
{
    struct Case {
        int32_t amode, count;
        bool arrayed;
        size_t entries;
    } cases[] = {{20, 4, true, 4}, {20, 1, true, 1}, {20, 0, true, 1}, {10, 4, true, 1}, {20, 4, false, 1}};
    // Only a line that is arrayed and has Amode 20 expands, into CA_Count copies, and a count of 0
    // still gives one; every other case gives a single entry. Entries are renumbered from 0 and
    // lose IsArrayed, and the element's earlier line is dropped first.
    for (const Case &c : cases) {
        TooPainting p;
        p.Prj.WidthPx = 200;
        p.Prj.HeightPx = 100;
        auto l = LineThrough({{150, 50}, {160, 50}});
        l->IsArrayed = c.arrayed;
        l->Ainfo.Amode = c.amode;
        l->Ainfo.CA_Count = c.count;
        l->Ainfo.CA_Step = 90.0f;
        p.AddLine(*l);
        TooElement e;
        e.AddLine(*LineThrough({{9, 9}}));  // emptied first
        p.ConvertToElement(e);
        ASSERT_EQ(e.Lines.size(), c.entries);
        for (size_t i = 0; i < e.Lines.size(); ++i) {
            EXPECT_EQ(e.Lines[i]->ID, int32_t(i));
            EXPECT_FALSE(e.Lines[i]->IsArrayed);
        }
    }
    // The copies turn about the project centre (100, 50) by 90, 180 and 270 degrees.
    TooPainting p;
    p.Prj.WidthPx = 200;
    p.Prj.HeightPx = 100;
    auto l = LineThrough({{150, 50}});
    l->IsArrayed = true;
    l->Ainfo = TarrayInfo{20, {}, 4, 90.0f};
    p.AddLine(*l);
    TooElement e;
    p.ConvertToElement(e);
    // A point 50 px right of the centre (100, 50), turned by 90 degrees in y-down coordinates,
    // lands 50 px below it at (100, 100), then to its left at (50, 50) and above it at (100, 0).
    const TPointF expected[] = {{150, 50}, {100, 100}, {50, 50}, {100, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(e.Lines[size_t(i)]->data.CP[0].Pos.X, expected[i].X, 1e-3) << i;
        EXPECT_NEAR(e.Lines[size_t(i)]->data.CP[0].Pos.Y, expected[i].Y, 1e-3) << i;
    }
}

TEST_F(PaintingTest, ElementAssignAndClear)
{
    TooElement a, b;
    a.AddLine(*LineThrough({{1, 1}}));
    a.AddLine(*LineThrough({{2, 2}, {3, 3}}));
    b.AddLine(*LineThrough({{7, 7}}));
    // Assign deep-copies: zeroing a's cpcount afterwards leaves b's copy at 2, and assigning an
    // element to itself keeps its lines.
    b.Assign(a);
    ASSERT_EQ(b.Lines.size(), 2u);
    EXPECT_EQ(b.Lines[1]->cpcount, 2);
    a.Lines[1]->cpcount = 0;
    EXPECT_EQ(b.Lines[1]->cpcount, 2);
    b.Assign(b);
    EXPECT_EQ(b.Lines.size(), 2u);
    b.Clear();
    EXPECT_TRUE(b.Lines.empty());
}

TEST_F(PaintingTest, ElementFileRoundTrip)
{
    TooPainting p;
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("lines.element"));
    p.SaveAsElement(file);
    EXPECT_FALSE(QFile::exists(file));  // an empty painting writes nothing

    for (int n = 0; n < 3; ++n) {
        // The second line uses point type 10, so a non-zero type is checked through the round
        // trip.
        auto l = LineThrough({{float(n), 2}, {3, float(4 + n)}, {5, 6}}, n == 1 ? 10 : 0);
        l->data.Color = 0xFF00FF00u + uint32_t(n);
        l->data.BaseWidth = 1.5f + n;
        l->data.HeadPct = 0.1f;
        l->data.TailPct = 0.2f;
        l->data.CP[100].Speed = 7.0f;  // every slot is stored
        p.AddLine(*l);
    }
    p.SaveAsElement(file);
    const QByteArray bytes = FileBytes(file);
    // The file is a 4-byte int32 line count followed by 2444 bytes per line, here 4 + 3 × 2444.
    ASSERT_EQ(bytes.size(), 4 + 3 * 2444);
    int32_t count = 0;
    std::memcpy(&count, bytes.constData(), 4);
    EXPECT_EQ(count, 3);

    TooElement e;
    e.LoadFromFile(file);
    ASSERT_EQ(e.Lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameData(e.Lines[i]->data, p.lines[i]->data)) << i;
        EXPECT_EQ(e.Lines[i]->ID, int32_t(i));
    }
    // A second load follows the lines already held.
    e.LoadFromFile(file);
    ASSERT_EQ(e.Lines.size(), 6u);
    // The appended lines take IDs 3 to 5, so entry 4 holds the file's second line.
    EXPECT_EQ(e.Lines[5]->ID, 5);
    EXPECT_TRUE(SameData(e.Lines[4]->data, p.lines[1]->data));
}

TEST_F(PaintingTest, ElementFilesUpToTheCapacities)
{
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("full.element"));
    const auto saveLines = [&](int n, int points) {
        std::vector<TPointF> pts;
        for (int k = 0; k < points; ++k)
            pts.push_back(TPointF(float(k), float(k % 3)));
        TooPainting p;
        for (int i = 0; i < n; ++i)
            p.AddLine(*LineThrough(pts));
        p.SaveAsElement(file);
    };

    // A line of 100 control points, every slot it has.
    saveLines(1, MaxLineCtrlPoints);
    TooElement e;
    e.LoadFromFile(file);
    ASSERT_EQ(e.Lines.size(), 1u);
    EXPECT_EQ(e.Lines[0]->cpcount, MaxLineCtrlPoints);
    EXPECT_EQ(e.Lines[0]->data.CP[MaxLineCtrlPoints - 1].Pos.X, float(MaxLineCtrlPoints - 1));

    // The largest file loads into an empty element.
    saveLines(MaxPaintingLines, 2);
    TooElement whole;
    whole.LoadFromFile(file);
    EXPECT_EQ(whole.Lines.size(), size_t(MaxPaintingLines));

    // A file that fills the element up to 2000 lines loads; one line more does not.
    saveLines(MaxPaintingLines - 1, 2);
    // e still holds its one line from the first load, so MaxPaintingLines - 1 more fill it exactly
    // and the last gets ID MaxPaintingLines - 1; a further line must throw and leave the count
    // unchanged.
    e.LoadFromFile(file);
    ASSERT_EQ(e.Lines.size(), size_t(MaxPaintingLines));
    EXPECT_EQ(e.Lines.back()->ID, MaxPaintingLines - 1);
    saveLines(1, 2);
    EXPECT_THROW(e.LoadFromFile(file), Exception);
    EXPECT_EQ(e.Lines.size(), size_t(MaxPaintingLines));
}

TEST_F(PaintingTest, MalformedElementFilesChangeNothing)
{
    TooPainting p;
    p.AddLine(*LineThrough({{1, 2}, {3, 4}}));
    p.AddLine(*LineThrough({{5, 6}}));
    const QString good = QDir(tmp.path()).filePath(QStringLiteral("good.element"));
    p.SaveAsElement(good);
    const QByteArray bytes = FileBytes(good);

    const auto withCount = [&](int32_t c) {
        QByteArray b = bytes;
        std::memcpy(b.data(), &c, 4);
        return b;
    };
    // The first four bytes of the second record, where its point count is read, are set to 101,
    // above the 100 control points a line holds.
    QByteArray badPoints = bytes;
    const int32_t tooMany = 101;
    std::memcpy(badPoints.data() + 4 + 2444, &tooMany, 4);
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"empty", QByteArray(), "too short"},
        {"short count", bytes.left(3), "too short"},
        {"negative count", withCount(-1), "negative"},
        {"count past the data", withCount(3), "truncated"},
        {"huge count", withCount(0x7FFFFFFF), "truncated"},
        {"cut record", bytes.left(bytes.size() - 1), "truncated"},
        {"bytes past the last line", bytes + QByteArray(5, 'x'), "past its last line"},
        {"fewer lines than records", withCount(1), "past its last line"},
        {"point count past the slots", badPoints, "control points"},
    };
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("bad.element"));
    // Each malformed file must throw an Exception whose message names the problem and the file's
    // path, while the element keeps its one earlier line untouched. A count above the records
    // present reads as truncated, and a count below them leaves bytes over.
    for (const Case &c : cases) {
        WriteBytes(file, c.bytes);
        TooElement e;
        e.AddLine(*LineThrough({{9, 9}}));
        try {
            e.LoadFromFile(file);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const Exception &x) {
            EXPECT_TRUE(x.Message().contains(QLatin1String(c.says))) << c.name << ": " << x.Message().toStdString();
            EXPECT_TRUE(x.Message().contains(file)) << c.name;
        }
        ASSERT_EQ(e.Lines.size(), 1u) << c.name;
        EXPECT_EQ(e.Lines[0]->data.CP[0].Pos.X, 9.0f) << c.name;
    }

    // A count of 0 is an empty element file, not a malformed one.
    WriteBytes(file, withCount(0).left(4));
    TooElement e;
    e.LoadFromFile(file);
    EXPECT_TRUE(e.Lines.empty());

    EXPECT_THROW(e.LoadFromFile(QDir(tmp.path()).filePath(QStringLiteral("missing.element"))), Exception);
}

TEST_F(PaintingTest, SaveAsElementThatCannotBeWrittenKeepsTheOldFile)
{
    TooPainting p;
    p.AddLine(*LineThrough({{1, 2}}));
    // A folder in the file's place cannot be replaced.
    const QString dir = QDir(tmp.path()).filePath(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // A folder standing at the path makes the save throw and is still there afterwards; a path
    // whose parent folders do not exist throws as well.
    EXPECT_THROW(p.SaveAsElement(dir), Exception);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_THROW(p.SaveAsElement(QDir(tmp.path()).filePath(QStringLiteral("no/such/folder/x.element"))), Exception);
}

TEST_F(PaintingTest, SaveAsElementOnAFullDiskSaysWhyAndKeepsTheOldFile)
{
    TooPainting p;
    p.AddLine(*LineThrough({{1, 2}}));
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("full.element"));
    p.SaveAsElement(file);
    const QByteArray old = FileBytes(file);
    for (int i = 0; i < 3; ++i)
        p.AddLine(*LineThrough({{float(i), 5}, {6, 7}}));
    QString message;
    {
        // One line makes a file of 4 + 2444 = 2448 bytes, under the 4096-byte limit, while four
        // lines need 9780 bytes, so this save fails with EFBIG.
        const FileSizeLimit limit(4096);  // one line fits, four do not
        try {
            p.SaveAsElement(file);
        } catch (const Exception &e) {
            message = e.Message();
        }
    }
    // The message carries the system text for EFBIG and the path, the old file is unchanged byte
    // for byte, and no other file is left in the folder.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    EXPECT_TRUE(message.contains(file)) << message.toStdString();
    EXPECT_EQ(FileBytes(file), old);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.element")});
}

TEST_F(PaintingTest, DrawPaintingOnDrawsTheGlobalPainting)
{
    Painting->BgColor = 0x00FFFFFF;
    Painting->Prj.WidthPx = 40;
    Painting->Prj.HeightPx = 40;
    auto l = LineThrough({{10, 20}, {30, 20}});
    Painting->AddLine(*l);
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(0xFF0000FFu);
    // DrawPaintingOn draws the global Painting: the background becomes transparent, the line
    // between x 10 and 30 shows on row 20 with red 0 and some alpha, and the red frame sits on
    // column 0.
    DrawPaintingOn(img);
    EXPECT_EQ(qAlpha(img.pixel(20, 30)), 0);       // background
    EXPECT_EQ(qRed(img.pixel(20, 20)), 0);         // the black line
    EXPECT_GT(qAlpha(img.pixel(20, 20)), 0);
    EXPECT_EQ(img.pixel(0, 20), 0xFFFF0000u);      // the frame
    QImage none;
    DrawPaintingOn(none);  // no canvas: nothing happens
}
