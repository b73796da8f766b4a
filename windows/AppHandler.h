// The program's application object: one top-level handler that shows the
// message of a failing command and keeps the program running.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <type_traits>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The text shown for an exception: the message of the platform's exceptions and
// of the engine's error records, what() of a standard exception, a fixed text otherwise.
QString ExceptionMessage(std::exception_ptr e);
// Shows that message through the dialog seam.
void ShowException(std::exception_ptr e);
// Runs one command; a failure stops it, is shown, and returns false.
bool RunGuarded(const std::function<void()> &command);
// Runs after every command that RunGuarded ran (not after commands nested in
// one): what the windows show of the document follows each command at once.
void SetAfterCommand(std::function<void()> after);

// Connects Signal of Sender to Handler through RunGuarded: the one way a window
// connects a command, so that a failing command stops inside its own slot and
// never unwinds through Qt's frames. Handler may take the signal's arguments or none.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(const Sender *S, Signal Sig, const QObject *Context, Handler H)
{
    return QObject::connect(S, Sig, Context, [H](auto... args) {
        RunGuarded([&] {
            if constexpr (std::is_invocable_v<const Handler &, decltype(args)...>)
                H(args...);
            else
                H();
        });
    });
}

// Exceptions that reached the last-resort handler of notify: each unwound through
// Qt's own frames, which only a handler outside RunGuarded lets happen, so each is
// a fault. Returns the count since the last call.
int TakeEscapedExceptions();
