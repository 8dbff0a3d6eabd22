/*
 * Formats dates, times and numbers in the system locale, and reads dates back from typed text.
 * readDate splits the locale's short date form into parts with formParts, then walks those parts
 * in order with one DateReader that consumes the text left to right, filling day, month and year.
 * Weekday names are matched only to be skipped, and two-digit years are resolved by nearYear
 * against `today`. readCommandLineDate accepts only two fixed patterns, so it does not depend on
 * the locale. Both return nothing unless the fields make a valid QDate.
 */
#include "link/localtext.h"

#include <QLocale>
#include <QRegularExpression>
#include <string>

namespace devlink {

namespace {

// A part of a date form: a field (d, M or y repeated `width` times) or literal text.
struct FormPart {
    // Zero marks a literal part; the `literal` lambda relies on this to tell whether the last part
    // can take more text.
    char32_t field = 0;
    int width = 0;
    std::u32string literal;
};

// The parts of a date form in QLocale's notation: d and M up to four at a time, y four or two (a lone
// y is text), quoted text literal and '' a quote.
QList<FormPart> formParts(const std::u32string &format)
{
    QList<FormPart> parts;
    // Consecutive literal characters, quoted or not, merge into one part; a new literal part
    // starts only after a field.
    auto literal = [&parts](char32_t c) {
        if (parts.isEmpty() || parts.last().field != 0)
            parts.append(FormPart());
        parts.last().literal += c;
    };
    for (size_t i = 0; i < format.size();) {
        const char32_t c = format[i];
        if (c == U'd' || c == U'M' || c == U'y') {
            size_t run = 0;
            while (i + run < format.size() && format[i + run] == c)
                ++run;
            // A run longer than the width is split up. For example, "yyy" gives width 2; the third
            // y is then a run of one and becomes literal text. "dddddd" gives dddd and then dd.
            const size_t width = c != U'y' ? std::min<size_t>(run, 4) : run >= 4 ? 4 : run >= 2 ? 2 : 0;
            if (width == 0) {
                literal(c);
                ++i;
                continue;
            }
            parts.append(FormPart{c, int(width), {}});
            i += width;
        } else if (c == U'\'') {
            // Outside quotes, '' is a quote character. Inside quoted text, '' is a quote and a
            // single quote closes the text. An unclosed quote takes the rest of the form as
            // literal text, and `i = j + 1` then passes the end.
            size_t j = i + 1;
            if (j < format.size() && format[j] == U'\'') {
                literal(U'\'');
                i = j + 1;
                continue;
            }
            for (; j < format.size(); ++j) {
                if (format[j] == U'\'') {
                    if (j + 1 < format.size() && format[j + 1] == U'\'') {
                        literal(U'\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                literal(format[j]);
            }
            i = j + 1;
        } else {
            literal(c);
            ++i;
        }
    }
    return parts;
}

// Reads a text against a date form, from left to right; blanks around the parts are free.
class DateReader {
public:
    explicit DateReader(const QString &text) : m_text(text.toStdU32String()) {}

    // A run of one to `most` digits (in any script) as a number, with how many there were.
    std::optional<std::pair<int, int>> number(int most)
    {
        skipBlanks();
        int value = 0, digits = 0;
        // Stops after `most` digits, so number(2) on "1412" reads 14 and leaves 12 for the next
        // part.
        while (digits < most && m_at < m_text.size() && QChar::digitValue(m_text[m_at]) >= 0)
            value = value * 10 + QChar::digitValue(m_text[m_at++]), ++digits;
        return digits ? std::optional(std::pair(value, digits)) : std::nullopt;
    }
    // The number (from 1) of the item whose name comes next, the longest spelling that fits, in any case.
    std::optional<int> name(const QList<QStringList> &spellings)
    {
        skipBlanks();
        std::optional<int> item;
        size_t longest = 0;
        for (qsizetype i = 0; i < spellings.size(); ++i) {
            for (const QString &spelling : spellings[i]) {
                const std::u32string n = spelling.toStdU32String();
                // Skips spellings that cannot beat the current match or would run past the text.
                // On equal length the earlier item wins, and "March" beats "Mar".
                if (n.empty() || n.size() <= longest || m_text.size() - m_at < n.size())
                    continue;
                if (QString::fromStdU32String(m_text.substr(m_at, n.size())).compare(spelling, Qt::CaseInsensitive) == 0) {
                    item = int(i + 1);
                    longest = n.size();
                }
            }
        }
        // With no match, `longest` is still 0, so the position stays put and nothing is returned.
        m_at += longest;
        return item;
    }
    // Blanks in the form are skipped, and blanks in the text are skipped before each character, so
    // a form's ". " matches ".", " ." or ". ". On a mismatch the position is left part-way, and
    // callers give up.
    bool literal(const std::u32string &text)
    {
        for (const char32_t c : text) {
            if (QChar::isSpace(c))
                continue;
            skipBlanks();
            if (m_at == m_text.size() || QChar::toCaseFolded(m_text[m_at]) != QChar::toCaseFolded(c))
                return false;
            ++m_at;
        }
        return true;
    }
    bool atEnd()
    {
        skipBlanks();
        return m_at == m_text.size();
    }

private:
    void skipBlanks()
    {
        while (m_at < m_text.size() && QChar::isSpace(m_text[m_at]))
            ++m_at;
    }

    std::u32string m_text;
    size_t m_at = 0;
};

// The year ending in `twoDigits` from 50 years before `thisYear` to 49 after it.
int nearYear(int twoDigits, int thisYear)
{
    const int first = thisYear - 50;
    // The double modulo keeps the offset in 0..99 even though C++ % can be negative. With thisYear
    // 2026, first is 1976. Then 26 gives 1976 + 50 = 2026, 75 gives 1976 + 99 = 2075, and 76 gives
    // 1976.
    return first + ((twoDigits - first) % 100 + 100) % 100;
}

} // namespace

QString shortDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString longTime(const QTime &time)
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Drops the time-zone field; trimmed() removes the blank it leaves, so "HH:mm:ss t" becomes
    // "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    return time.toString(format.trimmed());
}

QString numberText(double value)
{
    QLocale locale;
    // No thousands grouping; 'f' with FloatingPointShortest gives the fewest digits that read back
    // to the same value, with no exponent.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value + 0.0, 'f', QLocale::FloatingPointShortest); // + 0.0 turns -0 into 0
}

std::optional<QDate> readCommandLineDate(const QString &text)
{
    // Both patterns take ASCII digits only. Out-of-range values such as 31/02/2026 give an invalid
    // QDate and so nothing.
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    static const QRegularExpression dayFirst(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})$"));
    QRegularExpressionMatch match = iso.match(text.trimmed());
    // Stays a null, invalid date when neither pattern matches.
    QDate date;
    if (match.hasMatch())
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    else if ((match = dayFirst.match(text.trimmed())).hasMatch())
        date = QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QDate> readDate(const QString &text, QDate today)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression iso(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // ISO is tried first so "2026-12-14" reads the same in every locale. An invalid ISO date such
    // as 2026-02-30 fails here without trying the locale form.
    if (iso.match(trimmed).hasMatch()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    const QLocale locale;
    QList<QStringList> months, weekdays;
    // The list index plus one is the month number that DateReader::name returns.
    for (int m = 1; m <= 12; ++m)
        months << QStringList{locale.monthName(m, QLocale::ShortFormat), locale.monthName(m, QLocale::LongFormat),
                              locale.standaloneMonthName(m, QLocale::ShortFormat),
                              locale.standaloneMonthName(m, QLocale::LongFormat)};
    for (int d = 1; d <= 7; ++d)
        weekdays << QStringList{locale.dayName(d, QLocale::ShortFormat), locale.dayName(d, QLocale::LongFormat),
                                locale.standaloneDayName(d, QLocale::ShortFormat),
                                locale.standaloneDayName(d, QLocale::LongFormat)};
    DateReader reader(trimmed);
    // A field that the form lacks stays 0, which makes the final QDate invalid.
    int day = 0, month = 0, year = 0;
    for (const FormPart &part : formParts(locale.dateFormat(QLocale::ShortFormat).toStdU32String())) {
        if (part.field == U'd' && part.width >= 3) { // the weekday's name says nothing the date does not
            if (!reader.name(weekdays))
                return std::nullopt;
        } else if (part.field == U'd') {
            const auto n = reader.number(2);
            if (!n)
                return std::nullopt;
            day = n->first;
        } else if (part.field == U'M') {
            std::optional<int> n;
            if (part.width >= 3)
                n = reader.name(months);
            else if (const auto digits = reader.number(2))
                n = digits->first;
            if (!n)
                return std::nullopt;
            month = *n;
        } else if (part.field == U'y') {
            // Reads up to four digits but takes only two or four, whatever width the form gives;
            // "202" fails.
            const auto n = reader.number(4);
            if (!n || (n->second != 2 && n->second != 4))
                return std::nullopt;
            year = n->second == 2 ? nearYear(n->first, today.year()) : n->first;
        } else if (!reader.literal(part.literal)) {
            return std::nullopt;
        }
    }
    // Trailing text after the last part rejects the whole input, e.g. "14/12/2026 x".
    if (!reader.atEnd())
        return std::nullopt;
    const QDate date(year, month, day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace devlink
