/*
 * Builds the tab that reads and writes one device parameter item at a time. Clicking an item runs
 * itemView, which maps the item to an ItemView that says which groups show, which captions change
 * and whether the boxes go back to zero; showView applies that view. form() gathers every box and
 * radio set into a devlink::ParameterForm, and showForm puts one back. "Escrever" sends form();
 * "Leitura" fills a form from the device and shows it. The radio sets map to devlink enum values
 * by position through Kinds, Periods, Limits and Targets, so those arrays must keep the order of
 * the button tables.
 */
#include "app/tabs/leresc.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

// What picking an item shows. Texts that are nothing stay as they were.
struct ItemView {
    bool value = false;         // TEdInteiros
    bool minutesSeconds = false; // TEdMin and TedSeg
    bool localTime = false;     // gbHorarioRst
    bool configReset = false;   // grbConfig24h
    bool longGroup = false;     // gpbTempoLongo
    bool longChoices = false;   // "Selecao Reset >24h" and "Periodo Reset" enabled
    bool longLimit = false;     // "Valor Limite" enabled
    bool uncheckLimits = false; // both "Valor Limite" buttons unchecked
    // Honoured only when showItem is called with reset true, that is after a click on an item,
    // never from showForm.
    bool reset = false;         // the six boxes back to "0" and "00"
    // An empty caption leaves the title of the previous item in place; for example, Config24h sets
    // no caption.
    std::optional<QString> caption;      // grbValorHorCont
    std::optional<QString> unit;         // Label31
    std::optional<QString> localCaption; // gbHorarioRst
};

namespace {

using devlink::ParamItem;

// Which group boxes, captions and unit picking `item` shows.
ItemView itemView(ParamItem item)
{
    // Every flag starts false, so an item hides every group its case does not name. The optional
    // texts start empty and leave the shown texts untouched.
    ItemView v;
    // An item with hours, minutes and seconds. A null unit keeps Label31 as it was, so HEnergizado
    // shows the unit of the item picked before it.
    const auto hourMeter = [&](const char *caption, const char *unit) {
        v.value = v.minutesSeconds = v.reset = true;
        v.caption = QLatin1String(caption);
        if (unit)
            v.unit = QLatin1String(unit);
    };
    // A plain number with no minutes and seconds boxes.
    const auto value = [&](const char *caption, const char *unit) {
        v.value = v.reset = true;
        v.caption = QLatin1String(caption);
        v.unit = QLatin1String(unit);
    };
    // Shows only the local-time group. HabilitaReset and DesabilitaReset pass false, so a time
    // typed in before picking them is kept.
    const auto local = [&](const char *caption, bool reset) {
        v.localTime = true;
        v.reset = reset;
        v.localCaption = QLatin1String(caption);
    };
    // There is no default: an id outside the enum leaves every flag false, and every group is
    // hidden.
    switch (item) {
    case ParamItem::HTrabalhado: hourMeter("Tempo Trabalhado", "Hora"); break;
    case ParamItem::HParado: hourMeter("Tempo Parado Parcial", "Hora"); break;
    case ParamItem::HEnergizado: hourMeter("Tempo Energizado", nullptr); break;
    case ParamItem::HTotalizador: hourMeter("Totalizador do Horimetro", "Hor"); break;
    case ParamItem::HorimPeriodoLongo:
        value("Horimetro Periodo Longo", "Hor");
        // Both "Valor Limite" buttons are cleared, so form() then reports no limit until one is
        // picked again.
        v.uncheckLimits = true;
        break;
    case ParamItem::Contador: value("Contador Parcial Pulso", "Pulsos"); break;
    case ParamItem::ContadorTotalizador: value("Contador Totalizador Pulso", "Pulsos"); break;
    case ParamItem::ContadorPeriodoLongo:
        value("Pulso Periodo Longo", "Pulsos");
        v.uncheckLimits = true;
        break;
    case ParamItem::LimContador: value("Valor Limite Pulsos", "Pulsos"); break;
    case ParamItem::LimiteHorimetro: local("Limite Horimetro", true); break;
    case ParamItem::LimitePeriodo: local("Limite Periodo", true); break;
    // Shows only the target buttons; reset still zeroes the boxes, even though they are hidden.
    case ParamItem::Config24h: v.configReset = v.reset = true; break;
    case ParamItem::HabilitaReset:
    case ParamItem::DesabilitaReset: local("Reset Hora Local", false); break;
    case ParamItem::LeituraHoraLocal: local("Reset Hora Local", true); break;
    // The kind and period sets are enabled, but the limit set is not.
    case ParamItem::ConfigPeriodoLongo: v.longGroup = v.longChoices = true; break;
    // No reset and no caption are set. The value group keeps its texts until a limit button sets
    // them through limitView.
    case ParamItem::LimiteLongo: v.longGroup = v.longLimit = v.value = true; break;
    }
    return v;
}

// What picking a "Valor Limite" button shows: the value box, its caption and unit; nothing is reset.
ItemView limitView(devlink::LongLimit limit)
{
    // Starts from LimiteLongo's view, so longGroup, longLimit and value stay on and longChoices
    // stays off; only caption and unit are added. Pulsos gives "Limite Pulsos" with the unit
    // "Pulso".
    ItemView v = itemView(ParamItem::LimiteLongo);
    v.caption = limit == devlink::LongLimit::Horimetro ? QStringLiteral("Limite Horimetro") : QStringLiteral("Limite Pulsos");
    v.unit = limit == devlink::LongLimit::Horimetro ? QStringLiteral("Horas") : QStringLiteral("Pulso");
    return v;
}

// Row i is the item whose ParamItem value is i. The constructor gives button i the id i, and the
// click handler casts the id back, so the rows must follow the enum order.
const char *const ItemButtons[devlink::ParamItemCount][2] = {
    {"RBtHTrabalhado", "Tempo Trabalhado Parc."},
    {"RbtHParado", "Tempo Parado"},
    {"RbtHEnergizado", "Tempo Energizado"},
    {"RbtHTotalizador", "Totalizador Horimetro"},
    {"RbtHorimPeriodoLongo", "Horimetro Periodo >24 h"},
    {"RbtContador", "Contador Parcial"},
    {"RbtContadorTotalizador", "Contador Totalizador"},
    {"RbtContadorPeriodoLongo", "Contador Periodo > 24 h"},
    {"RbtLimContador", "Limite Contador"},
    {"RbtLimiteHorimetro", "Limite Horimetro"},
    {"RdbtLimitePeriodo", "Reset por Periodo < 24h"},
    {"rbtConfig24h", "Config. Rst. <24 h ou = 24 h"},
    {"RbtHabilitaReset", "Habilita Rst H.Local = 24h"},
    {"RbtDesabilitaReset", "Desabilita Rst H.Local = 24 h"},
    {"RbtLeituraHoraLocal", "Ler Reset H.Local = 24 h"},
    {"rbtConfigPeriodoLongo", "Config. Rst Periodo > 24h"},
    {"rdbLimiteLongo", "Limite Periodo > 24 h"},
};

// Makes one button per row (object name, then caption) and stacks them in a new layout of box.
// Sibling radio buttons are auto-exclusive by default in Qt, so each box holds one choice. The
// returned array keeps the row order that the value arrays are indexed by.
template <size_t N>
std::array<QRadioButton *, N> radioGroup(QGroupBox *box, const char *const (&buttons)[N][2])
{
    std::array<QRadioButton *, N> out;
    auto *layout = new QVBoxLayout(box);
    for (size_t i = 0; i < N; ++i) {
        out[i] = named<QRadioButton>(QLatin1String(buttons[i][0]), QLatin1String(buttons[i][1]));
        // As wide as its caption: a click beside the caption does not pick it.
        layout->addWidget(out[i], 0, Qt::AlignLeft);
    }
    return out;
}

// Checks the button of `index`, or none.
template <size_t N>
void check(const std::array<QRadioButton *, N> &buttons, std::optional<size_t> index)
{
    // `index == i` compares an optional with a size_t. nullopt matches no i, so every checked
    // button is cleared.
    for (size_t i = 0; i < N; ++i) {
        if (index == i) {
            buttons[i]->setChecked(true);
        } else if (buttons[i]->isChecked()) {
            // A lone checked button of an exclusive set can only be unchecked outside the set.
            buttons[i]->setAutoExclusive(false);
            buttons[i]->setChecked(false);
            buttons[i]->setAutoExclusive(true);
        }
    }
}

template <size_t N>
std::optional<size_t> checkedIndex(const std::array<QRadioButton *, N> &buttons)
{
    // Returns the first checked button. With auto-exclusive siblings there is at most one.
    for (size_t i = 0; i < N; ++i)
        if (buttons[i]->isChecked())
            return i;
    return std::nullopt;
}

// Position i in each array is the value of button i in the matching set. For example, checking
// rdbPulsoTLongo (row 2) gives LongKind::Pulsos.
constexpr devlink::LongKind Kinds[] = {devlink::LongKind::Desabilitado, devlink::LongKind::Horimetro,
                                       devlink::LongKind::Pulsos, devlink::LongKind::HorimPulso};
constexpr devlink::LongPeriod Periods[] = {devlink::LongPeriod::Semanal, devlink::LongPeriod::Mensal,
                                           devlink::LongPeriod::Anual};
constexpr devlink::LongLimit Limits[] = {devlink::LongLimit::Horimetro, devlink::LongLimit::Pulsos};
constexpr devlink::ResetTarget Targets[] = {devlink::ResetTarget::HorRst, devlink::ResetTarget::ContadorRst,
                                            devlink::ResetTarget::Wdt, devlink::ResetTarget::LimHorimContador};

template <typename T, size_t N>
std::optional<size_t> indexOf(const T (&values)[N], std::optional<T> value)
{
    // An empty value skips the loop and gives nullopt, as does a value missing from the array;
    // check() then clears the whole set.
    for (size_t i = 0; value && i < N; ++i)
        if (values[i] == *value)
            return i;
    return std::nullopt;
}

template <typename T, size_t N>
std::optional<T> valueAt(const T (&values)[N], std::optional<size_t> index)
{
    // The index comes from checkedIndex over the same number of buttons, so it is below N.
    return index ? std::optional(values[*index]) : std::nullopt;
}

void showText(QLineEdit *box, const QString &text)
{
    // Skipping setText for equal text keeps the box's cursor and selection where they were.
    if (box->text() != text)
        box->setText(text);
}

} // namespace

LerEscTab::LerEscTab(FormParts &parts) : TabPage(parts, QStringLiteral("TabLer_Esc"))
{
    auto *RGrpParametros = named<QGroupBox>(QStringLiteral("RGrpParametros"), QStringLiteral("Dados Horimetro"));
    auto *itemsLayout = new QGridLayout(RGrpParametros);
    m_items = new QButtonGroup(this);
    // Button i gets the id i. The grid fills six rows per column, top to bottom, so item 7 goes to
    // row 1, column 1.
    for (int i = 0; i < devlink::ParamItemCount; ++i) {
        auto *b = named<QRadioButton>(QLatin1String(ItemButtons[i][0]), QLatin1String(ItemButtons[i][1]));
        m_items->addButton(b, i);
        itemsLayout->addWidget(b, i % 6, i / 6, Qt::AlignLeft);
    }
    // idClicked follows user clicks, so boxes are reset only on a real pick. showForm checks
    // buttons through setChecked and calls showItem itself with reset false.
    connect(m_items, &QButtonGroup::idClicked, this, [this](int id) { showItem(ParamItem(id), true); });

    // Two-digit boxes take two digits as typed, yet show in full what a read puts in them.
    const auto box = [this](const char *name, const QString &text, const QString &pattern) {
        auto *edit = named<QLineEdit>(QLatin1String(name), text);
        // The validator takes edit as its parent and is deleted with it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
        return edit;
    };
    const QString twoDigits = QStringLiteral("\\d{0,2}");
    // The value box accepts any run of digits with no length cap; the other five accept at most
    // two digits.
    TEdInteiros = box("TEdInteiros", QStringLiteral("0"), QStringLiteral("\\d*"));
    TEdMin = box("TEdMin", QStringLiteral("00"), twoDigits);
    TedSeg = box("TedSeg", QStringLiteral("00"), twoDigits);
    TedRstHorLocal = box("TedRstHorLocal", QStringLiteral("00"), twoDigits);
    TedRstMinLocal = box("TedRstMinLocal", QStringLiteral("00"), twoDigits);
    TedRstSegLocal = box("TedRstSegLocal", QStringLiteral("00"), twoDigits);
    const std::pair<QLineEdit *, devlink::LocalField> localBoxes[] = {{TedRstHorLocal, devlink::LocalField::Hour},
                                                                      {TedRstMinLocal, devlink::LocalField::Minute},
                                                                      {TedRstSegLocal, devlink::LocalField::Second}};
    // Each local-time box checks its text on every change, and the field tells localTimeWarning
    // whether it is the hour, minute or second. Text put in by showForm is checked too.
    for (const auto &[edit, field] : localBoxes)
        connect(edit, &QLineEdit::textChanged, this, [this, field = field](const QString &text) {
            if (const auto warning = devlink::localTimeWarning(field, text))
                m_ctx.prompts.message(*warning);
        });

    grbValorHorCont = named<QGroupBox>(QStringLiteral("grbValorHorCont"), QStringLiteral("Tempo Trabalhado"));
    Label31 = named<QLabel>(QStringLiteral("Label31"), QStringLiteral("Hora"));
    auto *valueLayout = new QGridLayout(grbValorHorCont);
    valueLayout->addWidget(TEdInteiros, 0, 0, 1, 2);
    valueLayout->addWidget(Label31, 0, 2);
    valueLayout->addWidget(TEdMin, 1, 0);
    valueLayout->addWidget(TedSeg, 1, 1);

    gbHorarioRst = named<QGroupBox>(QStringLiteral("gbHorarioRst"), QStringLiteral("Reset Hora Local"));
    auto *localLayout = new QHBoxLayout(gbHorarioRst);
    for (auto *edit : {TedRstHorLocal, TedRstMinLocal, TedRstSegLocal})
        localLayout->addWidget(edit);

    grbConfig24h = named<QGroupBox>(QStringLiteral("grbConfig24h"), QStringLiteral("Config Reset"));
    const char *const targets[4][2] = {{"RdBtHorRst", "rstHorimetro/rele"},
                                       {"RdBtContadorRst", "rstContador/rele"},
                                       {"RdBtWdt", "Wdt / rele"},
                                       {"RdbtLimHorimContador", "rstHor/Cont/rele"}};
    // Row order here is the order of Targets.
    m_targets = radioGroup(grbConfig24h, targets);

    gpbTempoLongo = named<QGroupBox>(QStringLiteral("gpbTempoLongo"), QStringLiteral("Periodo > 24 h"));
    m_longChoices[0] = new QGroupBox(QStringLiteral("Selecao Reset >24h"));
    const char *const kinds[4][2] = {{"rdbDesabilitaTLongo", "Desabilitado"},
                                     {"rdbHorimTLongo", "Horimetro"},
                                     {"rdbPulsoTLongo", "Pulsos"},
                                     {"rdbHorPulsoTLongo", "Horim+Pulso"}};
    m_kinds = radioGroup(m_longChoices[0], kinds);
    m_longChoices[1] = new QGroupBox(QStringLiteral("Periodo Reset"));
    const char *const periods[3][2] = {
        {"rdbSemanalTlongo", "Semanal"}, {"rdbMensalTlongo", "Mensal"}, {"rdbAnualTLongo", "Anual"}};
    m_periods = radioGroup(m_longChoices[1], periods);
    m_longLimit = new QGroupBox(QStringLiteral("Valor Limite"));
    const char *const limits[2][2] = {{"rbtLimHorLongo", "Lim. Horimetro"}, {"rbtLimPulsoLongo", "Lim. Pulsos"}};
    m_limits = radioGroup(m_longLimit, limits);
    // Uses clicked rather than toggled, so unchecking through check() does not change the value
    // group's caption.
    for (size_t i = 0; i < m_limits.size(); ++i)
        connect(m_limits[i], &QRadioButton::clicked, this, [this, i] { showView(limitView(Limits[i])); });
    auto *longLayout = new QHBoxLayout(gpbTempoLongo);
    longLayout->addWidget(m_longChoices[0]);
    longLayout->addWidget(m_longChoices[1]);
    longLayout->addWidget(m_longLimit);
    // Only the value group starts visible. Its starting "Tempo Trabalhado" and "Hora" are those of
    // HTrabalhado, although no item is checked yet.
    gpbTempoLongo->hide();
    gbHorarioRst->hide();
    grbConfig24h->hide();

    auto *Button2 = named<QPushButton>(QStringLiteral("Button2"), QStringLiteral("Escrever"));
    connect(Button2, &QPushButton::clicked, this, &LerEscTab::Button2Click);
    auto *Button3 = named<QPushButton>(QStringLiteral("Button3"), QStringLiteral("Leitura"));
    connect(Button3, &QPushButton::clicked, this, &LerEscTab::Button3Click);

    // An item shows the value group, one of the other three, or both. The three share one place that
    // keeps the room of the largest, and the value group is as wide as its widest caption: choosing an
    // item neither squeezes the tab nor resizes the window.
    auto *shared = new QGridLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{gbHorarioRst, grbConfig24h, gpbTempoLongo}) {
        QSizePolicy policy = w->sizePolicy();
        // Each hidden group keeps its room in the shared cell, so the cell stays as large as the
        // largest of the three.
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        shared->addWidget(w, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    const QString valueTitle = grbValorHorCont->title(), valueUnit = Label31->text();
    int valueWidth = 0;
    // Tries every caption and unit any item or limit button can set and keeps the widest minimum
    // width. An empty text falls back to the starting text, which is what showView would leave.
    const auto measure = [&](const ItemView &view) {
        grbValorHorCont->setTitle(view.caption.value_or(valueTitle));
        Label31->setText(view.unit.value_or(valueUnit));
        valueWidth = std::max(valueWidth, grbValorHorCont->minimumSizeHint().width());
    };
    for (int i = 0; i < devlink::ParamItemCount; ++i)
        measure(itemView(ParamItem(i)));
    for (const devlink::LongLimit limit : Limits)
        measure(limitView(limit));
    // The starting texts are put back after measuring.
    grbValorHorCont->setTitle(valueTitle);
    Label31->setText(valueUnit);
    // With the width fixed at the widest case, changing items does not resize the value group.
    grbValorHorCont->setMinimumWidth(valueWidth);
    auto *edit = new QHBoxLayout;
    edit->addWidget(grbValorHorCont, 0, Qt::AlignTop);
    edit->addLayout(shared);
    edit->addStretch(1);
    auto *Label36 = named<QLabel>(QStringLiteral("Label36"), QStringLiteral("Limites e Reset"));
    auto *commands = new QHBoxLayout;
    commands->addWidget(Label36);
    commands->addStretch(1);
    commands->addWidget(Button2);
    commands->addWidget(Button3);
    auto *page = new QVBoxLayout(this);
    page->addWidget(RGrpParametros);
    page->addLayout(commands);
    page->addLayout(edit);
    page->addStretch(1);

    const char *const hints[][2] = {
        {"TEdMin", "O display do servo pode estar configurado para 1/100 h \r\ne nao em minutos. Os valores sao "
                   "iguais em escalas diferentes."},
        {"RbtHTotalizador", "Total acumulado por todas as tomadas pelo\r\nhorimetro parcial. Normalmente nao se "
                            "reseta."},
        {"RbtHorimPeriodoLongo", "Apresenta o tempo trabalhado(horimetro)\r\n para periodo longo seman, mes ou ano."},
        {"RbtContadorTotalizador", "Totalizador de pulsos. Total de todos os parciais\r\nresetados. Normalmente nao "
                                   "se reseta."},
        {"RbtContadorPeriodoLongo", "Apresenta a quantidade de pulsos acumulado \r\npara periodos longos, semana , "
                                    "mes ou ano."},
        {"Label36", "Apos entrar com valores para os Limites,\r\nentre na aba \"Configurar\" e selecione "
                    "onde\r\nesses Limites vão atuar em \"Determinador\"."},
        {"RbtLimContador", "Limite contador de pulsos para fechar os \r\ncontatos NA do rele, abre contatos "
                           "NF.\r\nDeixe em zero para desabilitar."},
        {"RbtLimiteHorimetro", "Limite para o tempo de trabalho do horimetro\r\nparcial a fim de fechar os contatos "
                               "NA do rele.\r\nDeixar com zero para desabilitar."},
        {"RdbtLimitePeriodo", "Use para periodos(tempo em h:m:s e nao hora local) menores\r\nque 24h para abrir "
                              "contatos NA do rele e reinicializar contadores / horimetro.\r\nDeixe em zero para "
                              "desabilitar."},
        {"RbtHabilitaReset", "Entre com o horário(hora local) que vai abrir os contatos\r\nNA do rele e "
                             "reinicializar contagem, periodo de 24 h.\r\nEntre com o horário em \"Reset Hora "
                             "Local\" clique\r\nem \"Executar\"."},
        {"RbtDesabilitaReset", "Marque para desabilitar o Reset pela hora local.\r\nClique em \"Executar\"."},
        {"RbtLeituraHoraLocal", "Marque para ler a hora local para abrir o \r\ncontato NA do rele e clique no botão "
                                "\"executar\""},
        {"gbHorarioRst", "Versão acima de V 3.2+\r\nRele abre contatos NA pela hora local programada"},
        {"rbtLimPulsoLongo", "Quantidade de Pulsos limite. Ao atingir esse\r\nvalor fecha contato NA do rele e abre "
                             "NF.\r\nO reset automatico se dara pelo periodo selecionado."},
        {"rbtLimHorLongo", "Tempo em horas para limitar atuação. Rele\r\nfecha contato NA abre NF. O reset ocorrera "
                           "no\r\nperiodo selecionado (semana, mes ou ano)."},
        {"RdBtHorRst", "Ao atingir valor do Determinador fecha\r\nrele e reinicializa contagem do horimetro."},
        {"RdBtContadorRst", "Ao atingir valor do Determinador fecha rele\r\ne reinicializa Contador de Eventos"},
        {"RdBtWdt", "Rele fecha com falha na entrada do Horímetro\r\nou Contador de Eventos"},
        {"RdbtLimHorimContador", "Configurado para contador de pulsos e  tempo do horimetro.\r\nAciona contatos NA do "
                                 "rele ao atingir o limite programado.\r\nAo atingir hora local para reset, "
                                 "reinicializa as variaveis."},
    };
    // Hints are found by object name among this tab's children, so each name must be one given
    // through named() above. fromUtf8 keeps the accented letters some hints contain.
    for (const auto &[name, hint] : hints)
        findChild<QWidget *>(QLatin1String(name))->setToolTip(QString::fromUtf8(hint));
}

void LerEscTab::showView(const ItemView &view)
{
    // Visibility and the enabled state follow the view every time. Texts change only where the
    // view carries one.
    grbValorHorCont->setVisible(view.value);
    TEdMin->setVisible(view.minutesSeconds);
    TedSeg->setVisible(view.minutesSeconds);
    gbHorarioRst->setVisible(view.localTime);
    grbConfig24h->setVisible(view.configReset);
    gpbTempoLongo->setVisible(view.longGroup);
    m_longChoices[0]->setEnabled(view.longChoices);
    m_longChoices[1]->setEnabled(view.longChoices);
    m_longLimit->setEnabled(view.longLimit);
    // Limit buttons are only ever cleared here, never checked.
    if (view.uncheckLimits)
        check(m_limits, std::nullopt);
    if (view.caption)
        grbValorHorCont->setTitle(*view.caption);
    if (view.unit)
        Label31->setText(*view.unit);
    if (view.localCaption)
        gbHorarioRst->setTitle(*view.localCaption);
}

void LerEscTab::showItem(ParamItem item, bool reset)
{
    const ItemView view = itemView(item);
    showView(view);
    // The reset goes through a full form: resetBoxes changes what it needs, then showForm writes
    // every box and radio set back.
    if (reset && view.reset) {
        devlink::ParameterForm f = form();
        devlink::resetBoxes(f);
        showForm(f);
    }
}

devlink::ParameterForm LerEscTab::form() const
{
    devlink::ParameterForm f;
    // checkedId is -1 with no item picked, and the item then stays empty.
    if (m_items->checkedId() >= 0)
        f.item = ParamItem(m_items->checkedId());
    f.value = TEdInteiros->text();
    f.minutes = TEdMin->text();
    f.seconds = TedSeg->text();
    f.hour = TedRstHorLocal->text();
    f.minute = TedRstMinLocal->text();
    f.second = TedRstSegLocal->text();
    // Each choice is empty when no button of its set is checked.
    f.kind = valueAt(Kinds, checkedIndex(m_kinds));
    f.period = valueAt(Periods, checkedIndex(m_periods));
    f.limit = valueAt(Limits, checkedIndex(m_limits));
    f.target = valueAt(Targets, checkedIndex(m_targets));
    return f;
}

void LerEscTab::showForm(const devlink::ParameterForm &f)
{
    // The item button changes only when it differs. showItem gets reset false, so a read does not
    // zero the values it is about to show.
    if (f.item && m_items->checkedId() != int(*f.item)) {
        m_items->button(int(*f.item))->setChecked(true);
        showItem(*f.item, false);
    }
    showText(TEdInteiros, f.value);
    showText(TEdMin, f.minutes);
    showText(TedSeg, f.seconds);
    showText(TedRstHorLocal, f.hour);
    showText(TedRstMinLocal, f.minute);
    showText(TedRstSegLocal, f.second);
    // An empty field clears its whole radio set.
    check(m_kinds, indexOf(Kinds, f.kind));
    check(m_periods, indexOf(Periods, f.period));
    check(m_limits, indexOf(Limits, f.limit));
    check(m_targets, indexOf(Targets, f.target));
}

void LerEscTab::Button2Click()
{
    // Sends what the boxes hold at the moment of the click.
    command([this] { devlink::WriteParameter(m_ctx, form()); });
}

void LerEscTab::Button3Click()
{
    command([this] {
        // ReadParameter gets the current form, item and choices included, and the form it leaves
        // is shown.
        devlink::ParameterForm f = form();
        devlink::ReadParameter(m_ctx, f);
        showForm(f);
    });
}

} // namespace app
