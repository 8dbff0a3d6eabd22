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

QString ScriptedPrompts::input(const QString &title, const QString &, const QString &defaultText)
{
    shown << title;
    if (m_inputs.isEmpty()) {
        unexpected << title;
        return defaultText;
    }
    return m_inputs.dequeue().value_or(defaultText);
}
