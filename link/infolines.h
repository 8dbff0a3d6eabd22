#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <optional>

namespace devlink {

// The three label/edit pairs at the foot of the main window (lines 1 to 3) and Edit1's background
// colour. Every change is signalled so the window shows it at once.
class InfoLines : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 Yellow = 0xE4E000; // highlight of an address being changed

    InfoLines();

    QString label(int line) const { return m_labels.at(line - 1); }
    QString edit(int line) const { return m_edits.at(line - 1); }
    std::optional<quint32> edit1Colour() const { return m_edit1Colour; }

    void setLabel(int line, const QString &text);
    void setEdit(int line, const QString &text);
    // No colour is the default one.
    void setEdit1Colour(std::optional<quint32> rgb);

signals:
    void changed();

private:
    std::array<QString, 3> m_labels;
    std::array<QString, 3> m_edits;
    std::optional<quint32> m_edit1Colour;
};

} // namespace devlink
