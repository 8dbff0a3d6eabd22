#include "cli/cliprompts.h"

#include <unistd.h>

namespace cli {

void CliPrompts::print(const QString &line)
{
    // On a terminal the progress line is cleared first, so the message starts a line of its own.
    if (isatty(fileno(m_out)))
        std::fputs("\r\033[K", m_out);
    std::fputs(line.toLocal8Bit().constData(), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

void CliPrompts::message(const QString &text)
{
    m_shown << text;
    print(text);
}

devlink::Prompts::Answer CliPrompts::ask(const QString &text, Buttons buttons, const QString &title)
{
    // Yes (Ok where the box has no Yes) to confirm; to decline, Cancel, or No where the box has no Cancel.
    Answer answer = Answer::Cancel;
    if (m_rule == Rule::Confirm)
        answer = buttons == Buttons::OkCancel ? Answer::Ok : Answer::Yes;
    else if (buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo)
        answer = Answer::No;
    const QString word = answer == Answer::Ok    ? QStringLiteral("OK")
                         : answer == Answer::Yes ? QStringLiteral("Sim")
                         : answer == Answer::No  ? QStringLiteral("Nao")
                                                 : QStringLiteral("Cancelar");
    m_shown << text;
    print((title.isEmpty() ? QString() : title + QStringLiteral(": ")) + text + QStringLiteral(" -> ") + word +
          QStringLiteral(" (answered without asking)"));
    return answer;
}

QString CliPrompts::input(const QString &title, const QString &prompt, const QString &defaultText)
{
    query(title, prompt, defaultText);
    return defaultText;
}

std::optional<QString> CliPrompts::query(const QString &title, const QString &prompt, const QString &)
{
    m_shown << prompt;
    print(title + QStringLiteral(": ") + prompt + QStringLiteral(" -> Cancelar (answered without asking)"));
    return std::nullopt;
}

} // namespace cli
