#include "FileBytes.h"

#include "SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>

QString ReadFileBytes(const QString &FileName, qint64 Limit, QByteArray &Out)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open \"%1\": %2").arg(FileName, f.errorString());
    Out = f.read(Limit);
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read \"%1\": %2").arg(FileName, f.errorString());
    return QString();
}

QString WriteFileBytes(const QString &FileName, const QByteArray &Bytes)
{
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create \"%1\": %2").arg(FileName, f.errorString());
    errno = 0;
    if (f.write(Bytes) != Bytes.size()) {
        const QString why = SaveFileError(f, errno);
        f.cancelWriting();
        return QStringLiteral("Cannot write \"%1\": %2").arg(FileName, why);
    }
    const QString why = CommitSaveFile(f);
    if (!why.isEmpty())
        return QStringLiteral("Cannot write \"%1\": %2").arg(FileName, why);
    return QString();
}
