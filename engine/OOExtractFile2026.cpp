#include "OOExtractFile2026.h"

#include "OOBasic2026.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

QByteArray ResourceBytes(const QString &name)
{
    QFile f(QStringLiteral(":/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw TExtractError(QStringLiteral("Resource %1 not found.").arg(name));
    return f.readAll();
}

void ExtractManual(const QString &fileName)
{
    const QByteArray pdf = ResourceBytes(QStringLiteral("Resource_2"));
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        throw TExtractError(QStringLiteral("Cannot write file %1: %2").arg(fileName, out.errorString()));
}

namespace {
struct ArchiveReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
using ReadPtr = std::unique_ptr<archive, ArchiveReadDeleter>;
using WritePtr = std::unique_ptr<archive, ArchiveWriteDeleter>;

QString archiveError(archive *a)
{
    const char *s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("unknown error");
}

ReadPtr openZip(const QByteArray &zip)
{
    ReadPtr a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_memory(a.get(), zip.constData(), size_t(zip.size())) != ARCHIVE_OK)
        throw TExtractError(QStringLiteral("The archive cannot be read: %1").arg(archiveError(a.get())));
    return a;
}

QString entryName(archive_entry *e)
{
    const char *p = archive_entry_pathname_utf8(e);
    if (!p)
        p = archive_entry_pathname(e);
    return p ? QString::fromUtf8(p) : QString();
}

// Relative, no "..", no drive letter: anything else could put a file outside the target.
bool entryStaysInside(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
        (name.size() > 1 && name[1] == QLatin1Char(':')))
        return false;
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &p : parts)
        if (p == QLatin1String(".."))
            return false;
    return true;
}

// A link could redirect a later entry to anywhere.
bool entryIsLink(archive_entry *e)
{
    return archive_entry_filetype(e) == AE_IFLNK || archive_entry_hardlink(e) != nullptr ||
           archive_entry_symlink(e) != nullptr;
}

// Devices and pipes are nothing a library holds.
bool entryIsPlain(archive_entry *e)
{
    const mode_t type = archive_entry_filetype(e);
    return type == AE_IFREG || type == AE_IFDIR;
}

// The entry's path below the target, "." for the target itself.
QString relativePath(const QString &name)
{
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString clean = QDir::cleanPath(unified);
    return clean.isEmpty() ? QStringLiteral(".") : clean;
}
}  // namespace

void ExtractZipTo(const QByteArray &zip, const QString &targetFolder)
{
    // First pass: refuse the whole archive, before anything is written, when an
    // entry would land outside the target, is no plain file or folder, or is a
    // file where a folder is (the target itself, a folder already there, or a
    // folder of the archive).
    {
        ReadPtr a = openZip(zip);
        archive_entry *e = nullptr;
        int r;
        QSet<QString> folders{QStringLiteral(".")};
        QStringList files;
        while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
            const QString name = entryName(e);
            if (!entryStaysInside(name) || entryIsLink(e))
                throw TExtractError(
                    QStringLiteral("Archive entry \"%1\" lies outside the target folder.").arg(name));
            if (!entryIsPlain(e))
                throw TExtractError(
                    QStringLiteral("Archive entry \"%1\" is neither a file nor a folder.").arg(name));
            const QString rel = relativePath(name);
            if (archive_entry_filetype(e) == AE_IFDIR)
                folders.insert(rel);
            else
                files.append(rel);
            for (qsizetype cut = rel.lastIndexOf(QLatin1Char('/')); cut > 0; cut = rel.lastIndexOf(QLatin1Char('/'), cut - 1))
                folders.insert(rel.left(cut));
            archive_read_data_skip(a.get());
        }
        if (r != ARCHIVE_EOF)
            throw TExtractError(QStringLiteral("The archive is damaged: %1").arg(archiveError(a.get())));
        for (const QString &rel : files)
            if (folders.contains(rel) || QFileInfo(QDir(targetFolder).filePath(rel)).isDir())
                throw TExtractError(
                    QStringLiteral("Archive entry \"%1\" would replace a folder with a file.").arg(rel));
    }

    QDir().mkpath(targetFolder);
    // The symlink check of the writer looks at every component of the path it gets;
    // a documents folder reached through a link is fine, so resolve the base first.
    QString base = QFileInfo(targetFolder).canonicalFilePath();
    if (base.isEmpty())
        throw TExtractError(QStringLiteral("Cannot create folder %1.").arg(targetFolder));
    const QString basePrefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');

    ReadPtr a = openZip(zip);
    WritePtr w(archive_write_disk_new());
    // Entry names were checked above and are made absolute below, so the writer's own
    // absolute-path refusal stays off; its ".." and symlink guards stay on.
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_entry *e = nullptr;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        const QString full = QDir::cleanPath(basePrefix + entryName(e));
        if (!full.startsWith(basePrefix) && full != base)
            throw TExtractError(QStringLiteral("Archive entry \"%1\" lies outside the target folder.")
                                    .arg(entryName(e)));
        // The file system's own bytes, so no locale conversion can refuse the name.
        const QByteArray fullLocal = QFile::encodeName(full);
        archive_entry_set_pathname(e, fullLocal.constData());
        // The user's normal permissions (the umask applies), whatever the entry says.
        archive_entry_set_perm(e, archive_entry_filetype(e) == AE_IFDIR ? 0777 : 0666);
        if (archive_write_header(w.get(), e) != ARCHIVE_OK)
            throw TExtractError(QStringLiteral("Cannot write file %1: %2").arg(full, archiveError(w.get())));
        const void *buf = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int rd;
        while ((rd = archive_read_data_block(a.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(w.get(), buf, size, offset) != ARCHIVE_OK)
                throw TExtractError(
                    QStringLiteral("Cannot write file %1: %2").arg(full, archiveError(w.get())));
        }
        if (rd != ARCHIVE_EOF)
            throw TExtractError(QStringLiteral("The archive is damaged: %1").arg(archiveError(a.get())));
        if (archive_write_finish_entry(w.get()) != ARCHIVE_OK)
            throw TExtractError(QStringLiteral("Cannot write file %1: %2").arg(full, archiveError(w.get())));
    }
    if (r != ARCHIVE_EOF)
        throw TExtractError(QStringLiteral("The archive is damaged: %1").arg(archiveError(a.get())));
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        throw TExtractError(QStringLiteral("Cannot finish writing into %1: %2").arg(base, archiveError(w.get())));
}

// Every entry lies under "Tilelibs/", so the libraries land in TileLibFolder.
void ExtractTileLibs() { ExtractZipTo(ResourceBytes(QStringLiteral("Resource_1")), RootFolder); }

void CheckEmbeddedFiles()
{
    const QString manual = PathJoin(RootFolder, QStringLiteral("WyndrapellManual.pdf"));
    if (!QFileInfo(manual).isFile())
        ExtractManual(manual);
    if (QFileInfo(PathJoin(TileLibFolder, QStringLiteral("info.ini"))).isFile())
        return;
    ExtractTileLibs();
}
