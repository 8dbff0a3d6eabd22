#pragma once

#include <QByteArrayView>
#include <optional>

namespace analysis {

// The pieces a machine made over a range, from the counter stored with each of its events in the
// order they were collected: the sum of the counter's rises. A reading below the one before it is a
// reset (the shift collection clears the counter), after which the counter counted from zero.
class PiecesRise {
public:
    // The `Contador` text of the next event; a text that is not a count (empty, negative, not a
    // number) is no reading and leaves the sum as it is.
    void feed(QByteArrayView contador);
    // Nothing while no reading has been fed.
    std::optional<qint64> produced() const;

private:
    std::optional<qint64> m_last;
    qint64 m_sum = 0;
};

} // namespace analysis
