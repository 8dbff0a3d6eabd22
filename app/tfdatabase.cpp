#include "app/tfdatabase.h"

namespace app {

TFDataBase::TFDataBase(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FDataBase"));
    setWindowTitle(QStringLiteral("Morvane M-4270   Tabela Horimetro"));
}

} // namespace app
