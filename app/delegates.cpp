/*
 * Grid delegates for numeric and date cells. NumberDelegate shows numbers through
 * devlink::numberText and edits them in a line edit that only accepts digits, the locale's decimal
 * point and a leading minus. On commit it writes the parsed number, or a null value when the text
 * is blank. DateDelegate shows ISO date and date-time texts in the short form. It edits them as
 * that shown text and writes back ISO text once a date, or a date and a time, can be read.
 */
#include "app/delegates.h"

#include "analysis/figures.h"
#include "link/localtext.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <optional>

namespace app {

namespace {

// A number held by a cell: SQLite gives numbers, or texts in the C form for columns typed loosely.
std::optional<double> numberOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    // Texts are read in the C locale, so a stored "1.5" is a number whatever the system's
    // separator; a null or unreadable value goes to the base class display.
    const double number = value.typeId() == QMetaType::QString ? QLocale::c().toDouble(value.toString(), &ok)
                                                               : value.toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<double> typedNumber(const QString &text)
{
    QLocale locale;
    // Example: where the decimal point is a comma, "12345,678" reads as 12345.678, while
    // "12.345,7" is rejected for its group separator.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = locale.toDouble(text.trimmed(), &ok);
    return ok ? std::optional(number) : std::nullopt;
}

const QString IsoDate = QStringLiteral("yyyy-MM-dd");
const QString IsoDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

QString NumberDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    if (const auto number = numberOf(value))
        return devlink::numberText(*number);
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget *NumberDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Digits, one decimal separator, a leading minus: nothing else can be typed.
    const QString point = QRegularExpression::escape(QLocale().decimalPoint());
    // The pattern also admits partial texts such as "-" alone; typedNumber then fails and the cell
    // keeps its value.
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*(%1\\d*)?").arg(point)), editor));
    return editor;
}

void NumberDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const auto number = numberOf(index.data(Qt::EditRole));
    // The editor is the QLineEdit that createEditor made.
    static_cast<QLineEdit *>(editor)->setText(number ? devlink::numberText(*number) : QString());
}

void NumberDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString text = static_cast<QLineEdit *>(editor)->text();
    if (text.trimmed().isEmpty()) {
        // A blank text clears the cell to null rather than leaving it unchanged.
        model->setData(index, QVariant(), Qt::EditRole);
        return;
    }
    if (const auto number = typedNumber(text))
        model->setData(index, *number, Qt::EditRole);
}

QString DateDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    const QString text = value.toString();
    // The forms the program stores, read without the general parser, which took a millisecond a cell
    // and so most of the time a grid of dates took to open.
    if (text.size() == 10 || (text.size() == 19 && text.at(10) == QLatin1Char(' '))) {
        // Example: "2026-12-14 09:05:30" splits into "2026-12-14" and, after the blank at index
        // 10, "09:05:30".
        const QDate d = QDate::fromString(QStringView(text).first(10), Qt::ISODate);
        if (d.isValid() && text.size() == 10)
            return devlink::shortDate(d);
        if (d.isValid())
            if (const QTime t = QTime::fromString(QStringView(text).sliced(11), Qt::ISODate); t.isValid())
                return devlink::dateTimeText(QDateTime(d, t));
    }
    // Texts the fast path did not turn into a date go through the format parsers, and are
    // otherwise shown as stored.
    if (const QDateTime t = QDateTime::fromString(text, IsoDateTime); t.isValid())
        return devlink::dateTimeText(t);
    if (const QDate d = QDate::fromString(text, IsoDate); d.isValid())
        return devlink::shortDate(d);
    return QStyledItemDelegate::displayText(value, locale);
}

void DateDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // Any other editor gets the base class's handling for the value's type.
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // The editor starts with the shown short form, not the stored ISO text.
    line->setText(displayText(index.data(Qt::EditRole), QLocale()));
}

void DateDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString text = line->text().trimmed();
    const QDate today = QDate::currentDate();
    // A whole-text date is stored as "yyyy-MM-dd"; only a text that fails this is tried as a date
    // and a time.
    if (const auto date = devlink::readDate(text, today)) {
        model->setData(index, date->toString(IsoDate), Qt::EditRole);
        return;
    }
    // A date and a time of day, as shown: the date form may hold blanks itself ("14 Dec 2026").
    for (qsizetype blank = text.indexOf(QLatin1Char(' ')); blank > 0;
         blank = text.indexOf(QLatin1Char(' '), blank + 1)) {
        // Each blank is tried in turn as the split: "14 Dec 2026 09:05" tries "14", then "14 Dec",
        // then "14 Dec 2026" as the date. The first split where both the date and the time read
        // wins; if none does, the cell is left as it was.
        const auto date = devlink::readDate(text.left(blank), today);
        const auto time = date ? analysis::parseTimeOfDay(text.mid(blank + 1)) : std::nullopt;
        if (time) {
            // The time in seconds is added to midnight and stored as "yyyy-MM-dd HH:mm:ss".
            model->setData(index, QDateTime(*date, QTime(0, 0).addSecs(*time)).toString(IsoDateTime), Qt::EditRole);
            return;
        }
    }
}

} // namespace app
