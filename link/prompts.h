#pragma once

#include <QString>
#include <optional>

namespace devlink {

// The operator: message boxes, confirmations and the input box.
class Prompts {
public:
    enum class Answer { Yes, No, Cancel, Ok };
    // YesNoDefaultNo: Yes and No with No preselected, where a hurried Enter must change nothing.
    enum class Buttons { YesNoCancel, OkCancel, YesNo, YesNoDefaultNo };

    virtual ~Prompts() = default;
    // A plain message box with an OK button.
    virtual void message(const QString &text) = 0;
    // A confirmation; the title is used by the Yes/No boxes that carry one.
    virtual Answer ask(const QString &text, Buttons buttons, const QString &title = {}) = 0;
    // An input box; cancelling gives back the default text.
    virtual QString input(const QString &title, const QString &prompt, const QString &defaultText) = 0;
    // An input box whose cancelling is told apart: nothing when the operator cancels.
    virtual std::optional<QString> query(const QString &title, const QString &prompt, const QString &defaultText) = 0;
};

} // namespace devlink
