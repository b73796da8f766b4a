// The about window: shown at the first show and by "Info", closed by "Close",
// and the home page handed to the opener as one argument.
#include "WindowTestSupport.h"

#include "Startup.h"
#include "Unit1.h"
#include "fOpen.h"
#include "ufabout.h"

#include <QLabel>
#include <QPushButton>

// Qt Test case for the about window. `started` collects every program start handed to TMisc's
// starter, as a program and its argument list, so no outside program runs and each launch can be
// checked.
class TestAbout : public QObject {
    Q_OBJECT

    QList<QPair<QString, QStringList>> started;

private slots:
    // The recording starter is installed before the windows exist. Form1 is shown here because
    // shownAtTheFirstShow, which Qt Test runs first in declaration order, expects the about window
    // to have appeared with it.
    void initTestCase()
    {
        PrepareWindowTest();
        TMisc::SetStarter([this](const QString &program, const QStringList &args) {
            started.append({program, args});
            // Returning true makes each launch look successful. aFailingOpenerIsNotReported swaps
            // in a starter that returns false, and that one stays until cleanupTestCase.
            return true;
        });
        CreateAllWindows();
        Form1->show();
    }

    // Clearing before every test makes counts such as started.size() == 1 cover only that test's
    // click.
    void init() { started.clear(); }

    void shownAtTheFirstShow()
    {
        QVERIFY(fabout->isVisible());
        QCOMPARE(fabout->windowTitle(), QStringLiteral("About"));
        QCOMPARE(fabout->size(), QSize(667, 468));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(fabout->minimumSize(), fabout->maximumSize());
        QCOMPARE(fabout->parentWidget(), static_cast<QWidget *>(Form1));
        QVERIFY(!fabout->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!fabout->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(fabout->Button3->text(), QStringLiteral("Visit Homepage"));
        QCOMPARE(fabout->Button1->text(), QStringLiteral("Visit Forum"));
        QCOMPARE(fabout->Button2->text(), QStringLiteral("Close"));
        QCOMPARE(fabout->Image_picture->size(), QSize(300, 400));
    }

    void closeThenInfoShowsTheSameWindow()
    {
        // The label text is taken before closing and compared after reopening, which shows the
        // same instance came back rather than a new one.
        const QString info = fabout->Label_info->text();
        QTest::mouseClick(fabout->Button2, Qt::LeftButton);
        QVERIFY(!fabout->isVisible());
        QTest::mouseClick(Form1->ButtonAbout, Qt::LeftButton);
        QVERIFY(fabout->isVisible());
        QCOMPARE(fabout->Label_info->text(), info);
        // The close box hides it too; it is never destroyed.
        QPointer<Tfabout> about(fabout);
        fabout->close();
        // A QPointer turns null when its widget is deleted, so a live pointer here shows that
        // close() only hid the window.
        QVERIFY(about && !about->isVisible());
        Form1->ButtonAboutClick();
        QVERIFY(fabout->isVisible());
    }

    void homePageGoesToTheOpenerAsOneArgument_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << QStringLiteral("https://quorvani.example/");
        QTest::newRow("blanks quotes semicolons")
            << QStringLiteral("https://x.example/a b\"c';rm -rf ~; $(echo hi) `id` & | > <");
        QTest::newRow("document path") << QStringLiteral("/tmp/My Manual; \"final\".pdf");
    }

    void homePageGoesToTheOpenerAsOneArgument()
    {
        QFETCH(QString, address);
        const QString saved = HomePageAddress;
        // HomePageAddress is shared state. It is put back right after the click and before the
        // comparisons, because a failing QCOMPARE returns at once and would otherwise leave the
        // test address in place for homePageHasABuiltInDefault.
        HomePageAddress = address;
        QTest::mouseClick(fabout->Button3, Qt::LeftButton);
        HomePageAddress = saved;
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0].first, QStringLiteral("xdg-open"));
        // The address must arrive as exactly one unsplit element, with its blanks, quotes and
        // shell characters included.
        QCOMPARE(started[0].second, QStringList{address});
    }

    void homePageHasABuiltInDefault()
    {
        // This holds only if every earlier test restored the address it changed.
        QCOMPARE(HomePageAddress, QString::fromLatin1(DefaultHomePageAddress));
        QVERIFY(HomePageAddress.startsWith("https://"));
    }

    void forumDoesNothing()
    {
        QTest::mouseClick(fabout->Button1, Qt::LeftButton);
        QVERIFY(started.isEmpty());
        QVERIFY(fabout->isVisible());
    }

    void aFailingOpenerIsNotReported()
    {
        TMisc::SetStarter([this](const QString &program, const QStringList &args) {
            started.append({program, args});
            return false;
        });
        TestDialogs().Messages.clear();
        QTest::mouseClick(fabout->Button3, Qt::LeftButton);
        QCOMPARE(started.size(), 1);
        // A false return from the starter puts no message into the recorded dialogs and leaves the
        // window open.
        QVERIFY(TestDialogs().Messages.isEmpty());
        QVERIFY(fabout->isVisible());
    }

    void cleanupTestCase()
    {
        // The starter is reset to null before the windows are destroyed, since the recording
        // lambdas capture this test object.
        TMisc::SetStarter(nullptr);
        DestroyAllWindows();
    }
};

QUORVANI_TEST_MAIN(TestAbout)
#include "tst_about.moc"
