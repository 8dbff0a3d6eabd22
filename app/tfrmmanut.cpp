#include "app/tfrmmanut.h"

#include "analysis/maintenance.h"

namespace app {

TFrmManut::TFrmManut(analysis::Maintenance &maintenance, devlink::Prompts &prompts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_maintenance(maintenance), m_prompts(prompts)
{
    setObjectName(QStringLiteral("FrmManut"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Manutencao"));
}

void TFrmManut::FormCreate()
{
    m_maintenance.open(m_prompts);
}

} // namespace app
