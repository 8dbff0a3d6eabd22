/*
 * Builds the "ResultData" page, where the operator enters a date range and gets a machine's
 * worked, stopped, energized and switched-off times, its pieces, and a timeline chart. Each
 * command asks m_figures (a DateRangeFigures over the collected table's rows) to compute.
 * showFigures and showTimeline then read m_figures.result(), which records which parts the command
 * actually ran. The stops window and the overview window are created on their first use. After
 * that, the stops window follows each later result, and the overview can send a machine back here
 * to be shown.
 */
#include "app/tabs/resultdata.h"

#include "analysis/faults.h"
#include "app/imageexport.h"
#include "app/tfrmparadas.h"
#include "app/tfrmvisaogeral.h"
#include "app/timelinechart.h"
#include "app/windowtoggle.h"
#include "link/localtext.h"
#include "settings/configfile.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QWidgetAction>

namespace app {

// m_rows is declared before m_figures, so it is built first; m_figures is given a reference to it.
ResultDataTab::ResultDataTab(FormParts &parts)
    : TabPage(parts, QStringLiteral("TabResultData")), m_rows(parts.collected), m_figures(parts.ctx, m_rows)
{
    auto *dates = named<QGroupBox>(QStringLiteral("GroupBoxDatas"), QStringLiteral("Faixa de datas"));
    auto *datesLayout = new QGridLayout(dates);
    datesLayout->addWidget(new QLabel(QStringLiteral("Data Inicial")), 0, 0);
    datesLayout->addWidget(dateBox(DtEditIni, QStringLiteral("DtEditIni"), QStringLiteral("CalendarIni")), 0, 1);
    datesLayout->addWidget(new QLabel(QStringLiteral("Data Final")), 1, 0);
    datesLayout->addWidget(dateBox(DtEditFim, QStringLiteral("DtEditFim"), QStringLiteral("CalendarFim")), 1, 1);

    auto *btResultFaixa = commandButton(QStringLiteral("btResultFaixa"), QStringLiteral("Resultado"),
                                        QStringLiteral("Informa o tempo trabalhado pelo intervalo\r\ndas datas. Esse "
                                                       "intervalo deve estar na tabela\r\nhorimetro do banco de "
                                                       "dados. \r\nAtualize a Coleta de Dados."),
                                        [this] { btResultFaixaClick(); });
    auto *Button19 = commandButton(QStringLiteral("Button19"), QStringLiteral("Total Pecas"), QString(),
                                   [this] { Button19Click(); });
    CheckBox3 = named<QCheckBox>(QStringLiteral("CheckBox3"));
    // Pressing the box runs as a command: one at a time, with any std::exception shown as a
    // message. btResultFaixaClick blocks this signal while it sets the box back.
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { command([this, on] { CheckBox3Change(on); }); });
    Label20 = named<QLabel>(QStringLiteral("Label20"), QStringLiteral("Ate agora"));
    auto *until = new QHBoxLayout;
    until->addWidget(CheckBox3);
    until->addWidget(Label20, 1);

    auto *figures = new QGridLayout;
    // Column 1 shows thousandths of an hour and column 2 shows hours:minutes. showFigures finds
    // these boxes by the object names given here, so the two lists of names must match.
    figures->addWidget(named<QLabel>(QStringLiteral("Label8"), QStringLiteral("1/1000h")), 0, 1);
    figures->addWidget(named<QLabel>(QStringLiteral("Label9"), QStringLiteral("h:m")), 0, 2);
    const char *rows[][3] = {{"T.Trabalhado", "teTrabalhado", "teTrabalhoSexa"},
                             {"T.Parado", "teParado", "teParadoSexa"},
                             {"T.Energizado", "teEnergizado", "teEnergizadoSexa"},
                             {"T.Desligado", "teTDesligado", "teTDesligadoSexa"}};
    for (int i = 0; i < 4; ++i) {
        figures->addWidget(new QLabel(QLatin1String(rows[i][0])), i + 1, 0);
        for (int c = 1; c <= 2; ++c) {
            auto *box = named<QLineEdit>(QLatin1String(rows[i][c]));
            box->setReadOnly(true);
            figures->addWidget(box, i + 1, c);
        }
    }
    auto *tePecas = named<QLineEdit>(QStringLiteral("tePecas"));
    tePecas->setReadOnly(true);
    figures->addWidget(new QLabel(QStringLiteral("Pecas")), 5, 0);
    figures->addWidget(tePecas, 5, 1);
    auto *teProduzidas = named<QLineEdit>(QStringLiteral("teProduzidas"));
    teProduzidas->setReadOnly(true);
    teProduzidas->setToolTip(QStringLiteral("Pecas produzidas na faixa: a subida do contador\r\n"
                                            "(um contador zerado volta a contar do zero)."));
    figures->addWidget(new QLabel(QStringLiteral("Produzidas")), 6, 0);
    figures->addWidget(teProduzidas, 6, 1);

    auto *grid = new QGridLayout(this);
    grid->addWidget(dates, 0, 0);
    auto *commands = new QVBoxLayout;
    commands->addWidget(btResultFaixa);
    commands->addWidget(Button19);
    // The first click reaches btVisaoGeralClick, which creates the window and adds the connections
    // that handle later clicks.
    m_overviewButton = named<QPushButton>(QStringLiteral("btVisaoGeral"), QStringLiteral("Visao Geral (abrir)"));
    m_overviewButton->setToolTip(QStringLiteral("Todas as maquinas (ou as selecionadas) na faixa de datas:\r\n"
                                                "tempos, pecas e linha do tempo de cada uma."));
    connect(m_overviewButton, &QPushButton::clicked, this, &ResultDataTab::btVisaoGeralClick);
    commands->addWidget(m_overviewButton);
    auto *btParadas = named<QPushButton>(QStringLiteral("btParadas"), QStringLiteral("Paradas"));
    btParadas->setToolTip(QStringLiteral("Cada parada da maquina na faixa do ultimo Resultado:\r\n"
                                         "inicio, fim e duracao."));
    connect(btParadas, &QPushButton::clicked, this, &ResultDataTab::btParadasClick);
    commands->addWidget(btParadas);
    commands->addLayout(until);
    commands->addStretch(1);
    grid->addLayout(commands, 0, 1);
    grid->addLayout(figures, 1, 0, 1, 2);
    m_chart = named<TimelineChart>(QStringLiteral("chartLinhaTempo"));
    m_chart->clear(QStringLiteral("Selecione uma maquina e clique em Resultado"));
    // With one machine selected and a non-empty timeline, the image is named after the address in
    // addresses[1] and the timeline's start date in ISO form, for example "linha-do-tempo-7-"
    // followed by that date. Otherwise it gets the plain default name.
    addSaveImageAction(m_chart, m_ctx.prompts, [this] { return widgetImage(m_chart); }, [this] {
        const analysis::Timeline &t = m_chart->timeline();
        if (t.isEmpty() || m_ctx.selection.count != 1)
            return QStringLiteral("linha-do-tempo.png");
        return QStringLiteral("linha-do-tempo-%1-%2.png")
            .arg(m_ctx.selection.addresses[1])
            .arg(analysis::dateTimeOf(t.start()).date().toString(Qt::ISODate));
    });
    grid->addWidget(m_chart, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
}

// `edit` is assigned through the reference first, so the caller's member (DtEditIni or DtEditFim)
// is set. The closure below captures that same pointer.
QWidget *ResultDataTab::dateBox(QLineEdit *&edit, const QString &objectName, const QString &calendarName)
{
    edit = named<QLineEdit>(objectName);
    // The placeholder shows the locale's short date pattern in lower case as a hint for typing.
    edit->setPlaceholderText(QLocale().dateFormat(QLocale::ShortFormat).toLower());
    auto *menu = new QMenu(this);
    auto *pick = named<QToolButton>(calendarName + QStringLiteral("Button"));
    pick->setText(QStringLiteral("..."));
    pick->setMenu(menu);
    pick->setPopupMode(QToolButton::InstantPopup);
    // The month calendar is built when it is first opened: the two of them were a fifth of the work
    // before the main window could show.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, edit, calendarName] {
        // Looking the calendar up by name makes the first opening create it and every later
        // opening reuse it.
        auto *calendar = menu->findChild<QCalendarWidget *>(calendarName);
        if (!calendar) {
            calendar = named<QCalendarWidget>(calendarName);
            auto *action = new QWidgetAction(menu);
            action->setDefaultWidget(calendar);
            menu->addAction(action);
            connect(calendar, &QCalendarWidget::clicked, this, [edit, menu](QDate date) {
                edit->setText(devlink::shortDate(date));
                menu->close();
            });
        }
        // The box text is read against today's date from m_ctx.clock. When it yields no date, the
        // calendar keeps the selection it had.
        if (const auto date = devlink::readDate(edit->text(), m_ctx.clock.now().date()))
            calendar->setSelectedDate(*date);
    });
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(pick);
    return box;
}

analysis::DateTexts ResultDataTab::dates() const
{
    return {DtEditIni->text(), DtEditFim->text()};
}

void ResultDataTab::showFigures()
{
    const analysis::ResultFigures &r = m_figures.result();
    // Boxes are found by object name under this page, which ties the names passed below to those
    // created in the constructor.
    auto show = [this](const char *box, const QString &text) { findChild<QLineEdit *>(QLatin1String(box))->setText(text); };
    auto hours = [&show](const char *thousandths, const char *hoursMinutes, const std::optional<qint64> &seconds) {
        show(thousandths, analysis::thousandthsText(seconds));
        show(hoursMinutes, analysis::hoursMinutesText(seconds));
    };
    // Each group is written only when its part ran, so a command that computes only some parts
    // (such as Button19Click) leaves the other boxes as they were.
    if (r.workedRan)
        hours("teTrabalhado", "teTrabalhoSexa", r.worked);
    if (r.timelineRan) {
        hours("teParado", "teParadoSexa", r.stopped);
        hours("teEnergizado", "teEnergizadoSexa", r.energized);
        hours("teTDesligado", "teTDesligadoSexa", r.switchedOff);
    }
    if (r.piecesRan)
        show("tePecas", r.pieces.value_or(QString()));
    if (r.producedRan)
        show("teProduzidas", r.produced ? QString::number(*r.produced) : QString());
    // untilNow is present only when the last command dealt with the box: "Ate <moment>" when it
    // was checked, "Ate agora" when not.
    if (r.untilNow)
        Label20->setText(r.untilNow->checked ? QStringLiteral("Ate ") + analysis::momentText(r.untilNow->at)
                                            : QStringLiteral("Ate agora"));
}

// The box state is read before computing. If computing throws, whatever it got to is still shown
// and the exception is rethrown, so runCommand reports it. On success the box is set back with its
// signals blocked, so CheckBox3Change does not compute a second time.
void ResultDataTab::btResultFaixaClick()
{
    bool ateAgora = CheckBox3->isChecked();
    try {
        m_figures.Resultado(ateAgora, dates());
    } catch (...) {
        showFigures();
        showTimeline();
        throw;
    }
    showFigures();
    showTimeline();
    // The figures ran the box's change already.
    const QSignalBlocker quiet(CheckBox3);
    CheckBox3->setChecked(ateAgora);
}

void ResultDataTab::showTimeline()
{
    const analysis::ResultFigures &result = m_figures.result();
    // The chart and the stops describe exactly one machine; with none or several selected, only
    // the message is shown.
    if (result.timeline.isEmpty() || m_ctx.selection.count != 1) {
        // Counted, but without a day up to now: a start after the end, or a range still to come.
        m_chart->clear(result.switchedOff && m_ctx.selection.count == 1
                           ? QStringLiteral("Sem linha do tempo: a faixa de datas nao tem nenhum dia ate agora")
                           : QStringLiteral("Sem linha do tempo: os tempos desta faixa de datas nao foram calculados"));
        showStops();
        return;
    }
    const int address = m_ctx.selection.addresses[1];
    const QDate start = analysis::dateTimeOf(result.timeline.start()).date();
    // The last day is the day before the end moment's date. For example, an end at 00:00 on the
    // 11th gives the 10th as the final day.
    const QDate end = analysis::dateTimeOf(result.timeline.end()).date().addDays(-1);
    // Fault marks are added only while the faults store is open; otherwise the chart gets an empty
    // list.
    const QList<analysis::FaultMark> faults =
        m_parts.faults.open() ? analysis::faultMarks(m_parts.faults.table().db(), address, start, end)
                              : QList<analysis::FaultMark>();
    m_chart->setTimeline(result.timeline, faults,
                         QStringLiteral("%1 - %2").arg(address).arg(m_ctx.machines.value(address)));
    showStops();
}

// The window is created once, parented to this page, and reused. Each later Resultado calls
// showStops, so an open window follows the new figures.
void ResultDataTab::btParadasClick()
{
    if (!m_stops)
        m_stops = new TfrmParadas(this);
    showStops();
    m_stops->show();
    m_stops->raise();
}

void ResultDataTab::showStops()
{
    // Until the window has been opened, there is nothing to update.
    if (!m_stops)
        return;
    const analysis::ResultFigures &result = m_figures.result();
    if (result.timeline.isEmpty() || m_ctx.selection.count != 1) {
        m_stops->clear(QStringLiteral("Sem paradas: selecione uma maquina e clique em Resultado"));
        return;
    }
    const int address = m_ctx.selection.addresses[1];
    const QDate start = analysis::dateTimeOf(result.timeline.start()).date();
    const QDate end = analysis::dateTimeOf(result.timeline.end()).date().addDays(-1);
    // Stops are split using the configured short-stop length, or analysis::DefaultShortStopSeconds
    // when none is configured.
    m_stops->setStops(QStringLiteral("%1 - %2, de %3 a %4")
                          .arg(address)
                          .arg(m_ctx.machines.value(address), devlink::shortDate(start), devlink::shortDate(end)),
                      analysis::stopsOf(result.timeline,
                                        app::shortStopSeconds().value_or(analysis::DefaultShortStopSeconds)));
}

// The first click creates the window and wires its callbacks. It then toggles and refreshes by
// hand, because that click has already passed the connections made here.
void ResultDataTab::btVisaoGeralClick()
{
    if (m_overview) // the toggle and the refresh below take the later clicks
        return;
    m_overview = new TfrmVisaoGeral(m_ctx, m_parts.collected, this);
    m_overview->showMachine = [this](int address, QDate start, QDate end) { showMachine(address, start, end); };
    m_overview->dates = [this] { return dates(); };
    auto *toggle = new WindowToggle(m_overviewButton, m_overview, QStringLiteral("Visao Geral (abrir)"),
                                    QStringLiteral("Visao Geral (fechar)"));
    connect(m_overviewButton, &QPushButton::clicked, toggle, &WindowToggle::toggle);
    // This is connected after the toggle, so it sees the visibility the toggle just set and
    // refreshes only when the window was opened.
    connect(m_overviewButton, &QPushButton::clicked, m_overview, [this] {
        if (m_overview->isVisible())
            m_overview->refresh();
    });
    toggle->toggle();
    m_overview->refresh();
}

// `address` is used as a row of the machine list, and a row outside the list is ignored. The
// list's signals are blocked while the selection changes, and selectionRoutine then rebuilds the
// selection once from the list. Next the overview's dates are written and the nearest enclosing
// tab control is switched to this page.
void ResultDataTab::showMachine(int address, QDate start, QDate end)
{
    QListWidget *list = m_parts.machineList;
    if (address < 0 || address >= list->count())
        return;
    {
        const QSignalBlocker quiet(list);
        list->clearSelection();
        list->setCurrentRow(address);
        list->item(address)->setSelected(true);
    }
    m_ctx.focusedEntry = address;
    m_parts.selectionRoutine();
    DtEditIni->setText(devlink::shortDate(start));
    DtEditFim->setText(devlink::shortDate(end));
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            tabs->setCurrentWidget(this);
            break;
        }
    // Resultado runs as a command, so it waits its turn and any failure becomes a message.
    command([this] { btResultFaixaClick(); });
}

void ResultDataTab::Button19Click()
{
    // Only the pieces part runs, so showFigures updates just the pieces boxes.
    m_figures.TotalPecas(dates());
    showFigures();
}

// This follows the same show-then-rethrow pattern as btResultFaixaClick, so the boxes match
// whatever was computed before a failure.
void ResultDataTab::CheckBox3Change(bool checked)
{
    try {
        m_figures.AteAgoraChanged(checked, dates());
    } catch (...) {
        showFigures();
        showTimeline();
        throw;
    }
    showFigures();
    showTimeline();
}

} // namespace app
