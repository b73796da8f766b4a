#include "OOExtractFile2026.h"

#include "OOBasic2026.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

QByteArray ResourceBytes(const QString &name)
{
    QFile f(QStringLiteral(":/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw TExtractError{QStringLiteral("Resource %1 not found.").arg(name)};
    return f.readAll();
}

void ExtractManual(const QString &fileName)
{
    const QByteArray pdf = ResourceBytes(QStringLiteral("Resource_2"));
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        throw TExtractError{QStringLiteral("Cannot write file %1.").arg(fileName)};
}

namespace {
bool safeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() > 1 && name[1] == QLatin1Char(':')))
        return false;
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        if (p == QLatin1String(".."))
            return false;
    return true;
}

struct ArchiveReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
using ReadPtr = std::unique_ptr<archive, ArchiveReadDeleter>;
using WritePtr = std::unique_ptr<archive, ArchiveWriteDeleter>;

ReadPtr openZip(const QByteArray &zip)
{
    ReadPtr a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), zip.constData(), size_t(zip.size())) != ARCHIVE_OK)
        throw TExtractError{QStringLiteral("The archive cannot be read: %1")
                                .arg(QString::fromUtf8(archive_error_string(a.get())))};
    return a;
}
}  // namespace

void ExtractZipTo(const QByteArray &zip, const QString &targetFolder)
{
    // First pass: refuse the whole archive if any entry would land outside the target.
    {
        ReadPtr a = openZip(zip);
        archive_entry *e = nullptr;
        int r;
        while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
            const QString name = QString::fromUtf8(archive_entry_pathname(e));
            if (!safeEntryName(name))
                throw TExtractError{QStringLiteral("Archive entry \"%1\" lies outside the target folder.").arg(name)};
            archive_read_data_skip(a.get());
        }
        if (r != ARCHIVE_EOF)
            throw TExtractError{QStringLiteral("The archive is damaged: %1")
                                    .arg(QString::fromUtf8(archive_error_string(a.get())))};
    }

    QDir().mkpath(targetFolder);
    const QString base = QFileInfo(targetFolder).absoluteFilePath();
    ReadPtr a = openZip(zip);
    WritePtr w(archive_write_disk_new());
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_entry *e = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const QString name = QString::fromUtf8(archive_entry_pathname(e));
        const QByteArray full = PathJoin(base, name).toUtf8();
        archive_entry_set_pathname(e, full.constData());
        if (archive_write_header(w.get(), e) != ARCHIVE_OK)
            throw TExtractError{QStringLiteral("Cannot write file %1: %2")
                                    .arg(QString::fromUtf8(full), QString::fromUtf8(archive_error_string(w.get())))};
        const void *buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int rd;
        while ((rd = archive_read_data_block(a.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(w.get(), buf, size, offset) != ARCHIVE_OK)
                throw TExtractError{QStringLiteral("Cannot write file %1.").arg(QString::fromUtf8(full))};
        }
        if (rd != ARCHIVE_EOF)
            throw TExtractError{QStringLiteral("The archive is damaged: %1")
                                    .arg(QString::fromUtf8(archive_error_string(a.get())))};
        archive_write_finish_entry(w.get());
    }
    if (r != ARCHIVE_EOF)
        throw TExtractError{QStringLiteral("The archive is damaged.")};
    archive_write_close(w.get());
}

void ExtractTileLibs() { ExtractZipTo(ResourceBytes(QStringLiteral("Resource_1")), RootFolder); }

void CheckEmbeddedFiles()
{
    const QString manual = PathJoin(RootFolder, QStringLiteral("WyndrapellManual.pdf"));
    if (!QFileInfo::exists(manual))
        ExtractManual(manual);
    if (QFileInfo::exists(PathJoin(TileLibFolder, QStringLiteral("info.ini"))))
        return;
    ExtractTileLibs();
}
