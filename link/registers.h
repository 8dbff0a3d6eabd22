#pragma once

#include <QtGlobal>

// Where everything lives in an MX-427x: holding registers and coils (protocol numbers from 0).
namespace devlink::reg {

constexpr quint16 Clock = 0;            // 4 registers: s, min, h, day, month, weekday, year, 0
constexpr quint8 ClockQuantity = 4;
constexpr quint16 LoggerStatus = 4;     // FC3: bytes held in the logger; command: release them
constexpr quint16 Address = 6;          // broadcast FC16: 0x00, new address
constexpr quint16 PiecesCounter = 8;    // FC3 4 registers (d1-d4 big-endian); FC16 2 registers high word first
constexpr quint8 PiecesCounterQuantity = 4;
constexpr quint16 LineConfig = 10;      // broadcast FC16: 0x00, configuration byte
constexpr quint16 LoggerClear = 12;     // command
constexpr quint16 HourMeters = 14;      // FC3 quantity 2 gives the 30-byte block; command: reset
constexpr quint8 HourMetersQuantity = 2;
constexpr int HourMeterBlockBytes = 30;
constexpr quint16 Watchdog = 16;        // 2 registers; written low word first: 16 hour meter, 17 counter
constexpr quint16 FaultState = 18;      // low byte: 0 ok, 1 counter, 2 hour meter, 3 both
constexpr quint16 WorkedTime = 19;      // hours 19-20, minutes 21, seconds 22
constexpr quint16 StoppedTime = 23;
constexpr quint16 EnergizedTime = 27;
constexpr quint16 HourTotaliser = 31;
constexpr quint16 CounterLimit = 35;    // 2 registers, high word first
constexpr quint16 LimitTarget = 37;
constexpr quint16 PulseTotaliser = 38;  // 2 registers, high word first
constexpr quint16 RemoteReset = 40;
constexpr quint16 DailyReset = 41;
constexpr quint16 HourMeterLimitTime = 43;
constexpr quint16 ShortResetPeriod = 45;
constexpr quint16 LoggerData = 50;      // register 50 + j holds logger bytes 2j and 2j + 1
constexpr quint8 LoggerBlock = 125;     // registers per block read
constexpr quint16 LoggerFirstBlock = 9;    // a block's data is stored only when it starts from here...
constexpr quint16 LoggerLastBlock = 4108;  // ...to here: 33 blocks from register 50...
constexpr int LoggerCapacity = 8250;       // ...the bytes a logger holds at most
constexpr quint16 LongResetKind = 8300;
constexpr quint16 LongHourLimit = 8302;
constexpr quint16 LongPulseLimit = 8304;
constexpr quint16 LongHourMeter = 8306;
constexpr quint16 LongPulseCounter = 8308;

constexpr quint16 RelayCoil = 0;        // FC1 reads it (reply byte 3: 1 = NO contact closed); FC5 switches it over
constexpr quint16 CoilOn = 0xFF00;

// Hour-meter block offsets, from the first data byte; 32-bit values big-endian.
namespace hm {
constexpr int EnergizedShown = 0, EnergizedHours = 4, EnergizedMinutes = 8, EnergizedSeconds = 9;
constexpr int StoppedHours = 14, StoppedMinutes = 18, StoppedSeconds = 19;
constexpr int WorkedShown = 20, WorkedHours = 24, WorkedMinutes = 28, WorkedSeconds = 29;
} // namespace hm

} // namespace devlink::reg
