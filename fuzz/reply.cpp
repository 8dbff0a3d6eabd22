// Bytes from the line: a few exchanges (register read, register write, coil request) whose replies
// the fuzzer writes, read by the transaction, framed and judged. The frame taken must be a run of the
// raw bytes, the judgement must agree with one worked out here from them, never look past what was
// read, and every exchange is counted once in the device's health; a line that fails closes the port.

#include "fuzzsupport.h"

#include "link/transaction.h"

using namespace devlink;

namespace {

quint16 word(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

qint64 counted(const DeviceHealth &h)
{
    return h.replies + h.timeouts + h.crcErrors + h.foreign + h.exceptions;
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
    Context &ctx = b.ctx;
    // A line carried over a network waits what the settings file says beyond the line's own time.
    if (in.byte() & 1) {
        b.line.network = true;
        ctx.networkMs = in.word();
    }

    for (int exchange = 0; exchange < 4 && !in.empty(); ++exchange) {
        const quint8 kind = in.byte();
        const quint16 start = in.word();
        const quint8 quantity = in.byte();
        fuzz::ScriptedLine::Reply reply;
        const quint8 lineKind = in.byte();
        reply.kind = lineKind == 0xFE ? reply.PollFails : lineKind == 0xFF ? reply.ReadFails : reply.Bytes;
        reply.bytes = in.bytes(in.word() % 320);
        b.line.replies = {reply};
        ctx.tx.errorBits = 0;
        const DeviceHealth before = ctx.health.value(address);

        bool lost = false;
        switch (kind % 3) {
        case 0:
            try {
                ReadRegisters(ctx, start, quantity);
            } catch (const PortError &) {
                lost = true;
            }
            break;
        case 1:
            WriteRegisters(ctx, 0x12345678, start, quantity % 3);
            ReplyCheck(ctx);
            break;
        default:
            SendRequest(ctx, kind & 4 ? 0x05 : 0x01, start, quantity);
            ReplyCheck(ctx);
            break;
        }

        // A line that cannot be polled fails at once; one that cannot be read fails once there is
        // something to read.
        if (reply.kind == reply.PollFails || (reply.kind == reply.ReadFails && !reply.bytes.isEmpty())) {
            // The line failed mid-exchange: it is closed, and the next exchange opens it again.
            FUZZ_CHECK(!ctx.line.isOpen() && ctx.portLost);
            FUZZ_CHECK(lost == (kind % 3 == 0));
            continue;
        }
        FUZZ_CHECK(!lost);
        if (reply.kind == reply.ReadFails)
            continue;
        const QByteArray &r = reply.bytes;
        // What was taken as the reply is a run of what came, at most 255 bytes.
        const int n = ctx.tx.bytesReceived;
        const QByteArray frame(reinterpret_cast<const char *>(ctx.tx.frame.data()), n);
        FUZZ_CHECK(n <= r.size() && r.contains(frame), QString::number(n));
        const bool crcOk = n >= 2 && fuzz::referenceCrc(frame) == 0;
        FUZZ_CHECK(n < 2 || (replyCrc(ctx.tx) == 0) == crcOk);

        // Each exchange is counted once in the health of the device asked, but for the frames of
        // other devices passed over, each counted as foreign.
        const DeviceHealth after = ctx.health.value(address);
        FUZZ_CHECK(after.requests == before.requests + 1);
        const qint64 outcomes = counted(after) - after.foreign - (counted(before) - before.foreign);
        FUZZ_CHECK(outcomes == 1 || (outcomes == 0 && after.foreign > before.foreign));

        if (kind % 3 == 0) {
            const int byteCount = 2 * quantity;
            // The judgement agrees with the frame taken; an answer that came alone always counts, and
            // none counts when no whole answer came.
            const bool intact = n == 5 + byteCount && quint8(frame[0]) == address && quint8(frame[1]) == 0x03 &&
                                quint8(frame[2]) == byteCount && crcOk;
            FUZZ_CHECK(intactReply(ctx.tx, address, 0x03, byteCount) == intact);
            bool answered = false;
            for (qsizetype at = 0; !answered && at + 5 + byteCount <= r.size(); ++at)
                answered = quint8(r[at]) == address &&
                           r[at + 1] == 0x03 && quint8(r[at + 2]) == byteCount &&
                           fuzz::referenceCrc(r.mid(at, 5 + byteCount)) == 0;
            FUZZ_CHECK(answered || !intact);
            FUZZ_CHECK(intact || !(answered && r.size() == 5 + byteCount));
            FUZZ_CHECK(replyFault(ctx.tx, address, 0x03, byteCount).isEmpty() == intact);
            if (intact) {
                FUZZ_CHECK(after.replies == before.replies + 1);
                if (byteCount == 4)
                    FUZZ_CHECK(registerValue(ctx.tx) == (quint32(word(frame, 3)) << 16 | word(frame, 5)));
            }
            ctx.tx.errorBits = 0;
            FUZZ_CHECK(AcceptReadReply(ctx, QStringLiteral("fuzz"), byteCount) == intact);
            // A reply that does not count always leaves its error bit for the run's report.
            FUZZ_CHECK(intact || ctx.tx.errorBits != 0);
        } else if (kind % 3 == 1) {
            const quint16 registers = quantity % 3 == 2 ? 2 : 1;
            const bool acknowledged = n == 8 && quint8(frame[0]) == address && quint8(frame[1]) == 0x10 &&
                                      word(frame, 2) == start && word(frame, 4) == registers && crcOk;
            const bool alone = r.size() == 8 && quint8(r[0]) == address && quint8(r[1]) == 0x10 && word(r, 2) == start &&
                               word(r, 4) == registers && fuzz::referenceCrc(r) == 0;
            FUZZ_CHECK(acknowledged || !alone);
            FUZZ_CHECK(writeAcknowledged(ctx.tx, address, start, registers) == acknowledged);
            FUZZ_CHECK(acknowledgementFault(ctx.tx, address, start, registers).isEmpty() == acknowledged);
            ctx.tx.errorBits = 0;
            FUZZ_CHECK(AcceptAcknowledgement(ctx, QStringLiteral("fuzz"), start, registers) == acknowledged);
            FUZZ_CHECK(acknowledged || ctx.tx.errorBits != 0);
        }
    }
    return 0;
}
