#pragma once

#include "app/startup.h"
#include "link/context.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace store {
class Collector;
class Table;
} // namespace store

namespace app {

// The data-logger table window; it owns the collected-data table for the whole program.
class TFDataBase : public QWidget {
    Q_OBJECT
public:
    TFDataBase(devlink::Context &ctx, Settings &settings, store::Table &collected, store::Collector &collector,
               QWidget *parent = nullptr);

    void FormCreate();
    // Shows the file the collected-data table was opened on.
    void showPath(const QString &path);

private:
    devlink::Context &m_ctx;
    Settings &m_settings;
    store::Table &m_collected;
    store::Collector &m_collector;
    QLabel *Label2;
    QCheckBox *chkDelBdAutomatico;
};

} // namespace app
