// The project folder: "Save" and "Load" of the main window, broken folders,
// a folder that cannot be written, and the question about unsaved changes.
#include "WindowTestSupport.h"

#include "CellBuilders.h"
#include "FileSizeLimit.h"
#include "ProjectFolder.h"
#include "TestFiles.h"

#include "UFregionPreview.h"
#include "Unit1.h"
#include "ufMainCrop.h"
#include "ufNewProject.h"

#include "FileSet.h"
#include "OOBasic2026.h"
#include "OODrawing.h"
#include "PlatformException.h"
#include "Random.h"
#include "ooDataBridge.h"
#include "ooGlassCrack.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QBuffer>
#include <QSpinBox>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The five files of a project folder. copyFolder copies exactly these, and every check of a folder
// after a save expects exactly these names, so a leftover temporary file or an extra file fails
// the check.
const QStringList ProjectFiles = {QStringLiteral("Prjcfg.dat"), QStringLiteral("mainsource_org.png"),
                                  QStringLiteral("mainsource_Ready.png"), QStringLiteral("vector.VLdata"),
                                  QStringLiteral("cellplan.Celldata")};

QString inDocuments(const QString &name) { return QDir(TestDocuments().path()).filePath(name); }

// A fresh, empty folder under the test documents folder.
QString newFolder(const QString &name)
{
    // Removed first so that a folder left by an earlier row or run starts empty. QFile::copy in
    // copyFolder refuses to overwrite an existing file, so a leftover would make the copy fail.
    const QString path = inDocuments(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Replaces the file's whole content. A failing QVERIFY or QCOMPARE here returns only from this
// helper, but the failure is still recorded for the running test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void copyFolder(const QString &from, const QString &to)
{
    for (const QString &name : ProjectFiles)
        QVERIFY(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
}

// A picture with colour everywhere and a dark block for the edge filter.
QImage sourcePicture()
{
    // The picture is 640 x 480. Red rises with x (x / 3, up to 213), green rises with y (y / 2, up
    // to 239) and blue stays at 90, so no two rows or columns look alike. The near-black block
    // covers x 200 to 439 and y 150 to 329.
    QImage img(640, 480, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(x / 3, y / 2, 90, 255));
    for (int y = 150; y < 330; ++y)
        for (int x = 200; x < 440; ++x)
            img.setPixel(x, y, qRgba(10, 10, 10, 255));
    return img;
}

TSimpleCell squareCell(float cx, float cy, float half, TAlphaColor colour, int32_t region)
{
    // SquareCell builds the cell around (cx, cy) in the given region; only its colour is set here.
    TSimpleCell c = SquareCell(cx, cy, half, region);
    c.CellColor_AC = colour;
    return c;
}

// "New" with the given size and resolution, answered through the new-project window.
void newProject(const QString &name, int w, int h, double ppi)
{
    // When the open project has changes, the click first asks about them and uses the queued save
    // answers before any field is filled. After a Cancel, the values typed here are never applied,
    // as newAndLoadAskAboutChanges shows.
    Form1->BT_NewPrj->click();
    Fnewproject->Edit_name->setText(name);
    Fnewproject->SpinBox_PRJwidth->setValue(w);
    Fnewproject->SpinBox_PRJheight->setValue(h);
    Fnewproject->SpinBox_PPI->setValue(ppi);
    Fnewproject->Button2->click();
}

// A project with a picture, a crop, a drawing with regions and two cells.
void makeProject()
{
    // The project is 1200 x 1000 at 300 ppi. The two committed paths cross at (600, 500) and
    // divide the area into four quarters, and roundTripRestoresTheProject expects at least four
    // regions after the build.
    newProject(QStringLiteral("Garden"), 1200, 1000, 300.0);
    const QString picture = inDocuments(QStringLiteral("source.png"));
    QVERIFY(sourcePicture().save(picture));
    // FileAnswers is replaced rather than appended to, so the picture chooser gets exactly this
    // file.
    TestDialogs().FileAnswers = {picture};
    fmaincrop->BT_loadmainimage->click();
    fmaincrop->Button_applycrop->click();
    QVERIFY(CommitCrackPath(MakePath({TPointF(0, 500), TPointF(1200, 500)})));
    QVERIFY(CommitCrackPath(MakePath({TPointF(600, 0), TPointF(600, 1000)})));
    Form1->Button_regionbuild->click();
    ClearCells();
    // ClearCells empties the plan, then two cells with different colours and regions are written
    // directly and ct is raised to 2. Saved, this plan is 4 + 2 x 408 bytes.
    CellPlan.Cells[0] = squareCell(150, 100, 20, 0xFFCC2200u, 0);
    CellPlan.Cells[1] = squareCell(450, 300, 30, 0xFF0033AAu, 3);
    CellPlan.ct = 2;
    // Name leftovers and the padding byte travel with the file as they are.
    Prjcfg.name.data[100] = 'x';
    Prjcfg.pad = 0x5A;
    // Redrawn so that the vector layer matches the drawing before any save or comparison.
    Form1->RedrawVectorLayer();
}

QByteArray cellBytes()
{
    // The cell plan in the layout of cellplan.Celldata: the 4-byte count in host byte order,
    // followed by ct raw cells. This lets it be compared byte for byte with the file.
    return QByteArray(reinterpret_cast<const char *>(&CellPlan.ct), 4) +
           QByteArray(reinterpret_cast<const char *>(CellPlan.Cells), qsizetype(sizeof(TSimpleCell)) * CellPlan.ct);
}

// Everything a load replaces, to show that a refused one changed nothing.
struct TOpenProject {
    // Each member is initialised from the open project when the object is made. So "const
    // TOpenProject before;" records the state, and a later TOpenProject() == before compares it
    // with the state at that moment.
    QByteArray cfg = PrjcfgToBytes(Prjcfg);
    QByteArray drawing = CrackPathsToBytes(CrackPaths);
    QByteArray cells = cellBytes();
    int regions = Regions.CT;
    bool open = ProjectOpen;
    float ppi = DrawingPPI;
    QList<qint64> pictures = Form1->PictureKeys();

    bool operator==(const TOpenProject &) const = default;
};

QByteArray pngBytes(const QImage &img)
{
    // Encodes the picture as PNG in memory; used to write a valid picture of another size into a
    // project folder.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "PNG");
    return bytes;
}

// The PNG with another size in its header (and the header's checksum to match).
QByteArray withPngSize(QByteArray png, quint32 w, quint32 h)
{
    // Writes v big-endian at byte offset at, which is how PNG stores its numbers.
    const auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    // After the 8-byte signature and the 4-byte chunk length, the IHDR type sits at bytes 12 to
    // 15. The width follows at 16 and the height at 20; the chunk's 13 data bytes end at 28, and
    // its CRC starts at 29.
    put(16, w);
    put(20, h);
    // CRC-32 with the reflected polynomial 0xEDB88320 over bytes 12 to 28, started at all ones and
    // stored inverted. "0u - (crc & 1u)" is all ones when the low bit is set and zero otherwise.
    // With a matching CRC, the picture is refused for its announced size and not for a broken
    // header.
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {  // the chunk's type and data
        crc ^= quint8(png[i]);
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png;
}

// Every file of the folder, hidden ones too, in the order of ProjectFiles' sort.
QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file starting with a dot would also
    // break the comparison with sortedProjectFiles.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

QStringList sortedProjectFiles()
{
    // ProjectFiles sorted the same way filesIn sorts a folder's entries, so the two lists compare
    // equal only for exactly the five files.
    QStringList names = ProjectFiles;
    names.sort();
    return names;
}

// What a loaded project holds of its folder.
struct TSavedProject {
    // Equality of all five members, pictures included, decides whether a load gave the old project
    // or the new one.
    QByteArray cfg, drawing, cells;
    QImage org, ready;
    bool operator==(const TSavedProject &) const = default;
};

TSavedProject loadedFrom(const QString &folder)
{
    // Sets ProjectPath and calls LoadProject directly, with no chooser and no question about
    // changes, then returns what the load opened.
    ProjectPath = folder;
    Form1->LoadProject();
    return {PrjcfgToBytes(Prjcfg), CrackPathsToBytes(CrackPaths), cellBytes(), BmpSrcOrg, BmpSrcReady};
}

// Thrown from a step hook to stop a save at that step, as a kill would; the tests expect it to
// come out of SaveProject unchanged.
struct TKilled {};

struct TStepHook {
    // Installs the hook for the lifetime of the object. The destructor puts back an empty hook
    // even when the scope is left by a thrown TKilled, so later saves run unhooked.
    explicit TStepHook(TFileSetStepHook Hook) { SetFileSetStepHook(std::move(Hook)); }
    ~TStepHook() { SetFileSetStepHook({}); }
};

// "Save" into ProjectPath; the files it wrote, in the order written.
QStringList savedFiles()
{
    QStringList written;
    // Each step reported as "write <name>" marks a file the save writes; mid(6) drops the six
    // characters of "write ".
    const TStepHook hook([&](int, const QString &What) {
        if (What.startsWith(QStringLiteral("write ")))
            written.append(What.mid(6));
    });
    // A save that returns false adds "(not saved)", so a comparison against the expected list
    // fails and shows why.
    if (!Form1->SaveProject())
        written.append(QStringLiteral("(not saved)"));
    return written;
}

// Drops the capability that lets root write anywhere, for as long as it lives,
// so that folder permissions bind in the tests of a run as root as well.
class TPermissionsBind {
public:
    TPermissionsBind()
    {
        // For a non-root user, folder permissions already apply, so there is nothing to drop and
        // the object counts as ready.
        if (geteuid() != 0) {
            m_ok = true;
            return;
        }
        // Version 3 capabilities come as two 32-bit words. If they cannot be read, m_ok stays
        // false and the caller skips its test.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // CAP_DAC_OVERRIDE is below 32, so it sits in the first word. Only the effective set is
        // lowered; the permitted set is kept, so the destructor can raise it again.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        // m_changed is set only when capset succeeds, so the destructor restores the saved sets
        // only after they were actually changed.
        m_ok = m_changed = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~TPermissionsBind()
    {
        if (m_changed)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    // A pid of 0 in the header means the calling thread.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
    bool m_changed = false;
};

// Sends the main window the close request of its title bar; true when it closes.
bool closeMainWindow()
{
    // A QCloseEvent starts out accepted, and the window's handler ignores it to refuse the close.
    // sendEvent delivers it synchronously and, unlike QWidget::close, does not hide the window, so
    // Form1 stays visible for the next tests.
    QCloseEvent e;
    QCoreApplication::sendEvent(Form1, &e);
    return e.isAccepted();
}
}  // namespace

class TestProjectFolder : public QObject {
    Q_OBJECT
private:
    QString m_good;  // a folder saved from makeProject()

private slots:
    // Saves the project made by makeProject into m_good through the Save button and its chooser.
    // Later tests copy or load this folder, so all five files must exist before any of them runs.
    void initTestCase()
    {
        ShowMainWindow();
        QVERIFY(RootFolder.endsWith(QStringLiteral("Quorvani 2026")));
        m_good = newFolder(QStringLiteral("good"));
        makeProject();
        TestDialogs().FileAnswers = {m_good};
        Form1->BT_Save->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        for (const QString &name : ProjectFiles)
            QVERIFY2(QFile::exists(QDir(m_good).filePath(name)), qPrintable(name));
    }

    // Replaces the scripted dialogs whole, dropping the previous test's queued answers and its
    // recorded requests, questions and messages.
    void init() { TestDialogs() = TScriptedDialogs(); }

    // Saves a project, opens another of a different size and resolution, then loads the folder
    // back. It checks every part of the project and each window that shows it.
    void roundTripRestoresTheProject()
    {
        makeProject();
        const QString folder = newFolder(QStringLiteral("roundtrip"));
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Save->click();
        QCOMPARE(ProjectPath, folder);
        QVERIFY(!Form1->ProjectHasChanges());
        QCOMPARE(FileBytes(QDir(folder).filePath(QStringLiteral("Prjcfg.dat"))), PrjcfgToBytes(Prjcfg));
        // 4 bytes of count plus 408 bytes for each of the two cells of makeProject.
        QCOMPARE(FileBytes(QDir(folder).filePath(QStringLiteral("cellplan.Celldata"))).size(), 4 + 2 * 408);

        const TOpenProject saved;
        const QImage org = BmpSrcOrg, ready = BmpSrcReady, edge = Form1->Image_Edge->Bitmap;
        const int regions = Regions.CT;
        QVERIFY(regions >= 4);

        // Something else is open, at another size and resolution, when the folder is loaded.
        newProject(QStringLiteral("Other"), 1000, 1400, 72.0);
        // Hidden so that the check below shows the load itself shows the region preview again.
        FormRegionPreview->hide();
        QCOMPARE(DrawingPPI, 72.0f);
        // Fresh dialogs, so that the requests checked below are only those of the load.
        TestDialogs() = TScriptedDialogs();
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Load->click();

        QCOMPARE(TestDialogs().Messages, QStringList());
        QCOMPARE(TestDialogs().FileRequests, QStringList{QStringLiteral("Select document folder")});
        // Load's chooser starts in ProjectsFolder, while Save's starts in RootFolder, as
        // saveStartsInTheRootFolder checks.
        QCOMPARE(TestDialogs().FileFolders, QStringList{ProjectsFolder});
        QVERIFY(ProjectOpen);
        QCOMPARE(PrjcfgToBytes(Prjcfg), saved.cfg);
        QCOMPARE(DrawingPPI, 72.0f);  // the resolution of the last "New" stays
        QCOMPARE(BmpSrcOrg, org);
        QCOMPARE(BmpSrcReady, ready);
        QCOMPARE(Form1->Image_Ref->Bitmap, ready);
        QCOMPARE(Form1->Image_Edge->Bitmap, edge);
        // The layers take the loaded project's 1200 x 1000, not the 1000 x 1400 of the project
        // open before.
        QCOMPARE(Form1->Image_vector->Bitmap.size(), QSize(1200, 1000));
        QCOMPARE(CrackPathsToBytes(CrackPaths), saved.drawing);
        QCOMPARE(Regions.CT, regions);
        QVERIFY(FormRegionPreview->isVisible());
        QCOMPARE(FormRegionPreview->Image_regionpv->Bitmap.size(), QSize(1200, 1000));
        QCOMPARE(cellBytes(), saved.cells);
        // The cells as flat polygons in their colours (cell units are two pixels).
        QCOMPARE(Form1->Image_mosaic->Bitmap.pixel(300, 200), 0xFFCC2200u);
        QCOMPARE(Form1->Image_mosaic->Bitmap.pixel(900, 600), 0xFF0033AAu);
        // The drawing is on the vector layer: a pixel of the middle line is opaque.
        QCOMPARE(qAlpha(Form1->Image_vector->Bitmap.pixel(300, 500)), 255);
        QVERIFY(!Form1->ProjectHasChanges());
        SaveScreenshot(Form1, QStringLiteral("project-loaded.png"));
    }

    void saveStartsInTheRootFolder()
    {
        TestDialogs().FileAnswers = {QString()};  // cancelled
        const QByteArray before = FileBytes(QDir(m_good).filePath(QStringLiteral("Prjcfg.dat")));
        Form1->BT_Save->click();
        QCOMPARE(TestDialogs().FileRequests, QStringList{QStringLiteral("Select document folder")});
        // Save's chooser opens in RootFolder, and the cancelled save neither writes into m_good
        // nor reports anything.
        QCOMPARE(TestDialogs().FileFolders, QStringList{RootFolder});
        QCOMPARE(FileBytes(QDir(m_good).filePath(QStringLiteral("Prjcfg.dat"))), before);
        QCOMPARE(TestDialogs().Messages, QStringList());
    }

    void brokenFoldersChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("how");  // 0 remove, 1 cut to `size` bytes, 2 replace by `bytes`
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");  // a part of the message

        const auto remove = [](const char *row, const QString &file) {
            // A row for a removed file expects the message to name that file.
            QTest::newRow(row) << file << 0 << 0 << QByteArray() << file;
        };
        remove("no Prjcfg.dat", QStringLiteral("Prjcfg.dat"));

        // A copy of the good Prjcfg.dat whose int32 at byte 252 is set to 100000 in host byte
        // order; the refusal must quote that number.
        QByteArray wide = FileBytes(QDir(m_good).filePath(QStringLiteral("Prjcfg.dat")));
        const int32_t width = 100000;
        std::memcpy(wide.data() + 252, &width, 4);
        QTest::newRow("short Prjcfg.dat") << QStringLiteral("Prjcfg.dat") << 1 << 200 << QByteArray()
                                          << QStringLiteral("200 bytes");
        QTest::newRow("Prjcfg.dat too wide") << QStringLiteral("Prjcfg.dat") << 2 << 0 << wide
                                             << QStringLiteral("100000");
        // 5000 bytes of 0xFF in place of the configuration; the message only needs to name the
        // file.
        QTest::newRow("wild Prjcfg.dat") << QStringLiteral("Prjcfg.dat") << 2 << 0 << QByteArray(5000, '\xFF')
                                         << QStringLiteral("Prjcfg.dat");
        // Cut files: 100 bytes of the drawing, and 500 bytes of the cell plan, which is less than
        // the count plus two 408-byte cells.
        QTest::newRow("truncated vector drawing")
            << QStringLiteral("vector.VLdata") << 1 << 100 << QByteArray() << QStringLiteral("vector.VLdata");
        QTest::newRow("truncated cell plan")
            << QStringLiteral("cellplan.Celldata") << 1 << 500 << QByteArray() << QStringLiteral("cellplan.Celldata");
    }

    void brokenFoldersChangeNothing()
    {
        QFETCH(QString, file);
        QFETCH(int, how);
        QFETCH(int, size);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);

        // Each row starts from a fresh copy of m_good. One file is then removed (how 0), cut to
        // its first size bytes (1), or replaced by bytes (2).
        const QString folder = newFolder(QStringLiteral("broken"));
        copyFolder(m_good, folder);
        const QString path = QDir(folder).filePath(file);
        if (how == 0)
            QVERIFY(QFile::remove(path));
        else
            writeFile(path, how == 1 ? FileBytes(path).left(size) : bytes);

        // A project is opened first so that a load that changed anything would show in the
        // comparison with before.
        makeProject();
        const TOpenProject before;
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Load->click();
        // Exactly one message, and it must contain both "not loaded" and the row's part.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        const QString message = TestDialogs().Messages.constFirst();
        QVERIFY2(message.contains(QStringLiteral("not loaded")) && message.contains(said), qPrintable(message));
        QVERIFY(TOpenProject() == before);
        // The read alone refuses it with the same words.
        QString refused;
        // ReadProjectFolder throws an Exception whose Message must equal the load's message word
        // for word, so Load passes on the read's refusal unchanged.
        try {
            ReadProjectFolder(folder);
        } catch (const Exception &e) {
            refused = e.Message();
        }
        QCOMPARE(refused, message);
    }

    // The read of a folder changes nothing open, and holds what its load opens.
    void readingAFolderChangesNothing()
    {
        // ReadProjectFolder only reads, so the open project is the same afterwards. loadedFrom
        // then loads the folder, and each part of the read must equal the part that load opens.
        makeProject();
        const TOpenProject before;
        const TProjectFolder read = ReadProjectFolder(m_good);
        QVERIFY(TOpenProject() == before);
        const TSavedProject loaded = loadedFrom(m_good);
        QCOMPARE(PrjcfgToBytes(read.Cfg), loaded.cfg);
        QVERIFY(read.Drawing.has_value());
        QCOMPARE(*read.Drawing, loaded.drawing);
        const int32_t cells = int32_t(read.Cells.size());
        // The read's cells are rebuilt in cellBytes' layout, a 4-byte count followed by the raw
        // cells, to compare them with the loaded plan.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&cells), 4)
                     + QByteArray(reinterpret_cast<const char *>(read.Cells.data()),
                                  qsizetype(sizeof(TSimpleCell)) * cells),
                 loaded.cells);
        QCOMPARE(read.Org, loaded.org);
        QCOMPARE(read.Ready, loaded.ready);
        // A complete folder leaves Missing empty.
        QCOMPARE(read.Missing, QStringList());
    }

    void aFolderThatIsGoneChangesNothing()
    {
        makeProject();
        const TOpenProject before;
        // This folder does not exist: the load reports once and changes nothing that is open.
        TestDialogs().FileAnswers = {inDocuments(QStringLiteral("removed meanwhile"))};
        Form1->BT_Load->click();
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QVERIFY(TOpenProject() == before);

        // A save into it does nothing and says nothing.
        TestDialogs() = TScriptedDialogs();
        TestDialogs().FileAnswers = {inDocuments(QStringLiteral("removed meanwhile"))};
        Form1->BT_Save->click();
        QCOMPARE(TestDialogs().Messages, QStringList());
        // The save neither creates the folder nor marks the project saved.
        QVERIFY(!QDir(inDocuments(QStringLiteral("removed meanwhile"))).exists());
        QVERIFY(Form1->ProjectHasChanges());
    }

    // Files that are missing or cannot be used: the project opens without them
    // and one note names each with its reason.
    void missingOrUnusableFilesOpenTheProject_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("replaced");  // a file given `bytes`
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("said");  // parts of the note
        // referenceEmpty is true in the rows where the cropped picture is gone or refused. In
        // those rows the note says "empty" and the reference layer is white.
        QTest::addColumn<bool>("referenceEmpty");

        const QString org = QStringLiteral("mainsource_org.png"), ready = QStringLiteral("mainsource_Ready.png");
        const QString vector = QStringLiteral("vector.VLdata"), cells = QStringLiteral("cellplan.Celldata");
        QTest::newRow("cropped picture") << QStringList{ready} << QString() << QByteArray() << QStringList{ready}
                                         << true;
        QTest::newRow("source picture") << QStringList{org} << QString() << QByteArray() << QStringList{org} << false;
        QTest::newRow("both pictures") << QStringList{org, ready} << QString() << QByteArray()
                                       << QStringList{org, ready} << true;
        QTest::newRow("vector drawing") << QStringList{vector} << QString() << QByteArray()
                                        << QStringList{vector, QStringLiteral("border")} << false;
        QTest::newRow("cell plan") << QStringList{cells} << QString() << QByteArray()
                                   << QStringList{cells, QStringLiteral("no cells")} << false;
        QTest::newRow("all but the configuration")
            << QStringList{org, ready, vector, cells} << QString() << QByteArray() << QStringList{org, ready, vector, cells}
            << true;
        // A file holding text in place of the picture is reported as one that cannot be used, not
        // as a missing one.
        QTest::newRow("source picture no picture") << QStringList() << org << QByteArray("not a picture")
                                                   << QStringList{org, QStringLiteral("cannot be used")} << false;
        // Only the first 40 bytes of the saved PNG are kept.
        QTest::newRow("cropped picture cut short")
            << QStringList() << ready << FileBytes(QDir(m_good).filePath(ready)).left(40)
            << QStringList{ready, QStringLiteral("cannot be used")} << true;
        // A valid picture of 64 x 48; the note must quote its size next to the project's 1200 x
        // 1000.
        QTest::newRow("cropped picture of another size")
            << QStringList() << ready << pngBytes(QImage(64, 48, QImage::Format_ARGB32))
            << QStringList{ready, QStringLiteral("64 x 48"), QStringLiteral("1200 x 1000")} << true;
        // Only its header says 16384 x 16384; the size alone refuses it.
        QTest::newRow("cropped picture announcing 16384 x 16384")
            << QStringList() << ready << withPngSize(FileBytes(QDir(m_good).filePath(ready)), 16384, 16384)
            << QStringList{ready, QStringLiteral("16384 x 16384")} << true;
    }

    void missingOrUnusableFilesOpenTheProject()
    {
        QFETCH(QStringList, removed);
        QFETCH(QString, replaced);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, said);
        QFETCH(bool, referenceEmpty);
        // From a fresh copy of m_good, the row's files are removed and at most one file is
        // replaced. gone tells which files the project must open without.
        const QString folder = newFolder(QStringLiteral("incomplete"));
        copyFolder(m_good, folder);
        for (const QString &name : removed)
            QVERIFY(QFile::remove(QDir(folder).filePath(name)));
        if (!replaced.isEmpty())
            writeFile(QDir(folder).filePath(replaced), bytes);
        const auto gone = [&](const QString &name) {
            return removed.contains(name) || replaced == name;
        };

        // Another project with a single cell is open, so a cell count of 0 after the load shows
        // the plan was neither read nor kept from before.
        newProject(QStringLiteral("Other"), 1000, 1400, 72.0);
        CellPlan.Cells[0] = squareCell(50, 50, 5, 0xFF00FF00u, 0);
        CellPlan.ct = 1;
        TestDialogs() = TScriptedDialogs();
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Load->click();
        // One note covers all of the folder's problems.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        const QString note = TestDialogs().Messages.constFirst();
        for (const QString &part : said)
            QVERIFY2(note.contains(part), qPrintable(note));
        // "empty" appears only when the cropped picture is missing or unusable; for example, it
        // does not appear in the "source picture" row.
        QCOMPARE(note.contains(QStringLiteral("empty")), referenceEmpty);

        QVERIFY(ProjectOpen);
        // The configuration always loads as saved, whatever else is missing.
        QCOMPARE(PrjcfgToBytes(Prjcfg), FileBytes(QDir(m_good).filePath(QStringLiteral("Prjcfg.dat"))));
        if (gone(QStringLiteral("vector.VLdata"))) {
            // Without the drawing file, the project gets four paths, all of them border paths,
            // which the note mentions as "border".
            QCOMPARE(CrackPaths.ct, 4);
            QVERIFY(std::all_of(CrackPaths.cp, CrackPaths.cp + 4, [](const TcrackPathA &p) { return p.IsBorder; }));
        } else {
            QCOMPARE(CrackPathsToBytes(CrackPaths), FileBytes(QDir(m_good).filePath(QStringLiteral("vector.VLdata"))));
        }
        // Without the cell plan, ct is 0 rather than the one cell of the project open before.
        if (gone(QStringLiteral("cellplan.Celldata")))
            QCOMPARE(CellPlan.ct, 0);
        else
            QCOMPARE(cellBytes(), FileBytes(QDir(m_good).filePath(QStringLiteral("cellplan.Celldata"))));
        QCOMPARE(BmpSrcOrg.isNull(), gone(QStringLiteral("mainsource_org.png")));
        // The cropped picture is null in exactly the referenceEmpty rows. That includes "cropped
        // picture of another size", where the file is a valid picture of the wrong size.
        QCOMPARE(BmpSrcReady.isNull(), referenceEmpty);
        if (referenceEmpty) {
            // The reference layer still takes the project's 1200 x 1000 and is white; the edge
            // layer at the same point holds 0x01010101u.
            QCOMPARE(Form1->Image_Ref->Bitmap.size(), QSize(1200, 1000));
            QCOMPARE(Form1->Image_Ref->Bitmap.pixel(700, 450), 0xFFFFFFFFu);
            QCOMPARE(Form1->Image_Edge->Bitmap.pixel(700, 450), 0x01010101u);
        }
        // Saved again, the folder keeps having no such picture.
        const QString again = newFolder(QStringLiteral("incomplete again"));
        // Pictures of another project are planted first, so the checks below show that the save
        // removes a picture the project lacks rather than leaving it.
        for (const QString &name : {QStringLiteral("mainsource_org.png"), QStringLiteral("mainsource_Ready.png")})
            writeFile(QDir(again).filePath(name), QByteArray("an old picture of another project"));
        TestDialogs().FileAnswers = {again};
        Form1->BT_Save->click();
        // Still one message, which is the load's note, so the save itself reports nothing.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        QCOMPARE(QFile::exists(QDir(again).filePath(QStringLiteral("mainsource_org.png"))), !BmpSrcOrg.isNull());
        QCOMPARE(QFile::exists(QDir(again).filePath(QStringLiteral("mainsource_Ready.png"))), !referenceEmpty);
    }

    // A save killed before any of its steps, or failing on a full disk in any
    // of its files: the next "Load" gives the old project or the new one,
    // whole, and no temporary file stays.
    void killedOrFailedSaveLoadsOldOrNew()
    {
        // old is what loading m_good gives.
        const TSavedProject old = loadedFrom(m_good);
        const QString newSaved = newFolder(QStringLiteral("new project"));
        // A second project differing in size, resolution, drawing and cells is saved to newSaved.
        // fresh is what loading it gives, and it must differ from old.
        newProject(QStringLiteral("Pond"), 900, 700, 150.0);
        TestDialogs().FileAnswers = {inDocuments(QStringLiteral("source.png"))};
        fmaincrop->BT_loadmainimage->click();
        fmaincrop->Button_applycrop->click();
        QVERIFY(CommitCrackPath(MakePath({TPointF(0, 300), TPointF(900, 320)})));
        CellPlan.Cells[0] = squareCell(40, 40, 9, 0xFF112233u, 1);
        CellPlan.ct = 1;
        ProjectPath = newSaved;
        QVERIFY(Form1->SaveProject());
        const TSavedProject fresh = loadedFrom(newSaved);
        QVERIFY(!(fresh == old));

        QStringList steps;
        {
            // A save of fresh over a copy of m_good, recording every step's description in order.
            // The loop below kills at hook step k and names the failure by steps[k], so it relies
            // on the hook's step numbers following this recorded order from 0.
            const QString folder = newFolder(QStringLiteral("steps"));
            copyFolder(m_good, folder);
            loadedFrom(newSaved);
            ProjectPath = folder;
            TStepHook hook([&](int, const QString &What) { steps.append(What); });
            QVERIFY(Form1->SaveProject());
        }
        // Steps before the first rename of Prjcfg.dat must leave the old project, and from that
        // rename on the new one. firstRename > 0 means at least one step comes before it.
        const qsizetype firstRename = steps.indexOf(QStringLiteral("rename Prjcfg.dat"));
        QVERIFY(firstRename > 0);

        const QString folder = inDocuments(QStringLiteral("killed"));
        for (int k = 0; k < steps.size(); ++k) {
            newFolder(QStringLiteral("killed"));
            copyFolder(m_good, folder);
            // A leftover of an older, interrupted save of the same kind.
            writeFile(QDir(folder).filePath(QStringLiteral("Prjcfg.dat.kkxZAw")), QByteArray(100, 'x'));
            // The fresh project is loaded and then saved into the killed folder, over m_good's
            // files and the planted leftover.
            loadedFrom(newSaved);
            ProjectPath = folder;
            {
                // Throws only at step k; every earlier step runs as usual.
                TStepHook hook([k](int Step, const QString &) {
                    if (Step == k)
                        throw TKilled{};
                });
                QVERIFY_THROWS_EXCEPTION(TKilled, Form1->SaveProject());
            }
            const TSavedProject got = loadedFrom(folder);
            // For example, k = 0 kills before anything is written, so the folder must still give
            // old. A kill reported at the first rename must already give fresh.
            QVERIFY2(got == (k < firstRename ? old : fresh), qPrintable(steps[k]));
            // After every kill, only the five project files remain: no temporary file and not the
            // planted leftover.
            QCOMPARE(filesIn(folder), sortedProjectFiles());
        }

        // Second part: for each file in turn, the save runs out of room while writing that file.
        for (const QString &name : ProjectFiles) {
            newFolder(QStringLiteral("killed"));
            copyFolder(m_good, folder);
            loadedFrom(newSaved);
            ProjectPath = folder;
            std::optional<FileSizeLimit> full;
            QString message;
            {
                TStepHook hook([&](int, const QString &What) {
                    // FileSizeLimit(10) is in force from the moment the hook reports the write of
                    // this file until full.reset(). So this write fails with "File too large",
                    // while the files written before it are not limited.
                    if (What == QStringLiteral("write ") + name)
                        full.emplace(10);
                });
                // SaveProject reports the failure by throwing an Exception, which is caught here
                // instead of going to a message box.
                try {
                    Form1->SaveProject();
                } catch (const Exception &e) {
                    message = e.Message();
                }
            }
            full.reset();
            // The message must name the failed file's full path and the system's "File too large".
            QVERIFY2(message.contains(QDir(folder).filePath(name)) && message.contains(QStringLiteral("File too large")),
                     qPrintable(message));
            QCOMPARE(filesIn(folder), sortedProjectFiles());
            // The failed save leaves every file byte for byte as it is in m_good.
            for (const QString &file : ProjectFiles)
                QCOMPARE(FileBytes(QDir(folder).filePath(file)), FileBytes(QDir(m_good).filePath(file)));
        }
    }

    // A file that already holds what a save would write is left alone; one
    // whose content changed, or whose file changed behind the program's back
    // (even to the same size and modification time), is written again, and
    // the folder then holds exactly what a save into an empty folder writes.
    void unchangedFilesAreNotWrittenAgain_data()
    {
        // Each row changes the saved project or its folder and lists the files the next save must
        // write, in the order written.
        QTest::addColumn<std::function<void(const QString &)>>("change");
        QTest::addColumn<QStringList>("written");
        const QString cfg = QStringLiteral("Prjcfg.dat"), org = QStringLiteral("mainsource_org.png"),
                      ready = QStringLiteral("mainsource_Ready.png"), vector = QStringLiteral("vector.VLdata"),
                      cells = QStringLiteral("cellplan.Celldata");
        using TChange = std::function<void(const QString &)>;
        // With nothing changed, the second save writes no file.
        QTest::newRow("nothing") << TChange([](const QString &) {}) << QStringList();
        QTest::newRow("a line drawn") << TChange([](const QString &) {
            QVERIFY(CommitCrackPath(MakePath({TPointF(5, 5), TPointF(700, 600)})));
        }) << QStringList{vector};
        QTest::newRow("a node moved in place") << TChange([](const QString &) {
            CrackPaths.cp[CrackPaths.ct - 1].pn[0].Pos.X += 0.5f;  // no stamp moved: the bytes tell
        }) << QStringList{vector};
        QTest::newRow("a cell changed") << TChange([](const QString &) { CellPlan.Cells[1].TileID = 4; })
                                        << QStringList{cells};
        QTest::newRow("the name changed") << TChange([](const QString &) { Prjcfg.name.data[100] = 'y'; })
                                          << QStringList{cfg};
        // Applying the crop again changes only the cropped picture.
        QTest::newRow("another crop") << TChange([](const QString &) { fmaincrop->Button_applycrop->click(); })
                                      << QStringList{ready};
        // Behind the program's back: the same size, the old modification time put back.
        for (const QString &name : ProjectFiles)
            QTest::newRow(qPrintable(QStringLiteral("%1 rewritten in place").arg(name)))
                << TChange([name](const QString &folder) {
                       // The stat taken before the write supplies the times that are put back at
                       // the end.
                       const QString path = QDir(folder).filePath(name);
                       struct stat st {};
                       QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
                       QByteArray bytes = FileBytes(path);
                       // Flips one bit of the middle byte, so the size stays the same while the
                       // content differs.
                       bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
                       QFile f(path);
                       QVERIFY(f.open(QIODevice::ReadWrite));  // the same file, not a new one
                       QCOMPARE(f.write(bytes), bytes.size());
                       f.close();
                       // Puts back the access and modification times read before the write, so
                       // size and time both match the saved file and only the content tells the
                       // difference.
                       const timespec times[2] = {st.st_atim, st.st_mtim};
                       QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
                   })
                << QStringList{name};
        // With the drawing file removed, the save must write it again.
        QTest::newRow("a file removed") << TChange([vector](const QString &folder) {
            QVERIFY(QFile::remove(QDir(folder).filePath(vector)));
        }) << QStringList{vector};
        // A copy with the same bytes is put in place of the file. The content is unchanged but the
        // file is another one, and the save must still write it again.
        QTest::newRow("a file replaced by a copy") << TChange([cells](const QString &folder) {
            const QString path = QDir(folder).filePath(cells);
            QVERIFY(QFile::copy(path, path + QStringLiteral(".copy")));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(path + QStringLiteral(".copy"), path));
        }) << QStringList{cells};
    }

    void unchangedFilesAreNotWrittenAgain()
    {
        QFETCH(std::function<void(const QString &)>, change);
        QFETCH(QStringList, written);
        // The folder is saved once, changed by the row, and then saved again through savedFiles.
        makeProject();
        const QString folder = newFolder(QStringLiteral("second save"));
        ProjectPath = folder;
        QVERIFY(Form1->SaveProject());
        change(folder);
        QCOMPARE(savedFiles(), written);
        // After the second save, no temporary file is left and no project file is missing.
        QCOMPARE(filesIn(folder), sortedProjectFiles());

        // Byte for byte what a save into an empty folder writes; the pictures pixel for pixel.
        const QString fresh = newFolder(QStringLiteral("fresh save"));
        ProjectPath = fresh;
        QVERIFY(Form1->SaveProject());
        for (const QString &name : ProjectFiles) {
            // Pictures are compared decoded, pixel for pixel, while the other files are compared
            // byte for byte.
            if (name.endsWith(QStringLiteral(".png"))) {
                QImage here, there;
                QVERIFY(here.load(QDir(folder).filePath(name)));
                QVERIFY(there.load(QDir(fresh).filePath(name)));
                QCOMPARE(here, there);
            } else {
                QCOMPARE(FileBytes(QDir(folder).filePath(name)), FileBytes(QDir(fresh).filePath(name)));
            }
        }
    }

    // A save that leaves some files alone, killed at each of its steps: the
    // next "Load" still gives the old project or the new one, whole.
    void killedPartialSaveLoadsOldOrNew()
    {
        // base holds makeProject's save, and each attempt starts from a copy of it in "partial".
        makeProject();
        const QString base = newFolder(QStringLiteral("partial base"));
        ProjectPath = base;
        QVERIFY(Form1->SaveProject());
        const QString folder = inDocuments(QStringLiteral("partial"));
        // Loaded from its folder, the pictures are held there; a line drawn
        // after the load changes only the drawing.
        const auto loadThenDraw = [&] {
            newFolder(QStringLiteral("partial"));
            copyFolder(base, folder);
            const TSavedProject loaded = loadedFrom(folder);
            // QVERIFY returns from the function it is in, so it is wrapped in a lambda returning
            // void; loadThenDraw itself returns a value.
            [] { QVERIFY(CommitCrackPath(MakePath({TPointF(10, 10), TPointF(900, 700)}))); }();
            return loaded;
        };

        QStringList steps;
        // old is the state loaded before the line is drawn. The recording save then writes the
        // changed drawing into folder.
        const TSavedProject old = loadThenDraw();
        {
            TStepHook hook([&](int, const QString &What) { steps.append(What); });
            QVERIFY(Form1->SaveProject());
        }
        // At least one file is written and no picture is, because the pictures held by the folder
        // are left alone.
        QVERIFY(!steps.filter(QStringLiteral("write ")).isEmpty());
        QVERIFY(steps.filter(QStringLiteral(".png")).isEmpty());
        const TSavedProject fresh = loadedFrom(folder);
        QVERIFY(!(fresh == old));

        // The first step starting with "rename ", whichever file it belongs to; at least one step
        // must come before it.
        const qsizetype firstRename = steps.indexOf(QRegularExpression(QStringLiteral("rename .*")));
        QVERIFY(firstRename > 0);
        // For each k, a fresh copy is loaded and drawn on and the save is killed at step k. The
        // folder must then load as old before the first rename and as fresh from it on.
        for (int k = 0; k < steps.size(); ++k) {
            loadThenDraw();
            {
                TStepHook hook([k](int Step, const QString &) {
                    if (Step == k)
                        throw TKilled{};
                });
                QVERIFY_THROWS_EXCEPTION(TKilled, Form1->SaveProject());
            }
            const TSavedProject got = loadedFrom(folder);
            QVERIFY2(got == (k < firstRename ? old : fresh), qPrintable(steps[k]));
            QCOMPARE(filesIn(folder), sortedProjectFiles());
        }
    }

    // Loaded from the folder, the pictures count as held by it; the other
    // files are written at the next save, then held too.
    void loadedPicturesAreNotWrittenAgain()
    {
        // Saved, then loaded from the same folder. The first save then writes only the three files
        // that are not pictures, since the pictures count as held by the folder, and the second
        // save writes nothing.
        makeProject();
        const QString folder = newFolder(QStringLiteral("loaded save"));
        ProjectPath = folder;
        QVERIFY(Form1->SaveProject());
        ProjectPath = folder;
        Form1->LoadProject();
        QCOMPARE(savedFiles(), (QStringList{QStringLiteral("Prjcfg.dat"), QStringLiteral("vector.VLdata"),
                                            QStringLiteral("cellplan.Celldata")}));
        QCOMPARE(savedFiles(), QStringList());
    }

    void unwritableFolderKeepsTheEarlierSave()
    {
        // A copy of m_good whose bytes are recorded before it is made read-only for its owner.
        const QString folder = newFolder(QStringLiteral("readonly"));
        copyFolder(m_good, folder);
        QMap<QString, QByteArray> before;
        for (const QString &name : ProjectFiles)
            before[name] = FileBytes(QDir(folder).filePath(name));

        // The project gets a change, so the save has something to write.
        makeProject();
        QVERIFY(CommitCrackPath(MakePath({TPointF(10, 10), TPointF(900, 800)})));
        // With read and execute only, entries can be listed and read but not created, renamed or
        // removed.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            TPermissionsBind bind;
            // When the capability cannot be dropped, write permission is restored before skipping
            // so later runs can clear the folder.
            if (!bind.ok()) {
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("folder permissions cannot be made to bind for this user");
            }
            TestDialogs().FileAnswers = {folder};
            Form1->BT_Save->click();
        }
        // Restored before the checks, so a failing check does not leave a folder that newFolder
        // could not clear.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QCOMPARE(TestDialogs().Messages.size(), 1);
        const QString message = TestDialogs().Messages.constFirst();
        // The refused save reports once, naming the full path of Prjcfg.dat.
        QVERIFY2(message.contains(QDir(folder).filePath(QStringLiteral("Prjcfg.dat"))), qPrintable(message));
        for (const QString &name : ProjectFiles)
            QCOMPARE(FileBytes(QDir(folder).filePath(name)), before[name]);
        // No temporary file was created beside the five.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), ProjectFiles.size());
        // The project keeps its unsaved changes.
        QVERIFY(Form1->ProjectHasChanges());
    }

    void everyKindOfChangeCounts_data()
    {
        QTest::addColumn<std::function<void()>>("change");
        QTest::newRow("a line drawn") << std::function<void()>(
            [] { QVERIFY(CommitCrackPath(MakePath({TPointF(5, 5), TPointF(700, 600)}))); });
        // Selects the first path that is not a border path and deletes it with the delete button;
        // the const_cast is needed because drawn was declared const.
        QTest::newRow("a line deleted") << std::function<void()>([] {
            const auto *drawn = std::find_if(CrackPaths.cp, CrackPaths.cp + CrackPaths.ct,
                                             [](const TcrackPathA &p) { return !p.IsBorder; });
            QVERIFY(drawn != CrackPaths.cp + CrackPaths.ct);
            const_cast<TcrackPathA *>(drawn)->Selected = true;
            Form1->Button_delline->click();
        });
        QTest::newRow("a cell changed") << std::function<void()>([] { CellPlan.Cells[1].TileID = 4; });
        QTest::newRow("a cell added") << std::function<void()>([] {
            CellPlan.Cells[CellPlan.ct] = squareCell(50, 50, 5, 0xFF00FF00u, 0);
            ++CellPlan.ct;
        });
        QTest::newRow("a picture loaded") << std::function<void()>([] {
            TestDialogs().FileAnswers = {inDocuments(QStringLiteral("source.png"))};
            fmaincrop->BT_loadmainimage->click();
        });
        QTest::newRow("a crop used") << std::function<void()>([] { fmaincrop->Button_applycrop->click(); });
    }

    void everyKindOfChangeCounts()
    {
        QFETCH(std::function<void()>, change);
        // Saved into a fresh folder, so the project starts without changes.
        makeProject();
        TestDialogs().FileAnswers = {newFolder(QStringLiteral("changes"))};
        Form1->BT_Save->click();
        QVERIFY(!Form1->ProjectHasChanges());
        // Selecting and display settings change nothing that is saved.
        CrackPaths.cp[5].Selected = true;
        // CrackPathsChanged is called after each selection change, so the check sees a notified
        // change and not only an edit in memory.
        CrackPathsChanged();
        Form1->RedrawVectorLayer();
        QVERIFY(!Form1->ProjectHasChanges());
        CrackPaths.cp[5].Selected = false;
        CrackPathsChanged();
        // The row's change alone must then count.
        change();
        QVERIFY(Form1->ProjectHasChanges());
    }

    void aFirstPictureNotYetCroppedCounts()
    {
        // A project without pictures: a loaded picture, not cropped, is its only change.
        const QString folder = newFolder(QStringLiteral("bare"));
        copyFolder(m_good, folder);
        for (const char *name : {"mainsource_org.png", "mainsource_Ready.png"})
            QVERIFY(QFile::remove(QDir(folder).filePath(QString::fromLatin1(name))));
        TestDialogs().FileAnswers = {folder};
        Form1->BT_Load->click();
        // Loaded without pictures, the project has no changes; loading a picture without cropping
        // it must count as one.
        QVERIFY(BmpSrcOrg.isNull() && BmpSrcReady.isNull());
        QVERIFY(!Form1->ProjectHasChanges());
        TestDialogs().FileAnswers = {inDocuments(QStringLiteral("source.png"))};
        fmaincrop->BT_loadmainimage->click();
        QVERIFY(!BmpSrcOrg.isNull());
        QVERIFY(Form1->ProjectHasChanges());
    }

    void closingAsksAboutChanges_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QList<TSaveChoice>>("answers");
        QTest::addColumn<QString>("folder");  // the Save chooser's answer
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        // Without changes, the window closes without asking. Cancel, or Save with a cancelled
        // chooser, keeps it open; Discard closes without saving; Save with a folder saves there
        // and closes.
        QTest::newRow("no changes") << false << QList<TSaveChoice>{} << QString() << true << false;
        QTest::newRow("cancel") << true << QList<TSaveChoice>{TSaveChoice::Cancel} << QString() << false << false;
        QTest::newRow("discard") << true << QList<TSaveChoice>{TSaveChoice::Discard} << QString() << true << false;
        QTest::newRow("save, chooser cancelled")
            << true << QList<TSaveChoice>{TSaveChoice::Save} << QString() << false << false;
        QTest::newRow("save") << true << QList<TSaveChoice>{TSaveChoice::Save} << QStringLiteral("close-save") << true
                              << true;
    }

    void closingAsksAboutChanges()
    {
        QFETCH(bool, changed);
        QFETCH(QList<TSaveChoice>, answers);
        QFETCH(QString, folder);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        // MarkProjectSaved after makeProject, so only the line drawn below can count as a change.
        makeProject();
        Form1->MarkProjectSaved();
        if (changed)
            QVERIFY(CommitCrackPath(MakePath({TPointF(5, 5), TPointF(700, 600)})));
        // An empty target makes the Save chooser come back empty, like a cancel.
        const QString target = folder.isEmpty() ? QString() : newFolder(folder);
        TestDialogs() = TScriptedDialogs();
        TestDialogs().SaveAnswers = answers;
        TestDialogs().FileAnswers = {target};

        // The question is asked once, and only when there are changes. vector.VLdata appears in
        // the target only in the Save row, and it then holds the current drawing.
        QCOMPARE(closeMainWindow(), closes);
        QCOMPARE(TestDialogs().SaveQuestions.size(), changed ? 1 : 0);
        QCOMPARE(QFile::exists(QDir(target).filePath(QStringLiteral("vector.VLdata"))), saved);
        if (saved)
            QCOMPARE(FileBytes(QDir(target).filePath(QStringLiteral("vector.VLdata"))), CrackPathsToBytes(CrackPaths));
        QVERIFY(Form1->isVisible());
    }

    void newAndLoadAskAboutChanges()
    {
        makeProject();
        Form1->MarkProjectSaved();
        QVERIFY(CommitCrackPath(MakePath({TPointF(5, 5), TPointF(700, 600)})));
        const TOpenProject before;
        TestDialogs() = TScriptedDialogs();

        // Cancel keeps the drawing: no new project, no folder chooser.
        TestDialogs().SaveAnswers = {TSaveChoice::Cancel, TSaveChoice::Cancel};
        newProject(QStringLiteral("Other"), 1000, 1400, 72.0);
        QVERIFY(TOpenProject() == before);
        Form1->BT_Load->click();
        QVERIFY(TOpenProject() == before);
        QCOMPARE(TestDialogs().SaveQuestions.size(), 2);
        QCOMPARE(TestDialogs().FileRequests, QStringList());

        // Discard lets "New" go on, and the new project has nothing unsaved.
        TestDialogs() = TScriptedDialogs();
        // Discard lets New open the 1000 x 1400 project. The later Load asks nothing because the
        // new project has no changes, and its chooser, with no answer queued, is cancelled.
        TestDialogs().SaveAnswers = {TSaveChoice::Discard};
        newProject(QStringLiteral("Other"), 1000, 1400, 72.0);
        QCOMPARE(TestDialogs().SaveQuestions.size(), 1);
        QCOMPARE(Prjcfg.WidthPx, 1000);
        QVERIFY(!Form1->ProjectHasChanges());
        Form1->BT_Load->click();  // the chooser is cancelled
        QCOMPARE(TestDialogs().SaveQuestions.size(), 1);
        QCOMPARE(TestDialogs().FileRequests, QStringList{QStringLiteral("Select document folder")});
    }

    // A load over a project of its size clears the layers' own pictures where
    // they lie and reads the two pictures side by side; what it shows is what
    // the plain form (fresh pictures, read one after the other) shows, byte
    // for byte, with and without the cropped picture and the cells.
    void loadShowsWhatThePlainLoadShows_data()
    {
        QTest::addColumn<bool>("withReady");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("withCells");
        QTest::newRow("whole folder") << true << false << true;
        // In the shared rows, the cropped picture and the reference layer hold the same QImage
        // data before the load, so writing into one must not show through in the other.
        QTest::newRow("whole folder, reference picture shared") << true << true << true;
        QTest::newRow("without the cropped picture") << false << false << true;
        QTest::newRow("without the cropped picture, reference shared") << false << true << true;
        QTest::newRow("an empty cell plan") << true << false << false;
    }

    void loadShowsWhatThePlainLoadShows()
    {
        QFETCH(bool, withReady);
        QFETCH(bool, shared);
        QFETCH(bool, withCells);
        // A copy of m_good, without the cropped picture or with a cell plan of only a zero count,
        // as the row asks.
        const QString folder = newFolder(QStringLiteral("plain and kept"));
        copyFolder(m_good, folder);
        if (!withReady)
            QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("mainsource_Ready.png"))));
        if (!withCells)
            writeFile(QDir(folder).filePath(QStringLiteral("cellplan.Celldata")), QByteArray(4, '\0'));
        // Loads the folder over a 1200 x 1000 project whose pictures are scribbled on, either in
        // the plain form or the kept one, and returns copies of every picture shown.
        const auto loadWith = [&](bool plain) {
            // Open at the folder's size, every picture holding something else.
            newProject(QStringLiteral("Other"), 1200, 1000, 72.0);
            ScribbleOnLayerPictures();
            if (shared)
                BmpSrcReady = Form1->Image_Ref->Bitmap;
            Form1->PlainProjectSetup = plain;
            // The same seed is used for both loads, so the two region previews get the same
            // colours.
            platform::Randomize(11);  // the region preview's colours
            TestDialogs() = TScriptedDialogs();
            TestDialogs().FileAnswers = {folder};
            Form1->BT_Load->click();
            // Reset right away, so no other load runs in the plain form.
            Form1->PlainProjectSetup = false;
            return CopiesOf(LayerPictures() + QList<QPair<QString, QImage *>>{
                                                  {QStringLiteral("source picture"), &BmpSrcOrg},
                                                  {QStringLiteral("cropped picture"), &BmpSrcReady},
                                                  {QStringLiteral("source preview"), &Form1->Image_orgsrc->Bitmap},
                                                  {QStringLiteral("region preview"),
                                                   &FormRegionPreview->Image_regionpv->Bitmap}});
        };
        const TNamedPictures plain = loadWith(true);
        const QByteArray drawing = CrackPathsToBytes(CrackPaths);
        const TNamedPictures kept = loadWith(false);
        // The drawing is the same after both loads, and the cropped picture is null only in the
        // rows without its file.
        QCOMPARE(CrackPathsToBytes(CrackPaths), drawing);
        QCOMPARE(BmpSrcReady.isNull(), !withReady);
        // Every named picture of the kept load must equal the plain load's picture of the same
        // name.
        ComparePictures(kept, plain);
        QVERIFY(!Form1->ProjectHasChanges());
    }
};

QUORVANI_TEST_MAIN(TestProjectFolder)
#include "tst_projectfolder.moc"
