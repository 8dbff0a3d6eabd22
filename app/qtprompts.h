#pragma once

#include "link/prompts.h"

class QWidget;

namespace app {

// The operator through modal Qt dialogs.
class QtPrompts : public devlink::Prompts {
public:
    void setParent(QWidget *parent) { m_parent = parent; }
    void message(const QString &text) override;
    Answer ask(const QString &text, Buttons buttons, const QString &title = {}) override;
    QString input(const QString &title, const QString &prompt, const QString &defaultText) override;
    std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) override;

private:
    QWidget *m_parent = nullptr;
};

} // namespace app
