// The two built-in resources: sample tile libraries (a ZIP) and the manual (a PDF).
#pragma once

#include <QByteArray>
#include <QString>

// Raised when a resource is missing or a file cannot be written; the caller's
// top-level handler shows the message.
struct TExtractError {
    QString message;
};

QByteArray ResourceBytes(const QString &name);
void CheckEmbeddedFiles();
void ExtractManual(const QString &fileName);
void ExtractTileLibs();

// Extracts a ZIP held in memory under targetFolder. Entries with an absolute
// path or a ".." component are refused before anything is written.
void ExtractZipTo(const QByteArray &zip, const QString &targetFolder);
