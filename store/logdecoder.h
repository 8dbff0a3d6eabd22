#pragma once

#include "link/logrecord.h"

#include <QList>
#include <QString>
#include <optional>
#include <span>

namespace store {

// What decoding carries from one download (and device) to the next.
struct DecoderState {
    QString timeText; // HH:MM:SS
    QString dateText; // DD/MM/20YY
    qint32 workOffNumber = 0;
};

// One event of a download: a record other than a date record.
struct DecodedRecord {
    devlink::logrecord::Kind kind = devlink::logrecord::Kind::PowerOn;
    QString time;                  // of this record, or of the last one before it that had one
    QString date;                  // likewise; empty while no record gave one
    std::optional<qint32> contHor; // a work-off record's number
    int offset = 0;                // of the record's first byte in the logger
};

// A date record (or full stamp) whose date cannot exist.
struct ImpossibleDate {
    QString date;
    int offset = 0;
};

// What the bytes of one download gave, and what was wrong with them.
struct DecodedDownload {
    QList<DecodedRecord> records; // in logger order
    QList<ImpossibleDate> impossibleDates;
    int undated = 0;      // records without a date...
    int firstUndated = 0; // ...from this offset on
    bool damaged = false; // a record had no end mark by its last possible byte: the rest was not decoded
    bool beyondStored = false; // the byte count passes what the download stored: only that was decoded
};

// Decodes the first `byteCount` of the bytes a download stored (`stored`), going on from `state` and
// leaving it where the next download goes on from. The records in the first `storedBytes` bytes are
// already in the file: they set the time and date the records after them take, and give no event.
DecodedDownload decodeLogger(std::span<const quint8> stored, quint32 byteCount, int storedBytes,
                             DecoderState &state);

} // namespace store
