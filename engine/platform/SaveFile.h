// Finishing a file written through QSaveFile, with the system's own reason when it fails.
#pragma once

#include <QByteArrayView>
#include <QString>

class QFileDevice;
class QSaveFile;

// Flushes and commits F, which replaces the file only when complete. Returns an
// empty text on success, else the reason the system gave for the failing write,
// flush or rename (a full disk reads "No space left on device", not "Unknown
// error"); F is then discarded and the old file stays.
QString CommitSaveFile(QSaveFile &F);

// Writes and flushes Bytes to F. Returns an empty text on success, else the system's reason
// for the failing write; F is then discarded (a later commit keeps the old file).
QString WriteSaveFile(QSaveFile &F, QByteArrayView Bytes);

// The reason for the last failing call on F: the system's error number when it set
// one, else what F says.
QString SaveFileError(const QFileDevice &F, int Errno);
