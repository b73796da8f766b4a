// A rendered mosaic lives only on the mosaic layer until "Save Pic" writes it:
// closing the program, "New" and "Load" ask before they drop it.
#include "WindowTestSupport.h"

#include "CellBuilders.h"

#include "Unit1.h"
#include "ufNewProject.h"
#include "ufmosaicrender.h"
#include "uftilemosaicrender.h"

#include "MosaicTileLib2026.h"
#include "ooDataBridge.h"
#include "ooRegionTrace.h"
#include "uTileMosaic2026.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

namespace {
// The exact wording that every test compares SaveQuestions against.
const QString PictureQuestion = QStringLiteral("The mosaic layer holds a rendered mosaic that is not saved. A project "
                                               "\"Save\" does not keep it. Save it with \"Save Pic\" first?");

// Puts files in the test documents folder, so pictures written by Save Pic can be read back.
QString inDocuments(const QString &name) { return QDir(TestDocuments().path()).filePath(name); }

// A 1000 x 1000 project with a coloured source picture and a few cells; the
// project itself counts as saved, so only the render is in question.
void makeProject()
{
    // The project is made directly rather than through the dialog, so only the render is in
    // question.
    NewProject(QStringLiteral("render"), 1000, 1000, DrawingPPI);
    Form1->SetupLayers();
    QImage src(1000, 1000, QImage::Format_ARGB32);
    src.fill(0xFF3060C0u);
    // A single-colour source picture gives every tile the same colour to read.
    BmpSrcReady = src;
    ClearCells();
    for (int i = 0; i < 5; ++i)
        CellPlan.Cells[CellPlan.ct++] = SquareCell(100.0f + 60.0f * float(i), 200.0f, 20.0f);
    Form1->MarkProjectSaved();
}

void renderTiles()
{
    // The colours are read before the tile render (Button1), which draws the result onto the
    // mosaic layer.
    FormTMRender->Button_ReadColor->click();
    FormTMRender->Button1->click();
    Form1->MarkProjectSaved();  // the render's tile choices are part of the cells
}

// Sends a close event to the main window synchronously; an accepted event means the program would
// close.
bool closeMainWindow()
{
    QCloseEvent e;
    QCoreApplication::sendEvent(Form1, &e);
    return e.isAccepted();
}

void newProject()
{
    Form1->BT_NewPrj->click();
    Fnewproject->Edit_name->setText(QStringLiteral("next"));
    // The new width of 1200 differs from the current 1000, so a new project that was actually made
    // can be told apart by Prjcfg.WidthPx.
    Fnewproject->SpinBox_PRJwidth->setValue(1200);
    Fnewproject->SpinBox_PRJheight->setValue(1000);
    Fnewproject->Button2->click();
}

// Runs a command that drops the project; true when it went on.
bool dropBy(const QString &command)
{
    if (command == "close")
        return closeMainWindow();
    if (command == "new") {
        newProject();
        return Prjcfg.WidthPx == 1200;
    }
    // For load, "went on" means the folder chooser was asked at all. Its scripted answer is
    // missing, so it counts as cancelled and the current project stays.
    const int asked = int(TestDialogs().FileRequests.count(QStringLiteral("Select document folder")));
    Form1->BT_Load->click();  // the chooser is cancelled
    return TestDialogs().FileRequests.count(QStringLiteral("Select document folder")) > asked;
}
}  // namespace

class TestRenderedMosaic : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ShowMainWindow();
        // The tile renders need a non-empty tile library, or there would be no rendered mosaic to
        // ask about.
        QVERIFY(TileLib.TileCount > 0);
    }

    void init()
    {
        TestDialogs() = TScriptedDialogs();
        makeProject();
    }

    // Hides the new-project dialog in case a row left it open.
    void cleanup() { Fnewproject->hide(); }

    void everyWayOutAsksAboutTheRender_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<TSaveChoice>("answer");
        QTest::addColumn<QString>("picture");  // the "Save Pic" dialog's answer
        QTest::addColumn<bool>("goesOn");
        // Four rows for each command: Cancel stops; Discard goes on; Save with a cancelled Save
        // Pic dialog stops; Save with a file name writes the picture and goes on.
        for (const char *command : {"close", "new", "load"}) {
            const QByteArray c(command);
            QTest::newRow(c + ", cancel") << QString(c) << TSaveChoice::Cancel << QString() << false;
            QTest::newRow(c + ", discard") << QString(c) << TSaveChoice::Discard << QString() << true;
            QTest::newRow(c + ", save pic cancelled") << QString(c) << TSaveChoice::Save << QString() << false;
            QTest::newRow(c + ", save pic") << QString(c) << TSaveChoice::Save << QString(c + "-mosaic") << true;
        }
    }

    void everyWayOutAsksAboutTheRender()
    {
        QFETCH(QString, command);
        QFETCH(TSaveChoice, answer);
        QFETCH(QString, picture);
        QFETCH(bool, goesOn);
        renderTiles();
        QVERIFY(Form1->MosaicHasUnsavedRender());
        const QImage rendered = Form1->Image_mosaic->Bitmap;
        // An empty name makes the scripted Save Pic dialog return nothing, which counts as
        // cancelled.
        const QString file = picture.isEmpty() ? QString() : inDocuments(picture);
        // Reset after rendering, so only the questions raised by the drop are recorded.
        TestDialogs() = TScriptedDialogs();
        TestDialogs().SaveAnswers = {answer};
        TestDialogs().FileAnswers = {file};

        QCOMPARE(dropBy(command), goesOn);
        QCOMPARE(TestDialogs().SaveQuestions, QStringList{PictureQuestion});
        if (!file.isEmpty()) {
            // Save Pic writes the name with ".png" added. Both images are converted to one format
            // so only the pixels are compared.
            QImage saved(file + ".png");
            QCOMPARE(saved.convertToFormat(QImage::Format_ARGB32), rendered.convertToFormat(QImage::Format_ARGB32));
        }
        // Until it is saved, a render still shown is asked about again (a new
        // project clears the layer; a cancelled load chooser leaves it).
        const bool stillShown = !(command == "new" && goesOn);
        QCOMPARE(Form1->MosaicHasUnsavedRender(), stillShown && file.isEmpty());
        QVERIFY(Form1->isVisible());
    }

    void onlyARenderStillShownAndUnsavedAsks_data()
    {
        QTest::addColumn<std::function<void()>>("after");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing rendered") << std::function<void()>([] {}) << false;
        QTest::newRow("tile render") << std::function<void()>(renderTiles) << true;
        // Rendering an empty plan leaves nothing on the layer, so there is nothing to ask about.
        QTest::newRow("tile render of an empty plan") << std::function<void()>([] {
            ClearCells();
            Form1->MarkProjectSaved();
            renderTiles();
        }) << false;
        QTest::newRow("saved with Save Pic") << std::function<void()>([] {
            renderTiles();
            TestDialogs().FileAnswers = {inDocuments(QStringLiteral("kept.png"))};
            Form1->Button_savemosaicpic->click();
        }) << false;
        QTest::newRow("rendered again after Save Pic") << std::function<void()>([] {
            renderTiles();
            TestDialogs().FileAnswers = {inDocuments(QStringLiteral("kept.png"))};
            // After Save Pic the render counts as saved; the next row renders again to show that
            // the flag comes back.
            Form1->Button_savemosaicpic->click();
            renderTiles();
        }) << true;
        QTest::newRow("replaced by the flat cells") << std::function<void()>([] {
            renderTiles();
            // Painting the flat cells replaces the render on the mosaic layer.
            Form1->Button4Click();
        }) << false;
        QTest::newRow("photo mosaic cleared") << std::function<void()>([] {
            renderTiles();
            FormMosaicRender->Button1->click();
        }) << false;
    }

    void onlyARenderStillShownAndUnsavedAsks()
    {
        QFETCH(std::function<void()>, after);
        QFETCH(bool, asks);
        after();
        QCOMPARE(Form1->MosaicHasUnsavedRender(), asks);
        TestDialogs() = TScriptedDialogs();
        // With a Cancel answer the close is refused exactly when a question is asked; with no
        // question the close is accepted.
        TestDialogs().SaveAnswers = {TSaveChoice::Cancel};
        QCOMPARE(closeMainWindow(), !asks);
        QCOMPARE(TestDialogs().SaveQuestions, asks ? QStringList{PictureQuestion} : QStringList());
    }

    void aPhotoRenderAsksToo()
    {
        // Two regions, one photo in the library.
        QVERIFY(CommitCrackPath(MakePath({TPointF(500, 0), TPointF(500, 1000)})));
        Form1->Button_regionbuild->click();
        QVERIFY(Regions.CT >= 1);
        QImage photo(80, 60, QImage::Format_ARGB32);
        photo.fill(0xFF3060C0u);
        const QString photoFile = inDocuments(QStringLiteral("photo.png"));
        QVERIFY(photo.save(photoFile));
        // Adds one 80 x 60 photo to the library, then saves the library with an empty file answer;
        // the call must complete under RunGuarded.
        TestDialogs().FilesAnswers = {{photoFile}};
        FormMosaicRender->Button_addphotosClick();
        TestDialogs().FileAnswers = {QString()};
        QVERIFY(RunGuarded([] { FormMosaicRender->Button_savephotolibClick(); }));
        FormMosaicRender->NumberBox_sgid->setValue(0);
        // Prepares the photo mosaic for group 0, which puts an unsaved render on the layer.
        FormMosaicRender->ButtonPrepareBrick->click();
        QVERIFY(Form1->MosaicHasUnsavedRender());

        // Both questions: the project's first, then the picture's; a cancel stops at once.
        QVERIFY(CommitCrackPath(MakePath({TPointF(5, 5), TPointF(700, 600)})));
        TestDialogs() = TScriptedDialogs();
        // Discard answers the project question and Cancel the picture question, so two questions
        // are asked and the close is refused.
        TestDialogs().SaveAnswers = {TSaveChoice::Discard, TSaveChoice::Cancel};
        QVERIFY(!closeMainWindow());
        QCOMPARE(TestDialogs().SaveQuestions.size(), 2);
        QCOMPARE(TestDialogs().SaveQuestions[1], PictureQuestion);
        TestDialogs() = TScriptedDialogs();
        // A Cancel at the first question stops at once, before the picture question.
        TestDialogs().SaveAnswers = {TSaveChoice::Cancel};
        QVERIFY(!closeMainWindow());
        QCOMPARE(TestDialogs().SaveQuestions.size(), 1);
        FormMosaicRender->hide();
    }

    // Destroys all windows once, after the last test.
    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN(TestRenderedMosaic)
#include "tst_renderedmosaic.moc"
