// A data-logger download driven by what the line answers: the status read and every block read get
// replies the fuzzer shapes (well formed, from another address, an exception, cut short, with a
// damaged CRC, with bytes too many, or raw bytes). The download must ask for exactly the registers
// the status gave, store only the data bytes of this device's intact replies (framed among whatever
// else came), in order, and give up (keeping the device's data) at the first reply that does not count.

#include "fuzzsupport.h"

#include "link/crc.h"
#include "link/loggerdownload.h"
#include "link/registers.h"
#include "link/transaction.h"
#include "store/logdecoder.h"

namespace {

struct Exchange {
    QByteArray request, reply;
};

QByteArray readRequest(quint8 address, quint16 start, quint8 quantity)
{
    QByteArray r;
    r.append(char(address)).append(char(0x03));
    r.append(char(start >> 8)).append(char(start)).append(char(0)).append(char(quantity));
    const quint16 crc = fuzz::referenceCrc(r);
    return r.append(char(crc)).append(char(crc >> 8));
}

// The data of every whole, intact answer of this device to a read of `quantity` registers that
// `reply` holds, wherever it stands among other bytes (as a master framing the reply finds it).
QList<QByteArray> answers(const QByteArray &reply, quint8 address, int quantity)
{
    QList<QByteArray> found;
    const int length = 5 + 2 * quantity;
    for (qsizetype at = 0; at + length <= reply.size(); ++at)
        if (quint8(reply[at]) == address && reply[at + 1] == 0x03 && quint8(reply[at + 2]) == 2 * quantity &&
            fuzz::referenceCrc(reply.mid(at, length)) == 0)
            found << reply.mid(at + 3, 2 * quantity);
    return found;
}

// True when `reply` is exactly one such answer and nothing else: it always counts.
bool exact(const QByteArray &reply, quint8 address, int quantity)
{
    return reply.size() == 5 + 2 * quantity && answers(reply, address, quantity).size() == 1;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const quint8 address = quint8(1 + in.byte() % 247);
    fuzz::Bench b(address);
    devlink::LoggerState logger;
    // One try per read, as a collection without repetitions makes it.
    devlink::LoggerDownload download(b.ctx, logger,
                                     [](const QString &, const std::function<bool()> &read) { return read(); });

    QList<Exchange> exchanges;
    b.line.respond = [&](const QByteArray &request) {
        fuzz::ScriptedLine::Reply reply;
        const quint8 mode = in.byte();
        if (mode == 0xFE || mode == 0xFF) {
            reply.kind = mode == 0xFE ? reply.PollFails : reply.ReadFails;
        } else if (mode % 8 == 0 || request.size() < 6) {
            reply.bytes = in.bytes(in.word() % 300);
        } else {
            const quint8 quantity = quint8(request[5]);
            QByteArray &r = reply.bytes;
            r.append(char(mode & 0x08 ? address + 1 + in.byte() % 200 : address));
            r.append(char(mode & 0x10 ? 0x83 : 0x03));
            r.append(char(2 * quantity));
            QByteArray payload;
            if (request[3] == char(devlink::reg::LoggerStatus)) { // the logger's byte count, mostly one that fits
                const quint16 count = mode & 0x04 ? in.word() : in.word() % (devlink::reg::LoggerCapacity + 1);
                payload.append(char(count >> 8)).append(char(count));
            } else {
                payload = in.bytes(2 * quantity);
            }
            r += payload + QByteArray(2 * quantity - payload.size(), '\x55');
            devlink::appendCrc(r);
            if (mode & 0x20) {
                const qsizetype at = in.byte() % r.size();
                r[at] = char(r[at] ^ (1 + in.byte() % 255));
            }
            if (mode & 0x40)
                r.chop(1 + in.byte() % r.size());
            if (mode & 0x80)
                r.append(in.bytes(1 + in.byte() % 40));
        }
        exchanges << Exchange{request, reply.kind == reply.Bytes ? reply.bytes : QByteArray()};
        return reply;
    };

    devlink::DownloadOutcome outcome;
    try {
        outcome = download.Download();
    } catch (const devlink::PortError &) {
        FUZZ_CHECK(!b.line.isOpen());
        return 0;
    }

    // The status read, and what it allows.
    FUZZ_CHECK(!exchanges.isEmpty() && exchanges[0].request == readRequest(address, devlink::reg::LoggerStatus, 1));
    const QByteArray &status = exchanges[0].reply;
    const QList<QByteArray> counts = answers(status, address, 1);
    // A status that is one answer alone always counts, one without an answer never does.
    const bool taken = outcome == devlink::DownloadOutcome::Downloaded || logger.overCapacity;
    FUZZ_CHECK(taken || !exact(status, address, 1));
    FUZZ_CHECK(!taken || !counts.isEmpty());
    if (!taken) {
        FUZZ_CHECK(outcome == devlink::DownloadOutcome::Skipped && exchanges.size() == 1);
        return 0;
    }
    const quint32 count = logger.byteCount;
    FUZZ_CHECK(counts.contains(QByteArray().append(char(count >> 8)).append(char(count))), QString::number(count));
    if (count > quint32(devlink::reg::LoggerCapacity)) {
        FUZZ_CHECK(outcome == devlink::DownloadOutcome::Skipped && logger.overCapacity && exchanges.size() == 1);
        return 0;
    }
    FUZZ_CHECK(outcome == devlink::DownloadOutcome::Downloaded);

    // The blocks: registers 50 on, 125 at a time, stopping at the first reply that does not count.
    const int registers = int(count + 1) / 2;
    QByteArray stored;
    bool failed = false;
    int next = 1;
    for (int done = 0; done < registers && !failed; done += devlink::reg::LoggerBlock, ++next) {
        const quint8 quantity = quint8(std::min<int>(devlink::reg::LoggerBlock, registers - done));
        FUZZ_CHECK(next < exchanges.size(), QStringLiteral("block %1 never asked").arg(next));
        FUZZ_CHECK(exchanges[next].request == readRequest(address, quint16(devlink::reg::LoggerData + done), quantity));
        const QByteArray &reply = exchanges[next].reply;
        const QList<QByteArray> data = answers(reply, address, quantity);
        // A reply that is one answer alone always counts, one without an answer never does; one with
        // other bytes around its answer may (the download tells which by going on).
        failed = logger.blockFailed && next + 1 == exchanges.size();
        FUZZ_CHECK(!failed || !exact(reply, address, quantity));
        FUZZ_CHECK(failed || !data.isEmpty());
        if (!failed) {
            const QByteArray taken(reinterpret_cast<const char *>(logger.buffer.data()) + stored.size(), 2 * quantity);
            FUZZ_CHECK(data.contains(taken));
            stored += taken;
        }
    }
    FUZZ_CHECK(exchanges.size() == next, QStringLiteral("%1 requests, %2 expected").arg(exchanges.size()).arg(next));
    FUZZ_CHECK(logger.blockFailed == failed);
    if (failed)
        return 0;
    FUZZ_CHECK(logger.downloadCounter == 2 * registers);
    FUZZ_CHECK(QByteArray(reinterpret_cast<const char *>(logger.buffer.data()), stored.size()) == stored);

    // Every row comes from a record, and a record ends in a byte with its high bit set.
    int ends = 0;
    for (quint32 i = 0; i < count; ++i)
        ends += logger.buffer[i] >> 7;
    store::DecoderState state;
    const auto downloaded = std::span(logger.buffer.data(), size_t(logger.downloadCounter));
    FUZZ_CHECK(store::decodeLogger(downloaded, count, 0, state).records.size() <= ends);
    return 0;
}
