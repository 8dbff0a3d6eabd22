/*
 * Builds the "Parcial" page: a pieces-counter box with buttons that read or preset the device's
 * counter, three hour-meter boxes with the reset date, two on/off totals, and an option for
 * hundredths of an hour. The hour meters are not filled by the button that reads them.
 * ShowHourMeters reports through the shared analysis::Maintenance object, and the page's slots
 * connected to its hourMetersShown and resetDateShown signals fill the boxes. Any command that
 * reads the meters therefore updates this page the same way.
 */
#include "app/tabs/parcial.h"

#include "analysis/hourmeters.h"
#include "link/devicecommands.h"
#include "link/localtext.h"
#include "store/rowwriter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

// Every member that showHourMeters and the reset-date slot use is assigned here before the signals
// are connected at the end, so no signal can reach a box that does not exist yet.
ParcialTab::ParcialTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabParcial"))
{
    auto *Edit5 = named<QLineEdit>(QStringLiteral("Edit5"), QStringLiteral("Pecas"));
    // The first callback shows the count the device reports. The second gets the operator's typed
    // answer and keeps its text only when its whole flag is set; otherwise the box is emptied.
    auto *Button16 = commandButton(
        QStringLiteral("Button16"), QStringLiteral("Alterar Pcs"), QStringLiteral("Use para zerar ou alterar."),
        [this, Edit5] {
            devlink::PresetPiecesCounter(
                m_ctx, [Edit5](quint32 count) { Edit5->setText(QString::number(count)); },
                [Edit5](const devlink::TypedCount &answer) { Edit5->setText(answer.whole ? answer.text : QString()); });
        });
    auto *btAtualizaPecas = commandButton(QStringLiteral("btAtualizaPecas"), QStringLiteral("Atualizar"), QString(),
                                          [this, Edit5] {
                                              // The box changes only when the command actually
                                              // asked the device. An asked read with no count
                                              // empties it, and a read that did not ask leaves the
                                              // previous number in place.
                                              const devlink::PiecesCount read = devlink::UpdatePiecesCount(m_ctx);
                                              if (read.asked)
                                                  Edit5->setText(read.count ? QString::number(*read.count) : QString());
                                          });
    auto *pecas = named<QGroupBox>(QStringLiteral("GroupBoxPecas"), QStringLiteral("Contador Pecas"));
    auto *pecasLayout = new QGridLayout(pecas);
    pecasLayout->addWidget(Edit5, 0, 0, 1, 2);
    pecasLayout->addWidget(btAtualizaPecas, 1, 0);
    pecasLayout->addWidget(Button16, 1, 1);

    // The result does not come back through this call. Maintenance emits hourMetersShown, which
    // reaches showHourMeters through the connection at the end of the constructor.
    auto *btLeHorim = commandButton(QStringLiteral("btLeHorim"), QStringLiteral("Horimetro"),
                                    QStringLiteral("Apresenta os tempos trabalhados\r\ndesde a data e hora da partida."),
                                    [this] { analysis::ShowHourMeters(m_ctx, m_parts.maintenance, m_parts.geral); });
    auto *times = new QGridLayout;
    // Each row holds the line-edit name, the label name and the caption. The loop keeps one index
    // for m_captions and m_times, so index 0 is worked, 1 stopped and 2 energized, the order
    // showHourMeters writes them in.
    const char *boxes[][3] = {{"teTempoTrab", "Label10", "H:M:S trabalho"},
                              {"teTempoParado", "Label11", "H:M:S Parado"},
                              {"teTempoEnergizado", "Label12", "H:M:S Energizado"}};
    for (int i = 0; i < 3; ++i) {
        m_captions[i] = named<QLabel>(QLatin1String(boxes[i][1]), QLatin1String(boxes[i][2]));
        times->addWidget(m_captions[i], i, 0);
        m_times[i] = named<QLineEdit>(QLatin1String(boxes[i][0]), QStringLiteral("00:00:00"));
        m_times[i]->setReadOnly(true);
        times->addWidget(m_times[i], i, 1);
    }
    m_resetDate = named<QLineEdit>(QStringLiteral("teData"), QStringLiteral("data"));
    m_resetDate->setReadOnly(true);
    m_resetDate->setToolTip(QStringLiteral("Data e Hora que foi reinicializado \r\ninformada pelo computador pessoal."));
    times->addWidget(new QLabel(QStringLiteral("partida")), 3, 0);
    times->addWidget(m_resetDate, 3, 1);

    auto *onOff = named<QGroupBox>(QStringLiteral("GroupBoxOnOff"), QStringLiteral("Horimetro on/off"));
    auto *onOffLayout = new QGridLayout(onOff);
    onOffLayout->addWidget(named<QLabel>(QStringLiteral("Label13"), QStringLiteral("Hon")), 0, 0);
    m_totals[0] = named<QLineEdit>(QStringLiteral("Edit9"));
    onOffLayout->addWidget(m_totals[0], 1, 0);
    onOffLayout->addWidget(named<QLabel>(QStringLiteral("Label14"), QStringLiteral("Energizado")), 0, 1);
    m_totals[1] = named<QLineEdit>(QStringLiteral("Edit10"));
    onOffLayout->addWidget(m_totals[1], 1, 1);

    // The choice is stored under HorCentesimal as soon as it is pressed and copied into
    // m_ctx.options.hCentesimal.
    auto *ckbHCentesimal = optionBox(QStringLiteral("ckbHCentesimal"), QStringLiteral("1/100 h"),
                                     QStringLiteral("HorCentesimal"), &m_ctx.options.hCentesimal);
    auto *grid = new QGridLayout(this);
    grid->addWidget(pecas, 0, 0);
    grid->addWidget(onOff, 0, 1);
    grid->addLayout(times, 1, 0);
    grid->addWidget(btLeHorim, 1, 1, Qt::AlignTop);
    grid->addWidget(ckbHCentesimal, 2, 1);
    // Row 3 is left empty and takes all extra height, which keeps the boxes at the top of the
    // page.
    grid->setRowStretch(3, 1);

    // Whichever command read the hour meters (this tab's button, a collection, a reset elsewhere).
    connect(&m_parts.maintenance, &analysis::Maintenance::hourMetersShown, this, &ParcialTab::showHourMeters);
    // A date that is not valid empties the box instead of showing text for an invalid date.
    connect(&m_parts.maintenance, &analysis::Maintenance::resetDateShown, this,
            [this](const QDateTime &date) { m_resetDate->setText(date.isValid() ? devlink::dateTimeText(date) : QString()); });
}

// With no readings, only the three time boxes go back to "00:00:00"; the captions and the two
// totals keep their last values. With readings, `hundredths` picks both the caption prefix ("1/100
// Trabalho" or "H:M:S Trabalho") and the format hourMeterText uses.
void ParcialTab::showHourMeters(const std::optional<devlink::Readings> &readings, bool hundredths)
{
    if (!readings) {
        for (QLineEdit *box : m_times)
            box->setText(QStringLiteral("00:00:00"));
        return;
    }
    const QString captions[] = {QStringLiteral("Trabalho"), QStringLiteral("Parado"), QStringLiteral("Energizado")};
    // These pointers run parallel to `captions` and the member arrays, so element i of all three
    // describes the same meter.
    const devlink::HourMeter *meters[] = {&readings->worked, &readings->stopped, &readings->energized};
    for (int i = 0; i < 3; ++i) {
        m_captions[i]->setText((hundredths ? QStringLiteral("1/100 ") : QStringLiteral("H:M:S ")) + captions[i]);
        m_times[i]->setText(store::hourMeterText(*meters[i], hundredths));
    }
    // The totals are shown as plain numbers and do not depend on `hundredths`.
    m_totals[0]->setText(QString::number(readings->workedShown));
    m_totals[1]->setText(QString::number(readings->energizedShown));
}

} // namespace app
