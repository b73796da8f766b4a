// Whole-file reads and writes for the engine's file readers and writers.
// Each returns an empty text when it worked, else a message naming the file.
#pragma once

#include <QByteArray>
#include <QString>

// Reads at most Limit bytes from the start of the file into Out.
QString ReadFileBytes(const QString &FileName, qint64 Limit, QByteArray &Out);
// Writes Bytes as the whole file through a save file: the old file is
// replaced only when the new one is complete.
QString WriteFileBytes(const QString &FileName, const QByteArray &Bytes);
