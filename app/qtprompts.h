#pragma once

#include "link/prompts.h"

#include <QList>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace app {

// The operator through modal Qt dialogs; notices and unattended messages through window-modal boxes
// that do not wait.
class QtPrompts : public devlink::Prompts {
public:
    void setParent(QWidget *parent) { m_parent = parent; }
    void message(const QString &text) override;
    Answer ask(const QString &text, Buttons buttons, const QString &title = {}) override;
    QString input(const QString &title, const QString &prompt, const QString &defaultText) override;
    std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) override;
    void notice(const QString &text, const std::function<void()> &closed) override;

private:
    // Shows `text` in `box`, opening it when it is not open; `closed` runs with the others when it closes.
    void showOpen(QPointer<QMessageBox> &box, QList<std::function<void()>> &onClose, const QString &text,
                  const std::function<void()> &closed);

    QWidget *m_parent = nullptr;
    // The notices (the alarm) and the unattended messages each have one box, so neither hides the other.
    QPointer<QMessageBox> m_noticeBox, m_messageBox;
    QList<std::function<void()>> m_noticeClosed, m_messageClosed;
};

} // namespace app
