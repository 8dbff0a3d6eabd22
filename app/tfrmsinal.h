#pragma once

#include "link/context.h"
#include "store/database.h"

#include <QWidget>
#include <functional>

class QStyledItemDelegate;
class QTableView;
class QTextDocument;

namespace store {
class KeysetModel;
}

namespace app {

// "Sinalizacao": the overdue list that "Relatorio Todos" has just written, and its printed report.
class TfrmSinal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSinal(devlink::Context &ctx, QWidget *parent = nullptr);

    // Opens the list's table; E055 when it cannot be opened.
    void FormCreate();
    // Reads the overdue list again, after it was rewritten.
    void reload();

    // Where the report goes; a print preview from which the operator prints or saves a PDF unless
    // replaced.
    void setReportViewer(std::function<void(QTextDocument &)> viewer) { m_viewer = std::move(viewer); }

    void btRelatorioClick();

private:
    void previewReport(QTextDocument &document);

    devlink::Context &m_ctx;
    store::Table m_rel{QStringLiteral("ManSinal")}; // the report's data source
    store::KeysetModel *m_model;
    QTableView *DBGrid1;
    QStyledItemDelegate *m_numbers;
    std::function<void(QTextDocument &)> m_viewer;
};

} // namespace app
