#include "AppHandler.h"

#include "DialogSeam.h"
#include "PlatformException.h"
#include "ooGlassCrack.h"

#include <utility>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // No display name: the platform would append it to every window's caption.
    // Message boxes still take the program's name as their title.
    setApplicationName(QStringLiteral("Quorvani 2026"));
}

namespace {
int escaped = 0;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Still shown, and the program goes on; the window tests fail on it.
        ++escaped;
        ShowException(std::current_exception());
    }
    return false;
}

int TakeEscapedExceptions() { return std::exchange(escaped, 0); }

QString ExceptionMessage(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const Exception &x) {
        return x.Message();
    } catch (const TVectorFileError &x) {
        return x.message;
    } catch (const std::exception &x) {
        return QString::fromLocal8Bit(x.what());
    } catch (...) {
    }
    return QStringLiteral("The command failed.");
}

void ShowException(std::exception_ptr e)
{
    QString text = ExceptionMessage(e);
    if (text.isEmpty())
        text = QStringLiteral("The command failed.");
    Dialogs().ShowWarning(text);
}

namespace {
std::function<void()> afterCommand;
int commandDepth = 0;
}  // namespace

void SetAfterCommand(std::function<void()> after) { afterCommand = std::move(after); }

bool RunGuarded(const std::function<void()> &command)
{
    bool done = false;
    ++commandDepth;
    try {
        command();
        done = true;
    } catch (...) {
        ShowException(std::current_exception());
    }
    --commandDepth;
    if (commandDepth == 0 && afterCommand) {
        try {
            afterCommand();
        } catch (...) {
            ShowException(std::current_exception());
        }
    }
    return done;
}
