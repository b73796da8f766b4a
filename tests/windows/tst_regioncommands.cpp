// The main window's drawing-wide commands: Clear, Del Line, Trim All, Rebuild,
// the vector drawing's Save and Load, Save Pic, and the two disabled commands.
#include "WindowTestSupport.h"
#include "FileSizeLimit.h"

#include "BusyCursor.h"
#include "Startup.h"
#include "UFregionPreview.h"
#include "Unit1.h"
#include "ufOption.h"
#include "ufRegionFiller.h"

#include "OODrawing.h"
#include "Random.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QImageReader>
#include <QPainter>
#include <QPolygonF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

namespace {
// Qt Test suite that clicks the main window's drawing-wide buttons and checks the shared global
// state they change: the crack paths, the simple paths, the traced regions, the memo log, the
// preview and vector bitmaps, and files on disk. Before each test, init resets the crack paths (a
// fresh drawing holds the four border paths that tests index as 0..3), clears the memo and
// installs a fresh scripted-dialog record. After each test, cleanup requires that every queued
// confirm and file answer was used. The anonymous-namespace helpers commit lines, read the memo,
// serialise the drawing for byte comparisons, and compare images and outlines. initTestCase shows
// the window once and seeds the random source, so colours and break results repeat from run to
// run.
constexpr QRgb White = 0xFFFFFFFFu;

// A line drawn with a pen: cut at every crossing, like a committed line.
void drawLine(std::initializer_list<TPointF> points) { QVERIFY(CommitCrackPath(MakePath(points))); }

// Empty parts are skipped, so blank lines and a trailing newline are not counted; an empty memo
// gives an empty list.
QStringList memoLines() { return Form1->Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts); }

// Byte form of the whole current drawing, so a test can show that a command left every path
// unchanged with one comparison.
QByteArray drawingBytes() { return CrackPathsToBytes(CrackPaths); }

// Returns the first index whose first node is exactly a and whose last node is exactly b, or -1.
// Direction matters: a path stored from b to a is not found.
int indexOfPathFrom(TPointF a, TPointF b)
{
    for (int i = 0; i < CrackPaths.ct; ++i) {
        const TcrackPathA &p = CrackPaths.cp[i];
        if (p.pn[0].Pos == a && p.pn[p.ct - 1].Pos == b)
            return i;
    }
    return -1;
}

// True when every pixel equals c exactly, alpha included. Rows are read as QRgb, so img must be a
// 32-bit format. An image with no rows gives true.
bool allPixels(const QImage &img, QRgb c)
{
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        if (!std::all_of(row, row + img.width(), [c](QRgb p) { return p == c; }))
            return false;
    }
    return true;
}

// The outline's corner set, sorted by X then Y with duplicates dropped. Two outlines with the same
// corners compare equal whatever their start point or winding, as in the triangle test.
QList<QPair<float, float>> sortedPoints(const TGiantPoly &g)
{
    QList<QPair<float, float>> pts;
    for (int i = 0; i < g.ct; ++i)
        pts.append({g.P[i].X, g.P[i].Y});
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    return pts;
}
}  // namespace

class TestRegionCommands : public QObject {
    Q_OBJECT
private slots:
    // Every pixel coordinate below assumes a 2000 px wide project, so the width is checked once
    // before any test runs.
    void initTestCase()
    {
        ShowMainWindow();
        QCOMPARE(Prjcfg.WidthPx, 2000);
        platform::Randomize(7);
    }

    void init()
    {
        ResetCrackPaths();
        Form1->Memo1->clear();
        // No queued answers and empty logs of confirmations, file requests, messages and warnings.
        TestDialogs() = TScriptedDialogs();
    }

    // Fails a test that queued confirm or file answers no dialog consumed, so each scripted answer
    // must match a real request.
    void cleanup() { QCOMPARE(TestDialogs().ConfirmAnswers.size() + TestDialogs().FileAnswers.size(), 0); }

    // With only the border, the rebuild logs "Total0" and finds no region. The four simple paths
    // are the border, and the preview is shown as a child of Form1, 2000 x 2000 and all white.
    void rebuildOfAFreshDrawingFindsNoRegion()
    {
        Form1->Button_regionbuild->click();
        QCOMPARE(memoLines(), QStringList{QStringLiteral("Total0")});
        QCOMPARE(Regions.CT, 0);
        QCOMPARE(SimplePaths.ct, 4);
        QVERIFY(FormRegionPreview->isVisible());
        QCOMPARE(FormRegionPreview->parentWidget(), Form1);
        const QImage &pv = FormRegionPreview->Image_regionpv->Bitmap;
        QCOMPARE(pv.size(), QSize(2000, 2000));
        QVERIFY(allPixels(pv, White));
    }

    void lineAcrossGivesLeftAndRightRegions()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        QCOMPARE(CrackPaths.ct, 9);  // three pieces of the line, both cut borders
        Form1->Button_regionbuild->click();
        // The border is inset 50 px: the left region spans x 50..1000 and the right one x
        // 1000..1950.
        QCOMPARE(Regions.CT, 2);
        QCOMPARE(memoLines().constLast(), QStringLiteral("Total2"));
        // The status line counts the new regions at once, not at the next pointer move.
        QCOMPARE(Form1->Label_countinfo->text(),
                 QStringLiteral("Line Count:9, Region Count:2, Cell Count:%1").arg(CellPlan.ct));
        // FindRegionAt gives the index of the region holding the point, or -1 when none does.
        const int left = FindRegionAt({500, 1000});
        const int right = FindRegionAt({1500, 1000});
        QVERIFY(left >= 0 && right >= 0 && left != right);
        QCOMPARE(Regions.GP[left].bound.Left, 50.0f);
        QCOMPARE(Regions.GP[left].bound.Right, 1000.0f);
        QCOMPARE(Regions.GP[right].bound.Left, 1000.0f);
        QCOMPARE(Regions.GP[right].bound.Right, 1950.0f);

        // Each region is an opaque colour in the preview; outside them it stays white.
        const QImage pv = FormRegionPreview->Image_regionpv->Bitmap;
        QCOMPARE(qAlpha(pv.pixel(500, 1000)), 255);
        QCOMPARE(qAlpha(pv.pixel(1500, 1000)), 255);
        // Both points lie in the left region, so they must share one colour.
        QCOMPARE(pv.pixel(500, 1000), pv.pixel(100, 1900));
        // (20,20) and (1980,1980) lie outside the border at 50 and 1950, so no region paints them.
        QCOMPARE(pv.pixel(20, 20), White);
        QCOMPARE(pv.pixel(1980, 1980), White);

        // Rebuilding gives the same regions in new colours; the memo keeps every line.
        const int before = memoLines().size();
        Form1->Button_regionbuild->click();
        QCOMPARE(Regions.CT, 2);
        // The second rebuild appends as many lines as the first, because the memo is never cleared
        // in between.
        QCOMPARE(memoLines().size(), 2 * before);
        const QImage again = FormRegionPreview->Image_regionpv->Bitmap;
        // The random source keeps advancing, so new colours are expected; only one of the two may
        // repeat by chance.
        QVERIFY(again.pixel(500, 1000) != pv.pixel(500, 1000) || again.pixel(1500, 1000) != pv.pixel(1500, 1000));
    }

    void previewIsWhatOnePainterPaints()
    {
        // Slanted edges everywhere, regions of every size, some across the
        // picture: the preview painted band by band must be this one.
        drawLine({{0, 310}, {2000, 1690}});
        drawLine({{700, 0}, {1330, 2000}});
        drawLine({{2000, 120}, {0, 1410}});
        drawLine({{250, 1999.5f}, {1999.5f, 999.3f}});
        // Reseeding with 21 before the rebuild and again before the reference drawing makes the
        // colours match only if the rebuild takes its first random values as colours, one per
        // region in region order.
        platform::Randomize(21);
        Form1->Button_regionbuild->click();
        // At least eight regions, so many shapes and sizes are compared.
        QVERIFY(Regions.CT >= 8);
        QImage plain(2000, 2000, QImage::Format_ARGB32);
        plain.fill(White);
        platform::Randomize(21);
        {
            QPainter canvas(&plain);
            canvas.setRenderHint(QPainter::Antialiasing);
            canvas.setPen(Qt::NoPen);
            for (int32_t i = 0; i < Regions.CT; ++i) {
                QPolygonF points;
                for (int32_t k = 0; k < Regions.GP[i].ct; ++k)
                    points.append(Regions.GP[i].P[k].toQt());
                // Opaque colour: alpha 0xFF plus 24 random bits, drawn in the same order as the
                // regions.
                canvas.setBrush(QColor::fromRgba(0xFF000000u + QRgb(Random(0xFFFFFF))));
                canvas.drawPolygon(points, Qt::OddEvenFill);
            }
        }
        // Exact equality: the band-by-band preview must match this single antialiased odd-even
        // painting pixel for pixel.
        QVERIFY(FormRegionPreview->Image_regionpv->Bitmap == plain);
    }

    void isolatedTriangleGivesTwoRegionsWithOneOutline()
    {
        drawLine({{500, 500}, {1000, 500}});
        drawLine({{1000, 500}, {750, 900}});
        drawLine({{750, 900}, {500, 500}});
        // Four border paths plus three sides; the triangle touches no border, so nothing else is
        // cut.
        QCOMPARE(CrackPaths.ct, 7);
        Form1->Button_regionbuild->click();
        QCOMPARE(Regions.CT, 2);
        // The inside is traced twice, once from each side of the three lines, giving two regions
        // with the same three corners.
        QCOMPARE(sortedPoints(Regions.GP[0]), sortedPoints(Regions.GP[1]));
        QCOMPARE(sortedPoints(Regions.GP[0]).size(), 3);
        // The area between the border and the triangle gives no region at (100,100).
        QCOMPARE(FindRegionAt({100, 100}), -1);
        QVERIFY(FindRegionAt({750, 600}) >= 0);
    }

    void danglingPathBlocksItsAreaUntilTrimAll()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        // From the junction on the top border into the left area.
        drawLine({{1000, 50}, {500, 500}});
        Form1->Button_regionbuild->click();
        // The dangling path blocks the left area, so only the right region is traced.
        QCOMPARE(Regions.CT, 1);
        QCOMPARE(FindRegionAt({500, 1000}), -1);
        QVERIFY(FindRegionAt({1500, 1000}) >= 0);

        const int paths = CrackPaths.ct;
        const int regionsBefore = Regions.CT;
        Form1->Button1->click();  // "Trim All"
        // The dangling path and the two outer pieces of the line are gone.
        QCOMPARE(CrackPaths.ct, paths - 3);
        QCOMPARE(indexOfPathFrom({1000, 50}, {500, 500}), -1);
        QCOMPARE(Regions.CT, regionsBefore);  // regions wait for the next rebuild
        // After removal the ids are renumbered to match the new indices.
        for (int i = 0; i < CrackPaths.ct; ++i)
            QCOMPARE(CrackPaths.cp[i].cpid, i);

        Form1->Button_regionbuild->click();
        QCOMPARE(Regions.CT, 2);
        QVERIFY(FindRegionAt({500, 1000}) >= 0);
    }

    void chainOfDanglingPathsNeedsTwoTrims()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        // Two paths end to end, hanging from the junction on the bottom border.
        drawLine({{1000, 1950}, {1400, 1500}});
        drawLine({{1400, 1500}, {1400, 1000}});
        // Nine from the cut line, plus two; the first new path starts at an existing node at
        // (1000,1950), so nothing else is cut.
        QCOMPARE(CrackPaths.ct, 11);

        // The first trim removes only the outer end (1400,1500)-(1400,1000); the path before it
        // dangles only after that removal.
        Form1->Button1->click();
        QVERIFY(indexOfPathFrom({1000, 1950}, {1400, 1500}) >= 0);
        QCOMPARE(indexOfPathFrom({1400, 1500}, {1400, 1000}), -1);
        // The path that dangles now is marked in the simple paths only.
        const int first = indexOfPathFrom({1000, 1950}, {1400, 1500});
        QVERIFY(SimplePaths.sp[first].IsSingleHead);
        QVERIFY(SimplePaths.sp[first].enabled);
        QVERIFY(!CrackPaths.cp[first].IsSingle);

        Form1->Button1->click();
        // The second trim removes the path left dangling, and the rebuild finds both halves.
        QCOMPARE(indexOfPathFrom({1000, 1950}, {1400, 1500}), -1);
        Form1->Button_regionbuild->click();
        QCOMPARE(Regions.CT, 2);
    }

    void trimAllClearsTheSingleMarkOfKeptPaths()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        // As a drawing saved after an earlier Trim All brings them back.
        for (int i = 0; i < CrackPaths.ct; ++i)
            CrackPaths.cp[i].IsSingle = true;
        Form1->Button1->click();
        // The line's middle piece and the split borders are kept, so more than the four border
        // paths remain to check.
        QVERIFY(CrackPaths.ct > 4);
        for (int i = 0; i < CrackPaths.ct; ++i)
            QVERIFY2(!CrackPaths.cp[i].IsSingle, qPrintable(QString::number(i)));
    }

    void trimAllRemovesABorderThatDangles()
    {
        DeleteCrackPath(2);  // the bottom border: left and right now dangle
        drawLine({{500, 500}, {600, 600}});  // touches nothing
        Form1->Button1->click();
        // Left and right border, now dangling, and the isolated line are removed. The top border
        // dangles only after that, so it survives this pass.
        QCOMPARE(CrackPaths.ct, 1);
        QCOMPARE(CrackPaths.cp[0].pn[0].Pos, TPointF(50, 50));
        // The top border dangles now: marked in the simple paths, still drawn.
        QCOMPARE(SimplePaths.ct, 1);
        QVERIFY(SimplePaths.sp[0].IsSingleHead);
        // The vector layer is redrawn: the removed isolated line no longer shows, while the kept
        // top border still does.
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(550, 550)), 0);
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(1000, 50)), 255);
    }

    void clearAnsweredNoChangesNothing()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        Form1->Button_regionbuild->click();
        const QByteArray before = drawingBytes();
        TestDialogs().ConfirmAnswers = {false};
        Form1->Button_clear->click();
        // Exactly one confirmation, with this text, is asked before anything changes.
        QCOMPARE(TestDialogs().Confirmations, QStringList{QStringLiteral("Clear Vector Drawing?")});
        QCOMPARE(drawingBytes(), before);
        QCOMPARE(Regions.CT, 2);
    }

    void clearAnsweredYesLeavesTheBorder()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        Form1->Button_regionbuild->click();
        // BmpMosaic is filled red and the shown mosaic bitmap blue, to tell which of the two Clear
        // empties.
        BmpMosaic.fill(0xFFFF0000u);
        Form1->Image_mosaic->Bitmap.fill(0xFF0000FFu);
        TestDialogs().ConfirmAnswers = {true};
        Form1->Button_clear->click();
        QCOMPARE(TestDialogs().Confirmations.size(), 1);
        QCOMPARE(CrackPaths.ct, 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(CrackPaths.cp[i].IsBorder);
            QCOMPARE(CrackPaths.cp[i].ct, 2);
        }
        // The border comes back in its usual order; path 1 starts at the top-right corner
        // (1950,50).
        QCOMPARE(CrackPaths.cp[1].pn[0].Pos, TPointF(1950, 50));
        QCOMPARE(SimplePaths.ct, 0);
        QCOMPARE(Regions.CT, 0);
        // Clear empties BmpMosaic to zero pixels but leaves the shown mosaic picture blue.
        QVERIFY(allPixels(BmpMosaic, 0u));
        QCOMPARE(Form1->Image_mosaic->Bitmap.pixel(10, 10), 0xFF0000FFu);
        // The vector layer shows the border again, and nothing of the line.
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(1000, 1000)), 0);
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(1000, 50)), 255);
    }

    void delLineKeepsBorderPaths()
    {
        drawLine({{200, 200}, {300, 300}});
        // Path 0 is a border path and path 4 the drawn line; only path 4 may go.
        CrackPaths.cp[0].Selected = true;
        CrackPaths.cp[4].Selected = true;
        Form1->Button_delline->click();
        QCOMPARE(CrackPaths.ct, 4);
        QVERIFY(CrackPaths.cp[0].IsBorder);
        // The border path is kept still selected.
        QVERIFY(CrackPaths.cp[0].Selected);
    }

    void delLineDeletesFromTheHighestIndex()
    {
        // Paths 4..9 that touch nothing; 5 and 8 are selected.
        for (int k = 0; k < 6; ++k)
            drawLine({{float(200 + 100 * k), 200}, {float(200 + 100 * k), 300}});
        QCOMPARE(CrackPaths.ct, 10);
        // Path 5 is the line at x=300 and path 8 the line at x=600.
        CrackPaths.cp[5].Selected = true;
        CrackPaths.cp[8].Selected = true;
        Form1->Button_regionbuild->click();
        const int regions = Regions.CT;
        Form1->Button_delline->click();
        QCOMPARE(CrackPaths.ct, 8);
        // The remaining lines at x 200, 400, 500 and 700, now at indices 4..7 with ids renumbered
        // to match.
        const float expectedX[] = {200, 400, 500, 700};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(CrackPaths.cp[4 + i].pn[0].Pos.X, expectedX[i]);
            QCOMPARE(CrackPaths.cp[4 + i].cpid, 4 + i);
        }
        // Del Line does not retrace, so the region count stays as the earlier rebuild left it.
        QCOMPARE(Regions.CT, regions);
    }

    void delLineOnAnEmptyDrawingDoesNothing()
    {
        // Deleting from 3 down to 0 keeps each index valid when it is used.
        for (int i = 3; i >= 0; --i)
            DeleteCrackPath(i);
        Form1->Button_delline->click();
        QCOMPARE(CrackPaths.ct, 0);
        Form1->Button_regionbuild->click();
        // A rebuild with no paths at all still logs "Total0".
        QCOMPARE(memoLines(), QStringList{QStringLiteral("Total0")});
    }

    void savePicWritesTheFormatOfTheExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        // The format is read back from the file content by QImageReader, so the written format
        // must follow the extension, including an upper-case ".JPEG".
        QTest::newRow("png") << "mosaic.png" << QByteArray("png");
        QTest::newRow("jpg") << "mosaic.jpg" << QByteArray("jpeg");
        QTest::newRow("jpeg") << "mosaic.JPEG" << QByteArray("jpeg");
        QTest::newRow("bmp") << "mosaic.bmp" << QByteArray("bmp");
    }

    void savePicWritesTheFormatOfTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        Form1->Image_mosaic->Bitmap.fill(0xFF336699u);
        const QString file = dir.filePath(name);
        TestDialogs().FileAnswers = {file};
        Form1->Button_savemosaicpic->click();
        QCOMPARE(TestDialogs().FileRequests, QStringList{QStringLiteral("Save Mosaic Picture")});
        QCOMPARE(TestDialogs().Messages, QStringList());
        QImageReader reader(file);
        QCOMPARE(reader.format(), format);
        const QImage img = reader.read();
        QCOMPARE(img.size(), QSize(2000, 2000));
        const QRgb c = img.pixel(1000, 1000);
        // A tolerance of 3 per channel allows for lossy JPEG.
        QVERIFY(std::abs(qRed(c) - 0x33) <= 3 && std::abs(qGreen(c) - 0x66) <= 3 && std::abs(qBlue(c) - 0x99) <= 3);
    }

    void savePicFailuresShowOneMessage()
    {
        QTemporaryDir dir;
        // No picture writer for the extension; a folder that does not exist.
        TestDialogs().FileAnswers = {dir.filePath("mosaic.xyz"), dir.filePath("none/mosaic.png")};
        Form1->Button_savemosaicpic->click();
        Form1->Button_savemosaicpic->click();
        QCOMPARE(TestDialogs().Messages.size(), 2);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("xyz")));
        // The rejected extension leaves no file behind.
        QVERIFY(!QFile::exists(dir.filePath("mosaic.xyz")));
        // Cancel does nothing.
        Form1->Button_savemosaicpic->click();
        QCOMPARE(TestDialogs().Messages.size(), 2);
    }

    void savePicToAFullTargetSaysWhyAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("mosaic.bmp");
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old picture");
        }
        TestDialogs().FileAnswers = {file};
        {
            // The limit holds only inside this block, so the checks below run without it.
            const FileSizeLimit limit(64 * 1024);  // the 2000 x 2000 picture needs far more
            Form1->Button_savemosaicpic->click();
        }
        QCOMPARE(TestDialogs().Messages.size(), 1);
        const QString message = TestDialogs().Messages[0];
        // The message carries the system's text for EFBIG, not a generic unknown error.
        QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Unknown error")), qPrintable(message));
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The old contents survive, so the failed save did not replace the target.
        QCOMPARE(old.readAll(), QByteArray("old picture"));
    }

    void vectorDrawingRoundTrips()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        drawLine({{0, 1000}, {2000, 1000}});
        // A flag set by hand checks that IsSingle survives the file.
        CrackPaths.cp[6].IsSingle = true;
        const QByteArray saved = drawingBytes();
        QTemporaryDir dir;
        const QString file = dir.filePath("drawing.VLdata");
        TestDialogs().FileAnswers = {file};
        Form1->Button_SaveRegion->click();
        QCOMPARE(TestDialogs().FileRequests, QStringList{QStringLiteral("Save Vector Drawing")});
        QVERIFY(QFile::exists(file));

        ResetCrackPaths();
        // Hidden first, so the visibility check below proves that Load showed the preview.
        FormRegionPreview->hide();
        TestDialogs().FileAnswers = {file};
        Form1->Button_LoadRegion->click();
        QCOMPARE(TestDialogs().FileRequests.constLast(), QStringLiteral("Open Vector Drawing"));
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(drawingBytes(), saved);
        QVERIFY(CrackPaths.cp[6].IsSingle);
        // Loading traces the regions and shows them.
        QCOMPARE(Regions.CT, 4);
        QCOMPARE(memoLines().constLast(), QStringLiteral("Total4"));
        QVERIFY(FormRegionPreview->isVisible());
        QVERIFY(FormRegionPreview->Image_regionpv->Bitmap.pixel(500, 500) != White);
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(1000, 500)), 255);
    }

    void malformedVectorFileLeavesTheDrawing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray negative(4, '\0');
        negative[3] = char(0x80);
        // Each row is a file the loader must reject: empty, shorter than a count, a negative
        // count, a count over the limit, a path cut short, and a node count far beyond what the
        // file holds.
        QByteArray tooMany = QByteArray::fromHex("11270000");  // 10001 paths
        QByteArray shortPath = QByteArray::fromHex("01000000") + QByteArray::fromHex("02000000") +
                               QByteArray(10, '\0');  // cut inside the first path
        QByteArray hugeNodes = QByteArray::fromHex("01000000") + QByteArray::fromHex("ffffff7f") +
                               QByteArray(200, '\0');
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("abc");
        QTest::newRow("negative count") << negative;
        QTest::newRow("too many paths") << tooMany;
        QTest::newRow("truncated") << shortPath;
        QTest::newRow("node count too large") << hugeNodes;
    }

    void malformedVectorFileLeavesTheDrawing()
    {
        QFETCH(QByteArray, content);
        drawLine({{1000, 0}, {1000, 2000}});
        Form1->Button_regionbuild->click();
        const QByteArray before = drawingBytes();
        const QStringList memoBefore = memoLines();
        QTemporaryDir dir;
        const QString file = dir.filePath("bad.VLdata");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        TestDialogs().FileAnswers = {file};
        Form1->Button_LoadRegion->click();
        // One message, and the drawing, memo and regions are exactly as before: the file is
        // rejected before anything is replaced.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(!TestDialogs().Messages[0].isEmpty());
        QCOMPARE(drawingBytes(), before);
        QCOMPARE(memoLines(), memoBefore);
        QCOMPARE(Regions.CT, 2);
    }

    void vectorSaveCancelledOrFailing()
    {
        QTemporaryDir dir;
        // No answer is queued, so this request gets no file: cancel.
        Form1->Button_SaveRegion->click();  // cancelled
        TestDialogs().FileAnswers = {dir.filePath("none/drawing.VLdata")};
        const QByteArray before = drawingBytes();
        // The folder does not exist, so the save fails with one message and the drawing is
        // untouched.
        Form1->Button_SaveRegion->click();
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QCOMPARE(drawingBytes(), before);
        Form1->Button_LoadRegion->click();  // cancelled
        QCOMPARE(drawingBytes(), before);
    }

    void pointCheckReportsEndsThatNearlyMeet()
    {
        // The button is disabled, so its handler is called directly.
        QVERIFY(!Form1->Button_pointcheck->isEnabled());
        QVERIFY(AddCrackPath(MakePath({{500, 500}, {600, 500}})));
        // This start lies 0.005 from the end of the previous path: near but not equal, so it is
        // reported.
        QVERIFY(AddCrackPath(MakePath({{600.005f, 500}, {700, 600}})));
        QVERIFY(AddCrackPath(MakePath({{700, 600}, {800, 600}})));  // meets exactly: not reported
        Form1->Button_pointcheckClick();
        const QStringList lines = memoLines();
        QCOMPARE(lines.size(), 4);
        // Coordinates are formatted in the system locale with six decimals, each followed by a
        // space.
        const QLocale loc = QLocale::system();
        QCOMPARE(lines[0].section(u' ', 0, 0), QStringLiteral("4"));
        QCOMPARE(lines[1].section(u' ', 0, 0), QStringLiteral("5"));
        QCOMPARE(lines[2].section(u' ', 0, 0), QStringLiteral("5"));
        QCOMPARE(lines[3].section(u' ', 0, 0), QStringLiteral("4"));
        // Path 4, then 500, 500, 600 and 500: the coordinates of both its ends.
        QCOMPARE(lines[0], QStringLiteral("4 %1 %2 %3 %2 ")
                               .arg(loc.toString(500.0, 'f', 6), loc.toString(500.0, 'f', 6),
                                    loc.toString(600.0, 'f', 6)));
    }

    void autoBreakBranchesLongPaths()
    {
        // Disabled in the window; the handler is called directly below.
        QVERIFY(!Form1->Button_autobreak->isEnabled());
        TcrackPathA longPath = InitCrackPath();
        for (int k = 0; k < 30; ++k) {
            // 30 nodes spaced 40 apart, from x=300 to x=1460.
            longPath.pn[k].Pos = TPointF(float(300 + 40 * k), 1000.0f);
            longPath.pn[k].Dir = 0.0f;
        }
        longPath.ct = 30;
        QVERIFY(AddCrackPath(longPath));
        QVERIFY(AddCrackPath(MakePath({{300, 300}, {400, 300}})));  // too short to break
        platform::Randomize(11);
        Form1->Button_autobreakClick();

        // Beyond the four border paths and the two added paths, new paths come in groups of four.
        QVERIFY(CrackPaths.ct >= 6 + 4);
        QCOMPARE((CrackPaths.ct - 6) % 4, 0);
        // The long path keeps nodes 0..10 and rises a level; still long
        // enough, the second pass cuts it to nodes 0..3.
        QCOMPARE(CrackPaths.cp[4].ct, 4);
        QCOMPARE(CrackPaths.cp[4].Level, 2);
        // Node 3 lies at 300 + 3 * 40 = 420.
        QCOMPARE(CrackPaths.cp[4].pn[3].Pos, TPointF(420, 1000));
        QCOMPARE(CrackPaths.cp[5].ct, 2);
        QCOMPARE(CrackPaths.cp[5].Level, 0);
        // Branches from nodes 10 and 20, then the pieces 10..20 and 20..29.
        QCOMPARE(CrackPaths.cp[6].pn[0].Pos, TPointF(700, 1000));
        QCOMPARE(CrackPaths.cp[7].pn[0].Pos, TPointF(1100, 1000));
        QVERIFY(CrackPaths.cp[6].Level >= 1);  // 2 when long enough to branch again
        QCOMPARE(CrackPaths.cp[8].pn[0].Pos, TPointF(700, 1000));
        QCOMPARE(CrackPaths.cp[8].ct, 4);  // 11 nodes at level 1: cut again
        QCOMPARE(CrackPaths.cp[9].ct, 10);
        QCOMPARE(CrackPaths.cp[9].Level, 1);
        // Node 29 of the original lies at 300 + 29 * 40 = 1460.
        QCOMPARE(CrackPaths.cp[9].pn[9].Pos, TPointF(1460, 1000));
        // The branches leave on opposite sides of the path.
        const float side6 = CrackPaths.cp[6].pn[1].Pos.Y - 1000.0f;
        const float side7 = CrackPaths.cp[7].pn[1].Pos.Y - 1000.0f;
        QVERIFY(side6 * side7 < 0.0f);
        for (int i = 0; i < CrackPaths.ct; ++i) {
            QVERIFY(CrackPaths.cp[i].ct >= 2 && CrackPaths.cp[i].ct <= MaxPathNodes);
            QCOMPARE(CrackPaths.cp[i].cpid, i);
        }
        // The border paths keep level 100 and are never broken.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(CrackPaths.cp[i].Level, 100);
    }

    void autoBreakStopsWhenTheDrawingIsFull()
    {
        TcrackPathA longPath = InitCrackPath();
        for (int k = 0; k < 30; ++k)
            longPath.pn[k].Pos = TPointF(float(300 + 40 * k), 1000.0f);
        longPath.ct = 30;
        const TcrackPathA tiny = MakePath({{10, 10}, {20, 20}});
        // Fills the drawing until the long path takes the last slot but two.
        while (CrackPaths.ct < MaxCrackPaths - 3)
            QVERIFY(AddCrackPath(tiny));
        QVERIFY(AddCrackPath(longPath));
        const QByteArray before = drawingBytes();
        Form1->AutoBreak();
        // With two free slots the command changes nothing at all, not even part of a break.
        QCOMPARE(drawingBytes(), before);
    }

    // Commands that can take seconds show the busy cursor and take it away again.
    void slowCommandsShowTheBusyCursor()
    {
        drawLine({{1000, 0}, {1000, 2000}});
        // A folder under the test documents, given as the answer to Save and Load.
        const QString folder = TestDocuments().path() + QStringLiteral("/busy");
        QVERIFY(QDir().mkpath(folder));
        const QString pic = folder + QStringLiteral("/mosaic.png");
        const struct {
            const char *name;
            std::function<void()> run;
        } rows[] = {
            {"Rebuild", [] { Form1->Button_regionbuild->click(); }},
            {"Trim All", [] { Form1->Button1->click(); }},
            {"Tile Planner",
             [] {
                 // Relies on the Rebuild row having traced regions, so the order of the rows
                 // matters.
                 SelectRegion(0);
                 Form1->Button3->click();
                 FormRF->close();
             }},
            {"Save",
             [&] {
                 TestDialogs().FileAnswers = {folder};
                 Form1->BT_Save->click();
             }},
            {"Load",
             [&] {
                 TestDialogs().FileAnswers = {folder};
                 Form1->BT_Load->click();
             }},
            {"Save Pic",
             [&] {
                 TestDialogs().FileAnswers = {pic};
                 Form1->Button_savemosaicpic->click();
             }},
        };
        for (const auto &r : rows) {
            // Discards the count so far, so each row's check sees only its own command.
            TakeBusyCursorCount();
            r.run();
            QVERIFY2(TakeBusyCursorCount() > 0, r.name);
            // The override cursor must be gone once the command returns.
            QVERIFY2(!QGuiApplication::overrideCursor(), r.name);
        }
        QCOMPARE(TestDialogs().Warnings, QStringList());  // only Load's note that the project has no picture
        TestDialogs().Messages.clear();
        // The Save Pic row wrote its picture.
        QVERIFY(QFileInfo(pic).isFile());
    }

    void displayOptionButtonShowsTheOptions()
    {
        // Hidden first, so visibility proves the click showed it.
        formoption->hide();
        Form1->Button_option->click();
        QVERIFY(formoption->isVisible());
        QCOMPARE(formoption->parentWidget(), Form1);
    }
};

QUORVANI_TEST_MAIN(TestRegionCommands)
#include "tst_regioncommands.moc"
