#pragma once

#include "link/context.h"

#include <array>
#include <functional>

namespace devlink {

// What the logger download leaves for the decoder. One instance for the whole program.
struct LoggerState {
    static constexpr int BufferSize = 16400;

    quint32 byteCount = 0; // bytes the device said its logger holds, at the last good status read
    std::array<quint8, BufferSize> buffer{};
    qint32 downloadCounter = 0; // where the next block's bytes go
    quint8 blockQuantity = 0;
    int expectedLength = 0;
    quint8 lastStatusAddress = 0;
    bool blockFailed = false; // a block of the current download did not arrive intact
    bool overCapacity = false; // the status gave more bytes than a download can hold
};

enum class DownloadOutcome { Downloaded, Skipped };

// The data logger's exchanges with the device at the cursor of the selection list: its status, the
// download by blocks, the release of what was downloaded and the clear.
class LoggerDownload {
public:
    // Runs the read `read` again while it fails, as the caller allows, `what` naming it in the log;
    // true when a try succeeded.
    using Retry = std::function<bool(const QString &what, const std::function<bool()> &read)>;

    LoggerDownload(Context &ctx, LoggerState &state, Retry retried)
        : m_ctx(ctx), m_state(state), m_retried(std::move(retried))
    {
    }

    // Told, before the exchange, when a status read goes to another device than the one before.
    std::function<void()> deviceChanged;

    // "Bytes no Datalogger": how much of the logger the current device uses. False when the read
    // failed (no reply, damaged reply) or never happened.
    bool StatusRead();
    DownloadOutcome Download();
    // True when the device acknowledged the release.
    bool Release();
    void Clear();
    // "Limpa DataLogger"; `fromItsButton` is false when another window runs it, `autoClear` is the
    // data-logger table window's option that clears without asking.
    void ClearCommand(bool fromItsButton, bool autoClear);

private:
    bool statusExchange();
    // True when the reply was this device's own, whole and intact.
    bool replyReader(int expectedLength);
    bool sendCommand(quint16 target, const QString &what, const QString &label1, const QString &edit1);

    Context &m_ctx;
    LoggerState &m_state;
    Retry m_retried;
};

} // namespace devlink
