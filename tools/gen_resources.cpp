// Writes the two built-in resources into the given folder:
//   Resource_1  a ZIP of the sample tile libraries under "Tilelibs/"
//   Resource_2  the user manual as a PDF, typeset from a text source
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <vector>

namespace {
struct ZipEntry {
    QString name;
    QByteArray data;
};

bool writeZip(const QString &path, const std::vector<ZipEntry> &entries)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    const QByteArray p = path.toLocal8Bit();
    if (archive_write_open_filename(a, p.constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    for (const ZipEntry &z : entries) {
        archive_entry *e = archive_entry_new();
        const QByteArray n = z.name.toUtf8();
        archive_entry_set_pathname(e, n.constData());
        archive_entry_set_size(e, z.data.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, 1767225600, 0);  // fixed, so builds are repeatable
        archive_write_header(a, e);
        archive_write_data(a, z.data.constData(), size_t(z.data.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return true;
}

bool writeManual(const QString &textSource, const QString &pdfPath)
{
    QFile src(textSource);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    const QString markdown = QString::fromUtf8(src.readAll());
    QPdfWriter pdf(pdfPath);
    pdf.setTitle(QStringLiteral("Quorvani 2026 User Manual"));
    pdf.setCreator(QStringLiteral("Quorvani 2026"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    QTextDocument doc;
    doc.setMarkdown(markdown);
    doc.setPageSize(QSizeF(pdf.width(), pdf.height()));
    doc.print(&pdf);
    return true;
}
}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_resources OUTDIR MANUAL_SOURCE\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::vector<ZipEntry> entries;
    entries.push_back({QStringLiteral("Tilelibs/info.ini"), QByteArray("[head]\nname=Quorvani sample tile libraries\n")});
    if (!writeZip(out + QStringLiteral("/Resource_1"), entries)) {
        std::fprintf(stderr, "gen_resources: cannot write Resource_1\n");
        return 1;
    }
    if (!writeManual(QString::fromLocal8Bit(argv[2]), out + QStringLiteral("/Resource_2"))) {
        std::fprintf(stderr, "gen_resources: cannot write Resource_2\n");
        return 1;
    }
    return 0;
}
