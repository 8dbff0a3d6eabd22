/*
 * Each logger command of Collector builds a fresh LoggerDownload on the collector's context and
 * logger, wrapping its reads in retried(); a changed device restarts the decoder's work-off
 * numbering at zero.
 */
#include "store/collector.h"

namespace store {

devlink::LoggerDownload Collector::loggerDownload()
{
    devlink::LoggerDownload download(m_ctx, logger, [this](const QString &what, const std::function<bool()> &read) {
        return retried(what, read);
    });
    download.deviceChanged = [this] { decoder.workOffNumber = 0; };
    return download;
}

bool Collector::StatusRead()
{
    return loggerDownload().StatusRead();
}

Outcome Collector::Download()
{
    return loggerDownload().Download();
}

bool Collector::Release()
{
    return loggerDownload().Release();
}

void Collector::ClearCommand(bool fromItsButton)
{
    loggerDownload().ClearCommand(fromItsButton, autoClear);
}

} // namespace store
