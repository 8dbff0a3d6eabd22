#pragma once

#include "link/context.h"

#include <QList>
#include <optional>
#include <variant>

namespace devlink {

// The items of "Dados Horimetro", in their order on the screen.
enum class ParamItem {
    HTrabalhado,           // RBtHTrabalhado
    HParado,               // RbtHParado
    HEnergizado,           // RbtHEnergizado
    HTotalizador,          // RbtHTotalizador
    HorimPeriodoLongo,     // RbtHorimPeriodoLongo
    Contador,              // RbtContador
    ContadorTotalizador,   // RbtContadorTotalizador
    ContadorPeriodoLongo,  // RbtContadorPeriodoLongo
    LimContador,           // RbtLimContador
    LimiteHorimetro,       // RbtLimiteHorimetro
    LimitePeriodo,         // RdbtLimitePeriodo
    Config24h,             // rbtConfig24h
    HabilitaReset,         // RbtHabilitaReset
    DesabilitaReset,       // RbtDesabilitaReset
    LeituraHoraLocal,      // RbtLeituraHoraLocal
    ConfigPeriodoLongo,    // rbtConfigPeriodoLongo
    LimiteLongo,           // rdbLimiteLongo
};
constexpr int ParamItemCount = 17;

// "Selecao Reset >24h", by the kind bits they give the long-period byte.
enum class LongKind { Desabilitado = 0x00, Horimetro = 0x01, Pulsos = 0x02, HorimPulso = 0x04 };
// "Periodo Reset", by the period bits.
enum class LongPeriod { Semanal = 0x10, Mensal = 0x20, Anual = 0x40 };
// "Valor Limite".
enum class LongLimit { Horimetro, Pulsos };
// "Config Reset": what the limits act on, by the value of the "Determinador" register.
enum class ResetTarget { HorRst = 0, ContadorRst = 1, Wdt = 2, LimHorimContador = 16 };

// What the "Ler_Esc" tab holds: the picked item, the six boxes and the choice groups. Nothing means
// no button of that group is checked.
struct ParameterForm {
    std::optional<ParamItem> item;
    QString value = QStringLiteral("0");    // TEdInteiros
    QString minutes = QStringLiteral("00"); // TEdMin
    QString seconds = QStringLiteral("00"); // TedSeg
    QString hour = QStringLiteral("00");    // TedRstHorLocal
    QString minute = QStringLiteral("00");  // TedRstMinLocal
    QString second = QStringLiteral("00");  // TedRstSegLocal
    std::optional<LongKind> kind;
    std::optional<LongPeriod> period;
    std::optional<LongLimit> limit;
    std::optional<ResetTarget> target;

    bool operator==(const ParameterForm &) const = default;
};

// Puts the boxes back as picking an item that resets them does.
void resetBoxes(ParameterForm &form);

// The warning a local-time box gives for its text, if any.
enum class LocalField { Hour, Minute, Second };
std::optional<QString> localTimeWarning(LocalField field, const QString &text);

// One write transaction: `quantity` 1 carries the low 16 bits, 2 the value high word first.
struct RegisterWrite {
    quint16 start;
    quint8 quantity;
    quint32 value;
    bool operator==(const RegisterWrite &) const = default;
};
// The writes of the form's item in their order, or the message that refuses them.
std::variant<QList<RegisterWrite>, QString> parameterWrites(const ParameterForm &form);


// "Escrever": writes the picked item (or the reset target) to the current device.
void WriteParameter(Context &ctx, const ParameterForm &form);
// "Leitura": reads the picked item (or the reset target) of the current device into the form.
// A read that fails changes nothing in the form.
void ReadParameter(Context &ctx, ParameterForm &form);

} // namespace devlink
