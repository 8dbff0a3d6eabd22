/*
 * Exercises the collection path: the logger is planned and read in blocks, its bytes are decoded
 * into events, rows are written to tbHorimetro, the device logger is released, hour meters are
 * stamped, and the table is exported through a script. Most tests build a CollectBench, which
 * holds a simulated device network, selection, prompts, info lines, log file and table. They
 * select addresses, run the Collector, then compare the requests sent, the stored rows, the log
 * lines and the prompts shown. Some tests drive one piece alone: decodeLogger with a DecoderState,
 * WriteRows with Decode's rows, or exportTableTo and csvLine against the shipped script. One test
 * builds its own Context around OverfullLoggerLine.
 */
#include "analysis/hourmeters.h"
#include "analysis/maintenance.h"
#include "link/crc.h"
#include "link/errorlog.h"
#include "store/logdecoder.h"
#include "store/rowwriter.h"
#include "store/tableexport.h"
#include "support/collectbench.h"
#include "support/offlinebench.h"
#include "support/recordkind.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace store;

namespace {

// The device's partial worked time, as a parameter write would set it.
void setWorked(sim::Device &device, quint16 hours)
{
    // Clears register 19 and puts the hours in register 20. The tests read these back as the
    // TrabOn hours, so setWorked(device, 1) shows up as "1:00:00" in hourMeterStampMissingValues.
    device.setHoldingRegister(19, 0);
    device.setHoldingRegister(20, hours);
}

// A device whose logger status reports more bytes than a download can store, and which answers
// every register it is asked for: each logger byte a one-byte work-off record.
class OverfullLoggerLine : public CannedLine {
public:
    // Above 8250, the most a download can hold. downloadPlan's full row needs 33 blocks of 125
    // registers, and 33 × 125 × 2 bytes = 8250.
    static constexpr quint16 Reported = 8500;
    // Builds the reply frame from the request and stores it in `reply` before delegating to
    // CannedLine::write, so the frame is in place when the base call runs.
    bool write(const QByteArray &bytes) override
    {
        // Every reply starts by echoing the request's first two bytes, the address and the
        // function.
        QByteArray r = bytes.left(2);
        // The register address is taken from bytes 2 and 3, high byte first.
        const int reg = quint8(bytes[2]) << 8 | quint8(bytes[3]);
        // A 0x10 (write multiple registers) request is answered with its own first six bytes,
        // which is the Modbus echo for such a write. This lets release commands succeed.
        if (bytes[1] == 0x10) {
            r = bytes.left(6);
        } else if (reg == 4) {
            // The register 4 read gets a byte count of 2, then Reported high byte first. This is
            // the status the collector trusts for the logger size.
            r += hex("02") + char(Reported >> 8) + char(Reported & 0xFF);
        } else {
            // Only the low byte of the requested quantity is used, which is enough for reads of up
            // to 255 registers such as the 125-register blocks.
            const int quantity = quint8(bytes[5]);
            // Each register is two bytes, so a 125-register read gets a count of 250 and 250
            // bytes. Reads at register 50 or above (where downloadPlan's blocks start) are filled
            // with 0x80; every other read gets zeros.
            r += char(2 * quantity) + QByteArray(2 * quantity, reg >= 50 ? '\x80' : '\0');
        }
        // The CRC is appended last so it covers the whole frame, and the collector accepts the
        // reply.
        devlink::appendCrc(r);
        reply = r;
        return CannedLine::write(bytes);
    }
};
// The hour-meter display of a collection, wired as the program wires it.
void showHourMetersOfTheRun(CollectBench &b, analysis::Maintenance &maintenance, store::Table &geral)
{
    // Uses `maintenance` as the connection context, so the connection ends when it is destroyed.
    // The lambda captures the bench, maintenance and geral by reference, so all three must outlive
    // every run that may emit hourMetersRead.
    QObject::connect(&b.collector, &Collector::hourMetersRead, &maintenance,
                     [&](bool shown) { analysis::ShowReadHourMeters(b.ctx, maintenance, geral, shown); });
}
} // namespace

// Each private slot is one QtTest case. A slot named X_data supplies the rows that QFETCH reads in
// X, and the case runs once per row.
class TestCollection : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any case, so every later case formats and compares texts under the
    // Brazilian Portuguese default locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // Blocks are written as "start+count" in registers. The plan starts at 50 and takes at most
    // 125 registers (250 bytes) per block, so 249 and 250 bytes need one block, 251 need a second
    // block, and 8250 bytes fill 33 blocks.
    void downloadPlan_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QStringList>("blocks");
        // A logger with no bytes is still a successful download, with no block read at all.
        QTest::newRow("0") << 0 << QStringList();
        QTest::newRow("249") << 249 << QStringList{"50+125"};
        QTest::newRow("250") << 250 << QStringList{"50+125"};
        // 250 bytes fit in the first block. The one byte left still costs a whole register, read
        // at 50 + 125 = 175.
        QTest::newRow("251") << 251 << QStringList{"50+125", "175+1"};
        // The last block starts at 50 + 32 × 125 = 4050, and 33 × 250 = 8250 bytes.
        QTest::newRow("full") << 8250 << QStringList{"50+125", "175+125", "300+125", "425+125", "550+125", "675+125",
                                                      "800+125", "925+125", "1050+125", "1175+125", "1300+125",
                                                      "1425+125", "1550+125", "1675+125", "1800+125", "1925+125",
                                                      "2050+125", "2175+125", "2300+125", "2425+125", "2550+125",
                                                      "2675+125", "2800+125", "2925+125", "3050+125", "3175+125",
                                                      "3300+125", "3425+125", "3550+125", "3675+125", "3800+125",
                                                      "3925+125", "4050+125"};
    }
    void downloadPlan()
    {
        QFETCH(int, bytes);
        QFETCH(QStringList, blocks);
        CollectBench b;
        // Each byte is i * 7 cut to eight bits, so neighbouring positions differ and a shifted,
        // repeated or reordered block would fail the buffer comparison below.
        QByteArray logger(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            logger[i] = char(i * 7);
        b.net.addDevice(2).setLogger(logger);
        b.select({2});
        // Download must report Downloaded for every row, including the empty logger.
        QCOMPARE(b.collector.Download(), Outcome::Downloaded);
        QCOMPARE(b.blockReads(), blocks);
        // byteCount holds the count the status reported, which here equals the bytes the device
        // holds.
        QCOMPARE(b.collector.logger.byteCount, quint32(bytes));
        QVERIFY(!b.collector.logger.blockFailed);
        // Only the first `bytes` of the buffer are compared, since the buffer can be larger than
        // what was downloaded.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(b.collector.logger.buffer.data()), bytes), logger);
        // A clean download writes nothing to the log.
        QVERIFY(b.logLines().isEmpty());
    }

    void freeEventsDisplay()
    {
        CollectBench b;
        // 600 logger bytes, each 0x01, so the status read reports 600.
        b.net.addDevice(1).setLogger(QByteArray(600, '\x01'));
        b.select({1});
        QVERIFY(b.collector.StatusRead());
        QCOMPARE(b.info.edit(2), QStringLiteral("600"));
        QCOMPARE(b.info.label(3), QStringLiteral("Eventos livres Datalogger"));
        QCOMPARE(b.info.edit(3), QStringLiteral("on/off = 1265"));
        b.select({0});
        // Address zero is refused before anything is sent: StatusRead returns false and the E052
        // prompt is shown.
        QVERIFY(!b.collector.StatusRead());
        QCOMPARE(b.prompts.shown,
                 QStringList{"Endereco zero nao se aplica neste caso. Selecione uma maquina. E052"});
    }

    // The decoder alone: bytes in, events and what was wrong with them out. It goes on from the time
    // 07:06:05, the date `dateBefore` and four work-off events.
    void decoding_data()
    {
        // Each row gives the logger bytes, how many of them count, how many were already stored,
        // the starting date, then the expected events, end date, end work-off number and noticed
        // faults.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("byteCount"); // -1: every byte
        // Records inside the first storedBytes still update the time, date and faults but produce
        // no events. In the row with 10, the record at 0 sets the date and is noticed as
        // impossible, the one at 7 gives nothing, and only the one at 10 yields an event.
        QTest::addColumn<int>("storedBytes");
        QTest::addColumn<QString>("dateBefore");
        QTest::addColumn<QStringList>("events"); // "kind time date ContHor @offset"
        QTest::addColumn<QString>("dateAfter");
        QTest::addColumn<int>("workOffAfter");
        // Faults are listed in a fixed order: impossible dates, then the undated count, damaged
        // and beyondStored, as decoding() builds them.
        QTest::addColumn<QStringList>("noticed");
        // The date the state holds before decoding, used by every row except the one that starts
        // undated.
        const QString dec = QStringLiteral("01/12/2026");
        // A single three-byte record gives a work-off at 23:59:30 on the starting date and
        // advances the work-off number from 4 to 5.
        QTest::newRow("time record, work off") << hex("1E 3B 97") << -1 << 0 << dec
                                               << QStringList{"work-off 23:59:30 01/12/2026 5 @0"} << dec << 5
                                               << QStringList();
        // A four-byte date record changes only the state's date. It yields no event and leaves the
        // work-off number at 4.
        QTest::newRow("date record") << hex("0F 06 00 98") << -1 << 0 << dec << QStringList() << "15/06/2024" << 4
                                     << QStringList();
        // Differs from the row above only in its last byte, yet decodes to the same date, so the
        // decoder reads a date record the same whichever of those bits are set.
        QTest::newRow("date record ignores its type bits")
            << hex("0F 06 00 F8") << -1 << 0 << dec << QStringList() << "15/06/2024" << 4 << QStringList();
        // A seven-byte record sets both time and date. Its work-on event carries no ContHor, shown
        // as "-".
        QTest::newRow("full stamp, work on") << hex("05 0C 0A 03 02 00 D8") << -1 << 0 << dec
                                             << QStringList{"work-on 10:12:05 03/02/2024 - @0"} << "03/02/2024" << 4
                                             << QStringList();
        // Five- and eight-byte records carry no time or date of their own, so their events take
        // the starting 07:06:05 and date. Only the work-off advances the number.
        QTest::newRow("5 bytes keep the last time and date")
            << hex("01 02 03 04 E5") << -1 << 0 << dec << QStringList{"power-on 07:06:05 01/12/2026 - @0"} << dec << 4
            << QStringList();
        QTest::newRow("8 bytes keep the last time and date")
            << hex("01 02 03 04 05 06 07 88") << -1 << 0 << dec << QStringList{"work-off 07:06:05 01/12/2026 5 @0"}
            << dec << 5 << QStringList();
        // The event sits at offset 4, after the four-byte date record, and takes that record's
        // date with its own time.
        QTest::newRow("power off after a date record")
            << hex("1F 0C 00 99  00 00 B7") << -1 << 0 << dec << QStringList{"power-off 23:00:00 31/12/2025 - @4"}
            << "31/12/2025" << 4 << QStringList();
        // Nothing rejects the 31:63:63 time. The 63/63/2031 date at offset 3 is noticed as
        // impossible but still becomes the state's date, while the event at 0 keeps the earlier
        // date.
        QTest::newRow("each byte keeps the bits of its position")
            << hex("7F 7F FF  7F 7F 00 FF") << -1 << 0 << dec << QStringList{"power-on 31:63:63 01/12/2026 - @0"}
            << "63/63/2031" << 4 << QStringList{"impossible 63/63/2031 @3"};
        // A run of eight bytes without an end mark makes the decoding stop. The valid stamp after
        // it yields nothing, damaged is set, and the state keeps its starting values.
        QTest::newRow("eight bytes without an end mark stop the decoding")
            << hex("01 02 03 04 05 06 07 08  05 0C 0A 03 02 00 D8") << -1 << 0 << dec << QStringList() << dec << 4
            << QStringList{"damaged"};
        // Starting with no date, the two events before the first date record get an empty date and
        // are counted as 2 undated from offset 0. Work-off numbering still runs 4, 5, 6.
        QTest::newRow("events before the first date record")
            << hex("00 00 89  00 00 C9  0F 06 00 98  00 00 8A") << -1 << 0 << QString()
            << QStringList{"work-off 09:00:00  5 @0", "work-on 09:00:00  - @3", "work-off 10:00:00 15/06/2024 6 @10"}
            << "15/06/2024" << 6 << QStringList{"undated 2 from 0"};
        // Events are kept with their impossible date texts, and each date is noticed at the offset
        // of the record holding it.
        QTest::newRow("impossible dates keep their events")
            << hex("00 00 08 1F 02 00 9A  00 00 09 0F 0D 00 9A") << -1 << 0 << dec
            << QStringList{"work-off 08:00:00 31/02/2026 5 @0", "work-off 09:00:00 15/13/2026 6 @7"} << "15/13/2026"
            << 6 << QStringList{"impossible 31/02/2026 @0", "impossible 15/13/2026 @7"};
        QTest::newRow("records the file holds only carry their time and date")
            << hex("00 00 08 1F 02 00 9A  00 00 89  1E 3B 97") << -1 << 10 << dec
            << QStringList{"work-off 23:59:30 31/02/2026 5 @10"} << "31/02/2026" << 5
            << QStringList{"impossible 31/02/2026 @0"};
        // A count of 3 over six bytes decodes only the first record.
        QTest::newRow("only the counted bytes")
            << hex("1E 3B 97  00 00 89") << 3 << 0 << dec << QStringList{"work-off 23:59:30 01/12/2026 5 @0"} << dec
            << 5 << QStringList();
        // A count of 40 over five stored bytes decodes the complete first record, drops the
        // two-byte tail, and sets beyondStored.
        QTest::newRow("a count past the stored bytes")
            << hex("1E 3B 97  00 00") << 40 << 0 << dec << QStringList{"work-off 23:59:30 01/12/2026 5 @0"} << dec << 5
            << QStringList{"beyond stored"};
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, byteCount);
        QFETCH(int, storedBytes);
        QFETCH(QString, dateBefore);
        QFETCH(QStringList, events);
        QFETCH(QString, dateAfter);
        QFETCH(int, workOffAfter);
        QFETCH(QStringList, noticed);
        // Starts from 07:06:05, the row's date and work-off number 4. decodedRowsInTheTable sets
        // the same fields one by one.
        DecoderState state{QStringLiteral("07:06:05"), dateBefore, 4};
        const auto data = reinterpret_cast<const quint8 *>(bytes.constData());
        // A byteCount of -1 stands for every byte of the row. storedBytes is passed through
        // unchanged.
        const DecodedDownload decoded =
            decodeLogger(std::span(data, size_t(bytes.size())), quint32(byteCount < 0 ? bytes.size() : byteCount),
                         storedBytes, state);
        // Formats each record as the events column writes it: kind name, time, date, ContHor or
        // "-", then "@" and the record's byte offset.
        QStringList got;
        for (const DecodedRecord &e : decoded.records)
            got << QStringLiteral("%1 %2 %3 %4 @%5")
                       .arg(kindName(e.kind), e.time, e.date,
                            e.contHor ? QString::number(*e.contHor) : QStringLiteral("-"))
                       .arg(e.offset);
        QCOMPARE(got, events);
        // Rebuilds the noticed list in the same order as the data rows give it.
        QStringList faults;
        for (const ImpossibleDate &d : decoded.impossibleDates)
            faults << QStringLiteral("impossible %1 @%2").arg(d.date).arg(d.offset);
        if (decoded.undated > 0)
            faults << QStringLiteral("undated %1 from %2").arg(decoded.undated).arg(decoded.firstUndated);
        if (decoded.damaged)
            faults << QStringLiteral("damaged");
        if (decoded.beyondStored)
            faults << QStringLiteral("beyond stored");
        QCOMPARE(faults, noticed);
        // The state is changed in place, so a following download resumes from the last date and
        // work-off number decoded here.
        QCOMPARE(state.dateText, dateAfter);
        QCOMPARE(state.workOffNumber, workOffAfter);
    }

    // What the collector makes of the decoder's events: rows of the device at the cursor with its
    // pieces count and each event's time in the column of its kind; a damaged record is logged.
    void decodedRowsInTheTable()
    {
        CollectBench b;
        b.select({2});
        // The pieces count is not part of the decoded bytes, yet every written row ends with it
        // (77 below).
        b.ctx.readings.pieces = 77;
        // Decode works from the collector's own decoder state, so its fields are set before
        // decoding.
        DecoderState &d = b.collector.decoder;
        d.timeText = QStringLiteral("07:06:05");
        d.dateText = QStringLiteral("01/12/2026");
        d.workOffNumber = 4;
        // A stamp, a time record, a five-byte record, a date-and-time pair, then eight bytes
        // without an end mark and a stamp after them. The unmarked bytes stop decoding, so the
        // last stamp never becomes a row.
        const QByteArray bytes = hex("05 0C 0A 03 02 00 D8  1E 3B 97  01 02 03 04 E5  1F 0C 00 99 00 00 B7  "
                                     "01 02 03 04 05 06 07 08  05 0C 0A 03 02 00 D8");
        devlink::LoggerState &l = b.collector.logger;
        // byteCount and downloadCounter both equal the copied length, so Decode reads exactly
        // these bytes and notices no count mismatch.
        std::copy(bytes.begin(), bytes.end(), l.buffer.begin());
        l.byteCount = quint32(bytes.size());
        l.downloadCounter = qint32(bytes.size());
        // Writes Decode's rows for address 2 and requires the write to succeed.
        QVERIFY(store::WriteRows(b.table.db(), 2, b.collector.Decode()).ok);
        const QString pre = QStringLiteral("2 Torno 2 ");
        // Each kind lands in its own column: work-on in Hon, work-off in Hoff with its number 5,
        // power-on in HLinOn, power-off in HLinOff. The power-on row reuses the last time
        // 23:59:30, and dates are stored year first.
        QCOMPARE(b.rows(), (QStringList{pre + "Hon 10:12:05 2024-02-03  77", pre + "Hoff 23:59:30 2024-02-03 5 77",
                                        pre + "HLinOn 23:59:30 2024-02-03  77", pre + "HLinOff 23:00:00 2025-12-31  77"}));
        // The state ends with the date of the last decoded date record, since the damaged bytes
        // stop decoding before the final stamp.
        QCOMPARE(d.dateText, QStringLiteral("31/12/2025"));
        // The damaged record is logged once, under the device name at the cursor.
        QCOMPARE(b.logLines(), QStringList{"Servo Torno 2 Erro de dados 14/12/2026 09:05:30"});
    }

    void eventWithoutAKnownDateIsKept()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(hex("00 00 89")); // a time record whose date record is gone
        b.select({1});
        // A fresh collector has no earlier date, so the row is stored with an empty date and
        // work-off number 1. The logger is still released, and no prompt is shown.
        b.collector.CollectionRun();
        QCOMPARE(b.rows(), QStringList{"1 Prensa 1 Hoff 09:00:00  1 0"});
        QVERIFY(device.logger().isEmpty());
        QCOMPARE(b.prompts.shown, QStringList());
    }

    // What the window hangs the sync to the central database on: every run that went to the devices,
    // also one a pulled converter ended, and no run refused before it began. Every listener hears it,
    // and one that goes away stops listening.
    void runEndedAfterEveryRunThatReachedTheDevices()
    {
        CollectBench b;
        b.net.addDevice(1).setLogger(TwoWorkOffs);
        // `ended` and `heardToo` listen without a context object. `heardByGone` listens through
        // `gone`, so destroying `gone` disconnects it.
        int ended = 0, heardToo = 0, heardByGone = 0;
        QObject::connect(&b.collector, &Collector::runEnded, [&ended] { ++ended; });
        QObject::connect(&b.collector, &Collector::runEnded, [&heardToo] { ++heardToo; });
        auto gone = std::make_unique<QObject>();
        QObject::connect(&b.collector, &Collector::runEnded, gone.get(), [&heardByGone] { ++heardByGone; });
        b.select({1});
        b.collector.CollectionRun();
        QCOMPARE(ended, 1);
        QCOMPARE(heardByGone, 1);
        // Destroying the context object breaks its connection before the later runs.
        gone.reset();
        // An empty selection refuses the run before any device is asked, so runEnded is not
        // emitted.
        b.select({});
        b.collector.CollectionRun();
        QCOMPARE(ended, 1);
        b.select({1});
        // With the converter unplugged, the run throws after reaching the devices, and runEnded is
        // still emitted (ended goes to 2).
        b.line.setUnplugged(true);
        QVERIFY_THROWS_EXCEPTION(std::exception, b.collector.CollectionRun());
        QCOMPARE(ended, 2);
        QCOMPARE(heardToo, 2);
        // The listener whose context was destroyed heard only the first run.
        QCOMPARE(heardByGone, 1);
    }

    void decoderNeverReadsPastTheDownload()
    {
        CollectBench b;
        b.select({2});
        devlink::LoggerState &l = b.collector.logger;
        // The status claims 60000 bytes but only 8250 were downloaded. Decode stops at
        // downloadCounter, logs the byte-count mismatch, and yields one row per downloaded byte.
        l.byteCount = 60000;
        l.downloadCounter = 8250;
        std::fill(l.buffer.begin(), l.buffer.end(), quint8(0x80)); // every byte a 1-byte work-off record
        const auto rows = b.collector.Decode();
        QCOMPARE(rows.size(), 8250);
        // A fresh decoder has no date, so all 8250 records are logged as undated from byte 0,
        // after the count error.
        QCOMPARE(b.logLines(), (QStringList{"Servo Torno 2 Erro quantidade bytes recebido 14/12/2026 09:05:30",
                                            "Servo Torno 2 8250 registros sem data a partir do byte 0 14/12/2026 09:05:30"}));
    }

    void workOffNumberFollowsTheDevice()
    {
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        sim::Device &two = b.net.addDevice(2);
        // Device 1 holds two work-offs; device 2 gets the first seven bytes, one work-off.
        one.setLogger(TwoWorkOffs);
        two.setLogger(TwoWorkOffs.left(7));
        b.select({1});
        b.collector.CollectionRun();
        // The second run of device 1 continues its numbering at 3. Device 2 then starts at 1, so
        // the number follows each device and is not shared between them.
        one.setLogger(hex("00 00 8A"));
        b.collector.CollectionRun();
        b.select({2});
        b.collector.CollectionRun();
        QCOMPARE(b.rows(), (QStringList{"1 Prensa 1 Hoff 08:00:00 2026-12-14 1 0", "1 Prensa 1 Hoff 09:00:00 2026-12-14 2 0",
                                        "1 Prensa 1 Hoff 10:00:00 2026-12-14 3 0",
                                        "2 Torno 2 Hoff 08:00:00 2026-12-14 1 0"}));
        QVERIFY(one.logger().isEmpty() && two.logger().isEmpty());
        // Three commands to register 4, one per run, each releasing the logger it emptied.
        QCOMPARE(b.commandsTo(4), 3);
        QCOMPARE(b.prompts.shown, QStringList());
    }

    void badStatusReplySkipsTheDevice()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(3);
        device.setLogger(TwoWorkOffs);
        // Every reply fails its CRC, starting with the status read.
        device.misbehaviour().badCrc = true;
        b.select({3});
        b.collector.CollectionRun();
        // Only the status read is sent. No counter read, no blocks, no release.
        QCOMPARE(b.requests().size(), 1); // the status read only: no counter read, no blocks, no release
        QCOMPARE(b.logLines(), QStringList{"Servo Prensa 3 Erro de CRC 14/12/2026 09:05:30"});
        // A failed device turns the progress bar red.
        QCOMPARE(b.ctx.progress.colour(), std::optional<quint32>(devlink::Progress::Red));
        // The device keeps its logger unchanged, and nothing is written to the table.
        QCOMPARE(device.logger(), TwoWorkOffs);
        QVERIFY(b.rows().isEmpty());
    }

    void threeDevicesTheSecondSwitchedOff()
    {
        CollectBench b;
        for (int a = 1; a <= 3; ++a)
            b.net.addDevice(quint8(a)).setLogger(TwoWorkOffs.left(7));
        // Device 2 does not answer; device 3 carries 12 pieces, seen as the last column of its
        // row.
        b.net.device(2)->misbehaviour().switchedOff = true;
        b.net.device(3)->addPieces(12);
        // With coletaIndividual and mensagem on, the operator is told which device kept its data,
        // followed by the final collection error prompt.
        b.ctx.options.coletaIndividual = true;
        b.ctx.options.mensagem = true;
        b.select({1, 2, 3});
        b.collector.CollectionRun();
        QCOMPARE(b.rows(), (QStringList{"1 Prensa 1 Hoff 08:00:00 2026-12-14 1 0",
                                        "3 Prensa 3 Hoff 08:00:00 2026-12-14 1 12"}));
        // A device that did not answer is not also logged as a damaged reply.
        QCOMPARE(b.logLines(), QStringList{"Servo Torno 2 Nao responde ou esta desligada 14/12/2026 09:05:30"});
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Dados mantidos no servo, colete novamente: Torno 2 (2)", "Erro ao coletar dados"}));
        // The switched-off device keeps its bytes for a later run.
        QCOMPARE(b.net.device(2)->logger(), TwoWorkOffs.left(7));
        // The cursor ends on address 3, the last selected device.
        QCOMPARE(b.ctx.selection.cursor, 3);
    }

    // A failed device must not pass its error bits to the next device's hour-meter stamp, and the
    // hour-meter step of a later device must not hide the failure from the end-of-run report.
    void hourMeterStampAfterAFailedDevice_data()
    {
        // Each expected row is an address followed by its TrabOn. Each device worked as many hours
        // as its address, so "3 3:00:00" can only come from device 3's stamp, and the failing
        // device has no row.
        QTest::addColumn<int>("failing");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("second switched off") << 2 << QStringList{"1 1:00:00", "3 3:00:00"};
        QTest::newRow("first with a damaged block") << 1 << QStringList{"2 2:00:00", "3 3:00:00"};
    }
    void hourMeterStampAfterAFailedDevice()
    {
        QFETCH(int, failing);
        QFETCH(QStringList, rows);
        CollectBench b;
        for (int a = 1; a <= 3; ++a) {
            sim::Device &device = b.net.addDevice(quint8(a));
            device.setLogger(TwoWorkOffs.left(7));
            setWorked(device, quint16(a));
        }
        // Device 2 answers nothing. Device 1 answers its status read, then fails the CRC of every
        // later reply, starting with its first block.
        sim::Misbehaviour &fault = b.net.device(quint8(failing))->misbehaviour();
        if (failing == 2) {
            fault.switchedOff = true;
        } else {
            fault.healthyRequests = 1; // the status read arrives, its block is damaged
            fault.badCrc = true;
        }
        // Opens the Geral table on the same file as the bench's table, so the display writes
        // alongside the collected rows.
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(b.dir.filePath(QStringLiteral("collected.sqlite"))));
        analysis::Maintenance maintenance;
        showHourMetersOfTheRun(b, maintenance, geral);
        // horimetros enables the hour-meter stamp; coletaIndividual and mensagem enable the
        // per-device messages.
        b.ctx.options.horimetros = true;
        b.ctx.options.coletaIndividual = true;
        b.ctx.options.mensagem = true;
        b.select({1, 2, 3});
        b.collector.CollectionRun();
        QSqlQuery q(b.table.db());
        // Ordered by id, the stamped rows come out in the order devices were collected.
        QVERIFY(q.exec("SELECT Endereco, TrabOn FROM tbHorimetro ORDER BY id"));
        QStringList stamped;
        while (q.next())
            stamped << q.value(0).toString() + ' ' + q.value(1).toString();
        QCOMPARE(stamped, rows);
        // The last prompt is still the collection error, so a later device's hour-meter step did
        // not clear the earlier failure. No prompt outside the script was shown.
        QCOMPARE(b.prompts.shown.last(), QStringLiteral("Erro ao coletar dados"));
        QVERIFY(b.prompts.unexpected.isEmpty());
    }

    // The hour meters of the stamp: a failed read is asked once more; when they cannot be read, or an
    // earlier read of the device failed (the hour-meter command then shows zeros), the row is stored
    // with the zeros and the values are named as missing.
    void hourMeterStampMissingValues_data()
    {
        // The fault names the read to spoil: none, the register 14 read once, the register 14 read
        // every time, or the register 8 read through a switched-off device.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("trabOn");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<int>("hourMeterReads");
        QTest::newRow("read") << "" << "1:00:00" << QStringList() << 1;
        QTest::newRow("damaged once") << "once" << "1:00:00" << QStringList() << 2;
        // Both tries at register 14 fail, so the row holds zeros and the three hour-meter values
        // are named as missing.
        QTest::newRow("damaged") << "always" << "00:00:00" << QStringList{"TrabOn", "TOff", "TEnerg"} << 2;
        // Losing the register 8 read costs Contador too. The hour-meter read is then made once,
        // not retried, and its zeros are named as missing as well.
        QTest::newRow("after the counter was lost") << "counter" << "00:00:00"
                                                    << QStringList{"Contador", "TrabOn", "TOff", "TEnerg"} << 1;
    }
    void hourMeterStampMissingValues()
    {
        QFETCH(QString, fault);
        QFETCH(QString, trabOn);
        QFETCH(QStringList, missing);
        QFETCH(int, hourMeterReads);
        CollectBench b;
        // One retry, so a failed read is asked at most twice.
        b.ctx.readRetries = 1;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(TwoWorkOffs);
        setWorked(device, 1);
        sim::Misbehaviour &m = device.misbehaviour();
        // The fault applies only to function 3 reads of the chosen register. A times value of 1
        // spoils only the first such read, while 0 spoils every one, as the "always" row needs.
        m.onlyFunction = 3;
        m.onlyRegister = fault == "counter" ? 8 : 14;
        m.badCrc = fault == "once" || fault == "always";
        m.switchedOff = fault == "counter";
        m.times = fault == "once" ? 1 : 0;
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(b.dir.filePath(QStringLiteral("collected.sqlite"))));
        analysis::Maintenance maintenance;
        showHourMetersOfTheRun(b, maintenance, geral);
        b.ctx.options.horimetros = true;
        b.select({1});
        const RunResult run = b.collector.CollectionRun();
        // The logger is released even when stamp values are missing.
        QCOMPARE(run.released, QList<quint8>{1});
        QCOMPARE(run.missing.value(1), missing);
        QSqlQuery q(b.table.db());
        // Only the stamp row has TrabOn set; the work-off rows leave it null. HTotal is filled
        // even when the hours are zeros.
        QVERIFY(q.exec("SELECT TrabOn, HTotal FROM tbHorimetro WHERE TrabOn IS NOT NULL"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), trabOn);
        QVERIFY(!q.value(1).isNull());
        QVERIFY(!q.next());
        int reads = 0;
        // Counts eight-byte function 3 requests whose byte 3, the low address byte, is 14. These
        // are the hour-meter reads that the retry rule limits.
        for (const QByteArray &r : b.requests())
            reads += r.size() == 8 && r[1] == 3 && r[3] == 14;
        QCOMPARE(reads, hourMeterReads);
        // The device's health record counts the missing names, for example 4 for the lost-counter
        // row.
        QCOMPARE(b.ctx.health.value(1).missingValues, qint64(missing.size()));
    }

    // The stamp's texts come from the readings it took, in the form the display shows them, whether
    // or not a display listens; the display it tells advances the maintenance totals as its button does.
    void hourMeterStampFromTheReadings_data()
    {
        // The same readings are shown either in H:M:S form or in hundredths with a decimal comma.
        // With no display connected, the stamp keeps those texts.
        QTest::addColumn<bool>("hundredths");
        QTest::addColumn<bool>("displayed");
        QTest::addColumn<QString>("trabOn");
        QTest::addColumn<QString>("tOff");
        QTest::newRow("H:M:S") << false << true << "1234:05:07" << "0:00:00";
        QTest::newRow("hundredths") << true << true << "1234,08" << "0,00";
        QTest::newRow("hundredths, no display") << true << false << "1234,08" << "0,00";
    }
    void hourMeterStampFromTheReadings()
    {
        QFETCH(bool, hundredths);
        QFETCH(bool, displayed);
        QFETCH(QString, trabOn);
        QFETCH(QString, tOff);
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(TwoWorkOffs);
        setWorked(device, 1234);
        // Registers 21 and 22 give the minutes and seconds seen as 05 and 07 in "1234:05:07".
        device.setHoldingRegister(21, 5);
        device.setHoldingRegister(22, 7);
        // mkdir fails if the directory already exists, so the working directory must not yet hold
        // "dados" when this case starts.
        QVERIFY(QDir().mkdir(QStringLiteral("dados")));
        {
            store::Table geral(QStringLiteral("Geral"));
            QVERIFY(geral.open(store::DatabasePath));
            analysis::Maintenance maintenance;
            QVERIFY(maintenance.open(b.prompts));
            // One maintenance row for device 1 with zero totals, so TotOn afterwards shows only
            // what the display added.
            QVERIFY(QSqlQuery(maintenance.manutencao().db())
                        .exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 0, 0, 0, 0, 0, 0)"));
            QList<std::optional<devlink::Readings>> shown;
            // Records every hourMetersShown emission, to tell whether the display ran.
            connect(&maintenance, &analysis::Maintenance::hourMetersShown, this,
                    [&shown](const std::optional<devlink::Readings> &r, bool) { shown << r; });
            // Only the displayed rows wire hourMetersRead to the display. The stamp must not
            // depend on that wiring.
            if (displayed)
                showHourMetersOfTheRun(b, maintenance, geral);
            b.ctx.options.horimetros = true;
            b.ctx.options.hCentesimal = hundredths;
            b.select({1});
            const RunResult run = b.collector.CollectionRun();
            QCOMPARE(run.released, QList<quint8>{1});
            // An empty map: no device had missing values.
            QCOMPARE(run.missing, (QMap<quint8, QStringList>()));
            QSqlQuery q(b.table.db());
            QVERIFY(q.exec("SELECT TrabOn, TOff, TEnerg FROM tbHorimetro WHERE TrabOn IS NOT NULL"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), trabOn);
            QCOMPARE(q.value(1).toString(), tOff);
            // TEnerg reads the same zeros as TOff.
            QCOMPARE(q.value(2).toString(), tOff);
            QVERIFY(!q.next());
            QCOMPARE(shown.size(), displayed ? 1 : 0);
            QSqlQuery totals(maintenance.manutencao().db());
            QVERIFY(totals.exec("SELECT TotOn FROM Manutencao") && totals.next());
            // Only the display advances TotOn, so the total stays 0 when no display listens.
            QCOMPARE(totals.value(0).toDouble(), displayed ? 1234.085 : 0.0);
        }
        // Closes the connection opened on store::DatabasePath, after the scope above has let go of
        // it.
        store::closeDatabase(store::DatabasePath);
    }

    // The run tells how many rows each device stored; a device that kept its data stored none.
    void runTellsTheRowsOfEachDevice()
    {
        CollectBench b;
        b.net.addDevice(1).setLogger(TwoWorkOffs);
        // Device 2 never answers, so it keeps its data and appears in `kept`, not in the rows map.
        b.net.addDevice(2).misbehaviour().switchedOff = true;
        b.net.addDevice(3).setLogger(TwoWorkOffs.left(7));
        b.select({1, 2, 3});
        const RunResult run = b.collector.CollectionRun();
        QCOMPARE(run.kept, QList<quint8>{2});
        // Device 1 stored its two work-offs and device 3 its one.
        QCOMPARE(run.rows, (QMap<quint8, int>{{1, 2}, {3, 1}}));
        QCOMPARE(b.rows().size(), 3);
        // A second run finds the loggers freed: the devices stored nothing new.
        b.net.device(2)->misbehaviour().switchedOff = false;
        // With device 2 answering again, all three are released, each with 0 rows, since the first
        // run emptied the other two loggers and device 2 held none.
        const RunResult again = b.collector.CollectionRun();
        QCOMPARE(again.released, (QList<quint8>{1, 2, 3}));
        QCOMPARE(again.rows, (QMap<quint8, int>{{1, 0}, {2, 0}, {3, 0}}));
    }

    // Every line a run writes to the log is told as it is written (the command line echoes them):
    // the switched-off device's line before the next device is asked anything; a line the log
    // refused is not told.
    void logLinesToldAsTheyAreWritten()
    {
        CollectBench b;
        b.net.addDevice(1).setLogger(TwoWorkOffs);
        b.net.addDevice(2).misbehaviour().switchedOff = true;
        b.net.addDevice(3).setLogger(TwoWorkOffs);
        QStringList told;
        QList<qsizetype> requestsBefore;
        QObject context;
        // The context object ends this connection when the case returns. For each line, the
        // listener records its text and how many requests had been sent so far.
        connect(&devlink::logFeed(), &devlink::LogFeed::appended, &context, [&](const QString &path, const QString &line) {
            QCOMPARE(path, b.ctx.logPath);
            told << line;
            requestsBefore << b.requests().size();
        });
        b.select({1, 2, 3});
        b.collector.CollectionRun();
        // The lines told are exactly the lines in the log file, in order.
        QCOMPARE(told, b.logLines(true));
        QVERIFY(!told.isEmpty());
        QVERIFY(told.first().startsWith("Servo Torno 2 "));
        // At least two requests followed the first told line, so device 2's line was told before
        // device 3 was asked.
        QVERIFY(requestsBefore.first() < b.requests().size() - 1);

        told.clear();
        // With the log file gone the write is refused: no line is told, and the E031 prompt names
        // the log location.
        QVERIFY(QFile::remove(b.ctx.logPath));
        b.select({2});
        b.collector.CollectionRun();
        QCOMPARE(told, QStringList());
        QVERIFY(b.prompts.shown.contains("Verifique se o diretorio /dados ou o arquivo MX_4270Log.txt esta no local "
                                         "correto ou arquivo aberto. E031"));
    }

    // A status above what the blocks can hold cannot be trusted: nothing is downloaded, decoded or
    // released, and the operator is told the data was kept.
    void loggerCountAboveTheDownloadKeepsTheData()
    {
        // Builds a Context by hand instead of a CollectBench, so that the line answering the
        // collector is an OverfullLoggerLine.
        OverfullLoggerLine line;
        InstantPacer pacer;
        ScriptedPrompts prompts;
        devlink::InfoLines info;
        FixedClock clock;
        devlink::Context ctx{line, pacer, prompts, info, clock};
        QTemporaryDir dir;
        // Machine names are indexed by address, so address 1 is "Prensa 1".
        ctx.machines = QStringList{"Tx_Todas", "Prensa 1"};
        ctx.logPath = dir.filePath(QStringLiteral("MX_4270Log.txt"));
        // Creates an empty log file so the collector's log lines can be appended and read back
        // below.
        QFile(ctx.logPath).open(QIODevice::WriteOnly);
        Table table(QStringLiteral("tbHorimetro"));
        QVERIFY(table.open(dir.filePath(QStringLiteral("collected.sqlite"))));
        Collector collector(ctx, table);
        ctx.options.mensagem = true;
        ctx.options.coletaIndividual = true;
        // Selects address 1 and puts the focus on it, as CollectBench::select does in the other
        // cases.
        devlink::RebuildSelection(ctx, {1});
        ctx.focusedEntry = 1;
        collector.CollectionRun();
        // Only the status read was sent. Reported is above the 8250 bytes the blocks can hold, so
        // no block is read and no release is written.
        QCOMPARE(line.written.size(), 1); // the status read alone
        // byteCount still records what the status reported.
        QCOMPARE(collector.logger.byteCount, quint32(OverfullLoggerLine::Reported));
        QSqlQuery q(table.db());
        QVERIFY(q.exec("SELECT count(*) FROM tbHorimetro") && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(prompts.shown, (QStringList{"Dados mantidos no servo, colete novamente: Prensa 1 (1)",
                                             "Erro ao coletar dados"}));
        QFile log(ctx.logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the count error, then the kept-data line, each ending in CR LF.
        QCOMPARE(log.readAll(), QByteArray("Servo Prensa 1 Erro quantidade bytes recebido 14/12/2026 09:05:30\r\n"
                                           "Servo Prensa 1 Dados mantidos no servo 14/12/2026 09:05:30\r\n"));
        // Closes the table before its database connection is closed.
        table.close();
        closeDatabase(dir.filePath(QStringLiteral("collected.sqlite")));
    }

    // An impossible date keeps its event (the file cannot hold the date) and says so in the log.
    void impossibleDateIsLogged()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(hex("00 00 08 1F 02 00 9A  00 00 09 0F 0D 00 9A")); // 31/02/2026, then month 13
        b.select({1});
        b.collector.CollectionRun();
        // Impossible dates cannot be stored, so both rows have an empty date. The events keep
        // their work-off numbers 1 and 2.
        QCOMPARE(b.rows(), (QStringList{"1 Prensa 1 Hoff 08:00:00  1 0", "1 Prensa 1 Hoff 09:00:00  2 0"}));
        // Each impossible date is logged with the byte offset of its record.
        QCOMPARE(b.logLines(),
                 (QStringList{"Servo Prensa 1 Data inexistente 31/02/2026 no registro do byte 0 14/12/2026 09:05:30",
                              "Servo Prensa 1 Data inexistente 15/13/2026 no registro do byte 7 14/12/2026 09:05:30"}));
        // The logger is released although its dates were impossible.
        QVERIFY(device.logger().isEmpty());
    }

    // Rows rolled back with their download leave no gap in the work-off numbers.
    void rolledBackRowsGiveBackTheirNumbers()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(TwoWorkOffs);
        b.select({1});
        // The trigger aborts every insert, so the whole download's rows are rolled back and the
        // logger is not released.
        QVERIFY(QSqlQuery(b.table.db()).exec("CREATE TRIGGER refuse BEFORE INSERT ON tbHorimetro "
                                             "BEGIN SELECT RAISE(ABORT, 'full'); END"));
        b.collector.CollectionRun();
        QCOMPARE(device.logger(), TwoWorkOffs);
        QVERIFY(QSqlQuery(b.table.db()).exec("DROP TRIGGER refuse"));
        // After the trigger is dropped, numbering starts again at 1, so the numbers handed out in
        // the failed run were given back.
        b.collector.CollectionRun();
        QCOMPARE(b.rows(), (QStringList{"1 Prensa 1 Hoff 08:00:00 2026-12-14 1 0",
                                        "1 Prensa 1 Hoff 09:00:00 2026-12-14 2 0"}));
    }

    void damagedBlockKeepsTheLoggerAndEarlierRows()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        QByteArray records;
        // 100 pairs of three-byte records, 600 bytes, so with the seven-byte prefix the logger
        // holds 607.
        for (int i = 0; i < 100; ++i)
            records += hex("00 00 88 00 00 C8"); // work off, work on, 08:00:00
        device.setLogger(TwoWorkOffs.left(7) + records);
        device.misbehaviour().healthyRequests = 2; // the status read and the first block arrive intact
        device.misbehaviour().badCrc = true;
        // An earlier row for another device, which must survive the failed download.
        QSqlQuery(b.table.db()).exec("INSERT INTO tbHorimetro (Endereco, NomeServo, Hon, DataLin) "
                                     "VALUES (5, 'Serra', '07:00:00', '2026-12-13')");
        b.select({1});
        b.collector.CollectionRun();
        // The first block of 250 bytes arrives, the second fails its CRC, and no further block is
        // asked.
        QCOMPARE(b.blockReads(), (QStringList{"50+125", "175+125"})); // nothing more is asked of it
        QCOMPARE(b.commandsTo(4), 0);
        // No release was sent, so the device still holds all 607 bytes.
        QCOMPARE(device.logger().size(), 607);
        // The events decoded from the intact first block are not written either; only the earlier
        // row remains.
        QCOMPARE(b.rows(), QStringList{"5 Serra Hon 07:00:00 2026-12-13  "});
        QCOMPARE(b.logLines(), (QStringList{"Servo Prensa 1 Erro de CRC 14/12/2026 09:05:30",
                                            "Servo Prensa 1 Dados mantidos no servo 14/12/2026 09:05:30"}));
    }

    void rowsThatCannotBeWrittenAreNotReleased()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(TwoWorkOffs);
        // With the table closed, no rows can be written, so the E049 prompt appears and the logger
        // stays.
        b.table.close();
        b.select({1});
        b.collector.CollectionRun();
        QCOMPARE(b.prompts.shown, QStringList{"Verifique se o banco de dados esta no diretorio correto ou se esta "
                                              "aberto. E049"});
        QCOMPARE(b.commandsTo(4), 0);
        QCOMPARE(device.logger(), TwoWorkOffs);

        // A table that lacks a column writes nothing either.
        QVERIFY(b.table.open(b.dir.filePath(QStringLiteral("collected.sqlite"))));
        // A missing HTotal column makes the write fail the same way, with the same prompt, no
        // release and no rows.
        QVERIFY(QSqlQuery(b.table.db()).exec("ALTER TABLE tbHorimetro DROP COLUMN HTotal"));
        b.collector.CollectionRun();
        QCOMPARE(b.prompts.shown.size(), 2);
        QCOMPARE(b.prompts.shown.last(), b.prompts.shown.first());
        QCOMPARE(b.commandsTo(4), 0);
        QVERIFY(b.rows().isEmpty());
    }

    void summaryStamp()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(TwoWorkOffs);
        device.addPieces(40);
        // atualizaContador makes the last row of a download carry TotPulso and Contador, the
        // device's piece count.
        b.ctx.options.atualizaContador = true;
        b.select({1});
        b.collector.CollectionRun();
        QSqlQuery q(b.table.db());
        QVERIFY(q.exec("SELECT TotPulso, Contador FROM tbHorimetro ORDER BY id"));
        // Of the two work-off rows, the first leaves TotPulso null and the last carries 40.
        QVERIFY(q.next() && q.value(0).isNull());
        QVERIFY(q.next() && q.value(0).toLongLong() == 40 && q.value(1).toLongLong() == 40);

        // A download without events stamps a row of its own, leaving the earlier ones as they were.
        device.addPieces(2);
        b.collector.CollectionRun();
        // With the logger emptied, the second run has no events, so it stamps a row of its own
        // with "-" for the kind and time and the count 42.
        QCOMPARE(b.rows().last(), QStringLiteral("1 Prensa 1 - -   42"));
        QCOMPARE(b.rows().size(), 3);
        QVERIFY(q.exec("SELECT TotPulso FROM tbHorimetro ORDER BY id"));
        QVERIFY(q.next() && q.value(0).isNull());
        QVERIFY(q.next() && q.value(0).toLongLong() == 40);
        QVERIFY(q.next() && q.value(0).toLongLong() == 42);
    }

    void appendQuestion()
    {
        CollectBench b;
        b.net.addDevice(1).setLogger(TwoWorkOffs);
        // Any existing row in the table triggers the append question when mensagem is on.
        QSqlQuery(b.table.db()).exec("INSERT INTO tbHorimetro (Endereco) VALUES (9)");
        b.ctx.options.mensagem = true;
        b.select({1});
        // Answering No stops the run before any request is sent and shows the interruption notice.
        b.prompts.answer(devlink::Prompts::Answer::No);
        b.collector.CollectionRun();
        QCOMPARE(b.prompts.shown, (QStringList{"Tabela possui dados. Acrescentar mais dados ?",
                                               "A coleta de dados foi interrompida. Se for o caso apague a Tabela"}));
        QVERIFY(b.requests().isEmpty());

        b.prompts.shown.clear();
        // An empty selection gives W048 and address zero gives W049, the run's own codes, unlike
        // the E052 of StatusRead.
        b.select({});
        b.collector.CollectionRun();
        b.select({0});
        b.collector.CollectionRun();
        QCOMPARE(b.prompts.shown, (QStringList{"Selecione uma maquina. W048",
                                               "Endereco zero nao se aplica neste caso. Selecione uma maquina. W049"}));
    }

    void exportAsksAgainForAnExistingName_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("secondDefault");
        // The second prompt's default is the typed name up to its first dot, so "dia.12" offers
        // "dia" and "turno1" stays.
        QTest::newRow("turno1") << "turno1.csv" << "turno1" << "turno1";
        QTest::newRow("dia.12") << "dia.12.csv" << "dia.12" << "dia";
    }
    void exportAsksAgainForAnExistingName()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QString, secondDefault);
        CollectBench b;
        // An existing backup file makes the first name collide.
        QDir(b.dir.path()).mkdir(QStringLiteral("backup"));
        QFile(b.dir.filePath("backup/" + existing)).open(QIODevice::WriteOnly);
        QFile script(b.dir.filePath(QStringLiteral("export.sh")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its first argument, the database path, into backup/Tbhorimetro_1.csv,
        // which the export then renames to the chosen name.
        script.write("#!/bin/sh\necho \"$1\" > backup/Tbhorimetro_1.csv\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        b.collector.exportPlace.script = b.dir.filePath(QStringLiteral("export.sh"));
        // Two answers are queued: the name that collides, then "novo".
        b.prompts.type(typed);
        b.prompts.type(QStringLiteral("novo"));
        QCOMPARE(TableExport(b.ctx, b.table, b.collector.exportPlace), store::ExportOutcome::Saved);
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Nomear Arquivo Tabela",
                              "Arquivo ja existe. Tente outro nome e clique em \"Coletar Dados outra vez\" ",
                              "Nomear Arquivo Tabela", "Tabela salva em \\backup\\novo.csv com sucesso"}));
        // The first name prompt offers no default; the second offers the name derived from the
        // collision.
        QCOMPARE(b.prompts.defaults, (QStringList{"", secondDefault}));
        QFile out(b.dir.filePath(QStringLiteral("backup/novo.csv")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The saved file holds the database path the script was given, which proves it is the
        // renamed script output.
        QCOMPARE(out.readAll().trimmed(), b.table.db().databaseName().toUtf8());
    }

    // The shipped script writes the table of the database in use, every field quoted, CR LF lines.
    void shippedExportScript()
    {
        CollectBench b;
        QSqlQuery(b.table.db()).exec("INSERT INTO tbHorimetro (Endereco, NomeServo, Hon, DataLin, DataTx) "
                                     "VALUES (1, 'Prensa \"A\", nova', '08:00:00', '2026-12-14', '14/12/2026')");
        // CONVERTE_TABELA names the script shipped with the program. The backup directory is taken
        // relative to the bench directory.
        b.collector.exportPlace.script = QStringLiteral(CONVERTE_TABELA);
        b.collector.exportPlace.backupDir = QStringLiteral("backup");
        b.prompts.type(QStringLiteral("turno1"));
        TableExport(b.ctx, b.table, b.collector.exportPlace);
        QCOMPARE(b.prompts.shown.last(), QStringLiteral("Tabela salva em \\backup\\turno1.csv com sucesso"));
        QFile out(b.dir.filePath(QStringLiteral("backup/turno1.csv")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Lines end in CR LF, so splitting on LF leaves a trailing CR on each line and an empty
        // third part after the last one.
        const QList<QByteArray> lines = out.readAll().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("\"id\",\"Endereco\",\"NomeServo\",\"Contador\""));
        // Every date in the one form the table window shows.
        QCOMPARE(lines[1], QByteArray("\"1\",\"1\",\"Prensa \"\"A\"\", nova\",\"\",\"\",\"\",\"14/12/2026\",\"08:00:00\","
                                      "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"14/12/2026\",\"\"\r"));
        // The intermediate file is renamed away, not left beside the saved table.
        QVERIFY(!QFile::exists(b.dir.filePath(QStringLiteral("backup/Tbhorimetro_1.csv"))));
    }

    // A line of comma-separated text made by the program is the line the export script writes for the
    // same texts: quotes doubled, commas and decimal commas inside quotes, CR LF, UTF-8.
    void csvLineAsTheScriptWritesIt()
    {
        CollectBench b;
        QVERIFY(QSqlQuery(b.table.db())
                    .exec("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, Hon, TrabOn) "
                          "VALUES (7, 'Prensa \"São\", 2', 120, '08:00:00', '8,500')"));
        const QString target = b.dir.filePath(QStringLiteral("out.csv"));
        // Runs the shipped script directly on the bench database, with 30000 as the wait.
        QCOMPARE(store::exportTableTo(QStringLiteral(CONVERTE_TABELA), b.table.db().databaseName(), target, 30000),
                 store::ExportResult::Written);
        QFile out(target);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = out.readAll().split('\n');
        QSqlQuery row(b.table.db());
        QVERIFY(row.exec("SELECT * FROM tbHorimetro") && row.next());
        QStringList names, fields;
        // Takes every column name and value of the single row through QSqlRecord, in table order.
        for (int c = 0; c < row.record().count(); ++c) {
            names << row.record().fieldName(c);
            fields << row.value(c).toString();
        }
        // LF is appended back because the split removed it, while the CR stays in the split part.
        QCOMPARE(store::csvLine(names), lines.value(0) + '\n');
        QCOMPARE(store::csvLine(fields), lines.value(1) + '\n');
        // The UTF-8 "São" and the doubled quotes must match the program's csvLine byte for byte.
        QVERIFY(lines.value(1).contains("\"Prensa \"\"São\"\", 2\""));
        QVERIFY(lines.value(1).contains("\"8,500\""));
    }

    // Only a date that exists is written in the date form, as the grids show it; one SQLite's date()
    // alone takes (31 February, year 0, both found by fuzzing the export) is written as it stands.
    void exportWritesRealDatesOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        // The written column is DataLin, field 6 of the CSV row, as in shippedExportScript's
        // expected line.
        QTest::newRow("a date") << "2026-12-14" << "14/12/2026";
        QTest::newRow("29 February of a leap year") << "2028-02-29" << "29/02/2028";
        QTest::newRow("year 1") << "0001-01-05" << "05/01/0001";
        // Dates that do not exist keep their stored year-first form.
        QTest::newRow("31 February") << "2026-02-31" << "2026-02-31";
        QTest::newRow("29 February of another year") << "2026-02-29" << "2026-02-29";
        QTest::newRow("year 0") << "0000-01-01" << "0000-01-01";
        QTest::newRow("month 13") << "2026-13-01" << "2026-13-01";
    }
    void exportWritesRealDatesOnly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        CollectBench b;
        QSqlQuery q(b.table.db());
        QVERIFY(q.prepare("INSERT INTO tbHorimetro (Endereco, DataLin) VALUES (1, ?)"));
        q.addBindValue(stored);
        QVERIFY(q.exec());
        const QString target = b.dir.filePath(QStringLiteral("out.csv"));
        QCOMPARE(store::exportTableTo(QStringLiteral(CONVERTE_TABELA), b.table.db().databaseName(), target, 30000),
                 store::ExportResult::Written);
        QFile out(target);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Splitting the data row on commas works here because no field of this row holds a comma.
        const QList<QByteArray> fields = out.readAll().split('\n').value(1).split(',');
        QCOMPARE(fields.value(6), '"' + written.toUtf8() + '"');
    }

    // A script still writing when the wait runs out has failed: no file passes for the table, neither
    // its partial output nor one left by an earlier export.
    void exportScriptRunningOutOfTime()
    {
        CollectBench b;
        QDir(b.dir.path()).mkdir(QStringLiteral("backup"));
        // An earlier export's file, which must not survive a failed export.
        QVERIFY(OfflineBench::writeFile(b.dir.filePath("backup/Tbhorimetro_1.csv"), "an earlier table\n"));
        // The script writes a partial file, then replaces itself with a 30-second sleep through
        // exec, so it is still running when the 500 wait ends.
        QVERIFY(OfflineBench::writeFile(b.dir.filePath("export.sh"),
                             "#!/bin/sh\necho '\"id\"' > backup/Tbhorimetro_1.csv\nexec sleep 30\n"));
        QFile::setPermissions(b.dir.filePath("export.sh"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
        b.collector.exportPlace.script = b.dir.filePath(QStringLiteral("export.sh"));
        b.collector.exportPlace.timeoutMs = 500;
        b.prompts.type(QStringLiteral("turno1"));
        TableExport(b.ctx, b.table, b.collector.exportPlace);
        QCOMPARE(b.prompts.shown, (QStringList{"Nomear Arquivo Tabela",
                                               "Tabela nao foi tranferida. Verifique se ha arquivo ConverteTabela.bat "
                                               "no diretorio do executavel E201"}));
        QVERIFY(!QFile::exists(b.dir.filePath("backup/turno1.csv")));
        // Neither the chosen name nor the script's own file is left behind.
        QVERIFY(!QFile::exists(b.dir.filePath("backup/Tbhorimetro_1.csv")));
    }

    void exportWithoutScriptOrName()
    {
        CollectBench b;
        // With the script absent, the export fails with E201 and a prompt to rename Tbhorimetro_1
        // by hand.
        b.collector.exportPlace.script = b.dir.filePath(QStringLiteral("missing.sh"));
        b.prompts.type(QStringLiteral("x"));
        QCOMPARE(TableExport(b.ctx, b.table, b.collector.exportPlace), store::ExportOutcome::Failed);
        // Cancelling the name prompt leaves the table unsaved, with its own notice.
        b.prompts.cancelInput();
        QCOMPARE(TableExport(b.ctx, b.table, b.collector.exportPlace), store::ExportOutcome::NotSaved);
        // mid(1) skips the first name prompt of the failed export.
        QCOMPARE(b.prompts.shown.mid(1),
                 (QStringList{"Tabela nao foi tranferida. Verifique se ha arquivo ConverteTabela.bat no diretorio do "
                              "executavel E201",
                              "Ocorreu um erro ao renomear o arquivo Tbhorimetro_1, no diretorio \\backup. Renomear este "
                              "arquivo manualmente",
                              "Nomear Arquivo Tabela",
                              "Dados Coletados.Arquivo dessa tabela nao foi salvo pelo usuario"}));
    }

    void clearCommandQuestions()
    {
        CollectBench b;
        sim::Device &device = b.net.addDevice(1);
        device.setLogger(TwoWorkOffs);
        b.select({1});
        // Answering No to the warning keeps the data and sends no request.
        b.prompts.answer(devlink::Prompts::Answer::No);
        b.collector.ClearCommand(true);
        QCOMPARE(b.prompts.shown, (QStringList{"CUIDADO! Se nao coletou dados, cancele esta operacao",
                                               "Dados mantidos no servo"}));
        QVERIFY(b.requests().isEmpty());
        b.prompts.shown.clear();
        b.prompts.answer(devlink::Prompts::Answer::Yes);
        b.prompts.answer(devlink::Prompts::Answer::Yes);
        b.collector.ClearCommand(true);
        QCOMPARE(b.prompts.shown.last(), QStringLiteral("Deletar Datalogger, do servo com endereco 1 ?"));
        QVERIFY(device.logger().isEmpty());
        QCOMPARE(b.info.edit(1), QStringLiteral("Tx Rx OK"));
        QCOMPARE(b.info.edit(2), QStringLiteral("Nao ha mais dados no datalogger"));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestCollection)
#include "tst_collection.moc"
