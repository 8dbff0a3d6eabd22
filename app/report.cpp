/*
 * Builds the report as a QTextDocument: a centred bold title, centred header lines, then a
 * full-width table with a caption row and one row per entry. printReport lays the document out on
 * a printer or PDF device.
 */
#include "app/report.h"

#include <QPagedPaintDevice>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace app {

std::unique_ptr<QTextDocument> reportDocument(const analysis::ReportTemplate &report,
                                              const analysis::ReportTable &table)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCharFormat titleFormat;
    titleFormat.setFontPointSize(14);
    titleFormat.setFontWeight(QFont::Bold);
    cursor.setBlockFormat(centred);
    cursor.insertText(report.title, titleFormat);
    for (const QString &line : report.header) {
        // Each header line gets its own centred block with a plain character format, so the
        // title's bold 14-point text doesn't carry over.
        cursor.insertBlock(centred, QTextCharFormat());
        cursor.insertText(line);
    }
    // An empty block with default format keeps the table out of the centred header block.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());

    QTextTableFormat tableFormat;
    tableFormat.setHeaderRowCount(1); // repeated on every page
    tableFormat.setCellPadding(3);
    tableFormat.setCellSpacing(0);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tableFormat.setBorderCollapse(true);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // The captions set the column count. Cells beyond it in a row are dropped, and a missing cell
    // reads as empty through value(c).
    const int columns = int(table.captions.size());
    // One extra row holds the captions: 3 entries and 4 captions give a 4×4 table.
    QTextTable *grid = cursor.insertTable(int(table.rows.size()) + 1, columns, tableFormat);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int c = 0; c < columns; ++c)
        grid->cellAt(0, c).firstCursorPosition().insertText(table.captions[c], bold);
    for (int r = 0; r < table.rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextCursor cell = grid->cellAt(r + 1, c).firstCursorPosition();
            // Every column not marked Text is right-aligned, so numbers line up by their last
            // digit.
            if (table.formats.value(c) != analysis::ReportColumn::Text) {
                QTextBlockFormat right;
                right.setAlignment(Qt::AlignRight);
                cell.setBlockFormat(right);
            }
            cell.insertText(table.rows[r].value(c));
        }
    }
    return document;
}

void printReport(QTextDocument &document, QPagedPaintDevice &device)
{
    // print() splits the table across pages and repeats the caption row on each page.
    document.print(&device);
}

} // namespace app
