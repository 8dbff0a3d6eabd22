#pragma once

#include <QObject>

class QCheckBox;
class QEvent;

namespace devlink {
class Prompts;
}

namespace app {

// Whether `event` is a press that toggles a check box: a left-button press, or the second press of a
// double-click, which arrives as a double-click event and toggles the box again.
bool isTogglingPress(const QEvent *event);

// Stores an option box's setting the moment the mouse is pressed on it: the state the click is about
// to give ("1" checked, "0" unchecked).
class PressWriter : public QObject {
public:
    PressWriter(devlink::Prompts &prompts, QString key, QCheckBox *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    devlink::Prompts &m_prompts;
    QString m_key;
};

} // namespace app
