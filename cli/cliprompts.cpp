#include "cli/cliprompts.h"

namespace cli {

void CliPrompts::print(const QString &line)
{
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
    const bool confirm = m_rule == Rule::Confirm;
    Answer answer = Answer::Cancel;
    QString word;
    switch (buttons) {
    case Buttons::OkCancel:
        answer = confirm ? Answer::Ok : Answer::Cancel;
        word = confirm ? QStringLiteral("OK") : QStringLiteral("Cancelar");
        break;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
        answer = confirm ? Answer::Yes : Answer::No;
        word = confirm ? QStringLiteral("Sim") : QStringLiteral("Nao");
        break;
    case Buttons::YesNoCancel:
        answer = confirm ? Answer::Yes : Answer::Cancel;
        word = confirm ? QStringLiteral("Sim") : QStringLiteral("Cancelar");
        break;
    }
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
