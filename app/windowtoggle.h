#pragma once

#include <QObject>
#include <QString>

class QPushButton;
class QWidget;

namespace app {

// A button that shows and hides another window and names the action it will do next. The window
// closed by its own close button gives the button `closedCaption`, so the two never disagree.
class WindowToggle : public QObject {
    Q_OBJECT
public:
    WindowToggle(QPushButton *button, QWidget *window, QString openCaption, QString closeCaption,
                 QString closedCaption);
    WindowToggle(QPushButton *button, QWidget *window, const QString &openCaption, const QString &closeCaption)
        : WindowToggle(button, window, openCaption, closeCaption, openCaption)
    {
    }

    // Hides the window when it is visible, shows it (not modal) otherwise.
    void toggle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *m_button;
    QWidget *m_window;
    QString m_open, m_close, m_closed;
};

} // namespace app
