// The user manual, typeset from its Markdown source into a PDF.
#pragma once

#include <QString>

bool WriteManualPdf(const QString &markdownFile, const QString &pdfFile);

#include <QList>
#include <QPair>

class QPaintDevice;
class QTextDocument;

// One page's part of the laid-out document: [top, bottom) in document units.
using TPageSpan = QPair<double, double>;

// Where the pages of a laid-out document begin and end. Lines are [top, bottom)
// in document units; ForcedStarts are the tops of the pages that begin a chapter.
// A page ends where the next one is forced to start, or at PageHeight, moved up
// to the top of a line that would be cut there, so no line is cut or repeated.
QList<TPageSpan> PageSpans(QList<TPageSpan> Lines, QList<double> ForcedStarts, double PageHeight, double DocHeight);

// The manual's Markdown laid out on pages of PageWidth x PageHeight for Device.
void TypesetManual(QTextDocument &Doc, const QString &Markdown, QPaintDevice *Device, double PageWidth,
                   double PageHeight);
// The pages of a document laid out by TypesetManual.
QList<TPageSpan> ManualPages(QTextDocument &Doc);
// Every text line of the document (table cells included), in document units.
QList<TPageSpan> DocumentLines(QTextDocument &Doc);
