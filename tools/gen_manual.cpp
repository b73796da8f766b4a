// Typesets the manual: Markdown through QTextDocument onto A4 pages of a QPdfWriter,
// each top-level chapter on a new page, with a running footer.
#include "gen_manual.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {
void breakBeforeChapters(QTextDocument &doc)
{
    QTextCursor cur(&doc);
    bool first = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        if (f.headingLevel() == 1) {
            if (!first)
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            first = false;
        }
        if (f.headingLevel() > 0) {
            f.setTopMargin(f.headingLevel() == 1 ? 6 : 14);
            f.setBottomMargin(6);
        }
        cur.setPosition(b.position());
        cur.setBlockFormat(f);
    }
}

void styleTables(QTextDocument &doc)
{
    for (QTextFrame *frame : doc.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        QTextTableFormat f = table->format();
        f.setBorder(3);
        f.setBorderBrush(QColor(150, 150, 150));
        f.setBorderCollapse(true);
        f.setCellPadding(8);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 99));
        table->setFormat(f);
    }
}

// QPdfWriter stamps the current time into the file; a fixed stamp of the same length
// keeps the byte offsets of the cross-reference table valid and the build repeatable.
void fixTimestamps(QByteArray &pdf)
{
    const QByteArray keys[] = {"/CreationDate (D:", "/ModDate (D:", "<xmp:CreateDate>", "<xmp:ModifyDate>",
                               "<xmp:MetadataDate>"};
    for (const QByteArray &key : keys) {
        qsizetype at = 0;
        while ((at = pdf.indexOf(key, at)) >= 0) {
            at += key.size();
            const bool xmp = key.startsWith('<');
            const QByteArray stamp = xmp ? QByteArray("2026-01-01T00:00:00") : QByteArray("20260101000000");
            for (qsizetype i = 0; i < stamp.size() && at + i < pdf.size(); ++i)
                if (QChar::isDigit(uchar(pdf[at + i])))
                    pdf[at + i] = stamp[i];
        }
    }
}
}  // namespace

bool WriteManualPdf(const QString &markdownFile, const QString &pdfFile)
{
    QFile src(markdownFile);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    const QString markdown = QString::fromUtf8(src.readAll());

    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buf);
        pdf.setTitle(QStringLiteral("Quorvani 2026 User Manual"));
        pdf.setCreator(QStringLiteral("Quorvani 2026"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
        pdf.setResolution(300);

        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&pdf);
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPointSizeF(10.0);
        doc.setDefaultFont(body);
        doc.setDocumentMargin(0);
        doc.setMarkdown(markdown);
        breakBeforeChapters(doc);
        styleTables(doc);

        const double footer = pdf.resolution() * 0.35;  // inches reserved for the page number
        const QSizeF page(pdf.width(), pdf.height() - footer);
        doc.setPageSize(page);
        const int pages = doc.pageCount();

        QPainter p(&pdf);
        QFont small = body;
        small.setPointSizeF(8.0);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                pdf.newPage();
            p.save();
            const QRectF clip(0, i * page.height(), page.width(), page.height());
            p.translate(0, -clip.top());
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = clip;
            p.setClipRect(clip);
            doc.documentLayout()->draw(&p, ctx);
            p.restore();
            p.setFont(small);
            p.setPen(QColor(90, 90, 90));
            const QRectF foot(0, page.height() + footer * 0.3, page.width(), footer * 0.7);
            p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvani 2026 — User Manual"));
            p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
        }
        p.end();
    }
    fixTimestamps(bytes);

    QFile out(pdfFile);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}
