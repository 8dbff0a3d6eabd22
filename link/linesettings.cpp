#include "link/linesettings.h"

#include "link/transaction.h"

namespace devlink {

LineSettings withFraming(LineSettings settings, Framing framing)
{
    settings.parity = framing == Framing::E1   ? Parity::Even
                      : framing == Framing::O1 ? Parity::Odd
                                               : Parity::None;
    settings.stopBits = framing == Framing::N2 ? 2 : 1;
    return settings;
}

std::optional<int> speedEntry(quint8 config)
{
    switch (config & 0x03) {
    case 0: return Speed9600;
    case 1: return Speed19200;
    default: return std::nullopt;
    }
}

LineSettings lineSettingsFor(LineSettings current, quint8 config)
{
    if (const auto entry = speedEntry(config))
        current.baud = *entry == Speed19200 ? 19200 : 9600;
    return withFraming(current, Framing(config & config::Framing));
}

namespace {

const QString E033 =
    QStringLiteral("Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033");

// What a command changes its own bits of: the stored value when there is one, so a start-up that
// could not read it does not overwrite it with defaults.
quint8 baseConfig(const LineState &state, const LineSettingsStore &store)
{
    return store.config().value_or(state.config);
}

void setPortName(Context &ctx, const QString &name)
{
    // An open port keeps talking through the old name; closed, the next exchange opens the new one.
    if (name != ctx.portName && ctx.line.isOpen())
        ctx.line.close();
    ctx.portName = name;
}

// Takes `config` into the file, the devices and the PC's port, in that order, so the devices hear
// it while they still listen at the old settings. Either everything changes or nothing does: the
// port must open and the file take the value before anything is sent.
bool applyConfig(Context &ctx, LineState &state, LineSettingsStore &store, quint8 config)
{
    config &= config::Valid;
    // The devices listen at the settings last stored. After a start-up that could not apply them the
    // PC is still at its defaults: the broadcast goes out at the devices' settings, or none hears it.
    const LineSettings pc = ctx.lineSettings;
    const LineSettings devices = lineSettingsFor(pc, baseConfig(state, store));
    if (devices != pc) {
        ctx.line.close(); // an open port keeps the settings it was opened with
        ctx.lineSettings = devices;
    }
    // On a failure the PC goes back to the settings it had, the port closed if they were switched.
    const auto restorePort = [&] {
        if (ctx.lineSettings != pc) {
            ctx.line.close();
            ctx.lineSettings = pc;
        }
    };
    if (!openPort(ctx)) {
        restorePort();
        ctx.prompts.message(QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E034"));
        return false;
    }
    const std::optional<quint8> stored = store.config();
    if (!store.setConfig(config)) {
        restorePort();
        ctx.prompts.message(E033);
        return false;
    }
    try {
        BroadcastLineSettings(ctx, config);
    } catch (const PortError &) {
        // Nobody heard it: the file goes back to what the devices still have.
        store.setConfig(stored.value_or(state.config));
        restorePort();
        throw;
    }
    state.config = config;
    if (const auto entry = speedEntry(config))
        state.rememberedSpeed = entry;
    ctx.lineSettings = lineSettingsFor(ctx.lineSettings, config);
    return true;
}

} // namespace

std::optional<int> RefreshPortList(Context &ctx, LineState &state, LineSettingsStore &store,
                                   const QStringList &ports)
{
    const int index = store.portIndex().value_or(state.portIndex);
    if (!store.readable() || index < 0 || index >= ports.size() || !store.setPortIndex(index)) {
        ctx.prompts.message(
            QStringLiteral("Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016"));
        ctx.prompts.message(QStringLiteral("Feche o programa e abra outra vez. W038"));
        return std::nullopt;
    }
    state.portIndex = quint8(index);
    setPortName(ctx, ports.at(index));
    ctx.info.setEdit(1, QString::number(index));
    ctx.info.setLabel(1, QStringLiteral("Indice da Porta Sel."));
    ctx.info.setEdit(2, ctx.portName);
    ctx.info.setLabel(2, QStringLiteral("Porta Selecionada"));
    return index;
}

void ChoosePort(Context &ctx, LineState &state, LineSettingsStore &store, const QStringList &ports, int index)
{
    if (index < 0 || index >= ports.size())
        return;
    state.portIndex = quint8(index);
    setPortName(ctx, ports.at(index));
    if (!store.setPortIndex(index))
        ctx.prompts.message(E033);
}

int shownSpeedEntry(const Context &ctx, const LineState &state, const LineSettingsStore &store)
{
    if (const auto stored = store.config())
        if (const auto entry = speedEntry(*stored))
            return *entry;
    return state.rememberedSpeed.value_or(ctx.lineSettings.baud == 19200 ? Speed19200 : Speed9600);
}

void ChangeSpeed(Context &ctx, LineState &state, LineSettingsStore &store, int entry)
{
    if (ctx.prompts.ask(QStringLiteral("Foi selecionado uma outra velocidade de transmissao de dados na rede. Apos "
                                       "confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar clique "
                                       "em No ou Cancel"),
                        Prompts::Buttons::YesNoCancel) != Prompts::Answer::Yes)
        return;
    if (entry != Speed9600 && entry != Speed19200) {
        ctx.prompts.message(QStringLiteral("Selecione somente 9600 ou 19200. W049"));
        return;
    }
    if (entry != state.rememberedSpeed) {
        const quint8 base = baseConfig(state, store);
        const quint8 wanted = entry == Speed19200 ? base | config::Speed : base & ~config::Speed;
        if (!applyConfig(ctx, state, store, wanted))
            return;
    }
    ctx.info.setEdit(1, QStringLiteral("Velocidade TX/RX alterada"));
    ctx.info.setLabel(1, QStringLiteral("BaudRate = "));
    ctx.info.setLabel(2, QStringLiteral("Velocidade Atual = "));
    ctx.info.setEdit(2, entry == Speed19200 ? QStringLiteral("19200") : QStringLiteral("9600"));
}

void ChangeFraming(Context &ctx, LineState &state, LineSettingsStore &store, Framing framing)
{
    if (framing != Framing::N2 &&
        ctx.prompts.ask(QStringLiteral("Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao "
                                       "reconfigurados. Para nao alterar clique em No ou Cancel"),
                        Prompts::Buttons::YesNoCancel) != Prompts::Answer::Yes)
        return;
    const quint8 base = baseConfig(state, store);
    if (!applyConfig(ctx, state, store, quint8((base & ~config::Framing) | int(framing))))
        return;
    switch (framing) {
    case Framing::N2: ctx.info.setEdit(1, QStringLiteral("Configurado sem paridade, 2 stop bits ")); break;
    case Framing::N1: ctx.info.setEdit(1, QStringLiteral("Configurado sem paridade, 1 stop bits ")); break;
    case Framing::E1: ctx.info.setEdit(1, QStringLiteral("Configurado paridade par, um stop bit")); break;
    case Framing::O1: ctx.info.setEdit(1, QStringLiteral("Configurado paridade impar, um stop bit")); break;
    }
}

void ChangeDaylightSaving(Context &ctx, LineState &state, LineSettingsStore &store)
{
    if (ctx.prompts.ask(QStringLiteral("Modificar configuracao horario de verao ?  Sera alterado em todos os Servos."),
                        Prompts::Buttons::YesNoCancel) != Prompts::Answer::Yes)
        return;
    if (!applyConfig(ctx, state, store, baseConfig(state, store) ^ config::Daylight))
        return;
    ctx.info.setEdit(1, state.config & config::Daylight
                            ? QStringLiteral("Horario de Verao Ativado. Sera modificado automaticamente.")
                            : QStringLiteral("Horario de Verao Desativado. Nao entrara no horario de verao "
                                             "automaticamente"));
}

} // namespace devlink
