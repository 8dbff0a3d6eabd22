/*
 * Parses the interval box and decides when the periodic fault check is due. FaultCheck keeps the
 * on/off flag and a minute count. toggle validates the selection and interval and zeroes the count
 * when switching on. minuteTick increments it and, once it reaches the interval, zeroes it and
 * hands the poll to the context's guard.
 */
#include "analysis/faultcheck.h"

#include "link/errorlog.h"

namespace analysis {

std::optional<int> intervalMinutes(const QString &text)
{
    bool ok = false;
    const int minutes = text.toInt(&ok);
    // "300", "-1" and "abc" all give nothing.
    return ok && minutes >= 0 && minutes <= 255 ? std::optional(minutes) : std::nullopt;
}

bool faultCheckDue(int minuteCount, std::optional<int> interval)
{
    // Reaching, not equalling: with count 7 and the interval lowered to 5, the check is due at
    // once.
    return interval && *interval > 0 && minuteCount >= *interval;
}

bool FaultCheck::toggle(const QString &intervalText)
{
    if (m_active) {
        m_active = false;
        return false;
    }
    devlink::Prompts &prompts = m_ctx.prompts;
    if (m_ctx.selection.text.isEmpty()) {
        prompts.message(QStringLiteral("Selecione ao menos um servo na lista. W011"));
        return false;
    }
    if (intervalText.isEmpty()) {
        prompts.message(QStringLiteral("Nao entrou com tempo em minutos. Maximo 255 minutos. W012"));
        return false;
    }
    bool number = false;
    // Separates letters (W013) from numbers out of range (W014): "300" passes here and is refused
    // below; both ask for the box to be emptied.
    intervalText.toLongLong(&number);
    if (!number) {
        prompts.message(QStringLiteral("So pode conter numero, nao letras. W013"));
        return true;
    }
    if (!intervalMinutes(intervalText)) {
        prompts.message(QStringLiteral("Valor nao pode ser maior que 255 ou negativo. W014"));
        return true;
    }
    if (m_options.som)
        m_options.sinalPopup = true;
    m_active = true;
    m_minutes = 0;
    return false;
}

void FaultCheck::minuteTick(const QString &intervalText)
{
    ++m_minutes;
    if (!faultCheckDue(m_minutes, intervalMinutes(intervalText)))
        return;
    // Zeroed before the poll is queued, so the next interval counts from this tick even if the
    // poll waits.
    m_minutes = 0;
    m_ctx.guard.tick(this, [this] {
        const devlink::TimerStartedWork unattended(m_ctx);
        m_poll();
    });
}

} // namespace analysis
