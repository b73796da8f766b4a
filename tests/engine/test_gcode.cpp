// G-code export, line lengths, the plot-file import and tiles along a line.
#include "EngineTestSupport.h"

#include "PeakMemory.h"
#include "PlatformException.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Largest change of direction allowed between neighbouring samples in the last test. A bigger step
// would mean the angle jumped across its wrap-around instead of turning smoothly.
constexpr double Pi = std::numbers::pi;

// Builds a Tooline on the heap with one control point per position, in the given order, all of one
// point type. Type 0 is the one the import tests expect for spline points; 10 marks a knot.
// Returning a unique_ptr lets a test chain calls such as LineThrough(...)->DrawGcode(...).
std::unique_ptr<Tooline> LineThrough(const std::vector<TPointF> &pts, int32_t pointType = 0)
{
    auto l = std::make_unique<Tooline>();
    for (const auto &p : pts)
        l->AddCtrlPoint(p, pointType);
    return l;
}

// Expected move at the start of a block: rapid move to X, Y with Z at -3.0000. The coordinates are
// passed as text, so the checks compare exact formatting with four decimals.
QString Travel(const char *x, const char *y)
{
    return QStringLiteral("G00 X%1 Y%2 Z-3.0000").arg(QLatin1String(x), QLatin1String(y));
}

// Both points are widened to double before subtracting, so the comparison is not limited by float
// rounding.
double Dist(TPointF a, TPointF b) { return std::hypot(double(a.X) - b.X, double(a.Y) - b.Y); }

// The numbers of a sample line "G00 X.. Y.. Z..".
std::vector<double> Numbers(const QString &line)
{
    std::vector<double> v;
    // Skips the leading "G00", drops each word's axis letter and parses the rest. For example,
    // "G00 X50.0000 Y0.0000 Z1.0000" gives {50, 0, 1}, so index 1 is Y.
    for (const QString &part : line.split(u' ').mid(1))
        v.push_back(part.mid(1).toDouble());
    return v;
}

} // namespace

using GcodeTest = DrawingTest;

TEST_F(GcodeTest, PaintingBlocks)
{
    QStringList codes;
    // A leftover length of 5 shows that drawing the painting resets PaintedLength, even when it
    // has no lines.
    Painting->PaintedLength = 5.0f;
    Painting->DrawGcode(codes);
    // With no lines, only the opening lift "G00 z-3" is written.
    EXPECT_EQ(codes, QStringList{QStringLiteral("G00 z-3")});
    EXPECT_EQ(Painting->PaintedLength, 0.0f);

    // A line without points still gets the painting's travel move to its first slot.
    Painting->AddLine(Tooline());
    codes.clear();
    Painting->DrawGcode(codes);
    // An empty Tooline writes nothing on its own (see LinesOfFewPoints), so this travel to 0, 0
    // comes from the painting.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("G00 z-3"), Travel("0.0000", "0.0000")}));

    // Each line's block opens with its travel move written twice.
    Painting->clear();
    // Point (100, 50) comes out as X50 Y25: written coordinates are half the drawing's
    // coordinates.
    Painting->AddLine(*LineThrough({{100, 50}}));
    codes.clear();
    Painting->DrawGcode(codes);
    // The painting's travel, the line's own travel, then the closing lift. A single point yields
    // no sample moves.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("G00 z-3"), Travel("50.0000", "25.0000"),
                                  Travel("50.0000", "25.0000"), QStringLiteral("G00 z-3")}));
}

TEST_F(GcodeTest, LinesOfFewPoints)
{
    QStringList codes;
    // Zero control points write no lines at all, not even a travel or a lift.
    Tooline().DrawGcode(codes, TPointF(), true);
    EXPECT_TRUE(codes.isEmpty());

    LineThrough({{100, 50}})->DrawGcode(codes, TPointF(), true);
    EXPECT_EQ(codes, (QStringList{Travel("50.0000", "25.0000"), QStringLiteral("G00 z-3")}));

    // Two points: 200 samples along the straight segment.
    codes.clear();
    LineThrough({{0, 0}, {100, 0}})->DrawGcode(codes, TPointF(), false);
    // 202 = one travel + 200 samples + one closing lift.
    ASSERT_EQ(codes.size(), 202);
    // The first sample lies on the start point. With the height not shown, every sample's Z is
    // 1.0000.
    EXPECT_EQ(codes[1], QStringLiteral("G00 X0.0000 Y0.0000 Z1.0000"));
    // Sample 200 is the end point: (100, 0) halved gives X50.
    EXPECT_EQ(codes[200], QStringLiteral("G00 X50.0000 Y0.0000 Z1.0000"));
    // On a straight horizontal segment, every sample keeps Y at 0.
    for (int i = 1; i <= 200; ++i)
        EXPECT_EQ(Numbers(codes[i])[1], 0.0) << i;
}

TEST_F(GcodeTest, DecimalPointWhateverTheLocale)
{
    // A default-constructed QLocale copies the current default, so it can be restored afterwards.
    const QLocale old;
    // German uses a comma as its decimal separator, so a locale-dependent number format would
    // write "50,5000".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStringList codes;
    LineThrough({{101, 50}})->DrawGcode(codes, TPointF(), true);
    // Restored before the check, so a failed expectation cannot leave later tests running under
    // the German default.
    QLocale::setDefault(old);
    // X 101 halved gives 50.5, which forces a fractional digit that must use a point.
    EXPECT_EQ(codes.first(), Travel("50.5000", "25.0000"));
}

TEST_F(GcodeTest, HeightFollowsTheWidthOnlyWhenAsked)
{
    struct Case {
        bool showZ;
        const char *z;
    } cases[] = {{false, " Z1.0000"}, {true, " Z1.7000"}};
    for (const Case &c : cases) {
        auto l = LineThrough({{0, 0}, {50, 30}, {100, 0}});
        // Zero head and tail ramps keep the width at 1.5 along the whole line, so every sample
        // expects the same Z.
        l->data.BaseWidth = 1.5f;
        l->data.HeadPct = 0.0f;
        l->data.TailPct = 0.0f;
        QStringList codes;
        l->DrawGcode(codes, TPointF(), c.showZ);
        ASSERT_EQ(codes.size(), 202);
        for (int i = 1; i <= 200; ++i)
            EXPECT_TRUE(codes[i].endsWith(QLatin1String(c.z))) << codes[i].toStdString();
    }
}

TEST_F(GcodeTest, KnotsSplitALineIntoSegments)
{
    auto l = LineThrough({{0, 0}, {40, 20}, {100, 0}, {160, 40}, {200, 0}});
    // Point type 10 on points 2 and 4 makes them knots. The line is drawn as two segments, 0–2 and
    // 2–4, each sampled separately.
    l->data.CP[2].PointType = 10;
    l->data.CP[4].PointType = 10;
    QStringList codes;
    l->DrawGcode(codes, TPointF(), false);
    // Travel, 200 samples per segment, then the closing lift: 402 lines.
    ASSERT_EQ(codes.size(), 1 + 200 + 200 + 1);
    // The sample at point 2 ends the first segment and starts the second.
    EXPECT_EQ(codes[200], QStringLiteral("G00 X50.0000 Y0.0000 Z1.0000"));
    EXPECT_EQ(codes[201], codes[200]);
    // The second segment's last sample is point 4, (200, 0), which halves to X100.
    EXPECT_EQ(codes[400], QStringLiteral("G00 X100.0000 Y0.0000 Z1.0000"));
    EXPECT_EQ(codes.last(), QStringLiteral("G00 z-3"));

    // The painted length is the travel along both segments, in millimetres.
    Painting->PaintedLength = 0.0f;
    QStringList again;
    l->DrawGcode(again, TPointF(), false);
    // Written coordinates are half the drawing's, so the painted length is half of LineLength,
    // within 0.05.
    EXPECT_NEAR(Painting->PaintedLength, l->LineLength / 2.0, 0.05);
}

TEST_F(GcodeTest, CircularArrayWritesItsCopiesBeforeTheClosingMove)
{
    // Project centre (1000, 1000); the copies turn by 90 and 180 degrees.
    auto l = LineThrough({{1100, 1000}, {1150, 1020}, {1200, 1000}});
    // Amode 20 with three copies stepping 90 degrees: the original at 0, then copies turned 90 and
    // 180 degrees about the project centre.
    l->IsArrayed = true;
    l->Ainfo.Amode = 20;
    l->Ainfo.CA_Count = 3;
    l->Ainfo.CA_Step = 90.0f;
    QStringList codes;
    l->DrawGcode(codes, TPointF(), false);
    // The original gives its travel and 200 samples. Each of the two turned copies gives travel,
    // 200 samples and a lift (202 lines). One final lift follows: 201 + 404 + 1 = 606.
    ASSERT_EQ(codes.size(), 1 + 200 + 3 * 202 - 202 + 1);
    // Start (1100, 1000) halved.
    EXPECT_EQ(codes[0], Travel("550.0000", "500.0000"));
    // Turned 90 degrees about (1000, 1000), the start becomes (1000, 1100), written as X500 Y550.
    EXPECT_EQ(codes[201], Travel("500.0000", "550.0000"));
    EXPECT_EQ(codes[402], QStringLiteral("G00 z-3"));
    // Turned 180 degrees, it becomes (900, 1000), written as X450 Y500.
    EXPECT_EQ(codes[403], Travel("450.0000", "500.0000"));
    EXPECT_EQ(codes[604], QStringLiteral("G00 z-3"));
    // The original's own closing lift comes only after both copies, right behind the second copy's
    // lift.
    EXPECT_EQ(codes[605], QStringLiteral("G00 z-3"));
    // Drawing the copies leaves the array flag set.
    EXPECT_TRUE(l->IsArrayed);
}

TEST_F(GcodeTest, Lengths)
{
    EXPECT_EQ(Tooline().updatelength(), 0.0f);
    EXPECT_EQ(LineThrough({{5, 5}})->updatelength(), 0.0f);

    auto two = LineThrough({{10, 10}, {40, 50}});
    // Chord from (10, 10) to (40, 50): sides 30 and 40 give 50.
    EXPECT_NEAR(two->updatelength(), 50.0, 1e-3);
    // updatelength also stores its result in LineLength.
    EXPECT_NEAR(two->LineLength, 50.0, 1e-3);

    auto curve = LineThrough({{0, 0}, {50, 40}, {100, 0}, {150, 40}});
    const float whole = curve->GetParaLength(0, 3);
    // Each of the three chords is about 64.03 long, about 192.1 in all. The smooth curve through
    // the points must exceed that.
    EXPECT_GT(whole, 3 * Dist(TPointF(0, 0), TPointF(50, 40)));  // longer than its chords
    // With no knots, the whole-line length is the measure from point 0 to the last point.
    EXPECT_EQ(curve->updatelength(), whole);
    // A range of zero spans measures nothing.
    EXPECT_EQ(curve->GetParaLength(2, 2), 0.0f);

    // A knot splits the measure: the parts add up.
    curve->data.CP[1].PointType = 10;
    // With a knot at point 1, the line length is the sum of the parts on each side of the knot.
    EXPECT_NEAR(curve->updatelength(), curve->GetParaLength(0, 1) + curve->GetParaLength(1, 3), 1e-3);
    // The part 0–1 has only two points, so its measure is the straight chord, about 64.03.
    EXPECT_NEAR(curve->GetParaLength(0, 1), Dist(TPointF(0, 0), TPointF(50, 40)), 1e-3);
}

// ---- Plot-file import ----

using PltTest = DrawingTest;

namespace {
// Copies the positions of the first cpcount control points, ignoring the unused slots.
std::vector<TPointF> Points(const Tooline &l)
{
    std::vector<TPointF> v;
    for (int i = 0; i < l.cpcount; ++i)
        v.push_back(l.data.CP[i].Pos);
    return v;
}
} // namespace

TEST_F(PltTest, CommandsAndFitting)
{
    struct Case {
        const char *name;
        QStringList text;
        std::vector<std::vector<TPointF>> lines;  // fitted into 2000 x 2000
    } cases[] = {
        {"skipped commands, lower case",
         {"IN;", "SP1;", "", "pu0 0;", "pd10 10;", "PD20 10;"},
         {{{0, 500}, {1000, 1500}, {2000, 1500}}}},
        {"no terminator loses the last digit", {"PU0 0;", "PD10 20"}, {{{0, 800}, {2000, 1200}}}},
        {"200 x 100 scaled by 10", {"PU0 0;", "PD200 100;"}, {{{0, 500}, {2000, 1500}}}},
        {"signs", {"PU-100 -40;", "PD+100 0;"}, {{{0, 800}, {2000, 1200}}}},
        {"one x: scaled by the height", {"PU5 0;", "PD5 100;"}, {{{1000, 0}, {1000, 2000}}}},
        {"one point: centred", {"PU5 5;", "PD5 5;"}, {{{1000, 1000}, {1000, 1000}}}},
        {"two pen-ups in a row", {"PU0 0;", "PU10 10;", "PD20 20;"}, {{{0, 0}}, {{1000, 1000}, {2000, 2000}}}},
        {"pen down first", {"PD0 0;", "PD10 10;"}, {{{0, 0}, {2000, 2000}}}},
        {"no pen commands", {"IN;", "SP1;"}, {{}}},
        {"nothing at all", {}, {{}}},
    };
    for (const Case &c : cases) {
        // Each import replaces the previous case's lines; the size checks rely on this.
        ImportPLT(c.text, true, 1.5f, 0.1f, 0.15f);
        ASSERT_EQ(Painting->lines.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const std::vector<TPointF> got = Points(*Painting->lines[i]);
            ASSERT_EQ(got.size(), c.lines[i].size()) << c.name << " line " << i;
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_NEAR(got[k].X, c.lines[i][k].X, 1e-2) << c.name << " line " << i << " point " << k;
                EXPECT_NEAR(got[k].Y, c.lines[i][k].Y, 1e-2) << c.name << " line " << i << " point " << k;
            }
        }
    }

    // Oblong pictures: scaled by the tighter side, centred along the other.
    struct Fit {
        // Project width and height in drawing units, with the expected corners of the fitted
        // picture.
        int32_t w, h;
        TPointF topLeft, bottomRight;
    } fits[] = {
        {3000, 1000, {1000, 0}, {2000, 1000}},  // limited by its height
        {1000, 3000, {0, 1000}, {1000, 2000}},  // limited by its width
    };
    for (const Fit &f : fits) {
        // The square picture is 100 by 100. At 3000 by 1000, the height limits the scale to 10,
        // and the x offset is (3000 − 1000) / 2 = 1000.
        NewProject(QStringLiteral("untitled"), f.w, f.h, 50.8f);
        ImportPLT({"PU-50 20;", "PD50 120;"}, true, 1.5f, 0.1f, 0.15f);
        ASSERT_EQ(Painting->lines.size(), 1u);
        const std::vector<TPointF> got = Points(*Painting->lines[0]);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_NEAR(got[0].X, f.topLeft.X, 1e-2) << f.w << " x " << f.h;
        EXPECT_NEAR(got[0].Y, f.topLeft.Y, 1e-2) << f.w << " x " << f.h;
        EXPECT_NEAR(got[1].X, f.bottomRight.X, 1e-2) << f.w << " x " << f.h;
        EXPECT_NEAR(got[1].Y, f.bottomRight.Y, 1e-2) << f.w << " x " << f.h;
    }
}

TEST_F(PltTest, LinesTakeTheImportSettings)
{
    // Spline import gives every point type 0; straight import gives every point type 10. LineType
    // is LTbSPLine either way.
    for (bool spline : {true, false}) {
        ImportPLT({"PU0 0;", "PD10 10;", "PU20 0;", "PD30 10;"}, spline, 2.5f, 0.2f, 0.3f);
        ASSERT_EQ(Painting->lines.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const Tooline &l = *Painting->lines[i];
            // Lines are numbered from 0 in the order the pen-ups open them.
            EXPECT_EQ(l.ID, int32_t(i));
            EXPECT_TRUE(l.IsNew);
            EXPECT_EQ(l.LineType, LTbSPLine);
            EXPECT_EQ(l.data.Color, 0xFF000000u);
            EXPECT_EQ(l.data.BaseWidth, 2.5f);
            EXPECT_EQ(l.data.HeadPct, 0.2f);
            EXPECT_EQ(l.data.TailPct, 0.3f);
            for (int k = 0; k < l.cpcount; ++k)
                EXPECT_EQ(l.data.CP[k].PointType, spline ? 0 : 10);
        }
        // The import settings also become the painting's defaults for new lines.
        EXPECT_EQ(Painting->dftWD, 2.5f);
        EXPECT_EQ(Painting->dftheadpct, 0.2f);
        EXPECT_EQ(Painting->dftTailPct, 0.3f);
    }
}

TEST_F(PltTest, LongPenDownRunsContinueInNewLines)
{
    // PU then 150 PD: lines of 100 and 52 points; the second starts at the 99th PD's point.
    QStringList text{QStringLiteral("PU0 0;")};
    for (int i = 1; i <= 150; ++i)
        text << QStringLiteral("PD%1 %2;").arg(i).arg(i % 7);
    ImportPLT(text, false, 1.0f, 0.1f, 0.1f);
    ASSERT_EQ(Painting->lines.size(), 2u);
    // The pen-up point plus the first 99 pen-downs fill 100 points.
    EXPECT_EQ(Painting->lines[0]->cpcount, 100);
    EXPECT_EQ(Painting->lines[1]->cpcount, 52);
    EXPECT_EQ(Painting->lines[1]->data.CP[0].Pos.X, Painting->lines[0]->data.CP[99].Pos.X);
    EXPECT_EQ(Painting->lines[1]->data.CP[0].Pos.Y, Painting->lines[0]->data.CP[99].Pos.Y);
    // The slots past the last control point hold zeros.
    for (int k = 52; k < int(std::size(Painting->lines[1]->data.CP)); ++k) {
        const TCtrlPoint &c = Painting->lines[1]->data.CP[k];
        EXPECT_TRUE(c.Pos.X == 0 && c.Pos.Y == 0 && c.WD == 0 && c.Dir == 0 && c.Speed == 0 && c.PointType == 0) << k;
    }

    // However long the run, no line passes its point capacity.
    QStringList longRun;
    // Only pen-downs: the first one opens a line by itself, as in "pen down first".
    for (int i = 0; i < 2000; ++i)
        longRun << QStringLiteral("PD%1 0;").arg(i);
    ImportPLT(longRun, true, 1.0f, 0.1f, 0.1f);
    for (const auto &l : Painting->lines)
        EXPECT_LE(l->cpcount, MaxLineCtrlPoints);
    // With 100-point lines, each later line repeating the previous one's last point, 21 lines hold
    // 100 + 20 × 99 = 2080 ≥ 2000 points. Twenty lines would hold only 1981.
    EXPECT_EQ(Painting->lines.size(), 21u);
}

TEST_F(PltTest, MalformedFilesLeaveThePaintingAsItWas)
{
    struct Case {
        QStringList text;
        const char *says;
    } cases[] = {
        {{"PU0 0;", "PU10,20;"}, "line 2 (\"PU10,20;\"): '' is not a valid integer value"},
        {{"PD1x 2;"}, "line 1 (\"PD1x 2;\"): '1x' is not a valid integer value"},
        {{"IN;", "PU1 ;"}, "line 2 (\"PU1 ;\"): '' is not"},
        {{"PU1 2 3;"}, "'2 3' is not"},
        {{"PU99999999999 1;"}, "'99999999999' is not"},
        {{"PU 1 2;"}, "'' is not"},
        {{"PU+-1 2;"}, "'+-1' is not"},
        {{"PU1 -;"}, "'-' is not"},
        {{"PU0x10 2;"}, "'0x10' is not"},
    };
    // A known painting is set up first: one line of two points, with default width then set to 4.
    // A failed import must not change either.
    ImportPLT({"PU0 0;", "PD10 10;"}, true, 1.0f, 0.1f, 0.1f);
    Painting->dftWD = 4.0f;
    for (const Case &c : cases) {
        try {
            // These settings differ from the painting's (width 2 against 4), so any partial apply
            // would show in dftWD.
            ImportPLT(c.text, true, 2.0f, 0.3f, 0.3f);
            ADD_FAILURE() << c.says << ": accepted";
        } catch (const Exception &x) {
            EXPECT_TRUE(x.Message().contains(QString::fromUtf8(c.says))) << x.Message().toStdString();
        }
        ASSERT_EQ(Painting->lines.size(), 1u);
        EXPECT_EQ(Painting->lines[0]->cpcount, 2);
        EXPECT_EQ(Painting->dftWD, 4.0f);
    }

    // A long bad value is shown cut to 60 characters, and so is its line.
    const QString sevens(70, u'7');
    try {
        ImportPLT({QStringLiteral("PU") + sevens + QStringLiteral(" 1;")}, true, 2.0f, 0.3f, 0.3f);
        ADD_FAILURE() << "a 70-digit value was accepted";
    } catch (const Exception &x) {
        // "PU" plus 58 sevens is 60 characters of the line before "...". The value is likewise cut
        // to 60 sevens before "...".
        EXPECT_EQ(x.Message(), QStringLiteral("Plot file line 1 (\"PU") + sevens.left(58) + QStringLiteral("...\"): '")
                                   + sevens.left(60) + QStringLiteral("...' is not a valid integer value."));
    }

    // More lines than a painting holds.
    QStringList many;
    // The loop is inclusive, giving MaxPaintingLines + 1 pen-ups. Each opens a line, one more than
    // a painting holds.
    for (int i = 0; i <= MaxPaintingLines; ++i)
        many << QStringLiteral("PU%1 0;").arg(i);
    EXPECT_THROW(ImportPLT(many, true, 1.0f, 0.1f, 0.1f), Exception);
    // The refused import leaves the earlier single line in place.
    EXPECT_EQ(Painting->lines.size(), 1u);
}

TEST(PltText, LinesSplitAtEveryLineEnd)
{
    // A leading byte-order mark is dropped. CR LF, lone CR and LF each end a line. An empty line
    // is kept, and a last line without an ending still counts.
    EXPECT_EQ(PltTextLines(QByteArray("\xEF\xBB\xBFIN;\r\nPU1 2;\rPD3 4;\n\nSP1;")),
              (QStringList{"IN;", "PU1 2;", "PD3 4;", "", "SP1;"}));
    // A final line ending does not add an empty last line.
    EXPECT_EQ(PltTextLines(QByteArray("PU1 2;\n")), QStringList{"PU1 2;"});
    // Only the file's first bytes may be a byte-order mark; a NUL is a character like any other.
    EXPECT_EQ(PltTextLines(QByteArray("IN;\n\xEF\xBB\xBFPU1 2;\nP\0U;", 18)),
              (QStringList{"IN;", QString(QChar(0xFEFF)) + "PU1 2;", QString::fromUtf16(u"P\0U;", 4)}));
    // Empty input gives no lines, not one empty line.
    EXPECT_TRUE(PltTextLines(QByteArray()).isEmpty());

    // Line ends where the reader's chunks (64 KB) meet, and lines longer than a chunk.
    constexpr qsizetype Chunk = 64 * 1024;
    // Reference splitter working on the whole text at once. The chunked reader must agree with it
    // whatever falls on a chunk seam.
    const auto split = [](QByteArray text) {
        // The rule in plain words: CR LF, then CR, become LF; the text splits at LF.
        text.replace("\r\n", "\n").replace('\r', '\n');
        QStringList out = QString::fromUtf8(text).split(u'\n');
        if (text.endsWith('\n'))
            out.removeLast();
        // Empty text yields an empty list; splitting "" would otherwise give one empty string.
        return text.isEmpty() ? QStringList() : out;
    };
    // Chunk − 1 bytes put the next byte last in the first chunk. In filler + "\r\n", the CR is
    // byte 65535 and the LF is byte 65536.
    const QByteArray filler(Chunk - 1, 'a');
    const QByteArray cases[] = {
        filler + "\r\nPU1 2;",          // CR ends one chunk, LF begins the next
        filler + "\r\r\nPU1 2;\r",      // CR, then CR LF across the seam, and a last CR
        filler + "a\n\n",               // LF first in the next chunk
        QByteArray(3 * Chunk + 5, 'b') + "\nPD1 2;",
        filler + "\xC3\xA9\r\n\xE2\x82",  // a character across the seam, a cut one at the end
    };
    for (const QByteArray &c : cases)
        EXPECT_EQ(PltTextLines(c), split(c)) << c.right(12).toStdString();
}

// A device that counts the bytes read from it.
class TCountingBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    // Running total of bytes handed to the reader, used to prove that reading stopped early.
    qint64 taken = 0;

protected:
    qint64 readData(char *data, qint64 len) override
    {
        const qint64 n = QBuffer::readData(data, len);
        // A negative return (an error) is not counted.
        taken += std::max<qint64>(n, 0);
        return n;
    }
};

TEST_F(PltTest, FileImportEqualsTheTextImportAndKeepsTheCommands)
{
    // Mixed line endings, a lower-case pu, skipped IN and SP commands, and a final PD without its
    // terminator.
    const QByteArray text = "IN;\r\nSP1;\r\npu0 0;\r\nPD100 0;\nPD100 50;\rPD0 50;\r\nPU50 0;\r\nPD50 50\r\nSP0;";
    // The text import into the fixture's painting gives the reference points.
    ImportPLT(PltTextLines(text), true, 1.5f, 0.1f, 0.15f);
    std::vector<std::vector<TPointF>> expected;
    for (const auto &l : Painting->lines)
        expected.push_back(Points(*l));

    QByteArray bytes = text;
    TCountingBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    TooPainting target;
    // The preset "old" entry must disappear: the command list is replaced, not appended to.
    QStringList commands{QStringLiteral("old")};
    ImportPLT(target, device, QStringLiteral("box.plt"), true, 1.5f, 0.1f, 0.15f, &commands);
    ASSERT_EQ(target.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Points(*target.lines[i]), expected[i]) << "line " << i;
    // Only pen commands are kept, exactly as written, including lower case and the missing
    // terminator.
    EXPECT_EQ(commands, (QStringList{"pu0 0;", "PD100 0;", "PD100 50;", "PD0 50;", "PU50 0;", "PD50 50"}));
}

TEST_F(PltTest, FileImportStopsReadingAtTheFirstFault)
{
    // 16 MB whose faults come early: reading stops there, not at the end.
    struct Case {
        const char *says;
        QByteArray head;
    } cases[] = {
        {"line 3 (\"PU10,20;\")", "PU0 0;\nPD1 1;\nPU10,20;\n"},
        {"more lines than a painting holds", QByteArray()},
    };
    // The second case's head is MaxPaintingLines + 1 pen-ups, so the line limit is passed early in
    // the stream.
    for (int i = 0; i <= MaxPaintingLines; ++i)
        cases[1].head += "PU" + QByteArray::number(i) + " 0;\n";
    QByteArray rest;
    // About 16 MB of valid commands after each faulty head.
    while (rest.size() < 16 * 1024 * 1024 - 200000)
        rest += "PD123456 654321;\n";
    ImportPLT({"PU0 0;", "PD10 10;"}, true, 1.0f, 0.1f, 0.1f);
    for (const Case &c : cases) {
        QByteArray bytes = c.head + rest;
        TCountingBuffer device(&bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        // On failure the command list is left as it was.
        QStringList commands{QStringLiteral("kept")};
        try {
            ImportPLT(*Painting, device, QStringLiteral("big.plt"), true, 1.0f, 0.1f, 0.1f, &commands);
            ADD_FAILURE() << c.says << ": accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.says))) << e.Message().toStdString();
        }
        // The reader may take at most one 64 KB chunk past the faulty head.
        EXPECT_LE(device.taken, c.head.size() + 64 * 1024) << c.says;
        EXPECT_EQ(commands, QStringList{QStringLiteral("kept")});
        ASSERT_EQ(Painting->lines.size(), 1u);
        EXPECT_EQ(Painting->lines[0]->cpcount, 2);
    }
}

TEST_F(PltTest, A16MBFileTakesAtMostThreeTimesItsSize)
{
    // One refused late (its 2001st line is far down the file), one accepted
    // whole: a box, then 16 MB of commands the import skips.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file sits 64 bytes below 16 MB.
    constexpr qsizetype Size = 16 * 1024 * 1024 - 64;
    QByteArray skipped;
    while (skipped.size() < Size - 100000)
        skipped += "SP1;\r\nLT;\r\nIN;\r\n";
    QByteArray refused = skipped;
    // The extra pen-ups come after all the skipped text, so the fault is found only near the end.
    for (int i = 0; i <= MaxPaintingLines; ++i)
        refused += "PU" + QByteArray::number(i) + " 0;\n";
    const QByteArray accepted = "PU0 0;\nPD100 0;\nPD100 50;\n" + skipped;
    struct Case {
        const char *name;
        const QByteArray *bytes;
        bool ok;
    } cases[] = {{"refused.plt", &refused, false}, {"accepted.plt", &accepted, true}};
    for (const Case &c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteTestFile(file, *c.bytes));
        // Both files stay within the 16 MB the file import accepts.
        ASSERT_LE(c.bytes->size(), 16 * 1024 * 1024);
        TooPainting target;
        QStringList commands;
        const qint64 before = StatusBytes("VmRSS");
        // Memory is measured only where VmRSS can be read and the peak can be reset.
        const bool measured = before > 0 && ResetPeakMemory();
        bool ok = true;
        try {
            ImportPltFile(target, file, true, 1.0f, 0.1f, 0.1f, &commands);
        } catch (const Exception &) {
            ok = false;
        }
        // Peak resident memory during the import, minus what was resident before.
        const qint64 peak = StatusBytes("VmHWM") - before;
        EXPECT_EQ(ok, c.ok) << c.name;
        // An accepted import keeps its three pen commands; a refused one leaves the list empty.
        EXPECT_EQ(commands.size(), c.ok ? 3 : 0) << c.name;
#if !defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer the bound is skipped, since the sanitizer's own memory would
        // distort the peak.
        if (measured)
            EXPECT_LE(peak, 3 * c.bytes->size()) << c.name;
#endif
    }
}

TEST_F(PltTest, FilesUpTo16MBAreRead)
{
    // A box, then lines the import skips, to exactly 16 MB.
    const qsizetype bound = 16 * 1024 * 1024;
    QByteArray bytes = "PU0 0;\nPD100 0;\nPD100 50;\n";
    while (bytes.size() < bound - 1024)
        bytes += "SP1;\n";
    // A final run of x's and a newline brings the file to exactly 16 MB.
    bytes += QByteArray(bound - bytes.size() - 1, 'x') + '\n';
    ASSERT_EQ(bytes.size(), bound);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("big.plt"));
    ASSERT_TRUE(WriteTestFile(file, bytes));
    TooPainting target;
    // Exactly 16 MB is still read: the box gives one line of three points.
    ImportPltFile(target, file, true, 1.0f, 0.1f, 0.1f);
    ASSERT_EQ(target.lines.size(), 1u);
    EXPECT_EQ(target.lines[0]->cpcount, 3);

    // One extra byte makes the file one byte over the limit.
    ASSERT_TRUE(WriteTestFile(file, bytes + 'x'));
    try {
        ImportPltFile(target, file, true, 1.0f, 0.1f, 0.1f);
        ADD_FAILURE() << "a file one byte over 16 MB was read";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("larger than 16 MB"))) << e.Message().toStdString();
    }
    // The refused file leaves the target with the line from the accepted import.
    EXPECT_EQ(target.lines.size(), 1u);
}

// ---- Tiles along a line ----

TEST(LineTiles, TileIdFromTheBaseWidth)
{
    struct Case {
        float width;
        int32_t id;
    } cases[] = {{0.0f, 0}, {4.9f, 0}, {5.0f, 1}, {14.99f, 2}, {34.99f, 6}, {35.0f, 7}, {-1.0f, 7},
                 {-0.5f, 0}, {NAN, 7}, {INFINITY, 7}};
    // Widths below 5 give tile 0. Each further 5 adds one, up to 6 just below 35, and 35 gives 7.
    // The value −1, NaN and infinity also give 7, while −0.5 gives 0.
    for (const Case &c : cases) {
        Tooline l;
        l.data.BaseWidth = c.width;
        EXPECT_EQ(l.linewidthToTileID(), c.id) << c.width;
    }
}

TEST(LineTiles, TilesTurnToThePath)
{
    // Width 5: tiles 15 x 10, side A along the path.
    struct Case {
        const char *name;
        TPointF to;
        TVertex corner;  // vertex 0 relative to the tile's centre
    } cases[] = {
        {"right", {300, 0}, {-7.5f, -5.0f}},
        {"down", {0, 300}, {5.0f, -7.5f}},
        {"left", {-300, 0}, {7.5f, 5.0f}},
    };
    for (const Case &c : cases) {
        auto l = LineThrough({{0, 0}, c.to});
        l->data.BaseWidth = 5.0f;
        // The tiles are laid along the line's own curve from its control points.
        l->LineToTiles();
        // A path 300 long must hold more than five tiles.
        ASSERT_GT(l->Tilecount, 5) << c.name;
        for (int t = 0; t < l->Tilecount; ++t) {
            const TooTile &tile = l->Tiles[t];
            // The corner turns with the path. Right gives (−7.5, −5); rotated 90 degrees by (x, y)
            // → (−y, x) it gives (5, −7.5) for down, and rotated 180 degrees it gives (7.5, 5) for
            // left.
            EXPECT_NEAR(tile.points[0].X - tile.Center.X, c.corner.X, 1e-3) << c.name << " tile " << t;
            EXPECT_NEAR(tile.points[0].Y - tile.Center.Y, c.corner.Y, 1e-3) << c.name << " tile " << t;
        }
        // The first tile is centred exactly on the line's first point.
        EXPECT_EQ(l->Tiles[0].Center.X, 0.0f);
        EXPECT_EQ(l->Tiles[0].Center.Y, 0.0f);
    }
}

TEST(LineTiles, StepsAndCapacity)
{
    // Tcp1k holds 1000 samples in p and is allocated on the heap.
    auto S = std::make_unique<Tcp1k>();
    // Places the 1000 samples along the x axis, the given distance apart.
    const auto spaced = [&](float apart) {
        for (int i = 0; i < 1000; ++i)
            S->p[i].Pos = TPointF(i * apart, 0.0f);
    };
    // Step 15, samples 1 apart: a tile every 16 samples.
    spaced(1.0f);
    Tooline l;
    l.TCPtotiles(*S);
    ASSERT_GE(l.Tilecount, 3);
    // Tile centres fall at x = 0, 16 and 32.
    EXPECT_EQ(l.Tiles[1].Center.X, 16.0f);
    EXPECT_EQ(l.Tiles[2].Center.X, 32.0f);
    // Tiles are added to those the line holds.
    Tooline more;
    // With 30 tiles already present, the new ones are appended after them rather than replacing
    // them.
    more.Tilecount = 30;
    more.TCPtotiles(*S);
    EXPECT_EQ(more.Tilecount, 30 + l.Tilecount);
    // Index 31 is the second new tile, at x = 16.
    EXPECT_EQ(more.Tiles[31].Center.X, 16.0f);

    // Samples 20 apart would give a tile at each: the line stops at 100.
    spaced(20.0f);
    Tooline full;
    full.TCPtotiles(*S);
    // Every sample would start a tile, but a line holds at most 100.
    EXPECT_EQ(full.Tilecount, 100);
    full.TCPtotiles(*S);
    // A further call on a full line adds nothing.
    EXPECT_EQ(full.Tilecount, 100);
    // The first 100 samples got the tiles: the last one is at 99 × 20 = 1980.
    EXPECT_EQ(full.Tiles[99].Center.X, 99 * 20.0f);

    // One control point lays no tiles and forgets the old ones.
    auto one = LineThrough({{5, 5}});
    one->Tilecount = 3;
    one->LineToTiles();
    // A single control point clears the old tiles and lays no new ones.
    EXPECT_EQ(one->Tilecount, 0);
}

TEST(LineTiles, WalkEndsAndStandstills)
{
    // Width 5: tiles 15 x 10, step 20. Vertex 0 of a tile laid to the right
    // lies at (-7.5, -5) from its centre, of one laid downwards at (5, -7.5).
    struct Case {
        const char *name;
        std::vector<TPointF> head;  // the first samples; the rest repeat the last of them
        int32_t tiles;
        TPointF last;
        TVertex corner;  // of the last tile
    };
    std::vector<TPointF> late(999, TPointF(0, 0));
    // Distance 21 from the origin passes step 20, so a tile is laid there.
    late[998] = TPointF(21, 0);    // the distance passes the step at the last sample walked
    // Sample 999 is 39 past the last tile but is never walked, so it lays no third tile.
    late.push_back(TPointF(60, 0));  // and the final sample, never walked, would pass it again
    std::vector<TPointF> down;
    for (int i = 0; i <= 21; ++i)
        down.push_back(TPointF(0, float(i)));  // then standing still at (0, 21)
    const Case cases[] = {
        {"the step reached at the last walked sample", late, 2, {21, 0}, {-7.5f, -5.0f}},
        {"no step after the tile: the previous direction", down, 2, {0, 21}, {5.0f, -7.5f}},
    };
    auto S = std::make_unique<Tcp1k>();
    for (const Case &c : cases) {
        for (int i = 0; i < 1000; ++i)
            S->p[i].Pos = c.head[std::min<size_t>(size_t(i), c.head.size() - 1)];
        Tooline l;
        l.data.BaseWidth = 5.0f;
        l.TCPtotiles(*S);
        ASSERT_EQ(l.Tilecount, c.tiles) << c.name;
        // The last tile, checked for its position and for the direction of its corner.
        const TooTile &t = l.Tiles[c.tiles - 1];
        EXPECT_EQ(t.Center.X, c.last.X) << c.name;
        EXPECT_EQ(t.Center.Y, c.last.Y) << c.name;
        EXPECT_NEAR(t.points[0].X - t.Center.X, c.corner.X, 1e-3) << c.name;
        EXPECT_NEAR(t.points[0].Y - t.Center.Y, c.corner.Y, 1e-3) << c.name;
    }
}

TEST(LineTiles, ThousandSamplesRestAtTheCurveEnd)
{
    auto S = std::make_unique<Tcp1k>();
    // A marker value that must survive a call on a line with no points.
    S->p[0].Pos = TPointF(-1, -1);
    Tooline().GetSmoothPoints1k(0, 0, 0, 0, 0, *S);
    EXPECT_EQ(S->p[0].Pos.X, -1.0f);  // no control points: untouched

    auto l = LineThrough({{0, 0}, {100, 50}, {200, 0}});
    l->data.BaseWidth = 2.0f;
    // Sampling control points 0 to 2 ends on the last point at sample 600.
    l->GetSmoothPoints1k(0, 2, 0, 0, 0, *S);
    EXPECT_NEAR(S->p[600].Pos.X, 200.0, 1e-3);
    // Every later sample repeats sample 600's position and direction.
    for (int i = 601; i < 1000; ++i) {
        ASSERT_EQ(S->p[i].Pos.X, S->p[600].Pos.X) << i;
        ASSERT_EQ(S->p[i].Dir, S->p[600].Dir) << i;
    }
    EXPECT_EQ(S->p[500].WD, 2.0f);  // ramps of no length leave the base width
    // Length of the curve through the raised middle point, so more than the 200 between its ends.
    EXPECT_GT(S->Length, 200.0f);

    // Directions run without jumps: a line turning back through pi.
    auto back = LineThrough({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    back->GetSmoothPoints1k(0, 3, 0, 0, 0, *S);
    // No step between neighbours may exceed pi, even as the direction turns a full half circle.
    for (int i = 1; i < 1000; ++i)
        ASSERT_LE(std::fabs(S->p[i].Dir - S->p[i - 1].Dir), Pi) << i;

    auto single = LineThrough({{7, 8}});
    // One point fills every sample with its own position, up to p[999].
    single->GetSmoothPoints1k(0, 0, 0, 0, 0, *S);
    EXPECT_EQ(S->p[999].Pos.X, 7.0f);
    EXPECT_EQ(S->p[999].Pos.Y, 8.0f);
}
