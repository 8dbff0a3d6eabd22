#include "app/tfrmfalhas.h"

namespace app {

TfrmFalhas::TfrmFalhas(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmFalhas"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Falhas"));
}

} // namespace app
