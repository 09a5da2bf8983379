// SPDX-License-Identifier: GPL-3.0-or-later
// Chunk plans without a reader: for a console, its settings and an image offset, the register
// writes, the place the chunk is read and how much. The cases sit at bank and page boundaries,
// where a wrong shift or a missing register write shows.

#include "drivers/gb/gb.h"
#include "drivers/md/md.h"
#include "drivers/msx/msx.h"
#include "drivers/sfc/mappers.h"
#include "drivers/sms/sms.h"

#include <QtTest>

namespace {

// "w 6000=3 w 6800=4 | r 4000+4000 | w 6000=0": writes before, the read, writes after.
QString describe(const ChunkPlan &p)
{
    // The resulting text is what plan() compares, so a missing, extra or reordered write shows as
    // a difference. Addresses print in hex but values in decimal: bank 0x1A appears as "=26". The
    // first bar is printed even when no write comes before the read.
    QStringList parts;
    for (const BusWrite &w : p.before)
        parts << QString("w %1=%2").arg(w.address, 0, 16).arg(w.value);
    parts << "|" << QString("r %1+%2").arg(p.address, 0, 16).arg(p.length, 0, 16);
    // A zero elseAt stands for "no second place to try", so nothing is printed for it.
    if (p.elseAt)
        parts << QString("else %1").arg(p.elseAt, 0, 16);
    if (!p.after.empty())
        parts << "|";
    for (const BusWrite &w : p.after)
        parts << QString("w %1=%2").arg(w.address, 0, 16).arg(w.value);
    return parts.join(' ');
}

// planOf() uses these values as indices into its codes[] array, so the two orders must change
// together.
enum Console { Md, Sms, Msx, Sfc, Gb };

ChunkPlan planOf(Console console, int mmcType, std::uint32_t romSize, std::uint32_t a)
{
    DumpSettings s;
    s.romSize = romSize;
    const ConsoleCode codes[] = {kConsoleMd, kConsoleSms, kConsoleMsx, kConsoleSfc, kConsoleGb};
    s.mapper = mapper_from_option(codes[console], mmcType);
    s.end = romSize;
    switch (console) {
    case Md: return md_plan(s, a);
    case Sms: return sms_plan(s, a);
    case Msx: return msx_plan(s, a);
    case Sfc: {
        // The ROM size takes part in the choice: mapper 1 is expected to write 0x7F52 at 4 MiB but
        // 0x4804 at 6 MiB. A mapper without an entry or without a plan function yields an empty
        // plan.
        const SfcMapperInfo *m = sfc_mapper(SfcMapper(mmcType), romSize);
        return m && m->plan ? m->plan(s, a) : ChunkPlan{};
    }
    case Gb: return gb_bank_plan(GbMapper(mmcType), a);
    }
    return {};
}

} // namespace
// The data table stores its cells by meta type, so the enum must be declared to Qt, and at global
// scope, because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Console)

class TestPlans : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot to fill the table, then runs plan() once for each row.
    void plan_data();
    void plan();
    void everyMsxMapperReadsWithinThePages();
};

void TestPlans::plan_data()
{
    QTest::addColumn<Console>("console");
    QTest::addColumn<int>("mmcType");
    QTest::addColumn<int>("romSize");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");

    QTest::newRow("md: linear") << Md << 0 << 0x80000 << 0x60000 << "| r 60000+20000";
    QTest::newRow("sms 48K: slot 2 as it lies") << Sms << 0 << 0xC000 << 0x8000 << "| r 8000+4000";
    QTest::newRow("sms 256K: banks 2, 3 into slots 1, 2") << Sms << 0 << 0x40000 << 0x8000
                                                         << "w fffe=2 w ffff=3 | r 4000+8000";
    // 0x6C000 holds 27 banks of 0x4000, numbered 0 to 26, and 0x68000 / 0x4000 = 26. Slot 2 is
    // still set to 27, but the read ends after the 0x4000 bytes of slot 1.
    QTest::newRow("sms 432K: the odd last bank alone") << Sms << 0 << 0x6C000 << 0x68000
                                                       << "w fffe=26 w ffff=27 | r 4000+4000";
    QTest::newRow("msx 32K: from 0x4000, else 0x8000") << Msx << 5 << 0x8000 << 0 << "| r 4000+8000 else 8000";
    QTest::newRow("msx plain 64K: the whole slot") << Msx << 0 << 0x10000 << 0 << "| r 0+10000";
    // The banks are 8K here, so one 16K chunk needs two of them: 0xC000 / 0x2000 = 6, and the next
    // is 7.
    QTest::newRow("msx ascii8: 8K banks 6, 7") << Msx << 4 << 0x20000 << 0xC000 << "w 6000=6 w 6800=7 | r 4000+4000";
    QTest::newRow("msx konami scc") << Msx << 2 << 0x20000 << 0x4000 << "w 5000=2 w 7000=3 | r 4000+4000";
    QTest::newRow("msx konami: the pages from 0x6000") << Msx << 3 << 0x20000 << 0x4000
                                                       << "w 6000=2 w 8000=3 | r 6000+4000";
    // 0x400000 / 0x4000 = 256, one more than a byte holds; the expected value is its low byte.
    QTest::newRow("msx bank 256 wraps to 0 in a byte") << Msx << 5 << 0x200000 << 0x400000
                                                       << "w 6000=0 | r 4000+4000";
    QTest::newRow("msx cross blaim: bank 0 where it is fixed") << Msx << 14 << 0x10000 << 0 << "| r 4000+4000";
    QTest::newRow("msx cross blaim: bank 1 through 0x4045") << Msx << 14 << 0x10000 << 0x4000
                                                           << "w 4045=1 | r 8000+4000";
    QTest::newRow("msx synthesizer: flat") << Msx << 13 << 0x10000 << 0x4000 << "| r 8000+4000";
    QTest::newRow("msx disk rom: 0x4000 or'd in") << Msx << 15 << 0x10000 << 0x8000 << "| r c000+4000";
    QTest::newRow("sfc lorom: chunk k at bank k") << Sfc << 1 << 0x400000 << 0x18000 << "| r 30000+8000";
    QTest::newRow("sfc lorom: 0x007F52 before 0x200000") << Sfc << 1 << 0x400000 << 0x200000
                                                         << "w 7f52=0 w 7f52=1 | r 400000+8000";
    QTest::newRow("sfc 48 Mbit: megabyte 3") << Sfc << 1 << 0x600000 << 0x300000 << "w 4804=3 | r c00000+8000";
    // 0x308000 lies 0x8000 inside megabyte 3. No write is expected because the register keeps the
    // 3 written for 0x300000, which makes the plan depend on the chunks being read in order.
    QTest::newRow("sfc 48 Mbit: inside a megabyte") << Sfc << 1 << 0x600000 << 0x308000 << "| r c08000+8000";
    QTest::newRow("sfc hirom") << Sfc << 2 << 0x400000 << 0x10000 << "| r c10000+8000";
    QTest::newRow("sfc ex-hirom above 4 MiB") << Sfc << 3 << 0x600000 << 0x400000 << "| r 400000+8000";
    QTest::newRow("gb mbc1 bank 0x21") << Gb << 1 << 0x100000 << 0x84000 << "w 6000=0 w 2000=1 w 4000=1 | r 4000+4000";
    // 0x80000 / 0x4000 = 0x20, whose low five bits are 0. MBC1 turns a 0 in its low bank register
    // into 1, so this bank is read at address 0 in mode 1, and the mode is put back afterwards.
    QTest::newRow("gb mbc1 bank 0x20 in mode 1") << Gb << 1 << 0x100000 << 0x80000
                                                 << "w 6000=1 w 4000=1 | r 0+4000 | w 6000=0";
    // 0x400000 / 0x4000 = 0x100: bit 8 goes to 0x3000 and the low byte, 0, to 0x2000.
    QTest::newRow("gb mbc5 bank 0x100") << Gb << 4 << 0x800000 << 0x400000 << "w 3000=1 w 2000=0 | r 4000+4000";
}

void TestPlans::plan()
{
    QFETCH(Console, console);
    QFETCH(int, mmcType);
    QFETCH(int, romSize);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QCOMPARE(describe(planOf(console, mmcType, std::uint32_t(romSize), std::uint32_t(offset))), expected);
}

// Every mapper's chunks are read in the cartridge pages 0x4000..0xBFFF and write only bytes.
void TestPlans::everyMsxMapperReadsWithinThePages()
{
    for (const MsxMapperInfo &m : msx_mappers()) {
        // The plain mapper reads the whole 64K slot from address 0, so neither the 16K length nor
        // the page limits apply to it.
        if (m.type == MsxMapper::Plain)
            continue;
        for (std::uint32_t a = 0; a < 0x200000; a += 0x4000) {
            const ChunkPlan p = planOf(Msx, int(m.type), 0x200000, a);
            QVERIFY2(p.length == 0x4000, m.text);
            if (m.window == MsxWindow::Linear || m.window == MsxWindow::OrPage)
                continue; // they read the slot as it lies, without registers
            // The end is exclusive: a 0x4000 chunk may start at 0x8000 at the latest. The mapper's
            // text in the macro tells which one failed.
            QVERIFY2(p.address >= 0x4000 && p.address + p.length <= 0xC000, m.text);
        }
    }
}

QTEST_GUILESS_MAIN(TestPlans)
#include "tst_plans.moc"
