#pragma once

#include "analysis/reporttemplate.h"

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace app {

// The overdue-maintenance report as a document: the template's title and header lines over a table
// of the list. Every text is inserted as plain text, so a name typed by an operator is never markup.
std::unique_ptr<QTextDocument> reportDocument(const analysis::ReportTemplate &report,
                                              const analysis::ReportTable &table);

// Lays the document out on the pages of a printer or a PDF writer.
void printReport(QTextDocument &document, QPagedPaintDevice &device);

} // namespace app
