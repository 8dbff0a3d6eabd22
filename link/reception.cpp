#include "link/reception.h"

#include "link/crc.h"

#include <algorithm>

namespace devlink {

namespace {

bool answeringAddress(quint8 address)
{
    return address >= 1 && address <= 247;
}

// Length of the frame that begins at `p`, as its function tells it: 0 when no device frame can begin
// there, -1 while too few bytes have come to tell.
int frameLength(const Reception &r, int p)
{
    if (!answeringAddress(r.bytes[size_t(p)]))
        return 0;
    if (p + 2 > r.length)
        return -1;
    const quint8 function = r.bytes[size_t(p + 1)];
    switch (function & 0x7F) {
    case 0x01:
    case 0x03:
        if (function & 0x80)
            return 5;
        return p + 3 > r.length ? -1 : 5 + r.bytes[size_t(p + 2)];
    case 0x05:
    case 0x10:
        return function & 0x80 ? 5 : 8;
    default:
        return 0;
    }
}

bool whole(const Reception &r, int p, int length)
{
    return length > 0 && p + length <= r.length && crc16(r.bytes.data() + p, length) == 0;
}

// True when the frame at `p` of `length` bytes (whole, or still coming) has the shape the request calls for: the device asked, its function and reply length (a
// coil read tells its own), and for a write the register and value it repeats; or its exception.
bool replyShape(const Reception &r, int p, int length)
{
    const quint8 *f = r.bytes.data() + p;
    if (f[0] != r.address || p + 2 > r.length)
        return false;
    if (f[1] == (r.function | 0x80))
        return length == 5;
    if (f[1] != r.function)
        return false;
    if (r.function == 0x01)
        return true;
    if (length != r.expected)
        return false;
    if (r.function == 0x05 || r.function == 0x10)
        return p + 6 > r.length || std::equal(r.echo.begin(), r.echo.end(), f + 2);
    return true;
}

// The earliest whole frame of any device from `from` on; -1 when none has come.
int nextWholeFrame(const Reception &r, int from)
{
    for (int q = from; q < r.length; ++q)
        if (whole(r, q, frameLength(r, q)))
            return q;
    return -1;
}

void passOver(Reception &r, int n)
{
    if (r.looseAt < 0)
        r.looseAt = r.scanned;
    (r.replyAt >= 0 ? r.lateBytes : r.noiseBytes) += n;
    r.scanned += n;
}

// Frames what has come since the last look; returns the other devices' frames passed over.
int frameReceived(Reception &r)
{
    int foreign = 0;
    while (r.scanned < r.length) {
        const int p = r.scanned;
        const int length = frameLength(r, p);
        if (length == 0) {
            passOver(r, 1);
            continue;
        }
        if (whole(r, p, length)) {
            if (replyShape(r, p, length)) {
                // A second frame of the same shape is a copy, or the first was an earlier request's
                // reply that came late: the last one is this request's.
                if (r.replyAt >= 0)
                    r.lateBytes += r.replyLength;
                r.replyAt = p;
                r.replyLength = length;
                r.pending = false;
            } else if (r.bytes[size_t(p)] == r.address) {
                if (r.otherAt >= 0)
                    r.lateBytes += r.otherLength;
                r.otherAt = p;
                r.otherLength = length;
            } else {
                r.foreignAt = p;
                r.foreignLength = length;
                ++foreign;
            }
            r.scanned = p + length;
            continue;
        }
        // A frame begins here that has not fully come, or came damaged. This request's reply still
        // arriving is waited for; anything else is noise when a whole frame follows it.
        if (length < 0 || (p + length > r.length && replyShape(r, p, length)))
            break;
        const int next = nextWholeFrame(r, p + 1);
        if (next < 0)
            break;
        passOver(r, next - p);
    }
    return foreign;
}

} // namespace

int takeBytes(Reception &r, const QByteArray &bytes)
{
    const int room = Reception::Capacity - r.length;
    const int taken = int(std::min<qint64>(room, bytes.size()));
    std::copy_n(bytes.begin(), taken, r.bytes.begin() + r.length);
    r.length += taken;
    (r.replyAt >= 0 ? r.lateBytes : r.noiseBytes) += bytes.size() - taken;
    return frameReceived(r);
}

Taken takenFrame(const Reception &r)
{
    if (r.replyAt >= 0)
        return {Came::Reply, r.replyAt, r.replyLength};
    if (r.otherAt >= 0)
        return {Came::Other, r.otherAt, r.otherLength};
    if (r.looseAt >= 0 || r.scanned < r.length) {
        const int at = r.looseAt >= 0 ? r.looseAt : r.scanned;
        return {Came::Loose, at, r.length - at};
    }
    if (r.foreignAt >= 0)
        return {Came::Foreign, r.foreignAt, r.foreignLength};
    return {};
}

} // namespace devlink
