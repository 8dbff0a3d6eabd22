/*
 * Turns one device's counters into a line of text and its last good reply into a wall-clock time.
 */
#include "link/linkhealth.h"

namespace devlink {

QString healthText(const DeviceHealth &h)
{
    return QStringLiteral("pedidos %1, respostas %2, sem resposta %3, erros de CRC %4, de outro endereco %5, "
                          "excecoes %6, bytes atrasados %7, resposta media %8 ms, pior %9 ms, repeticoes %10, "
                          "valores faltando %11")
        .arg(h.requests)
        .arg(h.replies)
        .arg(h.timeouts)
        .arg(h.crcErrors)
        .arg(h.foreign)
        .arg(h.exceptions)
        .arg(h.lateBytes)
        .arg(h.meanReplyMs(), 0, 'f', 1)
        .arg(h.worstReplyMs(), 0, 'f', 1)
        .arg(h.retries)
        .arg(h.missingValues);
}

QDateTime lastGoodAt(const DeviceHealth &h, const QDateTime &now, qint64 nowMicros)
{
    // -1 marks that no intact reply has come yet and gives an invalid time; otherwise the elapsed
    // microseconds become milliseconds before now, so nowMicros 5,000,000 and lastGoodMicros
    // 2,000,000 give now minus 3000 ms.
    return h.lastGoodMicros < 0 ? QDateTime() : now.addMSecs(-(nowMicros - h.lastGoodMicros) / 1000);
}

} // namespace devlink
