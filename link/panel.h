#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace devlink {

// What the operations show in the main window's boxes, by the control's object name ("Edit5", "teTempoTrab", "edTotOn", ...). The window shows every change at once.
class Panel : public QObject {
    Q_OBJECT
public:
    QString text(const QString &control) const { return m_texts.value(control); }
    void setText(const QString &control, const QString &text);

signals:
    void textChanged(const QString &control, const QString &text);

private:
    QHash<QString, QString> m_texts;
};

} // namespace devlink
