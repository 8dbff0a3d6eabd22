#include "support/scriptedprompts.h"

void ScriptedPrompts::message(const QString &text)
{
    shown << text;
}

devlink::Prompts::Answer ScriptedPrompts::ask(const QString &text, Buttons, const QString &)
{
    shown << text;
    if (m_answers.isEmpty()) {
        unexpected << text;
        return Answer::Cancel;
    }
    return m_answers.dequeue();
}

QString ScriptedPrompts::input(const QString &title, const QString &prompt, const QString &defaultText)
{
    return query(title, prompt, defaultText).value_or(defaultText);
}

std::optional<QString> ScriptedPrompts::query(const QString &title, const QString &, const QString &defaultText)
{
    shown << title;
    defaults << defaultText;
    if (m_inputs.isEmpty()) {
        unexpected << title;
        return std::nullopt;
    }
    return m_inputs.dequeue();
}
