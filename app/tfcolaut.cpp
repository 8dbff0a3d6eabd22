/*
 * Runs the automatic-collection window, one column per shift, with store::PeriodShift as the
 * periodic P1 column. Each column shows its saved machine group, a time box, buttons to save the
 * main window's selection or collect now, and an enable box. Boxes 5 to 7 of m_edits hold the
 * period, the next P1 collection and its end. While any enable box is checked, Timer1 ticks each
 * second and asks store::dueWork what fell between the previous tick and now. FormCreate loads the
 * stored values, values() reads the screen back, and the switches are saved when the window loses
 * activation.
 */
#include "app/tfcolaut.h"

#include "app/presswriter.h"
#include "app/tabs/tabpage.h"
#include "link/errorlog.h"
#include "link/localtext.h"
#include "store/autocollect.h"
#include "store/collector.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// The lamp alternates between these colours on each tick, showing that collection is active.
const QColor LampDark(44, 91, 36);
const QColor LampLit(0, 255, 0);
const QString ZeroTime = QStringLiteral("00:00:00");

} // namespace

TFColAut::TFColAut(devlink::Context &ctx, store::Collector &collector, std::function<QList<int>()> mainSelection,
                   QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_collector(collector), m_mainSelection(std::move(mainSelection))
{
    setObjectName(QStringLiteral("FColAut"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Coleta Automatica"));

    // The period box starts at "00:00:00", which computeNext treats as no period.
    for (int i = 0; i < 8; ++i)
        m_edits[size_t(i)] = timeBox(QStringLiteral("Edit%1").arg(i + 1), i == 5 ? ZeroTime : QString());
    auto *shifts = new QGridLayout;
    // Save and collect buttons are numbered in pairs per column: column 0 gets Button1 and
    // Button2, column 2 gets Button5 and Button6.
    const int saveButtons[] = {1, 3, 5, 7, 9};
    for (int n = 1; n <= store::ShiftCount; ++n) {
        const QString tag = n == store::PeriodShift ? QStringLiteral("P1") : QStringLiteral("T%1").arg(n);
        const int column = n - 1;
        m_lists[size_t(column)] = named<QListWidget>(QStringLiteral("ListBox%1").arg(n));
        m_lists[size_t(column)]->setSelectionMode(QAbstractItemView::NoSelection);
        auto *save = named<QPushButton>(QStringLiteral("Button%1").arg(saveButtons[column]),
                                        QStringLiteral("Salvar Selecao ") + tag);
        auto *collect = named<QPushButton>(QStringLiteral("Button%1").arg(saveButtons[column] + 1),
                                           QStringLiteral("Coletar ") + tag);
        auto *box = named<QCheckBox>(QStringLiteral("CheckBox%1").arg(n), QStringLiteral("Habilitar ") + tag);
        m_enabled[size_t(column)] = box;
        connect(save, &QPushButton::clicked, this, [this, n] { saveSelectionClick(n); });
        connect(collect, &QPushButton::clicked, this, [this, n] { collectShift(n); });
        // The operator's own choice is known even where the file could not be read.
        connect(box, &QCheckBox::clicked, this, [this, column] { m_values.switchKnown[size_t(column)] = true; });
        // toggled also fires for setChecked in FormCreate, so loading an enabled shift starts the
        // timer, and the P1 reschedule there stays quiet.
        connect(box, &QCheckBox::toggled, this, [this, n](bool checked) {
            // A period switched on starts from now, not from a time that passed while it was off.
            if (checked && n == store::PeriodShift)
                computeNext(true);
            shiftBoxChange();
        });
        shifts->addWidget(new QLabel(n == store::PeriodShift ? QStringLiteral("P1") : QStringLiteral("Turno %1").arg(n)),
                          0, column);
        shifts->addWidget(m_lists[size_t(column)], 1, column);
        shifts->addWidget(n == store::PeriodShift ? new QLabel(QStringLiteral("Inicio")) : new QLabel, 2, column);
        shifts->addWidget(m_edits[size_t(column)], 3, column);
        shifts->addWidget(save, 4, column);
        shifts->addWidget(collect, 5, column);
        shifts->addWidget(box, 6, column);
    }

    DtDataColeta = named<QDateEdit>(QStringLiteral("DtDataColeta"), QDate::currentDate());
    DtDataColeta->setCalendarPopup(true);
    auto *period = new QGroupBox;
    auto *periodGrid = new QGridLayout(period);
    const char *periodCaptions[] = {"Periodo", "Proxima Coleta", "Fim"};
    for (int i = 0; i < 3; ++i) {
        periodGrid->addWidget(new QLabel(QLatin1String(periodCaptions[i])), 0, i);
        periodGrid->addWidget(m_edits[size_t(5 + i)], 1, i);
    }
    periodGrid->addWidget(new QLabel(QStringLiteral("Data da Coleta")), 0, 3);
    periodGrid->addWidget(DtDataColeta, 1, 3);
    // Typing a full period moves focus to the next-collection box. The editingFinished that focus
    // change causes then computes the next collection.
    connect(m_edits[5], &QLineEdit::textEdited, this, &TFColAut::Edit6KeyUp);
    connect(m_edits[5], &QLineEdit::editingFinished, this, [this] {
        if (m_edits[5]->text() != ZeroTime)
            computeNext(false);
    });

    auto *counter = named<QGroupBox>(QStringLiteral("GroupBoxContador"), QStringLiteral("Contador Pecas"));
    ckbHabilitaReset = named<QCheckBox>(QStringLiteral("ckbHabilitaReset"), QStringLiteral("Habilita Reset"));
    new PressWriter(m_ctx.prompts, QStringLiteral("ContadorReset"), ckbHabilitaReset);
    // Every toggle marks the reset value as known, including the one FormCreate causes when it
    // loads the value.
    connect(ckbHabilitaReset, &QCheckBox::toggled, this, [this] { m_values.resetKnown = true; });
    (new QVBoxLayout(counter))->addWidget(ckbHabilitaReset);

    auto *status = named<QGroupBox>(QStringLiteral("GroupBoxStatus"), QStringLiteral("Status Coleta"));
    Shape1 = named<QFrame>(QStringLiteral("Shape1"));
    Shape1->setFixedSize(18, 18);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setAutoFillBackground(true);
    Label12 = named<QLabel>(QStringLiteral("Label12"), QStringLiteral("Desativada"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->addWidget(Shape1);
    statusRow->addWidget(Label12);
    paintLamp(false);

    Timer1 = named<QTimer>(QStringLiteral("Timer1"), this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        m_ctx.guard.tick(this, [this] {
            const devlink::TimerStartedWork unattended(m_ctx);
            Timer1Timer();
        });
    });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(period, 1);
    bottom->addWidget(counter);
    bottom->addWidget(status);
    auto *root = new QVBoxLayout(this);
    root->addLayout(shifts, 1);
    root->addLayout(bottom);
}

QLineEdit *TFColAut::timeBox(const QString &objectName, const QString &text)
{
    auto *edit = named<QLineEdit>(objectName, text);
    // Eight characters fit an "hh:mm:ss" time.
    edit->setMaxLength(8);
    return edit;
}

// Nothing is applied unless the reset value was read. Shift columns are filled up to shiftsLoaded,
// but the period, end and date only when loading was complete. The final computeNext may show a
// message if those values do not parse.
void TFColAut::FormCreate()
{
    const ColAutLoad load = loadColAutValues(m_ctx.prompts, m_values);
    if (!load.resetRead)
        return;
    ckbHabilitaReset->setChecked(m_values.resetCounter);
    for (int n = 1; n <= load.shiftsLoaded; ++n) {
        const ShiftKeys &shift = m_values.shifts[size_t(n - 1)];
        m_edits[size_t(n - 1)]->setText(shift.time);
        // Loading only checks boxes and never unchecks them, so a box already checked stays
        // checked.
        if (shift.enabled)
            m_enabled[size_t(n - 1)]->setChecked(true);
        fillListBox(n);
    }
    if (!load.complete)
        return;
    m_edits[5]->setText(m_values.period);
    m_edits[7]->setText(m_values.end);
    // A stored date that cannot be read leaves the date box at the current date it was created
    // with.
    if (const auto date = devlink::readDate(m_values.date, m_ctx.clock.now().date()))
        DtDataColeta->setDate(*date);
    computeNext(false);
}

// Copying m_values first carries the fields the screen does not show (the saved addresses and
// texts, the known flags). The screen's fields then overwrite the rest.
ColAutValues TFColAut::values() const
{
    ColAutValues v = m_values;
    for (int i = 0; i < store::ShiftCount; ++i) {
        v.shifts[size_t(i)].time = m_edits[size_t(i)]->text();
        v.shifts[size_t(i)].enabled = m_enabled[size_t(i)]->isChecked();
    }
    v.period = m_edits[5]->text();
    v.end = m_edits[7]->text();
    v.date = devlink::shortDate(DtDataColeta->date());
    v.resetCounter = ckbHabilitaReset->isChecked();
    return v;
}

void TFColAut::fillListBox(int n)
{
    QListWidget *list = m_lists[size_t(n - 1)];
    list->clear();
    const auto names = groupNames(m_ctx.machines, m_values.shifts[size_t(n - 1)].addresses);
    if (names)
        list->addItems(*names);
    else
        m_ctx.prompts.message(QStringLiteral("Problema desconhecido carregando ListBoxT. E043"));
}

void TFColAut::saveSelectionClick(int n)
{
    // Only the column's text and addresses are copied back into m_values, so the other values stay
    // as loaded until values() is read again.
    runCommand(m_ctx, [&] {
        m_lists[size_t(n - 1)]->clear();
        ColAutValues v = values();
        saveShiftSelection(m_ctx.prompts, n, v, m_mainSelection());
        m_values.shifts[size_t(n - 1)].text = v.shifts[size_t(n - 1)].text;
        m_values.shifts[size_t(n - 1)].addresses = v.shifts[size_t(n - 1)].addresses;
        fillListBox(n);
    });
}

void TFColAut::collectShift(int n)
{
    // One command of its own, so a port failing in one shift's run leaves the next shift due to run.
    runCommand(m_ctx, [&] {
        // The addresses come from m_values, which is the last saved selection, not from what the
        // list widget shows.
        store::CollectShift(m_ctx, m_collector, m_values.shifts[size_t(n - 1)].addresses, m_mainSelection,
                            ckbHabilitaReset->isChecked());
    });
}

void TFColAut::shiftBoxChange()
{
    bool any = false;
    for (const QCheckBox *box : m_enabled)
        any = any || box->isChecked();
    setTimerRunning(any);
}

void TFColAut::setTimerRunning(bool on)
{
    // Starting only from inactive keeps a second checked box from moving m_previousTick forward
    // and skipping times already under way.
    if (on && !Timer1->isActive()) {
        // Times that passed before the timer runs are not caught up.
        m_previousTick = m_ctx.clock.now();
        Timer1->start();
    } else if (!on) {
        Timer1->stop();
        // The invalid m_previousTick left after stopping is replaced when the timer starts again.
        m_previousTick = QDateTime();
        Label12->setText(QStringLiteral("Desativada"));
        paintLamp(false);
    }
}

// The next-collection box is the starting point, and an empty one starts from midnight. The P1
// start box (m_edits[4]) must also hold a valid time even though its value is not used here.
// `quiet` suppresses the messages when it is called from the P1 box being switched on.
void TFColAut::computeNext(bool quiet)
{
    if (m_edits[5]->text() == ZeroTime) {
        if (!quiet)
            m_ctx.prompts.message(QStringLiteral("Periodo nao pode ser zero. W058"));
        return;
    }
    const QString nextText = m_edits[6]->text();
    const auto from = nextText.isEmpty() ? std::optional(QTime(0, 0)) : store::timeOfDay(nextText);
    const auto period = store::timeOfDay(m_edits[5]->text());
    if (!from || !period || !store::timeOfDay(m_edits[4]->text())) {
        if (!quiet)
            m_ctx.prompts.message(QStringLiteral("Horario fora da faixa de 0 a 23 h. W059"));
        return;
    }
    if (*period == QTime(0, 0)) { // "0:00:00" is no period either
        if (!quiet)
            m_ctx.prompts.message(QStringLiteral("Periodo nao pode ser zero. W058"));
        return;
    }
    // Without a valid end P1 never collects; its schedule then only turns over at midnight.
    const QTime end = store::timeOfDay(m_edits[7]->text()).value_or(QTime(23, 59, 59, 999));
    m_edits[6]->setText(store::timeText(store::nextPeriodCollection(*from, *period, end, m_ctx.clock.now())));
}

// Once the period box holds a full non-zero time, such as "00:15:00", the next box is reset to
// "00:00:00" and focused. computeNext then runs from midnight when the period box loses focus.
void TFColAut::Edit6KeyUp()
{
    const QString text = m_edits[5]->text();
    if (text != ZeroTime && text.size() == 8) {
        m_edits[6]->setText(ZeroTime);
        m_edits[6]->setFocus();
    }
}

void TFColAut::Timer1Timer()
{
    const QDateTime now = m_ctx.clock.now();
    Label12->setText(QStringLiteral("Ativada"));
    paintLamp(!m_lampLit);
    store::AutoSchedule schedule;
    for (int i = 0; i < store::ShiftCount; ++i) {
        schedule.enabled[size_t(i)] = m_enabled[size_t(i)]->isChecked();
        // Only the shift columns before store::PeriodShift get fixed times; P1 is driven by the
        // next and end boxes.
        if (i < store::PeriodShift - 1)
            schedule.times[size_t(i)] = store::timeOfDay(m_edits[size_t(i)]->text());
    }
    schedule.next = store::timeOfDay(m_edits[6]->text());
    schedule.end = store::timeOfDay(m_edits[7]->text());
    // Looking at the whole span since the last tick means a late tick still catches times that
    // fell in between. m_previousTick moves to now only after that.
    const store::DueWork work = store::dueWork(m_previousTick, now, schedule);
    m_previousTick = now;
    for (const int n : work.shifts)
        collectShift(n);
    if (work.reschedulePeriod)
        computeNext(false);
}

void TFColAut::paintLamp(bool lit)
{
    m_lampLit = lit;
    QPalette palette = Shape1->palette();
    palette.setColor(QPalette::Window, lit ? LampLit : LampDark);
    Shape1->setPalette(palette);
}

bool TFColAut::event(QEvent *event)
{
    // The enable switches are saved from the screen each time the window is deactivated, not only
    // when it closes.
    if (event->type() == QEvent::WindowDeactivate)
        saveShiftSwitches(m_ctx.prompts, values());
    return QWidget::event(event);
}

} // namespace app
