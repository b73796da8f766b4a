// The user manual, typeset from its Markdown source into a PDF.
#pragma once

#include <QString>

bool WriteManualPdf(const QString &markdownFile, const QString &pdfFile);
