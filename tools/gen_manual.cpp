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
#include <algorithm>
#include <cmath>

namespace {
// Marks every level-1 heading except the first to begin a new page, so the document opens on its
// first chapter and not on an empty page. Every heading gets fixed spacing, with less above a
// chapter title because that title already sits at the top of a page.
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
        // The format was changed on a copy, so it only takes effect once it is written back
        // through a cursor placed inside this block.
        cur.setPosition(b.position());
        cur.setBlockFormat(f);
    }
}

void styleTables(QTextDocument &doc)
{
    // Only tables directly under the root frame are visited, so a table nested inside a table cell
    // keeps the Markdown defaults.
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
        // Every occurrence of every key is patched. Only digit bytes are overwritten, position by
        // position, so the separators and any zone suffix stay where they are and the file length
        // never changes. The bound on at + i stops a key found near the end of the buffer from
        // writing past it.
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

QList<TPageSpan> PageSpans(QList<TPageSpan> Lines, QList<double> ForcedStarts, double PageHeight, double DocHeight)
{
    QList<TPageSpan> pages;
    // Written as a negated test so that a NaN height also returns no pages instead of looping
    // forever.
    if (!(PageHeight > 0.0))
        return pages;
    // Sorting lets the scan below stop at the first forced start inside the window, which is then
    // the nearest one.
    std::sort(ForcedStarts.begin(), ForcedStarts.end());
    double start = 0.0;
    // Example with PageHeight 1000, DocHeight 2500, a forced start at 1800 and a line [980, 1010):
    // the first page is [0, 980), the second ends at the forced 1800, and the third is [1800,
    // 2800).
    while (start < DocHeight) {
        double end = start + PageHeight;
        for (double forced : ForcedStarts)
            if (forced > start && forced < end) {
                end = forced;
                break;
            }
        // A line that the end would cut goes whole to the next page, unless it
        // is taller than a page (then it is cut where it must be).
        for (const TPageSpan &line : Lines)
            if (line.first > start && line.first < end && line.second > end)
                end = line.first;
        // A line that begins exactly at start is never moved to the next page, so every page has
        // positive height and the loop always advances.
        pages.append({start, end});
        start = end;
    }
    // A document of zero height still yields a single empty page.
    if (pages.isEmpty())
        pages.append({0.0, PageHeight});
    return pages;
}

void TypesetManual(QTextDocument &Doc, const QString &Markdown, QPaintDevice *Device, double PageWidth,
                   double PageHeight)
{
    // The device is set before the Markdown is parsed so that fonts are measured at the PDF's
    // resolution and point sizes print true.
    if (Device)
        Doc.documentLayout()->setPaintDevice(Device);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(10.0);
    Doc.setDefaultFont(body);
    // With no margin, y 0 of the layout is the top of the first page, which is what PageSpans
    // counts from.
    Doc.setDocumentMargin(0);
    Doc.setMarkdown(Markdown);
    breakBeforeChapters(Doc);
    styleTables(Doc);
    // Set last, so the layout paginates the finished content with the page-break policies already
    // in place.
    Doc.setPageSize(QSizeF(PageWidth, PageHeight));
}

QList<TPageSpan> DocumentLines(QTextDocument &Doc)
{
    QList<TPageSpan> lines;
    QAbstractTextDocumentLayout *layout = Doc.documentLayout();
    for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout *tl = b.layout();
        if (!tl)
            continue;
        const QRectF box = layout->blockBoundingRect(b);
        // The block's layout reports lines relative to its own origin; removing that offset puts
        // each line in document units.
        const double top = box.top() - tl->boundingRect().top();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            lines.append({top + line.y(), top + line.y() + line.height()});
        }
    }
    return lines;
}

QList<TPageSpan> ManualPages(QTextDocument &Doc)
{
    const double height = Doc.pageSize().height();
    // The layout starts each chapter on a page of its own: its heading lies on
    // the page whose top the layout chose, a whole number of pages down.
    QList<double> forced;
    QAbstractTextDocumentLayout *layout = Doc.documentLayout();
    for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next())
        if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            forced.append(std::floor(layout->blockBoundingRect(b).top() / height) * height);
    // The document height includes the gaps that the layout inserts for page breaks.
    return PageSpans(DocumentLines(Doc), forced, height, layout->documentSize().height());
}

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

        // At 300 dpi this is 105 device pixels.
        const double footer = pdf.resolution() * 0.35;  // inches reserved for the page number
        QTextDocument doc;
        // The text area is shortened by the footer, and the footer is drawn in the strip below it.
        TypesetManual(doc, markdown, &pdf, pdf.width(), pdf.height() - footer);
        const double pageWidth = doc.pageSize().width(), pageHeight = doc.pageSize().height();
        const QList<TPageSpan> pages = ManualPages(doc);

        QPainter p(&pdf);
        QFont small = doc.defaultFont();
        small.setPointSizeF(8.0);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                pdf.newPage();
            p.save();
            // Each page draws only its own span: translating by -top moves that span to y 0, and
            // the clip hides lines belonging to the neighbouring spans.
            const QRectF clip(0, pages[i].first, pageWidth, pages[i].second - pages[i].first);
            p.translate(0, -clip.top());
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = clip;
            p.setClipRect(clip);
            doc.documentLayout()->draw(&p, ctx);
            p.restore();
            p.setFont(small);
            p.setPen(QColor(90, 90, 90));
            // The footer text sits 31.5 pixels below the text area in a band 73.5 pixels tall.
            const QRectF foot(0, pageHeight + footer * 0.3, pageWidth, footer * 0.7);
            p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvani 2026 — User Manual"));
            p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("%1 / %2").arg(i + 1).arg(pages.size()));
        }
        p.end();
    }
    fixTimestamps(bytes);

    QFile out(pdfFile);
    // Success needs both the open and a write of every byte.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}
