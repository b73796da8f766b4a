// Start-up when the working folders cannot be made: the documents folder is a file.
#include "WindowTestSupport.h"

#include "Unit1.h"
#include "ufNewProject.h"
#include "ufabout.h"

#include "OOBasic2026.h"
#include "OODrawing.h"

#include <QFile>
#include <QSpinBox>

class TestStartupFolders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PrepareWindowTest();
        // A plain file is created where the documents folder should be, and the override points
        // start-up at it, so every folder beneath it fails to be made. The windows are then
        // created and shown as in a normal start.
        const QString documents = QDir(TestDocuments().path()).filePath(QStringLiteral("Documents"));
        QFile file(documents);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SetDocumentsFolderOverride(documents);
        CreateAllWindows();
        Form1->show();
    }

    void theMessageNamesTheFolderAndTheCause()
    {
        const QString root = PathJoin(QDir(TestDocuments().path()).filePath("Documents"), "Quorvani 2026");
        // There must be exactly one message, raised as a warning. It must name the debug folder
        // under the root and the cause, and must not mention the manual file that a normal start
        // unpacks.
        QCOMPARE(TestDialogs().Messages.size(), 1);
        const QString message = TestDialogs().Messages[0];
        QCOMPARE(TestDialogs().Warnings, QStringList{message});
        QVERIFY2(message.contains(QStringLiteral("\"%1\" cannot be made").arg(PathJoin(root, "debug"))), qPrintable(message));
        QVERIFY2(message.contains("Documents\" is a file, not a folder"), qPrintable(message));
        QVERIFY2(!message.contains("WyndrapellManual"), qPrintable(message));
    }

    void everyLimitAndDefaultIsStillApplied()
    {
        // Start-up carries on after the failure: the caps, the default project, the paths, the
        // layers and the about window are as in a normal first show.
        QVERIFY(FirstShowDone);
        QCOMPARE(Fnewproject->SpinBox_PRJwidth->maximum(), 4000);
        QCOMPARE(Fnewproject->SpinBox_PRJheight->maximum(), 4000);
        QVERIFY(ProjectOpen);
        QCOMPARE(Prjcfg.WidthPx, 2000);
        QCOMPARE(Prjcfg.HeightPx, 2000);
        QCOMPARE(CrackPaths.ct, 4);
        QCOMPARE(Form1->Image_vector->Bitmap.size(), QSize(2000, 2000));
        QVERIFY(fabout->isVisible());
    }

    void cleanupTestCase() { DestroyAllWindows(); }
};

QUORVANI_TEST_MAIN(TestStartupFolders)
#include "tst_startupfolders.moc"
