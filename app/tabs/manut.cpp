#include "app/tabs/manut.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace app {

ManutTab::ManutTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabManut"))
{
    auto *totalizacao = named<QGroupBox>(QStringLiteral("GroupBoxTotalizacao"), QStringLiteral("Totalizacao"));
    auto *layout = new QGridLayout(totalizacao);
    const char *boxes[][2] = {{"edTotOn", "Trabalhado"}, {"edTotOff", "Parado"}, {"edTotLin", "Energizado"}};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QLatin1String(boxes[i][1])), i, 0);
        auto *box = panelEdit(QLatin1String(boxes[i][0]), QString());
        box->setReadOnly(true);
        layout->addWidget(box, i, 1);
    }
    layout->addWidget(new QLabel(QStringLiteral("1/1000 horas")), 3, 1);
    auto *grid = new QGridLayout(this);
    grid->addWidget(totalizacao, 0, 0);
    grid->setRowStretch(1, 1);
}

} // namespace app
