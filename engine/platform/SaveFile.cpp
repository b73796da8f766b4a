#include "SaveFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

QString SaveFileError(const QFileDevice &F, int Errno)
{
    if (Errno != 0)
        return QString::fromLocal8Bit(std::strerror(Errno));
    return F.errorString();
}

QString CommitSaveFile(QSaveFile &F)
{
    // Qt buffers writes and, once commit has failed, keeps only "Unknown error":
    // flush first and take errno at the call that fails.
    errno = 0;
    if (F.error() != QFileDevice::NoError || !F.flush()) {
        const int err = errno;
        F.cancelWriting();
        F.commit();  // discards the temporary file
        return SaveFileError(F, err);
    }
    errno = 0;
    if (!F.commit())
        return SaveFileError(F, errno);
    return {};
}

QString WriteSaveFile(QSaveFile &F, QByteArrayView Bytes)
{
    errno = 0;
    // Flushed too, so that a full disk shows here and not at a later commit.
    if (F.write(Bytes.data(), Bytes.size()) == Bytes.size() && F.flush())
        return {};
    const QString why = SaveFileError(F, errno);
    F.cancelWriting();
    return why;
}
