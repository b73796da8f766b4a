// Where the windows first stand on a real X display, with whatever window
// manager runs there: frames are known only after the windows are mapped, which
// the offscreen platform never shows. Skipped when no local X display answers.
#include "WindowTestSupport.h"

#include "SideWindows.h"
#include "ufabout.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A local display ":N" whose server accepts a connection.
bool localDisplayAnswers()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.startsWith(':'))
        return false;
    const QByteArray number = display.mid(1).split('.').value(0);
    bool ok = false;
    number.toInt(&ok);
    if (!ok)
        return false;
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    close(fd);
    return answers;
}

QRect screenArea() { return Form1->screen()->availableGeometry(); }

QRect canvas() { return QRect(Form1->ScrollBox1->mapToGlobal(QPoint(0, 0)), Form1->ScrollBox1->size()); }

QString where(const QWidget *w)
{
    const QRect r = w->frameGeometry();
    const QRect c = canvas();
    return QStringLiteral("%1 at (%2, %3) %4 x %5; screen %6 x %7; canvas centre (%8, %9)")
        .arg(w->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(screenArea().width())
        .arg(screenArea().height())
        .arg(c.center().x())
        .arg(c.center().y());
}

bool onScreen(const QWidget *w) { return screenArea().contains(w->frameGeometry()); }
bool clearOfCanvasCentre(const QWidget *w) { return !w->frameGeometry().contains(canvas().center()); }
}  // namespace

class TestPlacementX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("no X display");
        PrepareWindowTest();
        CreateAllWindows();
        Form1->show();
        // Opened before the window manager has framed the main window, as a
        // project loaded at once would open it.
        Form1->Button_regionbuild->click();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowExposed(FormRegionPreview));
        // For screenshots: a photograph on the canvas and a few regions.
        const QString photo = qEnvironmentVariable("QUORVANI_SCREENSHOT_PHOTO");
        if (!photo.isEmpty()) {
            TestDialogs().FileAnswers = {photo};
            fmaincrop->BT_loadmainimage->click();
            fmaincrop->Button_applycrop->click();
            fmaincrop->hide();
            QVERIFY(CommitCrackPath(MakePath({TPointF(0, 700), TPointF(900, 800), TPointF(2000, 650)})));
            QVERIFY(CommitCrackPath(MakePath({TPointF(1000, 0), TPointF(1100, 900), TPointF(950, 2000)})));
            Form1->Button_regionbuild->click();
        }
        FormRegionPreview->hide();
        fabout->raise();
    }

    void everyWindowStandsWhollyOnTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"Form1", "fabout", "FormRegionPreview", "FormMag", "formoption", "fmaincrop",
                              "Fnewproject", "FormTMRender", "FormMosaicRender", "FormRF", "Floadplt"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

    void everyWindowStandsWhollyOnTheScreen()
    {
        QFETCH(QString, window);
        auto openers = SideWindowOpeners();
        openers.insert("Form1", {Form1, [] {}});
        openers.insert("fabout", {fabout, [] {}});
        auto [form, open] = openers.value(window);
        open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // The window manager may frame and move it a little later.
        QTRY_VERIFY2_WITH_TIMEOUT(onScreen(form), qPrintable(where(form)), 5000);
        if (form == Form1)
            return;
        if (form == fabout) {
            const QPoint d = fabout->frameGeometry().center() - Form1->frameGeometry().center();
            QVERIFY2(d.manhattanLength() <= 40, qPrintable(where(fabout)));
        } else {
            QTRY_VERIFY2_WITH_TIMEOUT(clearOfCanvasCentre(form), qPrintable(where(form)), 5000);
            QVERIFY2(onScreen(form), qPrintable(where(form)));
        }
        const QString shots = qEnvironmentVariable("QUORVANI_SCREENSHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);  // let both windows paint
            QDir().mkpath(shots);
            QVERIFY(Form1->screen()->grabWindow(0).save(QDir(shots).filePath(form->objectName() + "-placed.png")));
        }
        form->hide();
    }

    void cleanupTestCase()
    {
        if (Form1)
            DestroyAllWindows();
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform that the other tests use cannot show this.
    qputenv("QT_QPA_PLATFORM", localDisplayAnswers() ? "xcb" : "offscreen");
    TApplication app(argc, argv);
    TestPlacementX11 tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv) + ExpectNoEscapedExceptions();
}
#include "tst_placementx11.moc"
