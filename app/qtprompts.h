#pragma once

#include "link/busyguard.h"
#include "link/prompts.h"

#include <QList>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace app {

// The operator through Qt dialogs. A message, a notice and every unattended box is window-modal and
// shown without a nested loop: nothing waits for it, timed work included. A question or an input box
// waits for its answer, and timed work that comes due meanwhile runs at once (through `guard`).
class QtPrompts : public devlink::Prompts {
public:
    void setParent(QWidget *parent) { m_parent = parent; }
    void setGuard(devlink::BusyGuard *guard) { m_guard = guard; }
    void message(const QString &text) override;
    Answer ask(const QString &text, Buttons buttons, const QString &title = {}) override;
    QString input(const QString &title, const QString &prompt, const QString &defaultText) override;
    std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) override;
    void notice(const QString &text, const std::function<void()> &closed) override;

private:
    // Shows `text` in `box`, opening it when it is not open; `closed` runs with the others when it closes.
    void showOpen(QPointer<QMessageBox> &box, QList<std::function<void()>> &onClose, const QString &text,
                  const std::function<void()> &closed);

    // A box of its own for `text`, shown at once; `closed` runs when it closes.
    QMessageBox *openBox(const QString &text, const std::function<void()> &closed);

    QWidget *m_parent = nullptr;
    devlink::BusyGuard *m_guard = nullptr;
    // The notices (the alarm) and the unattended messages each have one box, so neither hides the other.
    QPointer<QMessageBox> m_noticeBox, m_messageBox;
    QList<std::function<void()>> m_noticeClosed, m_messageClosed;
};

} // namespace app
