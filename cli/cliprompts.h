#pragma once

#include "link/prompts.h"

#include <QStringList>
#include <cstdio>

namespace cli {

// The operator when nobody is there: every message goes to standard error as it stands, and every
// question gets the answer the command chose for it, which is written beside the question.
class CliPrompts : public devlink::Prompts {
public:
    // What a question gets: Yes (or Ok), or No (or Cancel) that leaves everything unchanged.
    enum class Rule { Confirm, Decline };

    explicit CliPrompts(FILE *out = stderr) : m_out(out) {}

    void setRule(Rule rule) { m_rule = rule; }
    // Every message shown so far, in order.
    const QStringList &shown() const { return m_shown; }

    void message(const QString &text) override;
    Answer ask(const QString &text, Buttons buttons, const QString &title = {}) override;
    // Input boxes are cancelled: a name or a value is never made up.
    QString input(const QString &title, const QString &prompt, const QString &defaultText) override;
    std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) override;

private:
    void print(const QString &line);

    FILE *m_out;
    Rule m_rule = Rule::Decline;
    QStringList m_shown;
};

} // namespace cli
