#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace devlink {

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR.
// Appended to a frame low byte first; an intact frame, CRC included, gives 0.
quint16 crc16(const quint8 *data, qsizetype length);
inline quint16 crc16(const QByteArray &bytes)
{
    return crc16(reinterpret_cast<const quint8 *>(bytes.constData()), bytes.size());
}
// Appends the CRC of `frame`, low byte first.
void appendCrc(QByteArray &frame);

} // namespace devlink
