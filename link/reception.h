#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>

namespace devlink {

// What came back for the request in flight. Bytes are taken off the line as they come and framed
// here: the reply is the whole frame of the device asked, with the function and length the request
// calls for; frames of other devices, earlier replies and noise around it are passed over.
struct Reception {
    static constexpr int Capacity = 1024;

    std::array<quint8, Capacity> bytes{};
    int length = 0;     // bytes taken off the line since the request
    int scanned = 0;    // of which framed or passed over
    int replyAt = -1;   // the frame taken as the reply
    int replyLength = 0;
    int otherAt = -1;   // a whole frame of the device asked of another length or echo: the reply only
    int otherLength = 0; // when no other comes
    int foreignAt = -1; // the last whole frame of another address
    int foreignLength = 0;
    int looseAt = -1;   // the first byte that belonged to no whole frame
    qint64 noiseBytes = 0; // bytes of no frame before the reply
    qint64 lateBytes = 0;  // bytes of the device asked beside its reply: copies, other frames, trailing bytes
    qint64 lastByteMicros = 0;
    // The request: its address, function, the length of its good reply, and its bytes 2 to 5 that
    // an echo or an acknowledgement repeats.
    quint8 address = 0;
    quint8 function = 0;
    int expected = 0;
    std::array<quint8, 4> echo{};
    bool pending = false; // an addressed request went out and no reply frame has come for it
};

// Adds bytes taken off the line and frames what has come since the last look. A line that babbles
// past what any exchange sends is not framed further. Returns how many whole frames of other
// devices were passed over.
int takeBytes(Reception &r, const QByteArray &bytes);

// What the reply read takes: the reply; else a whole frame of the device asked for something else;
// else what came that was no whole frame (cut short or damaged); else another device's frame; else
// nothing.
enum class Came { Reply, Other, Loose, Foreign, Nothing };
struct Taken {
    Came came = Came::Nothing;
    int at = 0;     // where in the bytes received
    int length = 0; // and how many
};
Taken takenFrame(const Reception &r);

} // namespace devlink
