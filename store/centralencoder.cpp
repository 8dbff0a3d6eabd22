#include "store/centralencoder.h"

#include "store/sqlite.h"

#include <QLocale>
#include <QString>
#include <array>
#include <charconv>
#include <cstdio>

namespace store {

namespace {

// One value of a row as the central column takes it: none, a number written as it is, or a text.
struct Value {
    enum Shape { None, Number, Text } shape;
    QByteArrayView bytes;
};

// Room for the digits of any 64-bit integer.
using Digits = std::array<char, 24>;

QByteArrayView digitsOf(qint64 value, Digits &digits)
{
    return QByteArrayView(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
}

// The value of `column` of the current row for a central column of `kind`; `digits` or `scratch`
// holds its bytes when they are not the row's own.
Value valueOf(const Statement &row, int column, ColumnKind kind, Digits &digits, QByteArray &scratch, bool *latin1)
{
    const Value::Shape number = kind == ColumnKind::Text ? Value::Text : Value::Number;
    switch (row.type(column)) {
    case SQLITE_NULL:
        return {Value::None, {}};
    case SQLITE_INTEGER:
        return {number, digitsOf(row.integer(column), digits)};
    case SQLITE_FLOAT:
        scratch = kind == ColumnKind::Text
                      ? QString::number(row.real(column), 'g', QLocale::FloatingPointShortest).toUtf8()
                      : QByteArray::number(row.real(column), 'g', 17);
        return {number, scratch};
    default: {
        QByteArrayView text = row.text(column);
        if (!text.isValidUtf8()) {
            *latin1 = true;
            scratch = QString::fromLatin1(text).toUtf8();
            text = scratch;
        }
        if (kind == ColumnKind::Text)
            return {Value::Text, text};
        // A number column left blank holds no number: the central column gets none either.
        text = text.trimmed();
        return {text.isEmpty() ? Value::None : Value::Text, text};
    }
    }
}

// COPY's text form: \N for none, the four characters COPY reads as separators escaped.
void appendCopyValue(QByteArray &out, const Value &value)
{
    if (value.shape == Value::None) {
        out += "\\N";
        return;
    }
    for (const char c : value.bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

void appendJsonValue(QByteArray &out, const Value &value)
{
    if (value.shape == Value::None)
        out += "null";
    else if (value.shape == Value::Number)
        out += value.bytes;
    else
        appendJsonString(out, value.bytes);
}

QByteArray jsonName(const char *name)
{
    return QByteArray(name).toLower();
}

} // namespace

void appendJsonString(QByteArray &out, QByteArrayView utf8)
{
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

RowEncoder::RowEncoder(const TableDescription &t, WireForm form, const QString &line) : m_table(t), m_form(form)
{
    if (form == WireForm::Json) {
        m_keyName = "{\"" + jsonName(t.key.name) + "\":";
        for (const TableColumn &c : t.columns)
            m_names << ",\"" + jsonName(c.name) + "\":";
        return;
    }
    QByteArray value = line.toUtf8();
    m_lineValue = '\t' + value.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r") + '\n';
}

bool RowEncoder::append(QByteArray &out, const Statement &row, qint64 generation) const
{
    const bool copy = m_form == WireForm::Copy;
    if (!copy)
        out += m_keyName;
    Digits digits;
    out += digitsOf(row.integer(0), digits);
    out += copy ? "\t" : ",\"geracao\":";
    out += digitsOf(generation, digits);
    bool latin1 = false;
    QByteArray scratch;
    for (int i = 0; i < int(m_table.columns.size()); ++i) {
        const Value value = valueOf(row, i + 1, m_table.columns[i].kind, digits, scratch, &latin1);
        if (copy) {
            out += '\t';
            appendCopyValue(out, value);
        } else {
            out += m_names[i];
            appendJsonValue(out, value);
        }
    }
    if (copy)
        out += m_lineValue;
    else
        out += '}';
    return latin1;
}

} // namespace store
