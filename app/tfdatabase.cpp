/*
 * Shows the collected-data table in a grid window and runs the clearing and row-deleting commands
 * on it. CollectedModel adds background colours chosen by store::cellColour from each row's event
 * cells. PressWatcher reports a check box's state just before a press flips it, and that drives
 * the switch between equal stretched columns and hand-sized ones. The window reloads the model
 * whenever the table's change count differs from the one it last saw; it checks from an idle
 * listener, registered in the constructor and removed in the destructor, and on each show.
 * Commands go through runCommand, and a later idle check or show picks up what they changed.
 */
#include "app/tfdatabase.h"

#include "settings/collectedtable.h"
#include "app/delegates.h"
#include "app/presswriter.h"
#include "app/tabs/tabpage.h"
#include "store/collector.h"
#include "store/keysetmodel.h"
#include "store/rowcolours.h"
#include "store/tableclear.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace app {

// The collected rows with the colours of their kind of event and device.
class CollectedModel : public store::KeysetModel {
public:
    using store::KeysetModel::KeysetModel;

    // Only the background role is worked out here; every other role comes from the keyset model.
    // The colour depends on the column's name and five cells of the same row, so cells of one row
    // can get different colours.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::BackgroundRole)
            return store::KeysetModel::data(index, role);
        const int row = index.row();
        const store::EventCells cells{value(row, QStringLiteral("Endereco")), value(row, QStringLiteral("Hon")),
                                      value(row, QStringLiteral("Hoff")), value(row, QStringLiteral("HLinOn")),
                                      value(row, QStringLiteral("HLinOff"))};
        // For an index past the end of the column list, columns().value gives an empty name, which
        // still goes to cellColour.
        switch (store::cellColour(columns().value(index.column()), cells)) {
        case store::CellColour::None:
            return {};
        case store::CellColour::MoneyGreen:
            return QColor(192, 220, 192);
        case store::CellColour::Orange:
            return QColor(255, 128, 0);
        case store::CellColour::ButtonFace:
            return QApplication::palette().color(QPalette::Button);
        case store::CellColour::SkyBlue:
            return QColor(166, 202, 240);
        case store::CellColour::Yellow:
            return QColor(255, 255, 0);
        }
        // Reached only when cellColour returns a value outside the cases above.
        return {};
    }
};

namespace {

// This order sets the grid's column positions, and reload passes it to the model. The delegates
// and the default widths find their columns by name in this list.
const QStringList GridColumns{"Endereco", "NomeServo", "Contador", "TotPulso", "ContHor", "DataLin",
                              "Hon",      "Hoff",      "HLinOn",   "HLinOff",  "TrabOn",  "TOff",
                              "TEnerg",   "HTotal",    "DataTx",   "HoraTx",   "id"};

// Calls `onPress` with the box's state before a mouse press changes it.
class PressWatcher : public QObject {
public:
    PressWatcher(QCheckBox *box, std::function<void(bool)> onPress) : QObject(box), m_onPress(std::move(onPress))
    {
        box->installEventFilter(this);
    }

protected:
    // Returning false lets the box still take the press and toggle after the handler has seen its
    // old state.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isTogglingPress(event))
            m_onPress(static_cast<QCheckBox *>(watched)->isChecked());
        return false;
    }

private:
    std::function<void(bool)> m_onPress;
};

} // namespace

TFDataBase::TFDataBase(devlink::Context &ctx, Settings &settings, store::Table &collected,
                       store::Collector &collector, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_settings(settings), m_collected(collected), m_collector(collector)
{
    setObjectName(QStringLiteral("FDataBase"));
    setWindowTitle(QStringLiteral("Morvane M-4270   Tabela Horimetro"));
    auto *Label1 = named<QLabel>(QStringLiteral("Label1"), QStringLiteral("Tabela em : "));
    Label2 = named<QLabel>(QStringLiteral("Label2"), QStringLiteral("Label2"));
    chkDelBdAutomatico = named<QCheckBox>(QStringLiteral("chkDelBdAutomatico"),
                                          QStringLiteral("salvar, apagar\ne iniciar referencia"));
    new PressWriter(m_ctx.prompts, QStringLiteral("BdIniciaAuto"), chkDelBdAutomatico);
    // toggled also fires when FormCreate sets the box, so the collector's autoClear follows the
    // saved setting as well as the operator.
    connect(chkDelBdAutomatico, &QCheckBox::toggled, this, [this](bool on) { m_collector.autoClear = on; });

    auto *btApagaSoTabela = named<QPushButton>(QStringLiteral("btApagaSoTabela"), QStringLiteral("Apaga Tabela Somente"));
    btApagaSoTabela->setToolTip(QStringLiteral("Apagara somente a tabela"));
    connect(btApagaSoTabela, &QPushButton::clicked, this, &TFDataBase::btApagaSoTabelaClick);
    auto *btApagarTabelaReini =
        named<QPushButton>(QStringLiteral("btApagarTabelaReini"), QStringLiteral("Limpa Tabela e DataLogger"));
    connect(btApagarTabelaReini, &QPushButton::clicked, this, &TFDataBase::btApagarTabelaReiniClick);

    ckbExpandir = named<QCheckBox>(QStringLiteral("ckbExpandir"), QStringLiteral("Aumentar Colunas com mouse"));
    // A box that was checked is about to be unchecked, which means going back to equal columns.
    new PressWatcher(ckbExpandir, [this](bool wasChecked) { ckbExpandirMouseDown(wasChecked); });
    Label3 = named<QLabel>(QStringLiteral("Label3"), QStringLiteral("Aumente a coluna puxando com o mouse\nsobre a "
                                                                     "divisa a direta do nome da coluna"));
    Label3->hide();

    m_model = new CollectedModel(this);
    DBGrid1 = named<QTableView>(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->verticalHeader()->setVisible(true);
    DBGrid1->horizontalHeader()->setSectionsMovable(true);
    // A million rows keep a fixed row height: sizing each one would read the whole table.
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    auto *numbers = new NumberDelegate(DBGrid1);
    auto *dates = new DateDelegate(DBGrid1);
    for (const char *column : {"Endereco", "Contador", "TotPulso", "ContHor", "id"})
        DBGrid1->setItemDelegateForColumn(int(GridColumns.indexOf(QLatin1String(column))), numbers);
    for (const char *column : {"DataLin", "DataTx"})
        DBGrid1->setItemDelegateForColumn(int(GridColumns.indexOf(QLatin1String(column))), dates);
    // Both keys delete the current row, but only while the grid has focus, because of
    // Qt::WidgetShortcut.
    for (const auto &keys : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Delete)}) {
        auto *shortcut = new QShortcut(keys, DBGrid1, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &TFDataBase::deleteCurrentRow);
    }
    // Default hand widths of 71 for id and 67 for the rest. The first switch to hand-sizing uses
    // them, since widths are saved only when leaving hand-sizing.
    for (const QString &column : GridColumns)
        m_ownWidths << (column == QLatin1String("id") ? 71 : 67);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label2, 0, 1, 1, 3);
    grid->addWidget(DBGrid1, 1, 0, 1, 4);
    grid->addWidget(btApagaSoTabela, 2, 0);
    grid->addWidget(btApagarTabelaReini, 2, 1);
    grid->addWidget(chkDelBdAutomatico, 2, 2);
    grid->addWidget(ckbExpandir, 3, 0);
    grid->addWidget(Label3, 3, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(1, 1);
    resize(760, 480);

    // Equal stretched columns match m_handSized starting false.
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The style's own minimum is kept so that hand-sizing can return to it after fitEqualColumns
    // has raised it.
    m_styleMinimumSection = DBGrid1->horizontalHeader()->minimumSectionSize();
    // The listener's id is kept for the destructor, since the callback uses this window.
    m_idleListener = m_ctx.guard.addIdleListener([this] { refreshIfChanged(); });
}

TFDataBase::~TFDataBase()
{
    m_ctx.guard.removeIdleListener(m_idleListener);
}

void TFDataBase::FormCreate()
{
    // On an empty result, the box, the path label and the grid all stay as they are.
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
    reload();
}

void TFDataBase::reload()
{
    // Storing the count makes refreshIfChanged skip reloads until a command changes the table
    // again.
    m_seenChanges = store::changeCount(m_collected.db());
    // A table that is not open hands the model a default QSqlDatabase.
    m_model->setTable(m_collected.isOpen() ? m_collected.db() : QSqlDatabase(), m_collected.name(), GridColumns);
    // Widths given by hand survive the reload; filled columns follow the grid's width anyway.
    QHeaderView *header = DBGrid1->horizontalHeader();
    if (m_handSized)
        for (int c = 0; c < m_ownWidths.size() && c < header->count(); ++c)
            header->resizeSection(c, m_ownWidths[c]);
    else
        fitEqualColumns();
}

void TFDataBase::fitEqualColumns()
{
    // Equal columns fill the grid but never narrow below the widest heading or loaded value: a grid
    // too narrow for them scrolls instead of cutting every one.
    QHeaderView *header = DBGrid1->horizontalHeader();
    const QAbstractItemView *view = DBGrid1; // where the cells' size hint is public
    int widest = m_styleMinimumSection;
    for (int c = 0; c < header->count(); ++c)
        widest = std::max({widest, header->sectionSizeHint(c), view->sizeHintForColumn(c)});
    // Every column, in stretch mode too, keeps this minimum, so the header scrolls rather than
    // squeezing.
    header->setMinimumSectionSize(widest);
    // After the first show the operator's window size stands, and only the minimum changes.
    if (m_opened)
        return;
    // Not yet opened: it opens as wide as those columns need, as far as the screen allows.
    const QMargins margins = layout()->contentsMargins();
    // Example: 17 columns at a widest of 80 px need 1360 px plus margins, frame, row header and
    // scroll bar. On a screen 1280 px wide, the window opens 1280 px wide.
    int needed = margins.left() + margins.right() + 2 * DBGrid1->frameWidth() +
                 DBGrid1->verticalHeader()->sizeHint().width() + widest * header->count() +
                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGrid1);
    if (const QScreen *s = screen())
        needed = std::min(needed, s->availableGeometry().width());
    // The window grows to fit but never shrinks below its current width.
    resize(std::max(width(), needed), height());
}

void TFDataBase::refreshIfChanged()
{
    // Until it is first opened, a hidden window follows the table too, to open as wide as it needs.
    if ((isVisible() || !m_opened) && store::changeCount(m_collected.db()) != m_seenChanges)
        reload();
}

void TFDataBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshIfChanged();
    // Set only after the refresh, so a reload on the first show can still size the window to its
    // columns.
    m_opened = true;
}

void TFDataBase::btApagaSoTabelaClick()
{
    runCommand(m_ctx, [this] { store::TableOnlyClear(m_ctx, m_collector, m_collected); });
}

void TFDataBase::btApagarTabelaReiniClick()
{
    // The lambda reads partialReset through this when the command runs, so it only has to be
    // assigned before the click.
    runCommand(m_ctx, [this] { store::CombinedClear(m_ctx, m_collector, m_collected, partialReset); });
}

void TFDataBase::deleteCurrentRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    // The id is taken now, so the row deleted is the one that was current at the key press.
    const qint64 id = m_model->idAt(current.row());
    runCommand(m_ctx, [this, id] { store::DeleteCollectedRow(m_ctx, m_collected, id); });
}

void TFDataBase::ckbExpandirMouseDown(bool wasChecked)
{
    QHeaderView *header = DBGrid1->horizontalHeader();
    if (wasChecked) {
        // Leaving hand-sizing: the current widths are saved so that a later return brings them
        // back.
        for (int c = 0; c < m_ownWidths.size() && c < header->count(); ++c)
            m_ownWidths[c] = header->sectionSize(c);
        header->setSectionResizeMode(QHeaderView::Stretch);
        ckbExpandir->setText(QStringLiteral("Tamanho Colunas com mouse"));
        Label3->hide();
    } else {
        header->setSectionResizeMode(QHeaderView::Interactive);
        // fitEqualColumns raised the minimum to the widest column. Without putting the style's
        // value back, hand-sizing could not narrow any column below it.
        header->setMinimumSectionSize(m_styleMinimumSection);
        for (int c = 0; c < m_ownWidths.size() && c < header->count(); ++c)
            header->resizeSection(c, m_ownWidths[c]);
        ckbExpandir->setText(QStringLiteral("Desmarque para Colunas iguais"));
        Label3->show();
    }
    // reload then applies the saved widths or fits equal columns, depending on the new mode.
    m_handSized = !wasChecked;
    reload();
}

} // namespace app
