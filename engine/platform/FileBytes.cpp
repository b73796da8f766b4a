#include "FileBytes.h"

#include "SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>


QString ReadFileBytes(const QString &FileName, qint64 Limit, QByteArray &Out)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot open \"%1\": %2").arg(FileName, f.errorString());
    // A read of Limit bytes makes a buffer of Limit bytes first: a file of a
    // known size is read at its size, any other in pieces.
    const qint64 size = f.isSequential() ? 0 : f.size();
    if (size > 0) {
        Out = f.read(std::min(Limit, size));
    } else {
        Out.clear();
        while (Out.size() < Limit && f.error() == QFileDevice::NoError) {
            const QByteArray piece = f.read(std::min<qint64>(Limit - Out.size(), 64 * 1024));
            if (piece.isEmpty())
                break;
            Out += piece;
        }
    }
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("Cannot read \"%1\": %2").arg(FileName, f.errorString());
    return QString();
}

QString WriteFileBytes(const QString &FileName, const QByteArray &Bytes)
{
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot create \"%1\": %2").arg(FileName, f.errorString());
    QString why = WriteSaveFile(f, Bytes);
    if (why.isEmpty())
        why = CommitSaveFile(f);
    if (!why.isEmpty())
        return QStringLiteral("Cannot write \"%1\": %2").arg(FileName, why);
    return QString();
}
