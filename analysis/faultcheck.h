#pragma once

#include "analysis/faults.h"
#include "link/context.h"

#include <functional>
#include <optional>

namespace analysis {

// The minutes in the interval box, when it holds a whole number from 0 to 255.
std::optional<int> intervalMinutes(const QString &text);

// Whether the periodic fault check is due after `minuteCount` ticks since the last one: once the
// count has reached the interval, so a lowered interval never leaves it waiting for a wrap. No
// valid interval, or 0, means no check.
bool faultCheckDue(int minuteCount, std::optional<int> interval);

// "Coleta por Intervalo": switched on and off by its button, ticked every minute by the main window's timer.
class FaultCheck {
public:
    // `poll` runs "Verificar Falhas" over the machine list's selection.
    FaultCheck(devlink::Context &ctx, FaultOptions &options, std::function<void()> poll)
        : m_ctx(ctx), m_options(options), m_poll(std::move(poll))
    {
    }

    bool active() const { return m_active; }
    int minuteCount() const { return m_minutes; }

    // "Ativar"/"Desativar" with the interval box's text. Switching off always succeeds; switching on
    // checks the selection and the interval first and restarts the minute count. Returns true when
    // the box must be emptied (its text was refused).
    bool toggle(const QString &intervalText);

    // One minute passed. The count goes on whatever runs; only the poll waits for its turn, and a
    // poll started here shows its messages without waiting for anyone.
    void minuteTick(const QString &intervalText);

private:
    devlink::Context &m_ctx;
    FaultOptions &m_options;
    std::function<void()> m_poll;
    bool m_active = false;
    int m_minutes = 0;
};

} // namespace analysis
