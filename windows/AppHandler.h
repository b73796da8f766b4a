// The program's application object: one top-level handler that shows the
// message of a failing command and keeps the program running.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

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
