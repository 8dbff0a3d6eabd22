#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace devlink {

// What the operations show in the main window's boxes and its progress bar, by the control's
// object name ("Edit5", "teTempoTrab", "edTotOn", ...). The window shows every change at once.
class Panel : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 Red = 0xFF0000;

    QString text(const QString &control) const { return m_texts.value(control); }
    void setText(const QString &control, const QString &text);

    int progress() const { return m_progress; }
    // How far the progress of the work at hand goes.
    int progressMaximum() const { return m_progressMaximum; }
    void setProgressMaximum(int maximum);
    void setProgress(int value);
    void advanceProgress(int by) { setProgress(m_progress + by); }
    // No colour is the default one.
    std::optional<quint32> progressColour() const { return m_progressColour; }
    void setProgressColour(std::optional<quint32> rgb);

signals:
    void textChanged(const QString &control, const QString &text);
    void progressChanged();

private:
    QHash<QString, QString> m_texts;
    int m_progress = 0;
    int m_progressMaximum = 100;
    std::optional<quint32> m_progressColour;
};

} // namespace devlink
