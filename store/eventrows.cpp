/*
 * Classifies a row's DataLin text once per distinct text, so consecutive rows sharing a date skip
 * the parse in DateColumn::read.
 */
#include "store/eventrows.h"

namespace store {

void DateColumn::judge(QByteArrayView text)
{
    m_judged = true;
    m_text = text.toByteArray();
    m_date = QDate::fromString(QString::fromLatin1(text.first(std::min<qsizetype>(10, text.size()))), Qt::ISODate);
    // Only a bare date, or one followed by a space or 'T', counts as readable.
    const bool shaped = text.size() == 10 || (text.size() > 10 && (text.at(10) == ' ' || text.at(10) == 'T'));
    m_kind = text.isEmpty()                  ? RowDate::None
             : m_date.isValid() && shaped ? RowDate::Readable
                                          : RowDate::Unreadable;
}

} // namespace store
