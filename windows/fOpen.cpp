/*
 * Starts the opener for Open through a replaceable starter. It is kept in a function-local static
 * that begins as a detached process start, and SetStarter swaps it.
 */
#include "fOpen.h"

#include <QProcess>

namespace {
TMisc::TStarter &starter()
{
    static TMisc::TStarter s = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return s;
}
}  // namespace

void TMisc::Open(const QString &text)
{
    if (text.isEmpty())
        return;
    const TStarter &start = starter();
    if (start)
        start(QStringLiteral("xdg-open"), QStringList{text});
}

// An empty starter brings back the default detached start, so Open always has one to call.
void TMisc::SetStarter(TStarter s)
{
    if (s)
        starter() = std::move(s);
    else
        starter() = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}
