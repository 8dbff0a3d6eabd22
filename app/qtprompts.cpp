/*
 * Implements the operator prompts with Qt dialogs. Messages and notices use window-modal boxes
 * opened with open(). Unattended messages reuse one box, and notices reuse another. Each shared
 * box is tracked by a QPointer with a queue of close callbacks. Questions and input run exec(),
 * holding an OperatorWait on the guard when one is set, so timed work still runs. setParent and
 * setGuard are meant to be called before the first prompt; until then, dialogs have no parent and
 * no wait is held.
 */
#include "app/qtprompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <utility>

namespace app {

void QtPrompts::message(const QString &text)
{
    // Unattended messages share one box, so a night of timed work does not pile them up; the
    // operator's each get their own, one above the other, and none holds the command.
    if (unattended())
        showOpen(m_messageBox, m_messageClosed, text, {});
    else
        openBox(text, {});
}

devlink::Prompts::Answer QtPrompts::ask(const QString &text, Buttons buttons, const QString &title)
{
    // When the unattended check supplies an answer, no box is shown.
    if (const auto answer = unattendedAnswer(text, buttons, title))
        return *answer;
    // YesNo keeps Yes|No, and so does YesNoDefaultNo, which makes No the default below.
    // YesNoCancel adds Cancel. OkCancel and YesCancel replace the pair.
    QMessageBox::StandardButtons standard = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel)
        standard |= QMessageBox::Cancel;
    else if (buttons == Buttons::OkCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == Buttons::YesCancel)
        standard = QMessageBox::Yes | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? QApplication::applicationDisplayName() : title,
                    text, standard, m_parent);
    if (buttons == Buttons::YesNoDefaultNo)
        box.setDefaultButton(QMessageBox::No);
    std::optional<devlink::BusyGuard::OperatorWait> wait; // timed work goes on meanwhile
    if (m_guard)
        wait.emplace(*m_guard);
    // Any result not listed, such as a box dismissed without a button, counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::Cancel;
    }
}

QString QtPrompts::input(const QString &title, const QString &prompt, const QString &defaultText)
{
    // A cancel gives back defaultText, so the caller can't tell it from accepting the text
    // unchanged. query() keeps the two apart.
    return query(title, prompt, defaultText).value_or(defaultText);
}

std::optional<QString> QtPrompts::query(const QString &title, const QString &prompt, const QString &defaultText)
{
    if (unattendedCancel(title, prompt))
        return std::nullopt;
    bool ok = false;
    std::optional<devlink::BusyGuard::OperatorWait> wait; // timed work goes on meanwhile
    if (m_guard)
        wait.emplace(*m_guard);
    const QString text = QInputDialog::getText(m_parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // Cancel gives nullopt. Accepting an empty field gives an empty string, not nullopt.
    return ok ? std::optional(text) : std::nullopt;
}

void QtPrompts::notice(const QString &text, const std::function<void()> &closed)
{
    showOpen(m_noticeBox, m_noticeClosed, text, closed);
}

void QtPrompts::showOpen(QPointer<QMessageBox> &box, QList<std::function<void()>> &onClose, const QString &text,
                         const std::function<void()> &closed)
{
    // The callback is queued even when the box is already open, so it runs when that shared box
    // closes.
    if (closed)
        onClose.append(closed);
    // The QPointer goes null once the box deletes itself on close, so the next call opens a new
    // box. An open box has its text replaced, not extended.
    if (box) {
        box->setText(text);
        return;
    }
    // exchange() empties the queue before the callbacks run, so a callback that shows another
    // notice queues for the next box. The lambda refers to a member list, which lives as long as
    // this object.
    box = openBox(text, [&onClose] {
        const auto callbacks = std::exchange(onClose, {});
        for (const auto &callback : callbacks)
            callback();
    });
}

QMessageBox *QtPrompts::openBox(const QString &text, const std::function<void()> &closed)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                                m_parent);
    // The box deletes itself when closed, so no one else has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal blocks input only to the parent's window, not to the whole application.
    box->setWindowModality(Qt::WindowModal);
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box, closed);
    // open(), not exec(): no nested loop, so nothing waits for the operator.
    box->open();
    return box;
}

} // namespace app
