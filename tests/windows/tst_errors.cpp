// The top-level handler: a failing command shows its message and the program
// goes on; and the scripted dialogs that the window tests answer with.
#include "WindowTestSupport.h"

#include "OOExtractFile2026.h"
#include "ooGlassCrack.h"

#include <QPushButton>
#include <QSlider>
#include <stdexcept>

namespace {
// An object whose event handler fails, like a window command that throws.
class TFailingObject : public QObject {
public:
    // The action that event() runs for a QEvent::User; each test sets it to throw.
    std::function<void()> fail;
    // A throw in fail() leaves event() before the base-class call is reached.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            fail();
        return QObject::event(e);
    }
};
}  // namespace

// Qt Test case for the guarded handlers and for TScriptedDialogs.
class TestErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { PrepareWindowTest(); }
    // The recorded messages and confirmations are shared across tests; clearing them lets each
    // test compare only its own.
    void init()
    {
        TestDialogs().Messages.clear();
        TestDialogs().Confirmations.clear();
    }

    void failingEventShowsItsMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // kind picks what is thrown: the two program exception types, a std::runtime_error, or an
        // int. The int carries no text, so the last row expects the generic message.
        QTest::newRow("extract") << 0 << QStringLiteral("Resource Resource_1 not found.");
        QTest::newRow("vector file") << 1 << QStringLiteral("The vector drawing is damaged.");
        QTest::newRow("std") << 2 << QStringLiteral("bad allocation of a layer");
        QTest::newRow("other") << 3 << QStringLiteral("The command failed.");
    }

    void failingEventShowsItsMessage()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TFailingObject o;
        o.fail = [kind, message] {
            switch (kind) {
            case 0: throw TExtractError{message};
            case 1: throw TVectorFileError{message};
            case 2: throw std::runtime_error(message.toStdString());
            default: throw 42;
            }
        };
        QEvent e(QEvent::User);
        // sendEvent delivers at once, so the message is recorded before the comparison.
        QCoreApplication::sendEvent(&o, &e);
        QCOMPARE(TestDialogs().Messages, QStringList{message});
        // The last resort caught it, and counts it as the fault it is.
        QCOMPARE(TakeEscapedExceptions(), 1);
    }

    void theProgramGoesOnAfterAFailingClick()
    {
        QPushButton failing, working;
        int worked = 0;
        // ConnectGuarded runs each slot inside the guard. The second click on the failing button
        // adds a second message, so a throwing slot stays connected, and the working button still
        // runs in between.
        ConnectGuarded(&failing, &QPushButton::clicked, &failing, [] { throw TExtractError{"Cannot write file x."}; });
        ConnectGuarded(&working, &QPushButton::clicked, &working, [&worked] { ++worked; });
        failing.show();
        working.show();
        QTest::mouseClick(&failing, Qt::LeftButton);
        QCOMPARE(TestDialogs().Messages, QStringList{"Cannot write file x."});
        QTest::mouseClick(&working, Qt::LeftButton);
        QTest::mouseClick(&failing, Qt::LeftButton);
        QCOMPARE(worked, 1);
        QCOMPARE(TestDialogs().Messages.size(), 2);
        // Queued work still runs.
        bool ran = false;
        // singleShot(0) queues work for the event loop, and QTRY_VERIFY spins that loop until the
        // work runs, which shows the loop still dispatches after the failures.
        QTimer::singleShot(0, [&ran] { ran = true; });
        QTRY_VERIFY(ran);
    }

    // A connected handler's exception is caught inside its slot, before it could
    // unwind through the button's and the application's event frames.
    void connectedHandlerFailsInsideItsSlot()
    {
        QPushButton button;
        bool signalReturned = false;
        // Slots run in connection order, so the plain connection below runs after this one.
        ConnectGuarded(&button, &QPushButton::clicked, &button, [] { throw std::runtime_error("inner failure"); });
        // Runs after the failing slot only when the exception stopped inside it.
        QObject::connect(&button, &QPushButton::clicked, &button, [&signalReturned] { signalReturned = true; });
        QSlider slider;
        int seen = -1;
        // The slider's int reaches the guarded lambda, so seen becomes 7 before the lambda throws.
        ConnectGuarded(&slider, &QSlider::valueChanged, &slider, [&seen](int v) {
            seen = v;
            throw TVectorFileError{"slider failure"};
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        slider.setValue(7);
        QVERIFY(signalReturned);
        QCOMPARE(seen, 7);
        QCOMPARE(TestDialogs().Messages, (QStringList{"inner failure", "slider failure"}));
        // Both failures were caught inside their guarded slots, so, unlike the event case, none
        // reached the last-resort handler.
        QCOMPARE(TakeEscapedExceptions(), 0);
    }

    void runGuardedStopsTheCommand()
    {
        int steps = 0;
        // RunGuarded shows the message and returns false when the action throws; the second
        // increment is never reached.
        const bool ok = RunGuarded([&steps] {
            ++steps;
            throw TVectorFileError{"File too short."};
            ++steps;
        });
        QVERIFY(!ok);
        QCOMPARE(steps, 1);
        QCOMPARE(TestDialogs().Messages, QStringList{"File too short."});
        // An action that returns normally gives true and adds no message.
        QVERIFY(RunGuarded([] {}));
        QCOMPARE(TestDialogs().Messages.size(), 1);
    }

    void scriptedConfirmAnswersInOrder()
    {
        TScriptedDialogs d;
        // Answers are used in order. Once they run out, Confirm passes false, as the third call
        // shows, and every call is recorded.
        d.ConfirmAnswers = {true, false};
        QList<bool> got;
        for (int i = 0; i < 3; ++i)
            d.Confirm(QStringLiteral("Clear Vector Drawing?"), [&got](bool yes) { got.append(yes); });
        QCOMPARE(got, (QList<bool>{true, false, false}));
        QCOMPARE(d.Confirmations.size(), 3);
        d.FileAnswers = {"/tmp/a.VLdata"};
        QCOMPARE(d.OpenFile(nullptr, "Open", QString(), QString()), QStringLiteral("/tmp/a.VLdata"));
        // The single file answer went to OpenFile, so SaveFile gets an empty string. Both titles
        // are recorded in FileRequests.
        QCOMPARE(d.SaveFile(nullptr, "Save", QString(), QString(), "VLdata"), QString());
        QCOMPARE(d.FileRequests, (QStringList{"Open", "Save"}));
    }
};

QUORVANI_TEST_MAIN(TestErrors)
#include "tst_errors.moc"
