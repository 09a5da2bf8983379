// SPDX-License-Identifier: GPL-3.0-or-later
// The mapper a dump reads through is a console's own mapper: a number of the settings becomes one
// only through the console's option list, and a dump handed another console's mapper (or none)
// sends the cartridge nothing and writes no file.
#include "harness.h"

#include "drivers/gb/gb.h"
#include "drivers/msx/mappers.h"
#include "drivers/msx/msx.h"
#include "drivers/sfc/mappers.h"
#include "drivers/sfc/sfc.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A mapper answers only to its own console.
static_assert(MapperId(GbMapper::Mbc5).gb() == GbMapper::Mbc5);
// An accessor for another console gives a result that tests as false, so callers can check it
// before using the mapper. These checks run at compile time.
static_assert(!MapperId(GbMapper::Mbc5).sfc() && !MapperId(GbMapper::Mbc5).msx());
static_assert(!MapperId(SfcMapper::LoRom).gb() && MapperId(SfcMapper::LoRom).belongsTo(kConsoleSfc));
// The same number on two consoles is two mappers.
static_assert(MapperId(GbMapper::Mbc1) != MapperId(SfcMapper::LoRom) && MapperId(GbMapper::Mbc1).option() == 1);
// A default MapperId belongs to no console, not even code 0, so a zeroed console code cannot match
// it.
static_assert(MapperId().none() && !MapperId().belongsTo(0));

// Qt Test keeps table values by meta-type, so addColumn and QFETCH need MapperId declared.
Q_DECLARE_METATYPE(MapperId)

class TestMapper : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs each _data slot with the slot of the same base name and runs that slot once
    // per row.
    void fromOption_data();
    void fromOption();
    void dumpRefusesAnotherConsolesMapper_data();
    void dumpRefusesAnotherConsolesMapper();

private:
    // Shared by the rows and deleted with the test object, hence a separate file name for each
    // row.
    QTemporaryDir tmp;
};

// The int casts matter: Qt Test checks a streamed value's type against its column, and an enum
// would not match int.
void TestMapper::fromOption_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<MapperId>("mapper");
    QTest::newRow("gb MBC5") << int(kConsoleGb) << 4 << MapperId(GbMapper::Mbc5);
    // The count itself is the first number outside the list, which catches a bound that is off by
    // one.
    QTest::newRow("gb first past the list") << int(kConsoleGb) << int(kGbMapperCount) << MapperId();
    QTest::newRow("sfc HiROM") << int(kConsoleSfc) << 2 << MapperId(SfcMapper::HiRom);
    QTest::newRow("sfc homebrew: not offered, nothing reads it") << int(kConsoleSfc) << 0 << MapperId();
    QTest::newRow("msx last") << int(kConsoleMsx) << 17 << MapperId(MsxMapper::Korean126in1);
    QTest::newRow("msx negative") << int(kConsoleMsx) << -1 << MapperId();
    QTest::newRow("md takes none") << int(kConsoleMd) << 0 << MapperId();
    // An unknown console code must also yield no mapper, so the lookup has to cope with finding no
    // console.
    QTest::newRow("no console") << 0x7F << 1 << MapperId();
}

void TestMapper::fromOption()
{
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(MapperId, mapper);
    QVERIFY(mapper_from_option(code, value) == mapper);
}

void TestMapper::dumpRefusesAnotherConsolesMapper_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<MapperId>("mapper");
    // Each would read: MBC1 is 1, as LoROM and the MSX-DOS 2 board are.
    QTest::newRow("gb given the sfc LoROM") << int(kConsoleGb) << MapperId(SfcMapper::LoRom);
    QTest::newRow("gb given no mapper") << int(kConsoleGb) << MapperId();
    QTest::newRow("sfc given the gb MBC1") << int(kConsoleSfc) << MapperId(GbMapper::Mbc1);
    QTest::newRow("msx given the sfc LoROM") << int(kConsoleMsx) << MapperId(SfcMapper::LoRom);
    QTest::newRow("msx given no mapper") << int(kConsoleMsx) << MapperId();
}

void TestMapper::dumpRefusesAnotherConsolesMapper()
{
    QFETCH(int, code);
    QFETCH(MapperId, mapper);
    sim::Cartridge cart;
    // Each cartridge suits its console, which leaves the mapper as the only mismatched setting.
    // The default branch serves the MSX rows, so a row for a further console needs its own case.
    switch (code) {
    case kConsoleGb:
        cart = {sim::Console::GameBoy, sim::Board::GbMbc1, sim::testrom::gb_image(sim::Board::GbMbc1, 0x40000, "REFUSED")};
        break;
    case kConsoleSfc: cart = {sim::Console::SuperFamicom, sim::Board::SfcLoRom, sim::testrom::patterned(0x100000, 3)}; break;
    default: cart = {sim::Console::Msx, sim::Board::MsxDos2, sim::testrom::patterned(0x10000, 4)}; break;
    }
    sim::ScopedSimReader s(cart);
    std::unique_ptr<DumpThread> worker(console_by_code(code)->makeDump());
    // The factory returns the base type. The cast gives null for a worker that takes no mapper,
    // and QVERIFY then leaves the test before the pointer is used.
    auto *mapped = qobject_cast<MappedDumpThread *>(worker.get());
    QVERIFY(mapped);
    // Spaces in the row name become underscores, as in refused-gb_given_no_mapper.bin.
    mapped->fileName = tmp.filePath(QString("refused-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_'));
    mapped->romSize = int(cart.rom.size());
    mapped->mapper = mapper;
    const WorkerRun run = runWorker(*mapped);

    // Exactly one error with code 0 is expected; an empty list fails too.
    QCOMPARE(run.errors, QVector<int>{0});
    QVERIFY2(run.logged("The MMC type set is not one of this console's: nothing was read and no file was written."),
             qPrintable(run.log.join('\n')));
    // Even an empty file would fail here, so the refusal has to come before the output is created.
    QVERIFY(!QFile::exists(mapped->fileName));
    // The simulated reader records what it was asked to do, and a single Read among its events
    // fails the row.
    for (const sim::Event &e : s.reader().events())
        QVERIFY2(e.kind != sim::Event::Read, "the cartridge was read");
}

QTEST_GUILESS_MAIN(TestMapper)
#include "tst_mapper.moc"
