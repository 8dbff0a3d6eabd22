#pragma once

#include "link/prompts.h"

#include <QQueue>
#include <QStringList>
#include <optional>

// The operator in a test: records every text shown; questions and input boxes take their answers
// from a script, and one that is not scripted fails the test.
class ScriptedPrompts : public devlink::Prompts {
public:
    void message(const QString &text) override;
    Answer ask(const QString &text, Buttons buttons, const QString &title = {}) override;
    QString input(const QString &title, const QString &prompt, const QString &defaultText) override;
    std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) override;
    // A notice stays open until the test closes it, as the operator would.
    void notice(const QString &text, const std::function<void()> &closed) override;
    void closeNotice();

    void answer(Answer a) { m_answers.enqueue(a); }
    void type(const QString &text) { m_inputs.enqueue(text); }
    // Cancels the next input box, which gives back its default text.
    void cancelInput() { m_inputs.enqueue(std::nullopt); }

    QStringList shown;      // every message, question and input title, in order
    QStringList defaults;   // the text each input box started with, in order
    QStringList unexpected; // questions or input boxes nobody scripted
    std::optional<QString> openNotice; // the text of the notice box while it is open
    QStringList unattendedShown;      // messages and questions while unattended: nobody waited for them
    bool scriptUsedUp() const { return m_answers.isEmpty() && m_inputs.isEmpty(); }

private:
    QQueue<Answer> m_answers;
    QQueue<std::optional<QString>> m_inputs;
    QList<std::function<void()>> m_noticeClosed;
};
