// The two built-in resources: sample tile libraries (a ZIP) and the manual (a PDF).
#pragma once

#include "PlatformException.h"

#include <QByteArray>
#include <QString>

// Raised when a resource is missing, an archive is refused or damaged, or a file
// cannot be written; the caller's top-level handler shows the message.
class TExtractError : public Exception {
public:
    using Exception::Exception;
};

// The bytes of a built-in resource ("Resource_1", "Resource_2").
QByteArray ResourceBytes(const QString &name);

// At start-up: writes the manual when it is missing, and the sample tile libraries
// when "Tilelibs/info.ini" is missing. The two tests are independent.
void CheckEmbeddedFiles();
void ExtractManual(const QString &fileName);
void ExtractTileLibs();

// Extracts a ZIP held in memory under targetFolder, keeping the entry paths and
// overwriting files of the same path. The whole archive is refused, before anything
// is written, when an entry has an absolute path, a ".." component, or is a link.
void ExtractZipTo(const QByteArray &zip, const QString &targetFolder);
