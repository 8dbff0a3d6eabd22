#include "app/tfcolaut.h"

namespace app {

TFColAut::TFColAut(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FColAut"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Coleta Automatica"));
}

} // namespace app
