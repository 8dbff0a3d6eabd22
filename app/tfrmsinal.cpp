#include "app/tfrmsinal.h"

namespace app {

TfrmSinal::TfrmSinal(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmSinal"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Manutencao Vencida"));
}

} // namespace app
