#include "app/tfrmmanut.h"

namespace app {

TFrmManut::TFrmManut(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FrmManut"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Manutencao"));
}

} // namespace app
