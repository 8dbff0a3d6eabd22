#pragma once

#include <QByteArray>

// Bytes written as hex digits, blanks allowed: hex("01 03 00 08").
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
