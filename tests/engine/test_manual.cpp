// The manual's pages: no line cut at a page's foot or repeated at the next top.
#include "gen_manual.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <gtest/gtest.h>

TEST(ManualPages, PagesEndAboveALineTheyWouldCut)
{
    struct Case {
        const char *what;
        QList<TPageSpan> lines;
        QList<double> forced;
        double docHeight;
        QList<TPageSpan> pages;
    } cases[] = {
        {"whole pages", {{0, 10}, {90, 100}}, {}, 250, {{0, 100}, {100, 200}, {200, 300}}},
        {"a line across the foot moves down whole", {{0, 10}, {95, 105}}, {}, 150, {{0, 95}, {95, 195}}},
        {"a chapter starts its page", {{0, 10}, {200, 210}}, {200}, 210, {{0, 100}, {100, 200}, {200, 300}}},
        {"a chapter after a moved line", {{95, 105}, {200, 210}}, {200}, 210, {{0, 95}, {95, 195}, {195, 200}, {200, 300}}},
        {"a line taller than a page starts one and is cut", {{10, 250}}, {}, 250, {{0, 10}, {10, 110}, {110, 210}, {210, 310}}},
        {"an empty document has one page", {}, {}, 0, {{0, 100}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageSpans(c.lines, c.forced, 100.0, c.docHeight), c.pages);
    }
}

TEST(ManualPages, TheManualBreaksBetweenLines)
{
    QFile src(QStringLiteral(MANUAL_MD));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buf);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                  QPageLayout::Millimeter));
    pdf.setResolution(300);
    QTextDocument doc;
    // The usable height is the writer's page height less 0.35 × 300 = 105 device units, and every
    // page span must fit in it.
    const double height = pdf.height() - 0.35 * 300;
    TypesetManual(doc, QString::fromUtf8(src.readAll()), &pdf, pdf.width(), height);
    const QList<TPageSpan> pages = ManualPages(doc);
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(pages.first().first, 0.0);
    // Pages must follow each other with no gap or overlap and stay within the usable height,
    // allowing 1e-6 for float error.
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_LE(pages[i].second - pages[i].first, height + 1e-6) << "page " << i + 1;
        if (i > 0)
            EXPECT_EQ(pages[i].first, pages[i - 1].second) << "page " << i + 1;
    }
    EXPECT_GE(pages.last().second, doc.documentLayout()->documentSize().height());
    // Every line lies on exactly one page.
    for (const TPageSpan &line : DocumentLines(doc)) {
        // The 1e-6 slack lets a line that ends exactly on a page's foot count as inside that page.
        int on = 0;
        for (const TPageSpan &page : pages)
            on += line.first >= page.first && line.second <= page.second + 1e-6;
        EXPECT_EQ(on, 1) << "line at " << line.first;
    }
    // Every chapter heading opens a page.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() == 1) {
            // A heading counts as opening a page when its top lies within the first 5 percent of
            // the usable height below that page's top.
            const double top = doc.documentLayout()->blockBoundingRect(b).top();
            bool opens = false;
            for (const TPageSpan &page : pages)
                opens |= top >= page.first && top - page.first < 0.05 * height;
            EXPECT_TRUE(opens) << b.text().toStdString();
        }
}
