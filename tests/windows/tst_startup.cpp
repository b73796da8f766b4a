#include "Unit1.h"

#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void mainWindowCreates()
    {
        TForm1 w;
        QVERIFY(!w.windowTitle().isEmpty());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
