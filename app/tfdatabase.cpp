#include "app/tfdatabase.h"

#include "app/collectedtable.h"
#include "app/presswriter.h"
#include "store/collector.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace app {

TFDataBase::TFDataBase(devlink::Context &ctx, Settings &settings, store::Table &collected,
                       store::Collector &collector, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_settings(settings), m_collected(collected), m_collector(collector)
{
    setObjectName(QStringLiteral("FDataBase"));
    setWindowTitle(QStringLiteral("Morvane M-4270   Tabela Horimetro"));
    auto *Label1 = new QLabel(QStringLiteral("Tabela em : "));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Label2"));
    Label2->setObjectName(QStringLiteral("Label2"));
    chkDelBdAutomatico = new QCheckBox(QStringLiteral("salvar, apagar\ne iniciar referencia"));
    chkDelBdAutomatico->setObjectName(QStringLiteral("chkDelBdAutomatico"));
    new PressWriter(m_ctx.prompts, QStringLiteral("BdIniciaAuto"), chkDelBdAutomatico);
    connect(chkDelBdAutomatico, &QCheckBox::toggled, this, [this](bool on) { m_collector.autoClear = on; });

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(chkDelBdAutomatico, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    resize(760, 480);
}

void TFDataBase::FormCreate()
{
    const auto autoClear = prepareCollectedTable(m_ctx, m_settings, m_collected);
    if (!autoClear)
        return;
    chkDelBdAutomatico->setChecked(*autoClear);
    if (m_collected.isOpen())
        showPath(m_settings.caminho);
}

void TFDataBase::showPath(const QString &path)
{
    Label2->setText(path);
}

} // namespace app
