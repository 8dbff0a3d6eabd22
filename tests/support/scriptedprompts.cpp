/*
 * Implements the scripted operator: each call first adds its text to shown, then questions draw
 * from the answer queue and input boxes from the input queue, in the order the test queued them; a
 * call with nothing queued is added to unexpected and gives Cancel or no text.
 */
#include "support/scriptedprompts.h"

#include <utility>

void ScriptedPrompts::message(const QString &text)
{
    shown << text;
    if (unattended())
        unattendedShown << text;
}

void ScriptedPrompts::notice(const QString &text, const std::function<void()> &closed)
{
    shown << text;
    openNotice = text;
    if (closed)
        m_noticeClosed << closed;
}

void ScriptedPrompts::closeNotice()
{
    openNotice.reset();
    // Emptying the list before running the callbacks means a callback that opens another notice
    // registers on a fresh list and is not run in this same pass.
    const auto callbacks = std::exchange(m_noticeClosed, {});
    for (const auto &callback : callbacks)
        callback();
}

devlink::Prompts::Answer ScriptedPrompts::ask(const QString &text, Buttons buttons, const QString &title)
{
    shown << text;
    // An answer given here does not use up the script, so queued answers stay for the next
    // question that does wait for the operator.
    if (const auto answer = unattendedAnswer(text, buttons, title)) {
        unattendedShown << text;
        return *answer;
    }
    if (m_answers.isEmpty()) {
        unexpected << text;
        return Answer::Cancel;
    }
    return m_answers.dequeue();
}

QString ScriptedPrompts::input(const QString &title, const QString &prompt, const QString &defaultText)
{
    // A queued cancelInput, or an input box with nothing queued, comes back as nullopt and so
    // gives the default text.
    return query(title, prompt, defaultText).value_or(defaultText);
}

std::optional<QString> ScriptedPrompts::query(const QString &title, const QString &prompt, const QString &defaultText)
{
    shown << title;
    defaults << defaultText;
    if (unattendedCancel(title, prompt))
        return std::nullopt;
    if (m_inputs.isEmpty()) {
        unexpected << title;
        return std::nullopt;
    }
    return m_inputs.dequeue();
}
