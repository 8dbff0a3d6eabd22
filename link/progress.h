#pragma once

#include <QObject>
#include <optional>

namespace devlink {

// How far the work at hand has gone, for whatever shows it (the window's progress bar, the command
// line's percentage). Every change is told at once.
class Progress : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 Red = 0xFF0000;

    int value() const { return m_value; }
    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);
    void set(int value);
    void advance(int by) { set(m_value + by); }
    // No colour is the default one.
    std::optional<quint32> colour() const { return m_colour; }
    void setColour(std::optional<quint32> rgb);

signals:
    void changed();

private:
    int m_value = 0;
    int m_maximum = 100;
    std::optional<quint32> m_colour;
};

} // namespace devlink
