/*
 * Answers questions and input boxes on the operator's behalf while Prompts is unattended, and
 * hands each answer to the report callback that the current Unattended scope installed.
 */
#include "link/prompts.h"

namespace devlink {

std::optional<Prompts::Answer> Prompts::unattendedAnswer(const QString &text, Buttons buttons, const QString &title)
{
    if (!unattended())
        return std::nullopt;
    // YesNoDefaultNo gets No, OkCancel gets Ok, and every other button set gets Yes. The report
    // then reads, for example, "Title: text -> Sim".
    const Answer answer = buttons == Buttons::YesNoDefaultNo ? Answer::No
                          : buttons == Buttons::OkCancel     ? Answer::Ok
                                                             : Answer::Yes;
    const QString word = answer == Answer::Ok ? QStringLiteral("OK") : answer == Answer::Yes ? QStringLiteral("Sim")
                                                                                              : QStringLiteral("Nao");
    if (m_report)
        m_report((title.isEmpty() ? QString() : title + QStringLiteral(": ")) + text + QStringLiteral(" -> ") + word);
    return answer;
}

bool Prompts::unattendedCancel(const QString &title, const QString &prompt)
{
    if (!unattended())
        return false;
    if (m_report)
        m_report(title + QStringLiteral(": ") + prompt + QStringLiteral(" -> Cancelar"));
    // Reaching here means the box counts as cancelled, and the caller must not wait for input.
    return true;
}

} // namespace devlink
