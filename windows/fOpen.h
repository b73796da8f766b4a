// Opens an address or a document in the user's default application.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TMisc {
public:
    // Hands text to the platform's opener as one argument, never through a
    // shell line, so no character of it is interpreted. Failures are not reported.
    static void Open(const QString &text);

    // How a program is started; tests replace it to see the arguments.
    using TStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
    static void SetStarter(TStarter starter);
};
