/*
 * A line health window: one row for each entry in the context's health map, keyed by address. The
 * window refreshes every second while it is shown, and at once after "Zerar Contadores" clears the
 * counters. Address 0 is labelled "Linha", and other addresses show the machine's name. refresh
 * reuses existing cells, writes their texts, fits the columns and then widens the window, up to
 * the screen's width, so the reply times stay in view.
 */
#include "app/tfrmsaude.h"

#include "link/localtext.h"

#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {
// The counters' headings on two lines, so the reply times stay in sight beside them.
const QStringList Headings = {QStringLiteral("Endereco"),          QStringLiteral("Maquina"),
                              QStringLiteral("Pedidos"),           QStringLiteral("Respostas"),
                              QStringLiteral("Sem\nresposta"),     QStringLiteral("Erro\nCRC"),
                              QStringLiteral("Outro\nendereco"),   QStringLiteral("Excecao"),
                              QStringLiteral("Bytes\natrasados"),  QStringLiteral("Ultima resposta\nboa"),
                              QStringLiteral("Media ms"),          QStringLiteral("Pior ms"),
                              QStringLiteral("Sem\nvalor")};

// A reply time to a tenth of a millisecond, always with its decimal: 27,0 beside 27,5.
QString milliseconds(double ms)
{
    // The default locale sets the decimal sign, and group separators are left out. For example,
    // 1234.56 shows as "1234,6" instead of "1.234,6".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(ms, 'f', 1);
}
} // namespace

TfrmSaude::TfrmSaude(devlink::Context &ctx, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_table(new QTableWidget(this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TfrmSaude"));
    setWindowTitle(QStringLiteral("Saude da Linha"));
    m_table->setObjectName(QStringLiteral("dbgSaude"));
    m_table->setColumnCount(int(Headings.size()));
    m_table->setHorizontalHeaderLabels(Headings);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    auto *reset = new QPushButton(QStringLiteral("Zerar Contadores"), this);
    reset->setObjectName(QStringLiteral("btZerarSaude"));
    connect(reset, &QPushButton::clicked, this, [this] {
        // The counters are cleared, and the table is redrawn at once instead of on the next tick.
        m_ctx.health.clear();
        refresh();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(reset, 0, Qt::AlignLeft);
    // The timer is started only by showEvent, so a window that was never shown does no refreshing.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TfrmSaude::refresh);
    resize(900, 300);
}

void TfrmSaude::refresh()
{
    // Both clocks are read once, so every row's last good reply is worked out from the same
    // moment.
    const QDateTime now = m_ctx.clock.now();
    const qint64 nowMicros = m_ctx.pacer.nowMicros();
    // The row count follows the map, so rows for addresses gone from it are dropped.
    m_table->setRowCount(int(m_ctx.health.size()));
    int row = 0;
    for (auto it = m_ctx.health.cbegin(); it != m_ctx.health.cend(); ++it, ++row) {
        const devlink::DeviceHealth &h = it.value();
        // An invalid time, meaning no good reply, leaves its cell empty.
        const QDateTime lastGood = devlink::lastGoodAt(h, now, nowMicros);
        const QStringList cells = {QString::number(it.key()),
                                   it.key() == 0 ? QStringLiteral("Linha") : m_ctx.machines.value(it.key()),
                                   QString::number(h.requests),
                                   QString::number(h.replies),
                                   QString::number(h.timeouts),
                                   QString::number(h.crcErrors),
                                   QString::number(h.foreign),
                                   QString::number(h.exceptions),
                                   QString::number(h.lateBytes),
                                   lastGood.isValid() ? devlink::dateTimeText(lastGood) : QString(),
                                   milliseconds(h.meanReplyMs()),
                                   milliseconds(h.worstReplyMs()),
                                   QString::number(h.missingValues)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = m_table->item(row, column);
            // Items are created only where missing, and later refreshes just change their texts.
            if (!item)
                m_table->setItem(row, column, item = new QTableWidgetItem);
            item->setText(cells[column]);
        }
    }
    m_table->resizeColumnsToContents();
    // Wide enough for every column, as far as the screen allows: the last ones are the reply times.
    const int needed = m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
                       (m_table->verticalScrollBar()->isVisible() ? m_table->verticalScrollBar()->width() : 0);
    // For example, needing 950 px at 900 wide gives a shortfall of 50. On a 1920-wide screen the
    // window grows to 950; on an 800-wide one, max(900, 800) keeps it at 900.
    const int missing = needed - m_table->width();
    if (missing > 0) {
        const QScreen *screen = this->screen();
        // Without a screen there is no limit, so the window grows by the full shortfall.
        const int widest = screen ? screen->availableGeometry().width() : width() + missing;
        resize(std::min(width() + missing, std::max(width(), widest)), height());
    }
}

void TfrmSaude::showEvent(QShowEvent *event)
{
    refresh();
    m_timer->start();
    QWidget::showEvent(event);
}

void TfrmSaude::hideEvent(QHideEvent *event)
{
    // A hidden window stops refreshing until it is shown again.
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace app
