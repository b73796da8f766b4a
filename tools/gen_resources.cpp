// Writes the two built-in resources into the given folder:
//   Resource_1  a ZIP of the sample tile libraries under "Tilelibs/"
//   Resource_2  the user manual as a PDF, typeset from a text source
#include "gen_manual.h"
#include "gen_tilelibs.h"

#include <QGuiApplication>
#include <QHashSeed>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <vector>

namespace {
bool writeZip(const QString &path, const std::vector<TGenFile> &entries)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    const QByteArray p = path.toLocal8Bit();
    bool ok = archive_write_open_filename(a, p.constData()) == ARCHIVE_OK;
    for (const TGenFile &z : entries) {
        if (!ok)
            break;
        archive_entry *e = archive_entry_new();
        const QByteArray n = z.name.toUtf8();
        archive_entry_set_pathname(e, n.constData());
        archive_entry_set_size(e, z.data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, 1767225600, 0);  // fixed, so builds are repeatable
        ok = archive_write_header(a, e) == ARCHIVE_OK &&
             archive_write_data(a, z.data.constData(), size_t(z.data.size())) == la_ssize_t(z.data.size());
        archive_entry_free(e);
    }
    if (archive_write_close(a) != ARCHIVE_OK)
        ok = false;
    archive_write_free(a);
    return ok;
}
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The PDF writer walks hash tables (fonts); a fixed seed keeps its output repeatable.
    QHashSeed::setDeterministicGlobalSeed();
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_resources OUTDIR MANUAL_SOURCE\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!writeZip(out + QStringLiteral("/Resource_1"), MakeSampleTileLibs())) {
        std::fprintf(stderr, "gen_resources: cannot write Resource_1\n");
        return 1;
    }
    if (!WriteManualPdf(QString::fromLocal8Bit(argv[2]), out + QStringLiteral("/Resource_2"))) {
        std::fprintf(stderr, "gen_resources: cannot write Resource_2\n");
        return 1;
    }
    return 0;
}
