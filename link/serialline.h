#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace devlink {

enum class Parity { None, Even, Odd };

// Character settings of the RS-485 line; 8 data bits always.
struct LineSettings {
    int baud = 9600;
    Parity parity = Parity::None;
    int stopBits = 2;

    // Start bit, 8 data bits, parity bit if any, stop bits.
    int bitsPerChar() const { return 9 + (parity == Parity::None ? 0 : 1) + stopBits; }
    // Time one character takes on the wire, in microseconds.
    qint64 charMicros() const { return (qint64(bitsPerChar()) * 1000000 + baud - 1) / baud; }
    bool operator==(const LineSettings &) const = default;
};

// The serial port the devices hang on. Opening an open line does nothing.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    virtual bool open(const QString &name, const LineSettings &settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Discards both the input and the output queue.
    virtual bool purge() = 0;
    virtual bool write(const QByteArray &bytes) = 0;
    // Bytes received and not yet read; -1 when the line cannot be polled.
    virtual qint64 bytesWaiting() = 0;
    // Takes up to n received bytes; nothing when the read fails.
    virtual std::optional<QByteArray> read(qint64 n) = 0;
    virtual QString errorString() const = 0;
    virtual LineSettings settings() const = 0;
    // True for a line carried over a network, whose replies need time beyond the line's own.
    virtual bool overNetwork() const { return false; }
};

} // namespace devlink
