#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace devlink {

// The operator: message boxes, confirmations and the input box.
class Prompts {
public:
    enum class Answer { Yes, No, Cancel, Ok };
    // YesNoDefaultNo: Yes and No with No preselected, where a hurried Enter must change nothing.
    enum class Buttons { YesNoCancel, OkCancel, YesNo, YesNoDefaultNo, YesCancel };

    virtual ~Prompts() = default;
    // A plain message box with an OK button. While unattended, it does not wait (see notice).
    virtual void message(const QString &text) = 0;
    // A confirmation; the title is used by the Yes/No boxes that carry one.
    virtual Answer ask(const QString &text, Buttons buttons, const QString &title = {}) = 0;
    // An input box; cancelling gives back the default text.
    virtual QString input(const QString &title, const QString &prompt, const QString &defaultText) = 0;
    // An input box whose cancelling is told apart: nothing when the operator cancels.
    virtual std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) = 0;

    // A box that does not hold the program while it is open (an alarm may come when nobody is there):
    // shown at once, the work goes on, and `closed` runs when the operator closes it. A notice already
    // open takes the new text instead of a second box piling up. Prompts that cannot leave a box
    // open show a plain message and count it closed at once.
    virtual void notice(const QString &text, const std::function<void()> &closed)
    {
        message(text);
        if (closed)
            closed();
    }

    // Work started by a timer runs unattended: nobody is there to answer. Its plain messages do not
    // wait, and its questions are answered by unattendedAnswer without being asked.
    bool unattended() const { return m_unattended > 0; }
    class Unattended {
    public:
        // `report` learns every question answered this way, with its answer.
        explicit Unattended(Prompts &p, std::function<void(const QString &)> report = {})
            : m_p(p), m_saved(std::exchange(p.m_report, std::move(report)))
        {
            ++m_p.m_unattended;
        }
        ~Unattended()
        {
            --m_p.m_unattended;
            m_p.m_report = std::move(m_saved);
        }
        Unattended(const Unattended &) = delete;
        Unattended &operator=(const Unattended &) = delete;

    private:
        Prompts &m_p;
        std::function<void(const QString &)> m_saved;
    };

protected:
    // While unattended, the answer a question gets without being asked: the choice that loses
    // nothing, as the command-line program answers it (Yes or OK goes on with the work, as appending
    // to a table that holds rows; only a box whose safe answer is No gets No). Nothing when someone
    // is there to ask.
    std::optional<Answer> unattendedAnswer(const QString &text, Buttons buttons, const QString &title);
    // While unattended, an input box is cancelled (a name is never made up): true when it was.
    bool unattendedCancel(const QString &title, const QString &prompt);

private:
    int m_unattended = 0;
    std::function<void(const QString &)> m_report;
};

} // namespace devlink
