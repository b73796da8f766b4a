#include "FileBytes.h"

#include "SaveFile.h"

#include <QFile>
#include <QSaveFile>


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
    QString why = WriteSaveFile(f, Bytes);
    if (why.isEmpty())
        why = CommitSaveFile(f);
    if (!why.isEmpty())
        return QStringLiteral("Cannot write \"%1\": %2").arg(FileName, why);
    return QString();
}
