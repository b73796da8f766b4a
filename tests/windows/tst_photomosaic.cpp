// The photo-mosaic window and the library builder: a library built from
// photos made here, regions of a traced drawing rendered with them.
#include "WindowTestSupport.h"

#include "BusyCursor.h"
#include "PhotoLibCommands.h"
#include "ufimglib.h"
#include "ufmosaicrender.h"

#include "ooDataBridge.h"
#include "ooImageFunc2026.h"
#include "ooPatternMatching2026.h"
#include "ooPhotoLib.h"
#include "ooRegionTrace.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cstring>
#include <random>

namespace {
// One colour per photo; the source picture's cells use them in another order.
const QRgb PhotoColours[] = {0xFFD02020u, 0xFF20A040u, 0xFF2040D0u, 0xFFE0C020u, 0xFF8020A0u, 0xFF20B0B0u};
// Cell i is filled with photo CellPhoto[i]'s colour, so cell 0 takes photo 3's colour. A render
// that matched photos by index instead of by colour would fail.
const int CellPhoto[6] = {3, 0, 5, 1, 4, 2};  // the photo whose colour fills cell i

// Empty lines are dropped, so a cleared memo gives an empty list.
QStringList memoLines() { return FormMosaicRender->Memodebug->toPlainText().split(u'\n', Qt::SkipEmptyParts); }

// Each committed path becomes a crack line, and the region build splits the design along these
// lines.
void drawLine(std::initializer_list<TPointF> points) { QVERIFY(CommitCrackPath(MakePath(points))); }

// Coordinates are truncated to the pixel they fall in.
QRgb pixel(const QImage &img, QPointF at) { return img.pixel(int(at.x()), int(at.y())); }

// Gives the centre of region i's bounding box. For the rectangular grid regions, this point lies
// inside the region.
QPointF regionCentre(int i)
{
    const TRectF &b = Regions.GP[i].bound;
    return QPointF((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
}

// The cell of the 3 x 2 grid below that a point lies in.
int cellAt(QPointF p) { return int(p.x()) / 200 + 3 * (int(p.y()) / 200); }

// Returns at the first pixel that differs.
bool allPixels(const QImage &img, QRgb c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != c)
                return false;
    return true;
}

// Lets the layers repaint before a grab.
void RedrawForScreenshot()
{
    // The layers are redrawn first, then pending paint events are processed so the grab sees them.
    Form1->RedrawVectorLayer();
    QCoreApplication::processEvents();
}

// Answers the next file dialog with files.
void answerFiles(const QStringList &files) { TestDialogs().FilesAnswers.append(files); }
}  // namespace

class TestPhotoMosaic : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Holds the six photo paths written in initTestCase, in order, so photos[i] is filled with
    // PhotoColours[i].
    QStringList photos;

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // Builds the library through the mosaic window: the file dialog of Add Photo gets files, then
    // Save Lib builds before asking where to save.
    void buildLibrary(const QStringList &files, const QString &saveAs = QString())
    {
        answerFiles(files);
        FormMosaicRender->Button_addphotosClick();
        TestDialogs().FileAnswers.append(saveAs);  // empty: the save is cancelled
        // The library is built even when the save dialog is cancelled, as the tests that pass no
        // saveAs and still expect ImageLib.ct to be 6 show.
        QVERIFY(RunGuarded([] { FormMosaicRender->Button_savephotolibClick(); }));
    }

private slots:
    void initTestCase()
    {
        ShowMainWindow();
        QVERIFY(dir.isValid());
        // Photos of several shapes, each one colour.
        const QSize sizes[] = {{120, 80}, {60, 60}, {80, 140}, {100, 100}, {90, 70}, {64, 96}};
        // Each photo is one flat colour, so a rendered pixel tells which photo was used.
        for (int i = 0; i < 6; ++i) {
            QImage photo(sizes[i], QImage::Format_ARGB32);
            photo.fill(PhotoColours[i]);
            photos << path(QStringLiteral("photo%1.png").arg(i));
            QVERIFY(photo.save(photos.last()));
        }
        // A 600 x 400 design cut into a 3 x 2 grid of 200 x 200 regions.
        NewProject(QStringLiteral("photo"), 600, 400, DrawingPPI);
        Form1->SetupLayers();
        // The lines at x = 200, x = 400 and y = 200 cut 600 × 400 into six 200 × 200 regions.
        drawLine({{200, 0}, {200, 400}});
        drawLine({{400, 0}, {400, 400}});
        drawLine({{0, 200}, {600, 200}});
        Form1->Button_regionbuild->click();
        QCOMPARE(Regions.CT, 6);
        QImage src(600, 400, QImage::Format_ARGB32);
        QPainter p(&src);
        // Cell i stands at column i % 3 and row i / 3, matching cellAt.
        for (int i = 0; i < 6; ++i)
            p.fillRect(QRect((i % 3) * 200, (i / 3) * 200, 200, 200), QColor::fromRgba(PhotoColours[CellPhoto[i]]));
        p.end();
        // BmpSrcReady is the source picture the renders draw from.
        BmpSrcReady = src;
    }

    void init()
    {
        // The whole script is replaced, so answers left over from one test cannot reach the next.
        TestDialogs() = TScriptedDialogs();
        FormMosaicRender->Memodebug->clear();
    }

    void opensOverTheMainWindowForAllRegions()
    {
        Form1->Button_mrender->click();
        QVERIFY(FormMosaicRender->isVisible());
        QCOMPARE(FormMosaicRender->parentWidget(), Form1);
        QVERIFY(FormMosaicRender->isWindow());
        // Six regions give ids 0 to 5, so the end of the id range stops at 5.
        QCOMPARE(FormMosaicRender->NumberBox_idend->maximum(), 5);
        QCOMPARE(FormMosaicRender->NumberBox_idend->value(), 5);
        SaveScreenshot(FormMosaicRender, QStringLiteral("photo-mosaic-window.png"));
    }

    void renderWithoutLibrarySaysWhy()
    {
        // Setting the count to 0 empties the library in memory without going through any window.
        ImageLib.ct = 0;
        // Any drawing by a refused render would leave a pixel other than 0.
        BmpMosaic.fill(0u);
        FormMosaicRender->Button2Click();
        FormMosaicRender->ButtonPrepareBrickClick();
        // Both commands are refused, and each gives one message.
        QCOMPARE(TestDialogs().Messages.size(), 2);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("photo library is empty")));
        QVERIFY(allPixels(BmpMosaic, 0u));
        QVERIFY(memoLines().isEmpty());
    }

    void buildAndSaveTheLibrary()
    {
        const QString lib = path(QStringLiteral("my.lib"));
        buildLibrary(photos, lib);
        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(ImageLib.ct, 6);
        QCOMPARE(FormMosaicRender->ProgressBar_savephotolib->maximum(), 6);
        QCOMPARE(FormMosaicRender->ProgressBar_savephotolib->value(), 6);  // a finished build shows full
        QCOMPARE(QFileInfo(lib).size(), qint64(50078032));
        QFile list(lib + QStringLiteral(".list"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The list file starts with the UTF-8 byte order mark, then holds one path per line, each
        // ending in a newline.
        QCOMPARE(list.readAll(), QByteArray("\xEF\xBB\xBF") + photos.join(u'\n').toUtf8() + "\n");
        QVERIFY(FormMosaicRender->Button2->isEnabled());  // on again after the build
    }

    void addPhotoCancelledEmptiesOnlyTheList()
    {
        buildLibrary(photos);
        FormMosaicRender->Button_addphotosClick();  // no answer: cancelled
        // The cancelled Add Photo clears the window's list but leaves the built library of six.
        QCOMPARE(FormMosaicRender->ListBox_imglib->count(), 0);
        QCOMPARE(ImageLib.ct, 6);
    }

    // A list that is not the one the library was built or loaded with names
    // other photos than the library's items: every render refuses it.
    void renderRefusesAListThatIsNotTheLibrarys()
    {
        const QString lib = path(QStringLiteral("six.lib"));
        const QStringList reversed(photos.rbegin(), photos.rend());
        const struct {
            const char *what;
            QStringList added;  // "Add Photo"'s answer; empty: cancelled
        } cases[] = {
            {"emptied by a cancelled Add Photo", {}},
            {"shorter", photos.mid(0, 3)},
            {"same length, other order", reversed},
        };
        for (const auto &c : cases) {
            // Only the first case saves to six.lib, because &c == cases holds for the first
            // element alone. The file is loaded back after the loop.
            buildLibrary(photos, &c == cases ? lib : QString());
            // With transbg checked, a mosaic untouched by refused renders is expected to stay all
            // 0 below.
            FormMosaicRender->CheckBox_transbg->setChecked(true);
            FormMosaicRender->Button1Click();
            // Reset after the build, so only the refusals are counted.
            TestDialogs() = TScriptedDialogs();
            FormMosaicRender->Memodebug->clear();
            // An empty answer list leaves the dialog unanswered, which is the cancelled case.
            if (!c.added.isEmpty())
                answerFiles(c.added);
            FormMosaicRender->Button_addphotosClick();
            FormMosaicRender->NumberBox_sgid->setValue(1);
            // Render One, Render All and the Clear button each run a command, so three refusals
            // give three messages.
            FormMosaicRender->ButtonPrepareBrickClick();
            FormMosaicRender->NumberBox_Idstart->setValue(0);
            FormMosaicRender->NumberBox_idend->setValue(5);
            FormMosaicRender->Button2Click();
            FormMosaicRender->Button5->click();
            QCOMPARE(TestDialogs().Messages.size(), 3);
            for (const QString &m : TestDialogs().Messages)
                QVERIFY2(m.contains(QStringLiteral("Build the photo library again")) &&
                             m.contains(QStringLiteral("load a photo library")),
                         c.what);
            QVERIFY2(allPixels(BmpMosaic, 0u), c.what);
            QVERIFY2(memoLines().isEmpty(), c.what);
            // A refused render leaves the library itself as it was.
            QCOMPARE(ImageLib.ct, 6);
        }

        // Loading the pair makes the list the library's again.
        TestDialogs() = TScriptedDialogs();
        answerFiles({lib});
        // six.lib and its .list are loaded together, which makes the window's list the library's
        // list again.
        FormMosaicRender->Button_loadphotolibClick();
        FormMosaicRender->NumberBox_sgid->setValue(1);
        FormMosaicRender->ButtonPrepareBrickClick();
        QCOMPARE(TestDialogs().Messages, QStringList());
        // Region 1 is rendered with the photo of the cell its centre lies in.
        QCOMPARE(pixel(BmpMosaic, regionCentre(1)), PhotoColours[CellPhoto[cellAt(regionCentre(1))]]);

        // A library built in the builder belongs to the builder's list, not to this window's;
        // the builder's "Save Lib" refuses a list changed since, and writes nothing.
        TestDialogs() = TScriptedDialogs();
        answerFiles(photos.mid(0, 2));
        // These are the builder's Add Pic and build commands. The library in memory now has two
        // items, from the builder's list.
        FormImglib->Button2Click();
        FormImglib->Button3Click();
        QCOMPARE(ImageLib.ct, 2);
        // The mosaic window's list no longer matches the library, so this render gives the first
        // message.
        FormMosaicRender->ButtonPrepareBrickClick();
        FormImglib->Button2Click();  // cancelled: the builder's list is empty
        FormImglib->Button4Click();
        // The second message comes from Save Lib refusing the builder's list, now emptied by the
        // cancelled Add Pic.
        QCOMPARE(TestDialogs().Messages.size(), 2);
        QVERIFY(TestDialogs().Messages[1].contains(QStringLiteral("Build the photo library again")));
        // Two file requests, one for each Add Pic: the refused save asked for no file.
        QCOMPARE(TestDialogs().FileRequests.size(), 2);  // the two of "Add Pic", no save dialog
    }

    // Each region whose photo is gone is painted white, and the command says so once.
    void missingPhotosAreToldOncePerCommand()
    {
        QStringList library = photos;
        for (int i : {0, 1}) {
            library[i] = path(QStringLiteral("gone%1.png").arg(i));
            // Any copy left by an earlier run is removed first, because QFile::copy does not
            // overwrite an existing file.
            QFile::remove(library[i]);
            QVERIFY(QFile::copy(photos[i], library[i]));
        }
        buildLibrary(library);
        // The files are removed only after the build, so the library names photos that are now
        // gone.
        for (int i : {0, 1})
            QVERIFY(QFile::remove(library[i]));
        FormMosaicRender->CheckBox_transbg->setChecked(true);
        FormMosaicRender->Button1Click();
        TestDialogs() = TScriptedDialogs();

        FormMosaicRender->NumberBox_Idstart->setValue(0);
        FormMosaicRender->NumberBox_idend->setValue(5);
        FormMosaicRender->Button2Click();
        // Render All covers six regions but gives one message, naming both files and the count.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        const QString told = TestDialogs().Messages[0];
        QVERIFY2(told.contains(library[0]) && told.contains(library[1]) && told.contains(QStringLiteral("2 photos")),
                 qPrintable(told));
        for (int i = 0; i < 6; ++i) {
            const int photo = CellPhoto[cellAt(regionCentre(i))];
            // CellPhoto holds 0 at cell 1 and 1 at cell 3, so these two regions are painted white
            // and the other four take their photo's colour.
            QCOMPARE(pixel(BmpMosaic, regionCentre(i)), photo < 2 ? 0xFFFFFFFFu : PhotoColours[photo]);
        }
        // Regions whose photo is gone still finish and report Ready.
        QCOMPARE(memoLines().filter(QStringLiteral("Ready")).size(), 6);

        // "Render One": told for a region whose photo is gone, silent for one whose photo is there.
        TestDialogs() = TScriptedDialogs();
        for (int id = 0; id < 6; ++id) {
            // The dialogs are reset for each id, so each Render One is counted on its own.
            TestDialogs() = TScriptedDialogs();
            FormMosaicRender->NumberBox_sgid->setValue(id);
            FormMosaicRender->ButtonPrepareBrickClick();
            const bool gone = CellPhoto[cellAt(regionCentre(id))] < 2;
            QCOMPARE(TestDialogs().Messages.size(), qsizetype(gone ? 1 : 0));
        }
    }

    void renderAllFindsEachRegionsPhoto()
    {
        buildLibrary(photos);
        FormMosaicRender->CheckBox_transbg->setChecked(true);
        FormMosaicRender->Button1Click();
        FormMosaicRender->NumberBox_Idstart->setValue(0);
        FormMosaicRender->NumberBox_idend->setValue(5);
        FormMosaicRender->Button2Click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        for (int i = 0; i < 6; ++i) {
            const QPointF c = regionCentre(i);
            QCOMPARE(pixel(BmpMosaic, c), PhotoColours[CellPhoto[cellAt(c)]]);
        }
        // The main window's mosaic layer shows the same picture the render built.
        QCOMPARE(Form1->Image_mosaic->Bitmap, BmpMosaic);
        QStringList ready = memoLines().filter(QStringLiteral("Ready"));
        // Regions are reported in id order, one Ready line each.
        QCOMPARE(ready, (QStringList{"0Ready", "1Ready", "2Ready", "3Ready", "4Ready", "5Ready"}));
        QCOMPARE(memoLines().filter(QStringLiteral("Org Bound")).size(), 6);
        QVERIFY(!FormMosaicRender->Image_maskedsrc->Bitmap.isNull());
        // A black line runs along the inside of each outline; outside the grid cell nothing was drawn.
        const TRectF b = Regions.GP[0].bound;
        // Half a pixel below the top edge, in the middle, the pixel lies on the dark line inside
        // the outline of region 0.
        QVERIFY(qGray(pixel(BmpMosaic, QPointF((b.Left + b.Right) / 2, b.Top + 0.5))) < 128);
        SaveScreenshot(Form1->grab().toImage(), QStringLiteral("photo-mosaic-grid.png"));
    }

    void renderOneAndTheIdRange()
    {
        buildLibrary(photos);
        // With transbg unchecked, the reset mosaic and the main window's layer are both all white.
        FormMosaicRender->CheckBox_transbg->setChecked(false);
        FormMosaicRender->Button1Click();
        QVERIFY(allPixels(BmpMosaic, 0xFFFFFFFFu));
        QVERIFY(allPixels(Form1->Image_mosaic->Bitmap, 0xFFFFFFFFu));

        FormMosaicRender->NumberBox_sgid->setValue(4);
        // Taken once beforehand, so the count taken afterwards holds only this render's busy
        // cursors.
        TakeBusyCursorCount();
        FormMosaicRender->ButtonPrepareBrickClick();
        // The render showed a busy cursor and removed it again.
        QVERIFY(TakeBusyCursorCount() > 0 && !QGuiApplication::overrideCursor());
        int drawn = 0;
        for (int i = 0; i < 6; ++i)
            drawn += pixel(BmpMosaic, regionCentre(i)) != 0xFFFFFFFFu;
        // Only region 4 is rendered. The centres of the other five stay white.
        QCOMPARE(drawn, 1);
        QCOMPARE(memoLines().size(), 2);  // "Org Bound ..." and "pxcount ..."
        QVERIFY(memoLines()[1].startsWith(QStringLiteral("pxcount ")));

        // Ids run from 0 to 5, so 6 is refused with a message.
        FormMosaicRender->NumberBox_sgid->setValue(6);
        FormMosaicRender->ButtonPrepareBrickClick();
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("no region 6")));

        // "Clear" in the library group renders 3..5 like "Render All >>", past the last region ids stop.
        FormMosaicRender->Memodebug->clear();
        FormMosaicRender->NumberBox_Idstart->setValue(3);
        // The maximum is raised first, because a spin box would clamp 40 down to the old maximum
        // of 5.
        FormMosaicRender->NumberBox_idend->setMaximum(5000);
        FormMosaicRender->NumberBox_idend->setValue(40);
        FormMosaicRender->Button5->click();
        QCOMPARE(memoLines().filter(QStringLiteral("Ready")), (QStringList{"3Ready", "4Ready", "5Ready"}));
        // The Clear button renders without emptying the list.
        QCOMPARE(FormMosaicRender->ListBox_imglib->count(), 6);
    }

    void secondLongCommandIsRefused()
    {
        buildLibrary(photos);
        bool disabledMeanwhile = false;
        // Runs inside the event pump of the render.
        QTimer::singleShot(0, [&] {
            disabledMeanwhile = !FormMosaicRender->Button_savephotolib->isEnabled() &&
                                !FormImglib->Button3->isEnabled();
            FormMosaicRender->Button_savephotolibClick();
            FormImglib->Button3Click();
            FormMosaicRender->Button_loadphotolibClick();
        });
        FormMosaicRender->NumberBox_Idstart->setValue(0);
        FormMosaicRender->NumberBox_idend->setValue(5);
        FormMosaicRender->Button2Click();
        QVERIFY(disabledMeanwhile);
        // All three are refused with one message each, and none opens a file dialog.
        QCOMPARE(TestDialogs().Messages.size(), 3);
        for (const QString &m : TestDialogs().Messages)
            QVERIFY(m.contains(QStringLiteral("still running")));
        // The two file requests are buildLibrary's own, one for Add Photo and one for the save.
        QCOMPARE(TestDialogs().FileRequests.size(), 2);  // only buildLibrary's
        // Once the render ends, the buttons are enabled again and no long command is marked as
        // running.
        QVERIFY(FormMosaicRender->Button_savephotolib->isEnabled());
        QVERIFY(!LongPhotoCommandRunning());
    }

    void unreadablePhotoKeepsTheLibrary()
    {
        buildLibrary(photos);
        // A byte copy of the first 200000 bytes of the library, taken to show that the failed
        // build writes nothing into it.
        const QByteArray before(reinterpret_cast<const char *>(&ImageLib), 200000);
        const QString broken = path(QStringLiteral("broken.jpg"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("garbage");
        f.close();
        TestDialogs() = TScriptedDialogs();
        // The unreadable file sits between two good ones, so the build must fail whole rather than
        // keep a partial library.
        answerFiles({photos[0], broken, photos[1]});
        FormMosaicRender->Button_addphotosClick();
        FormMosaicRender->Button_savephotolibClick();
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("broken.jpg")));
        QCOMPARE(ImageLib.ct, 6);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&ImageLib), 200000), before);
        QCOMPARE(TestDialogs().FileRequests.size(), 1);  // no save dialog after a failed build
    }

    void loadRoundTripAndRefusedLoad()
    {
        const QString lib = path(QStringLiteral("three.lib"));
        buildLibrary(photos.mid(0, 3), lib);
        QCOMPARE(ImageLib.ct, 3);
        // Replaces the three-item library in memory, so the load below must bring it back.
        buildLibrary(photos);  // something else in memory

        answerFiles({lib});
        FormImglib->Button1Click();  // the builder's "Load" fills its own list
        // The load restores the saved three items.
        QCOMPARE(ImageLib.ct, 3);
        QCOMPARE(ListLines(FormImglib->ListBox_imglib), photos.mid(0, 3));

        // A library whose list names too few pictures is refused whole.
        const QString bad = path(QStringLiteral("bad.lib"));
        QVERIFY(QFile::copy(lib, bad));
        QFile list(bad + QStringLiteral(".list"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The list now names one picture, while the library holds three.
        list.write("\xEF\xBB\xBF/only/one.png\n");
        list.close();
        const QStringList shown = ListLines(FormMosaicRender->ListBox_imglib);
        answerFiles({bad});
        // The refused load makes RunGuarded report false.
        QVERIFY(!RunGuarded([] { FormMosaicRender->Button_loadphotolibClick(); }));
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("fewer")));
        // The refused load leaves both the window's list and the library in memory as they were.
        QCOMPARE(ListLines(FormMosaicRender->ListBox_imglib), shown);
        QCOMPARE(ImageLib.ct, 3);
    }

    void builderWindowBuildsAndSavesWithoutRebuilding()
    {
        answerFiles({photos[2], photos[4]});
        FormImglib->Button2Click();
        FormImglib->Button3Click();
        QCOMPARE(ImageLib.ct, 2);
        // The builder shows a preview of the item at 50 × 50.
        QCOMPARE(FormImglib->Image_libitemPV->Bitmap.size(), QSize(50, 50));
        const QString lib = path(QStringLiteral("builder.lib"));
        TestDialogs().FileAnswers.append(lib);
        FormImglib->Button4Click();
        // Filled by LoadPhotoLibrary from the file, then compared byte for byte with the library
        // in memory.
        auto back = std::make_unique<Timagelib2026>();
        QStringList lines;
        LoadPhotoLibrary(lib, *back, lines);
        QCOMPARE(lines, (QStringList{photos[2], photos[4]}));
        // The saved file loads back identical to memory, so saving wrote what was built without
        // rebuilding it.
        QCOMPARE(std::memcmp(back.get(), &ImageLib, sizeof(Timagelib2026)), 0);
    }

    void longListUsesTheFirst1001()
    {
        QStringList many;
        // The list holds 1003 entries, cycling through the six photos.
        for (int i = 0; i < 1003; ++i)
            many << photos[i % 6];
        buildLibrary(many);
        // The build takes the first 1001 entries and says so, while the list keeps all 1003.
        QCOMPARE(ImageLib.ct, 1001);
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TestDialogs().Messages[0].contains(QStringLiteral("first 1001")));
        QCOMPARE(FormMosaicRender->ProgressBar_savephotolib->maximum(), 1001);
        QCOMPARE(FormMosaicRender->ListBox_imglib->count(), 1003);
    }

    // A picture of a photo mosaic from photos on disk, for the documentation:
    // QUORVANI_PHOTO_DIR names a folder of photos (searched below it too),
    // QUORVANI_PHOTO_SOURCE the picture to render, QUORVANI_SCREENSHOTS where
    // the pictures go. Skipped unless all three are given.
    void photoMosaicOfRealPhotos()
    {
        const QString photoDir = qEnvironmentVariable("QUORVANI_PHOTO_DIR");
        const QString sourceFile = qEnvironmentVariable("QUORVANI_PHOTO_SOURCE");
        if (photoDir.isEmpty() || sourceFile.isEmpty() || qEnvironmentVariableIsEmpty("QUORVANI_SCREENSHOTS"))
            QSKIP("no photos named");
        QStringList library;
        QDirIterator it(photoDir, {QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Canonical paths are compared, so the source picture is left out even when it is
            // named through another path.
            if (QFileInfo(file).canonicalFilePath() != QFileInfo(sourceFile).canonicalFilePath())
                library << file;
        }
        // Sorted, so the library order does not depend on the directory listing.
        library.sort();
        QVERIFY(library.size() > 3);

        NewProject(QStringLiteral("photos"), 1000, 750, DrawingPPI);
        Form1->SetupLayers();
        QImage source(sourceFile);
        QVERIFY(!source.isNull());
        // The source is cropped and resized to fill the 1000 × 750 design.
        CropResizeBitmap(source.convertToFormat(QImage::Format_ARGB32), source, 1000, 750);
        BmpSrcReady = source;
        Form1->Image_Ref->Bitmap = source;
        // Lines across the picture at many angles cut it into pieces of all sizes.
        std::mt19937 rng(11);
        // Sides 0 to 3 are top, right, bottom and left. t runs from 0 to 0.999 along the chosen
        // side.
        auto edgePoint = [&](int side) {
            const float t = float(rng() % 1000) / 1000.0f;
            switch (side) {
            case 0: return TPointF(1000 * t, 0);
            case 1: return TPointF(1000, 750 * t);
            case 2: return TPointF(1000 * t, 750);
            default: return TPointF(0, 750 * t);
            }
        };
        for (int i = 0; i < 26; ++i) {
            const int a = int(rng() % 4);
            // The second side is a + 1, a + 2 or a + 3 taken mod 4, never a itself, so each line
            // crosses the picture.
            drawLine({edgePoint(a), edgePoint((a + 1 + int(rng() % 3)) % 4)});
        }
        Form1->Button_regionbuild->click();
        QVERIFY(Regions.CT > 20);

        answerFiles(library);
        FormMosaicRender->Button_addphotosClick();
        FormMosaicRender->Button_savephotolibClick();
        QCOMPARE(ImageLib.ct, int(library.size()));
        Form1->Button_mrender->click();
        FormMosaicRender->NumberBox_adjlevel->setValue(0.5);
        FormMosaicRender->CheckBox_transbg->setChecked(false);
        FormMosaicRender->Button1Click();
        FormMosaicRender->NumberBox_Idstart->setValue(0);
        FormMosaicRender->Button2Click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        // Full mosaic opacity with the reference hidden, so the screenshot shows the mosaic alone.
        Form1->TrackBar_mosaicop->SetValue(100);
        Form1->TrackBar_refOp->SetValue(0);
        RedrawForScreenshot();
        SaveScreenshot(BmpMosaic, QStringLiteral("photo-mosaic.jpg"));
        SaveScreenshot(Form1->grab().toImage(), QStringLiteral("photo-mosaic-main-window.jpg"));
        SaveScreenshot(FormMosaicRender, QStringLiteral("photo-mosaic-window.png"));
    }

    // Last: the main window stays closed.
    void closingTheMainWindowStopsRenderAll()
    {
        buildLibrary(photos);
        FormMosaicRender->NumberBox_Idstart->setValue(0);
        FormMosaicRender->NumberBox_idend->setValue(5);
        QTimer::singleShot(0, [] { Form1->close(); });
        FormMosaicRender->Button2Click();
        // The close stops Render All after region 0, and no long command is left marked as
        // running.
        QCOMPARE(memoLines().filter(QStringLiteral("Ready")), QStringList{QStringLiteral("0Ready")});
        QVERIFY(!LongPhotoCommandRunning());
    }

    // All the windows go only at the end, because every test works on the same windows.
    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN(TestPhotoMosaic)
#include "tst_photomosaic.moc"
