/*
 * Computes the CRC-16 one bit at a time, shifting right and XORing in 0xA001 whenever the bit
 * shifted out was 1, then appends it to frames.
 */
#include "link/crc.h"

namespace devlink {

quint16 crc16(const quint8 *data, qsizetype length)
{
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

void appendCrc(QByteArray &frame)
{
    const quint16 crc = crc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

} // namespace devlink
