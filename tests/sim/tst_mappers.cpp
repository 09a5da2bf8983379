// SPDX-License-Identifier: GPL-3.0-or-later
// The cartridge models against what the real chips do: after the writes that real software
// makes, the bank that the chip would show is the one the window shows.
#include "simtest.h"

#include <QtTest>

using sim::Board;
using sim::Console;
using namespace simtest;

// Checks a simulated cartridge reader against tables of expected bank behaviour. Rows name a
// console, a board and an image size, and mostly a short script of bus writes. The test body
// builds a `sim::Reader`, starts it, runs the script, then compares a stretch of the read window
// with the image bytes or a fill pattern. Other tests cover what shows past the ROM's end, plain
// MSX placement, the state before a start command, and save RAM writes. The enum types are
// declared as metatypes here because the data columns store them in a `QVariant`.
Q_DECLARE_METATYPE(sim::Board)
Q_DECLARE_METATYPE(sim::Console)
Q_DECLARE_METATYPE(sim::PastEnd)

namespace {
// What a row expects in the window besides an image offset.
constexpr qint64 kOpenBus = -1; // nothing answers: 0xFF
// The markers are negative so that they cannot collide with a real image offset, which starts at
// 0.
constexpr qint64 kSram = -2;    // the board's SRAM (fresh: zeros), not ROM
constexpr qint64 kZeros = -3;   // nothing answers on a bus pulled low: 0x00
constexpr qint64 kPattern = -4; // nothing answers and the GBA bus keeps the address
} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` fills the table for the slot
// of the same name, which then runs once per row, so the two names must change together.
class TestMappers : public QObject {
    Q_OBJECT
private slots:
    void windowShowsTheBank_data();
    void windowShowsTheBank();
    void pastTheEnd_data();
    void pastTheEnd();
    void msxPlainPlacement_data();
    void msxPlainPlacement();
    void gbaOpenBusHoldsTheAddress();
    void freshReaderShowsNoCartridge_data();
    void freshReaderShowsNoCartridge();
    void saveRamTakesWritesOnlyOnceEnabled_data();
    void saveRamTakesWritesOnlyOnceEnabled();
    void readsAcrossTheImageEndTurnOpenBus();
};

// Fills the table for `windowShowsTheBank`. A row's script runs after the start command, with
// numbers in hex: `w` writes a byte to a bus address, `m` starts a console mode, `h` picks the
// half of the Super Famicom bus and `a` sets the GBA address. The expected value is where in the
// image the window's first byte comes from.
void TestMappers::windowShowsTheBank_data()
{
    // The `<<` order in the rows below must follow this column order, and the value types must
    // match too; the names are the ones `QFETCH` looks up.
    QTest::addColumn<Console>("console");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("script");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("expected"); // image offset, kOpenBus or kSram

    // The length is fixed at 0x4000, one 16 KiB bank, so a Game Boy row tests either the area at
    // 0x0000 or the one at 0x4000, not both.
    const auto gb = [](const char *name, Board b, int size, const char *script, uint at, qint64 expected) {
        QTest::newRow(name) << Console::GameBoy << b << size << QString(script) << at << 0x4000 << expected;
    };
    const qint64 bank = 0x4000;
    gb("rom only: 32 KiB straight through", Board::GbRomOnly, 0x8000, "", 0x4000, bank);
    // The image has four banks, so a write that did switch would show 0x8000 instead of 0x4000 and
    // be noticed.
    gb("rom only: writes switch nothing", Board::GbRomOnly, 0x10000, "w 2000 02", 0x4000, bank);
    gb("rom only: nothing above 0x7FFF", Board::GbRomOnly, 0x10000, "", 0x8000, kOpenBus);
    gb("mbc1: bank 1 at power-on", Board::GbMbc1, 0x80000, "", 0x4000, bank);
    gb("mbc1: bank 5", Board::GbMbc1, 0x80000, "w 2000 05", 0x4000, 5 * bank);
    gb("mbc1: register answers up to 0x3FFF", Board::GbMbc1, 0x80000, "w 3fff 07", 0x4000, 7 * bank);
    // Bank 9 is selected first, so that bank 1 must come from the write of 0 and not from the
    // power-on state.
    gb("mbc1: 0 reads as bank 1", Board::GbMbc1, 0x80000, "w 2000 09; w 2000 00", 0x4000, bank);
    // 0x20 & 0x1F is 0, which becomes 1. The image has 64 banks, so a model that kept the sixth
    // bit would show a real bank 0x20 and fail.
    gb("mbc1: five bits, so 0x20 is 0 and reads as 1", Board::GbMbc1, 0x100000, "w 2000 20", 0x4000, bank);
    // The two upper bits sit above the five low ones: 1 << 5 is 0x20. The low part is turned from
    // 0 into 1 before they are joined, which gives 0x21.
    gb("mbc1: bank 0x20 asked at 0x4000 shows 0x21", Board::GbMbc1, 0x100000, "w 2000 00; w 4000 01", 0x4000, 0x21 * bank);
    gb("mbc1: bank 0x21", Board::GbMbc1, 0x100000, "w 2000 01; w 4000 01", 0x4000, 0x21 * bank);
    gb("mbc1: mode 1 shows bank 0x20 at 0x0000", Board::GbMbc1, 0x100000, "w 6000 01; w 4000 01", 0x0000, 0x20 * bank);
    // 3 << 5 is bank 0x60, at image offset 0x180000, so this row needs the 2 MiB image.
    gb("mbc1: mode 1 shows bank 0x60 at 0x0000", Board::GbMbc1, 0x200000, "w 6000 01; w 4000 03", 0x0000, 0x60 * bank);
    // Mode 1 is entered and left again with the upper bits set, so the row fails if bank 0x20
    // stays at 0x0000.
    gb("mbc1: mode 0 keeps bank 0 at 0x0000", Board::GbMbc1, 0x100000, "w 4000 01; w 6000 01; w 6000 00", 0x0000, 0);
    // (2 << 5) | 3 is bank 0x43.
    gb("mbc1: upper bits still count at 0x4000 in mode 1", Board::GbMbc1, 0x200000, "w 6000 01; w 4000 02; w 2000 03", 0x4000, 0x43 * bank);
    // 256 KiB is 16 banks, so 0x11 wraps to bank 1. The zero rule is not involved: the register
    // holds 0x11, which is not 0.
    gb("mbc1: a small ROM ignores the high bank lines", Board::GbMbc1, 0x40000, "w 2000 11", 0x4000, bank);
    // Bank 1 is the power-on bank, so the row shows that the write changed no bank. The next two
    // rows set address bit 8 and do switch.
    gb("mbc2: 0x2000 (bit 8 clear) is the RAM enable", Board::GbMbc2, 0x40000, "w 2000 03", 0x4000, bank);
    gb("mbc2: 0x2100 (bit 8 set) selects the bank", Board::GbMbc2, 0x40000, "w 2100 03", 0x4000, 3 * bank);
    gb("mbc2: 0x0100 selects it as well", Board::GbMbc2, 0x40000, "w 0100 05", 0x4000, 5 * bank);
    // 0x1D & 0x0F is 0xD.
    gb("mbc2: four bits", Board::GbMbc2, 0x40000, "w 2100 1d", 0x4000, 0xD * bank);
    gb("mbc2: 0 reads as bank 1", Board::GbMbc2, 0x40000, "w 2100 06; w 2100 00", 0x4000, bank);
    gb("mbc2: nothing decodes above 0x3FFF", Board::GbMbc2, 0x40000, "w 4100 05", 0x4000, bank);
    gb("mbc3: seven bits", Board::GbMbc3, 0x200000, "w 2000 7f", 0x4000, 0x7F * bank);
    gb("mbc3: 0x2100 reaches the bank too", Board::GbMbc3, 0x200000, "w 2100 45", 0x4000, 0x45 * bank);
    gb("mbc3: 0 reads as bank 1", Board::GbMbc3, 0x200000, "w 2000 00", 0x4000, bank);
    gb("mbc5: 0 stays bank 0", Board::GbMbc5, 0x800000, "w 2000 00", 0x4000, 0);
    // The ninth bank bit has its own register at 0x3000. A later write of 0 to the low byte must
    // leave it set, which gives bank 0x100 at image offset 0x400000.
    gb("mbc5: bit 8 makes bank 0x100", Board::GbMbc5, 0x800000, "w 3000 01; w 2000 00", 0x4000, 0x100 * bank);
    gb("mbc5: bank 0x1FF", Board::GbMbc5, 0x800000, "w 3000 01; w 2000 ff", 0x4000, 0x1FF * bank);
    gb("mbc5: 0x2FFF is still the low byte", Board::GbMbc5, 0x800000, "w 2fff 03", 0x4000, 3 * bank);
    gb("a Game Boy cartridge in Game Boy Advance mode: open bus", Board::GbMbc1, 0x80000, "m gba", 0x0000, kOpenBus);
    // `m gb` sends the start command a second time, after the bank switch, and the bank register
    // must be back at 1.
    gb("a start command powers the chip up again", Board::GbMbc1, 0x80000, "w 2000 05; m gb", 0x4000, bank);

    // The length is given per row because MSX boards switch pages of 8 KiB or of 16 KiB, and some
    // rows read across two pages.
    const auto msx = [](const char *name, Board b, int size, const char *script, uint at, int len, qint64 expected) {
        QTest::newRow(name) << Console::Msx << b << size << QString(script) << at << len << expected;
    };
    msx("msx-dos2: bank 2", Board::MsxDos2, 0x10000, "w 6000 02", 0x4000, 0x4000, 0x8000);
    msx("msx-dos2: only 0x6000 itself is the register", Board::MsxDos2, 0x10000, "w 6001 02", 0x4000, 0x4000, 0);
    msx("msx-dos2: nothing at 0x8000", Board::MsxDos2, 0x10000, "", 0x8000, 0x4000, kOpenBus);
    msx("konami scc: power-on banks 0..3", Board::MsxKonamiScc, 0x20000, "", 0x4000, 0x8000, 0);
    msx("konami scc: 0x5000 switches 0x4000", Board::MsxKonamiScc, 0x20000, "w 5000 04", 0x4000, 0x2000, 0x8000);
    msx("konami scc: 0x5800 is not a register", Board::MsxKonamiScc, 0x20000, "w 5800 04", 0x4000, 0x2000, 0);
    msx("konami scc: 0xB000 switches 0xA000", Board::MsxKonamiScc, 0x20000, "w b000 0a", 0xA000, 0x2000, 0x14000);
    // The comparison covers one continuous stretch of the image, so a row that reads two pages
    // must select neighbouring banks. Here 6 and 7 are 0xC000 and 0xE000.
    msx("konami scc: two pages in one read", Board::MsxKonamiScc, 0x20000, "w 5000 06; w 7000 07", 0x4000, 0x4000, 0xC000);
    msx("konami: 0x4000 stays bank 0", Board::MsxKonami, 0x20000, "w 4000 05", 0x4000, 0x2000, 0);
    msx("konami: 0x6000 switches 0x6000", Board::MsxKonami, 0x20000, "w 6000 05", 0x6000, 0x2000, 0xA000);
    msx("konami: anywhere in the page switches it", Board::MsxKonami, 0x20000, "w 7fff 06", 0x6000, 0x2000, 0xC000);
    // Banks 3 and 4 are neighbours, so the 16 KiB read is image 0x6000 to 0x9FFF.
    msx("konami: 0x8000 and 0xA000", Board::MsxKonami, 0x20000, "w 8000 03; w a000 04", 0x8000, 0x4000, 0x6000);
    msx("konami mah-jong: the DAC at 0x5000 switches nothing", Board::MsxKonamiMahjong2, 0x20000, "w 5000 07", 0x4000, 0x2000, 0);
    msx("konami mah-jong: 0x4000 stays bank 0 after 0x6000", Board::MsxKonamiMahjong2, 0x20000, "w 6000 06", 0x4000, 0x2000, 0);
    msx("konami mah-jong: 0x6000 is an 8 KiB page", Board::MsxKonamiMahjong2, 0x20000, "w 6000 06", 0x6000, 0x2000, 0xC000);
    msx("ascii8: power-on all bank 0", Board::MsxAscii8, 0x20000, "", 0xA000, 0x2000, 0);
    msx("ascii8: 0x6800 switches 0x6000", Board::MsxAscii8, 0x20000, "w 6800 03", 0x6000, 0x2000, 0x6000);
    msx("ascii8: 0x7800 switches 0xA000", Board::MsxAscii8, 0x20000, "w 7800 09", 0xA000, 0x2000, 0x12000);
    msx("ascii8: two pages in one read", Board::MsxAscii8, 0x20000, "w 6000 01; w 6800 02", 0x4000, 0x4000, 0x2000);
    msx("ascii16: 0x6000 switches 0x4000", Board::MsxAscii16, 0x20000, "w 6000 03", 0x4000, 0x4000, 0xC000);
    msx("ascii16: 0x77FF switches 0x8000", Board::MsxAscii16, 0x20000, "w 77ff 05", 0x8000, 0x4000, 0x14000);
    msx("ascii16: 0x6800 is not a register", Board::MsxAscii16, 0x20000, "w 6800 03", 0x4000, 0x4000, 0);
    msx("game master 2: 0x8000 switches 0x8000", Board::MsxGameMaster2, 0x20000, "w 8000 05", 0x8000, 0x2000, 0xA000);
    // 0x4000 is bank 2, what this page shows without a switch; bank 5 would have shown 0xA000.
    msx("game master 2: 0x9000 is not a register", Board::MsxGameMaster2, 0x20000, "w 9000 05", 0x8000, 0x2000, 0x4000);
    msx("game master 2: bit 4 shows the SRAM", Board::MsxGameMaster2, 0x20000, "w a000 10", 0xA000, 0x2000, kSram);
    // 128 KiB is 16 banks of 8 KiB, numbered 0 to 0x0F, so 0x10 is the first bit the ROM does not
    // use. The next row checks that 0x0F is still ROM.
    msx("ascii8 sram: the bit above the ROM shows the SRAM", Board::MsxAscii8Sram, 0x20000, "w 7000 10", 0x8000, 0x2000, kSram);
    msx("ascii8 sram: the last ROM bank", Board::MsxAscii8Sram, 0x20000, "w 7000 0f", 0x8000, 0x2000, 0x1E000);
    msx("ascii16 sram: 0x10 shows the SRAM", Board::MsxAscii16Sram, 0x20000, "w 7000 10", 0x8000, 0x4000, kSram);
    msx("ascii16 sram: the last ROM bank", Board::MsxAscii16Sram, 0x20000, "w 7000 07", 0x8000, 0x4000, 0x1C000);
    // The image has 24 banks of 16 KiB, so 0x17 is the last one. The write to 0x7000 must leave
    // this page alone.
    msx("r-type: 0x4000 fixed to bank 0x17", Board::MsxRType, 0x60000, "w 7000 03", 0x4000, 0x4000, 0x17 * 0x4000);
    msx("r-type: bank 0x13", Board::MsxRType, 0x60000, "w 7000 13", 0x8000, 0x4000, 0x13 * 0x4000);
    // 0x1D is binary 11101; without bit 3 it is 10101, or 0x15.
    msx("r-type: bit 3 drops out when bit 4 is set", Board::MsxRType, 0x60000, "w 7000 1d", 0x8000, 0x4000, 0x15 * 0x4000);
    msx("r-type: 0x6FFF is not a register", Board::MsxRType, 0x60000, "w 6fff 03", 0x8000, 0x4000, 0);
    msx("fm-pac: 0x7FF7 switches 0x4000", Board::MsxFmPac, 0x10000, "w 7ff7 02", 0x4000, 0x4000, 0x8000);
    msx("fm-pac: 0x7FF6 is not the bank", Board::MsxFmPac, 0x10000, "w 7ff6 02", 0x4000, 0x4000, 0);
    // The register lies outside the area where the ROM shows: 0x0000 is written and 0x8000
    // changes.
    msx("super load runner: 0x0000 switches 0x8000", Board::MsxSuperLoadRunner, 0x20000, "w 0000 03", 0x8000, 0x4000, 0xC000);
    msx("super load runner: nothing at 0x4000", Board::MsxSuperLoadRunner, 0x20000, "", 0x4000, 0x4000, kOpenBus);
    msx("synthesizer: 32 KiB at 0x4000", Board::MsxSynthesizer, 0x8000, "", 0x4000, 0x8000, 0);
    msx("synthesizer: nothing at 0xC000", Board::MsxSynthesizer, 0x8000, "", 0xC000, 0x4000, kOpenBus);
    msx("cross blaim: bank 1 at 0x8000 at power-on", Board::MsxCrossBlaim, 0x10000, "", 0x8000, 0x4000, 0x4000);
    // Bank 2 is selected first, so that the write of 0 has something to undo.
    msx("cross blaim: 0 gives bank 1", Board::MsxCrossBlaim, 0x10000, "w 4045 02; w 4045 00", 0x8000, 0x4000, 0x4000);
    msx("cross blaim: 3 gives bank 3", Board::MsxCrossBlaim, 0x10000, "w 4045 03", 0x8000, 0x4000, 0xC000);
    msx("cross blaim: 0x4000 stays bank 0", Board::MsxCrossBlaim, 0x10000, "w 4045 03", 0x4000, 0x4000, 0);
    msx("cross blaim: 0x4044 is not the register", Board::MsxCrossBlaim, 0x10000, "w 4044 02", 0x8000, 0x4000, 0x4000);
    msx("disk rom: at 0x4000", Board::MsxDiskRom, 0x4000, "", 0x4000, 0x4000, 0);
    msx("disk rom: mirrored at 0xC000", Board::MsxDiskRom, 0x4000, "", 0xC000, 0x4000, 0);
    msx("korean 80-in-1: 0x4002 switches 0x8000", Board::MsxKorean80in1, 0x80000, "w 4002 09", 0x8000, 0x2000, 0x12000);
    // The registers sit at consecutive addresses, one for each 8 KiB page from 0x4000 up. Banks 2
    // and 3 are neighbours and start at image 0x4000.
    msx("korean 80-in-1: two pages in one read", Board::MsxKorean80in1, 0x80000, "w 4000 02; w 4001 03", 0x4000, 0x4000, 0x4000);
    msx("korean 126-in-1: 0x4001 switches 0x8000", Board::MsxKorean126in1, 0x80000, "w 4001 05", 0x8000, 0x4000, 0x14000);
    msx("korean 126-in-1: 0x4000 switches 0x4000", Board::MsxKorean126in1, 0x80000, "w 4000 07", 0x4000, 0x4000, 0x1C000);
    // 0x10 is taken as a ROM bank number here and wraps in the 16 banks to bank 0.
    msx("ascii8 sram: the register of 0x4000 has no SRAM select", Board::MsxAscii8Sram, 0x20000, "w 6000 10", 0x4000, 0x2000, 0);
    // 0x30 has the select bit set but is not 0x10, so it counts as a bank number and wraps in the
    // 8 banks of 16 KiB to bank 0.
    msx("ascii16 sram: only 0x10 itself selects the SRAM", Board::MsxAscii16Sram, 0x20000, "w 7000 30", 0x8000, 0x4000, 0);
    msx("ascii16 sram: 0x10 shows it at 0x4000 too", Board::MsxAscii16Sram, 0x20000, "w 6000 10", 0x4000, 0x4000, kSram);
    // The low bits are 3, so a model that missed bit 4 would show ROM bank 3 instead of the SRAM.
    msx("game master 2: bit 4 at 0x6000 shows the SRAM", Board::MsxGameMaster2, 0x20000, "w 6000 13", 0x6000, 0x2000, kSram);
    msx("fm-pac: 0x4D and 0x69 at 0x5FFE/0x5FFF show the SRAM", Board::MsxFmPac, 0x10000, "w 5ffe 4d; w 5fff 69", 0x4000, 0x1000, kSram);
    msx("fm-pac: one key alone does not", Board::MsxFmPac, 0x10000, "w 5fff 69", 0x4000, 0x1000, 0);
    // An MSX slot is 64 KiB, so offset 0x10000 is the first one outside it.
    msx("past the slot: open bus", Board::MsxAscii16, 0x20000, "", 0x10000, 0x4000, kOpenBus);
    msx("an MSX cartridge in Mega Drive mode: open bus", Board::MsxAscii16, 0x20000, "m md", 0x4000, 0x4000, kOpenBus);

    const auto sfc = [](const char *name, Board b, int size, const char *script, uint at, int len, qint64 expected) {
        QTest::newRow(name) << Console::SuperFamicom << b << size << QString(script) << at << len << expected;
    };
    // The window covers 8 MiB, half of the console's bus. `h 0` puts bank 0x00 at offset 0 and `h
    // 1` bank 0x80, so window offset 0x400000 is bank 0x40 in one and 0xC0 in the other.
    sfc("lorom: chunk 0 at 0x008000", Board::SfcLoRom, 0x400000, "h 0", 0x008000, 0x8000, 0);
    sfc("lorom: A15 is not connected", Board::SfcLoRom, 0x400000, "h 0", 0x000000, 0x8000, 0);
    // A LoROM bank holds 32 KiB, so the image offset is the bank number times 0x8000 plus the low
    // 15 address bits.
    sfc("lorom: chunk 1 at bank 1", Board::SfcLoRom, 0x400000, "h 0", 0x010000, 0x8000, 0x8000);
    sfc("lorom: the header at 0x00FFC0", Board::SfcLoRom, 0x400000, "h 0", 0x00FFC0, 0x40, 0x7FC0);
    sfc("lorom: 0x007FDA comes from the image", Board::SfcLoRom, 0x400000, "h 0", 0x007FDA, 1, 0x7FDA);
    sfc("lorom: banks 0x40.. repeat the first 2 MiB", Board::SfcLoRom, 0x400000, "h 0", 0x400000, 0x8000, 0);
    sfc("lorom: 0x007F52 opens the upper 2 MiB", Board::SfcLoRom, 0x400000, "w 7f52 00; w 7f52 01; h 0", 0x400000, 0x8000, 0x200000);
    sfc("lorom: 0x007F53 is not that register", Board::SfcLoRom, 0x400000, "w 7f53 01; h 0", 0x400000, 0x8000, 0);
    sfc("lorom: the upper half repeats the lower", Board::SfcLoRom, 0x400000, "h 1", 0x010000, 0x8000, 0x8000);
    // Bus 0x200000 is bank 0x20, or ROM offset 0x100000, which is exactly the image size and wraps
    // to 0.
    sfc("lorom: a 1 MiB image repeats", Board::SfcLoRom, 0x100000, "h 0", 0x200000, 0x8000, 0);
    sfc("hirom: bank 0xC0", Board::SfcHiRom, 0x400000, "h 1", 0x400000, 0x10000, 0);
    sfc("hirom: bank 0xFF", Board::SfcHiRom, 0x400000, "h 1", 0x7F0000, 0x10000, 0x3F0000);
    sfc("hirom: banks 0x40..", Board::SfcHiRom, 0x400000, "h 0", 0x410000, 0x10000, 0x10000);
    sfc("hirom: the header at 0x00FFC0", Board::SfcHiRom, 0x400000, "h 0", 0x00FFC0, 0x40, 0xFFC0);
    sfc("hirom: nothing at 0x007FDA", Board::SfcHiRom, 0x400000, "h 0", 0x007FDA, 1, kOpenBus);
    sfc("exhirom: the first 4 MiB at 0xC0..", Board::SfcExHiRom, 0x600000, "h 1", 0x400000, 0x10000, 0);
    sfc("exhirom: the rest at 0x40..", Board::SfcExHiRom, 0x600000, "h 0", 0x5F0000, 0x10000, 0x5F0000);
    sfc("exhirom: the header at 0x00FFC0 is ROM 0x40FFC0", Board::SfcExHiRom, 0x600000, "h 0", 0x00FFC0, 0x40, 0x40FFC0);
    // A 6 MiB ROM is a 4 MiB chip and a 2 MiB one; the 2 MiB chip answers again above itself.
    sfc("exhirom: past 6 MiB the upper chip again", Board::SfcExHiRom, 0x600000, "h 0", 0x600000, 0x10000, 0x400000);
    // 12 Mbit is a 1 MiB chip and a 512 KiB one. Bus 0x380000 asks for ROM 0x1C0000, which is
    // 0xC0000 into the second megabyte; modulo 0x80000 that is 0x40000, and 0x100000 + 0x40000
    // gives 0x140000.
    sfc("lorom: 12 Mbit, the upper chip again up to 16", Board::SfcLoRom, 0x180000, "h 0", 0x380000, 0x8000, 0x140000);
    // Bank 0xFF asks for 0x3F0000, which folds in 2 MiB to 0x1F0000. That is 0xF0000 into the
    // upper megabyte, and modulo the 256 KiB chip it is 0x30000, so the window shows 0x130000.
    sfc("hirom: 10 Mbit, the 256 KiB chip four times", Board::SfcHiRom, 0x140000, "h 1", 0x7F0000, 0x10000, 0x130000);
    sfc("lorom 48m: megabyte 3 at 0xC0", Board::SfcLoRom48Banked, 0x600000, "w 4804 03; h 1", 0x400000, 0x10000, 0x300000);
    // Megabyte 5 starts at 0x500000 and bank 0xCF is 0xF0000 into the view, which gives 0x5F0000,
    // the last 64 KiB of the image.
    sfc("lorom 48m: 1 MiB view up to 0xCF", Board::SfcLoRom48Banked, 0x600000, "w 4804 05; h 1", 0x4F0000, 0x10000, 0x5F0000);
    sfc("lorom 48m: megabyte 0 at power-on", Board::SfcLoRom48Banked, 0x600000, "h 1", 0x420000, 0x10000, 0x20000);
    // 6 MiB is a 4 MiB chip and a 2 MiB one. Megabyte 6 would start at 0x600000, just past the
    // end, where the 2 MiB chip answers again from 0x400000.
    sfc("lorom 48m: megabyte 6 is megabyte 4 again", Board::SfcLoRom48Banked, 0x600000, "w 4804 06; h 1", 0x400000, 0x10000, 0x400000);
    sfc("lorom 48m: the header as on LoROM", Board::SfcLoRom48Banked, 0x600000, "h 0", 0x00FFC0, 0x40, 0x7FC0);

    // Console and board are the same for every row here, so the helper sets them itself.
    const auto sms = [](const char *name, int size, const char *script, uint at, int len, qint64 expected) {
        QTest::newRow(name) << Console::MasterSystem << Board::SegaMapper << size << QString(script) << at << len << expected;
    };
    sms("sega: banks 0, 1, 2 at power-on", 0x40000, "", 0x0000, 0xC000, 0);
    sms("sega: 0xFFFE switches slot 1", 0x40000, "w fffe 05", 0x4000, 0x4000, 0x14000);
    sms("sega: 0xFFFF switches slot 2", 0x40000, "w ffff 0f", 0x8000, 0x4000, 0x3C000);
    sms("sega: the first 1 KiB stays bank 0", 0x40000, "w fffd 03", 0x0000, 0x400, 0);
    // Bank 3 starts at 0xC000. The read starts 0x400 into the slot, just after the fixed first 1
    // KiB, so it shows 0xC400.
    sms("sega: the rest of slot 0 switches", 0x40000, "w fffd 03", 0x0400, 0x3C00, 0xC400);
    sms("sega: control bit 3 puts RAM in slot 2", 0x40000, "w fffc 08", 0x8000, 0x4000, kSram);
    sms("sega: nothing above 0xBFFF", 0x40000, "", 0xC000, 0x4000, kOpenBus);
    // 0x1B is 27, and 27 * 0x4000 is 0x6C000, exactly the image size. Unlike the 128 KiB image in
    // the next row, this one does not repeat.
    sms("sega: a bank past an odd-sized image", 0x6C000, "w ffff 1b", 0x8000, 0x4000, kOpenBus);
    // 128 KiB is 8 banks, so bank 9 wraps to bank 1.
    sms("sega: a small image repeats", 0x20000, "w fffe 09", 0x4000, 0x4000, 0x4000);

    // The `u` suffix and the `qint64` casts are needed: Qt Test rejects a row value whose type
    // differs from its column's, and a plain literal would be an `int`.
    QTest::newRow("mega drive: linear") << Console::MegaDrive << Board::Linear << 0x100000 << QString() << 0xF0000u << 0x10000 << qint64(0xF0000);
    QTest::newRow("mega drive: nothing past the end") << Console::MegaDrive << Board::Linear << 0x100000 << QString() << 0x100000u << 0x10000 << kOpenBus;
    QTest::newRow("mega drive mirrored: a 1 MiB ROM repeats above itself") << Console::MegaDrive << Board::MdMirrored << 0x100000 << QString() << 0x310000u << 0x10000 << qint64(0x10000);
    // Offset 0x1C0000 lies between the end of the 1.5 MiB image and the 2 MiB boundary. The image
    // repeats every 2 MiB, not directly after its own end, so the gap reads 0xFF.
    QTest::newRow("mega drive mirrored: nothing past 1.5 MiB up to 2 MiB") << Console::MegaDrive << Board::MdMirrored << 0x180000 << QString() << 0x1C0000u << 0x10000 << kOpenBus;
    QTest::newRow("mega drive mirrored: from 2 MiB on it repeats") << Console::MegaDrive << Board::MdMirrored << 0x180000 << QString() << 0x200000u << 0x10000 << qint64(0);
    QTest::newRow("gba: the window starts at the set address") << Console::GameBoyAdvance << Board::Linear << 0x200000 << QString("a 123400") << 0u << 0x8000 << qint64(0x123400);
    QTest::newRow("gba: and runs on linearly") << Console::GameBoyAdvance << Board::Linear << 0x200000 << QString("a 100000") << 0x8000u << 0x8000 << qint64(0x108000);
}

// Plays one row: build the reader, start it, run the script, read the window once and compare. The
// start must come before the script, because a write reaches no cartridge until a console mode is
// set.
void TestMappers::windowShowsTheBank()
{
    QFETCH(Console, console);
    QFETCH(Board, board);
    QFETCH(int, size);
    QFETCH(QString, script);
    QFETCH(uint, offset);
    QFETCH(int, length);
    QFETCH(qint64, expected);

    const std::vector<std::uint8_t> &rom = image(std::size_t(size));
    sim::Reader reader({console, board, rom});
    start(reader);
    run(reader, script);
    const QByteArray got = window(reader, offset, std::size_t(length));
    // The size is checked first, so that a short read is reported as such and not as a wrong bank.
    QCOMPARE(got.size(), length);
    QCOMPARE(reader.rejectedSectors(), std::size_t(0));

    if (expected == kOpenBus) {
        QCOMPARE(got, QByteArray(length, '\xFF'));
    } else if (expected == kSram) {
        // Fresh SRAM reads 0x00 while an open bus reads 0xFF, so the two cannot be mistaken for
        // each other.
        QCOMPARE(got, QByteArray(length, '\0'));
    } else if (got != bytes(rom).mid(int(expected), length)) {
        // Name the image offset the window showed instead: every 1 KiB block carries its own.
        const int in = int((expected & 0x3FF) ? 0x400 - (expected & 0x3FF) : 0);
        // `in` is the distance from the window's start to the next 1 KiB block, where the label is
        // read; taking it off again gives the offset of the window's first byte. For 0x7FC0 it is
        // 0x400 - 0x3C0 = 0x40. That header read is only 0x40 bytes long and holds no block start,
        // so the message shows `?`.
        const QString shown = got.size() > in + 4
            ? QString::number(sim::testrom::block_origin(reinterpret_cast<const std::uint8_t *>(got.constData()) + in) - in, 16)
            : QString("?");
        QFAIL(qPrintable(QString("expected image offset 0x%1, the window shows 0x%2").arg(expected, 0, 16).arg(shown)));
    }
}

// Fills the table for `pastTheEnd`. Many rows come in groups that differ only in the `PastEnd`
// value, so that a difference in the result comes from that setting and not from the board's
// decoding.
void TestMappers::pastTheEnd_data()
{
    QTest::addColumn<Console>("console");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<sim::PastEnd>("past");
    QTest::addColumn<QString>("script");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<qint64>("expected"); // image offset, kOpenBus, kZeros or kPattern

    using P = sim::PastEnd;
    const auto row = [](const char *name, Console c, Board b, int size, P past, const char *script, uint at, qint64 expected) {
        QTest::newRow(name) << c << b << size << past << QString(script) << at << expected;
    };
    // A 12 Mbit LoROM read at bus 0x308000 is ROM 1.5 MiB: the first byte past the ROM.
    row("sfc 12 Mbit, top chip again", Console::SuperFamicom, Board::SfcLoRom, 0x180000, P::TopRepeat, "h 0", 0x308000, 0x100000);
    // A mirrored 1.5 MiB ROM repeats every 2 MiB, so ROM offset 0x180000 falls in the unfilled
    // last quarter and not on the image's start.
    row("sfc 12 Mbit, whole ROM mirrored: the gap reads 0xFF", Console::SuperFamicom, Board::SfcLoRom, 0x180000, P::Mirror, "h 0", 0x308000, kOpenBus);
    row("sfc 12 Mbit, open bus", Console::SuperFamicom, Board::SfcLoRom, 0x180000, P::OpenFF, "h 0", 0x308000, kOpenBus);
    row("sfc 10 Mbit hirom, bus pulled low", Console::SuperFamicom, Board::SfcHiRom, 0x140000, P::Open00, "h 1", 0x7F0000, kZeros);
    // Bank 0xDF asks for ROM 0x1F0000, which in a 1 MiB image wraps to 0x0F0000.
    row("sfc 8 Mbit, mirrored", Console::SuperFamicom, Board::SfcHiRom, 0x100000, P::Mirror, "h 1", 0x5F0000, 0x0F0000);
    // The setting goes before the board's own habit: with `OpenFF` even the mirrored board does
    // not repeat its ROM.
    row("md 1 MiB, open bus", Console::MegaDrive, Board::MdMirrored, 0x100000, P::OpenFF, "", 0x100000, kOpenBus);
    row("md 1 MiB, bus pulled low", Console::MegaDrive, Board::Linear, 0x100000, P::Open00, "", 0x100000, kZeros);
    // The reverse case: the linear board normally shows nothing here, and `Mirror` makes it
    // repeat, 0x310000 modulo 1 MiB being 0x10000.
    row("md 1 MiB on the linear board, mirrored", Console::MegaDrive, Board::Linear, 0x100000, P::Mirror, "", 0x310000, 0x10000);
    // `P::Board` leaves the choice to the board. Bank 16 starts at 0x40000, the image size, and
    // this board wraps it to 0.
    row("gb 256 KiB, bank 16 mirrored", Console::GameBoy, Board::GbMbc5, 0x40000, P::Board, "w 2000 10", 0x4000, 0);
    row("gb 256 KiB, bank 16 on an open bus", Console::GameBoy, Board::GbMbc5, 0x40000, P::OpenFF, "w 2000 10", 0x4000, kOpenBus);
    row("gb 256 KiB, bank 17 on a bus pulled low", Console::GameBoy, Board::GbMbc5, 0x40000, P::Open00, "w 2000 11", 0x4000, kZeros);
    row("gba 1 MiB, address pattern", Console::GameBoyAdvance, Board::Linear, 0x100000, P::Board, "a 100000", 0, kPattern);
    row("gba 1 MiB, mirrored", Console::GameBoyAdvance, Board::Linear, 0x100000, P::Mirror, "a 100000", 0, 0);
    row("gba 1 MiB, open bus", Console::GameBoyAdvance, Board::Linear, 0x100000, P::OpenFF, "a 100000", 0, kOpenBus);
    row("sms 128 KiB, bank 8 mirrored", Console::MasterSystem, Board::SegaMapper, 0x20000, P::Board, "w ffff 08", 0x8000, 0);
    row("sms 128 KiB, bank 8 on a bus pulled low", Console::MasterSystem, Board::SegaMapper, 0x20000, P::Open00, "w ffff 08", 0x8000, kZeros);
    // 432 KiB is chips of 256, 128, 32 and 16 KiB: past it the 16 KiB chip answers, at 416 KiB.
    row("sms 432 KiB, the smallest chip again", Console::MasterSystem, Board::SegaMapper, 0x6C000, P::TopRepeat, "w ffff 1b", 0x8000, 0x68000);
    row("msx ascii8 128 KiB, bank 16 on an open bus", Console::Msx, Board::MsxAscii8, 0x20000, P::OpenFF, "w 6000 10", 0x4000, kOpenBus);
    // Bank 17 starts at 0x22000, which wraps in 128 KiB to 0x2000. A bank other than 16 shows that
    // the offset is wrapped and not just reset to 0.
    row("msx ascii8 128 KiB, bank 17 mirrored", Console::Msx, Board::MsxAscii8, 0x20000, P::Mirror, "w 6000 11", 0x4000, 0x2000);
}

// What a board shows past its ROM is the cartridge's own: the top chip again, the whole ROM
// again, 0xFF, 0x00, or the address pattern.
void TestMappers::pastTheEnd()
{
    QFETCH(Console, console);
    QFETCH(Board, board);
    QFETCH(int, size);
    QFETCH(sim::PastEnd, past);
    QFETCH(QString, script);
    QFETCH(uint, offset);
    QFETCH(qint64, expected);

    const std::vector<std::uint8_t> &rom = image(std::size_t(size));
    sim::Cartridge cart{console, board, rom};
    // `pastEnd` is set on a named cartridge before the reader is built from it.
    cart.pastEnd = past;
    sim::Reader reader(cart);
    start(reader);
    run(reader, script);
    // 8 KiB is the smallest page among these boards, so the read stays within one page in each
    // row.
    const int length = 0x2000;
    const QByteArray got = window(reader, offset, length);
    if (expected == kOpenBus || expected == kZeros) {
        QCOMPARE(got, QByteArray(length, expected == kZeros ? '\0' : '\xFF'));
    } else if (expected == kPattern) {
        // The row sets byte address 0x100000, which is halfword 0x80000. Even bytes hold the low
        // half of the halfword address and odd bytes the high half, and the cast drops what lies
        // above. At i = 0x204 the halfword is 0x80102: that byte is 0x02 and the next one 0x01.
        for (int i = 0; i < length; ++i)
            QCOMPARE(std::uint8_t(got[i]), std::uint8_t((i & 1) ? (0x80000 + i / 2) >> 8 : (0x80000 + i / 2)));
    } else {
        QCOMPARE(got, bytes(rom).mid(int(expected), length));
    }
}

// Fills the table for `msxPlainPlacement`. A plain ROM has no bank registers, so its place in the
// slot has to follow from its size and its header.
void TestMappers::msxPlainPlacement_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("headerAt"); // -1: no 'AB' header
    // `init` and `text` are the header's start address and its BASIC program address; 0 means that
    // the entry is not used.
    QTest::addColumn<int>("init");
    QTest::addColumn<int>("text");
    QTest::addColumn<uint>("cpu");       // where the image's first byte shows
    QTest::addColumn<uint>("repeatsAt"); // where it shows again (0: nowhere)

    QTest::newRow("8 KiB at 0x4000, repeated in its page") << 0x2000 << 0 << 0x4010 << 0 << 0x4000u << 0x6000u;
    QTest::newRow("16 KiB at 0x4000") << 0x4000 << 0 << 0x4010 << 0 << 0x4000u << 0u;
    // The header has no start address, and its BASIC text lies at 0x8010, so the image belongs at
    // 0x8000 and not at 0x4000 like the row above.
    QTest::newRow("16 KiB BASIC cartridge at 0x8000") << 0x4000 << 0 << 0 << 0x8010 << 0x8000u << 0u;
    QTest::newRow("16 KiB without a header at 0x4000") << 0x4000 << -1 << 0 << 0 << 0x4000u << 0u;
    QTest::newRow("32 KiB at 0x4000") << 0x8000 << 0 << 0x4010 << 0 << 0x4000u << 0u;
    // The header is at image offset 0x4000 and must show at CPU address 0x4000, so the image's
    // first byte lands at 0x0000.
    QTest::newRow("48 KiB with its header at 0x4000 starts at 0x0000") << 0xC000 << 0x4000 << 0x4010 << 0 << 0x0000u << 0u;
    QTest::newRow("64 KiB fills the slot") << 0x10000 << 0x4000 << 0x4010 << 0 << 0x0000u << 0u;
}

// Builds its own image, because the header has to be written into it before the reader gets it. It
// then checks that the whole image shows at `cpu` and what lies after and below it.
void TestMappers::msxPlainPlacement()
{
    QFETCH(int, size);
    QFETCH(int, headerAt);
    QFETCH(int, init);
    QFETCH(int, text);
    QFETCH(uint, cpu);
    QFETCH(uint, repeatsAt);

    std::vector<std::uint8_t> rom = sim::testrom::patterned(std::size_t(size), 7);
    if (headerAt >= 0)
        sim::testrom::put_msx_header(rom, std::size_t(headerAt), std::uint16_t(init), std::uint16_t(text));
    sim::Reader reader({Console::Msx, Board::MsxPlain, rom});
    start(reader);

    // The read is cut at 0x10000, the end of the slot.
    const int shown = std::min(size, 0x10000 - int(cpu));
    QCOMPARE(window(reader, cpu, std::size_t(shown)), bytes(rom).left(shown));
    // Without a repeat, the 8 KiB right after the image must be open bus. The 64 KiB image ends at
    // 0x10000, so there is nothing after it to check.
    if (repeatsAt)
        QCOMPARE(window(reader, repeatsAt, std::size_t(size)), bytes(rom));
    else if (cpu + uint(size) < 0x10000)
        QCOMPARE(window(reader, cpu + uint(size), 0x2000), QByteArray(0x2000, '\xFF'));
    // For an image placed at 0x4000 or higher, the slot's first page must stay empty, so a stray
    // mirror there is caught.
    if (cpu >= 0x4000)
        QCOMPARE(window(reader, 0x0000, 0x2000), QByteArray(0x2000, '\xFF'));
}

// Reads across the end of the ROM in one go, so that the change from image to address pattern must
// come at the exact byte.
void TestMappers::gbaOpenBusHoldsTheAddress()
{
    // Past the ROM's end a GBA cartridge bus reads back the low 16 bits of the halfword address.
    const std::vector<std::uint8_t> &rom = image(0x100000, 3);
    sim::Reader reader({Console::GameBoyAdvance, Board::Linear, rom});
    // The script holds the start command itself. Address 0xFFF00 is 0x100 bytes before the end of
    // the 1 MiB image, so half of the 0x200 bytes read are ROM.
    run(reader, "m gba; a fff00");
    const QByteArray got = window(reader, 0, 0x200);
    QCOMPARE(got.left(0x100), bytes(rom).right(0x100));
    for (int i = 0x100; i < 0x200; i += 2) {
        // At i = 0x102 the byte address is 0x100002, the halfword 0x80001 and its low 16 bits
        // 0x0001, so the bytes are 0x01 and 0x00, low byte first.
        const std::uint32_t halfword = ((0xFFF00u + std::uint32_t(i)) >> 1) & 0xFFFF;
        QCOMPARE(std::uint8_t(got[i]), std::uint8_t(halfword));
        QCOMPARE(std::uint8_t(got[i + 1]), std::uint8_t(halfword >> 8));
    }
}

// Fills the table for `freshReaderShowsNoCartridge`. The offsets are places where the board shows
// ROM once started: an MSX cartridge has nothing at 0x0000 here, so its row reads 0x4000.
void TestMappers::freshReaderShowsNoCartridge_data()
{
    QTest::addColumn<Console>("console");
    QTest::addColumn<Board>("board");
    QTest::addColumn<uint>("offset");
    QTest::newRow("md") << Console::MegaDrive << Board::MdMirrored << 0u;
    QTest::newRow("sms") << Console::MasterSystem << Board::SegaMapper << 0u;
    QTest::newRow("msx") << Console::Msx << Board::MsxAscii8 << 0x4000u;
    QTest::newRow("sfc") << Console::SuperFamicom << Board::SfcLoRom << 0x8000u;
    QTest::newRow("gb") << Console::GameBoy << Board::GbMbc5 << 0u;
    QTest::newRow("gba") << Console::GameBoyAdvance << Board::Linear << 0u;
}

// A real reader shows no cartridge until a console start command arrives: the window reads
// open bus and a write-byte command reaches nothing.
void TestMappers::freshReaderShowsNoCartridge()
{
    QFETCH(Console, console);
    QFETCH(Board, board);
    QFETCH(uint, offset);

    const std::vector<std::uint8_t> &rom = image(0x40000, 8);
    sim::Reader reader({console, board, rom});
    QVERIFY(!reader.mode());
    QCOMPARE(window(reader, offset, 0x2000), QByteArray(0x2000, '\xFF'));
    run(reader, "w 6000 03"); // a bank register on several boards: ignored without a mode
    start(reader);
    QCOMPARE(reader.mode().value_or(Console::MegaDrive), console);
    // The same read now differs from 0xFF, which proves that the first one was blank for lack of a
    // mode and not because the offset is empty.
    QVERIFY(window(reader, offset, 0x2000) != QByteArray(0x2000, '\xFF'));
    // Two reads in a row must agree: reading must not change what the window shows.
    QCOMPARE(window(reader, offset, 0x2000), window(reader, offset, 0x2000));
    // On this board 0x6000 is the register of the page at 0x4000, so a write that got through
    // would show image offset 0x6000 here.
    if (console == Console::Msx) // bank 0 still at 0x4000: the write before the start was lost
        QCOMPARE(window(reader, 0x4000, 0x2000), bytes(rom).left(0x2000));
}

// Fills the table for `saveRamTakesWritesOnlyOnceEnabled`. A script makes the writes that enable
// the RAM, or leaves them out, and then tries to store 0x5A.
void TestMappers::saveRamTakesWritesOnlyOnceEnabled_data()
{
    QTest::addColumn<Console>("console");
    QTest::addColumn<Board>("board");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("changedAt"); // index of the save RAM byte written, -1: none
    QTest::addColumn<int>("value");     // what it then holds
    QTest::addColumn<bool>("shown");    // the script put the save RAM into view

    // `shown` follows from `at`: where a byte changed, the RAM must have been enabled, and in the
    // other rows of this helper it must not have been.
    const auto row = [](const char *name, Console c, Board b, int size, const char *script, int at, int value) {
        QTest::newRow(name) << c << b << size << QString(script) << at << value << (at >= 0);
    };
    // For the case `row` cannot express: the RAM is in view, yet the write must not change it.
    const auto readOnly = [](const char *name, Console c, Board b, int size, const char *script) {
        QTest::newRow(name) << c << b << size << QString(script) << -1 << 0 << true;
    };
    row("sms: control bit 3, then slot 2", Console::MasterSystem, Board::SegaMapper, 0x40000, "w fffc 08; w 8003 5a", 3, 0x5A);
    row("sms: slot 2 without the RAM is ROM", Console::MasterSystem, Board::SegaMapper, 0x40000, "w 8003 5a", -1, 0);
    row("sms: bank registers never reach it", Console::MasterSystem, Board::SegaMapper, 0x40000, "w fffd 05; w fffe 06; w ffff 07", -1, 0);
    row("gb mbc1: 0x0A at 0x0000, then 0xA000", Console::GameBoy, Board::GbMbc1, 0x80000, "w 0000 0a; w a003 5a", 3, 0x5A);
    row("gb mbc1: disabled at power-on", Console::GameBoy, Board::GbMbc1, 0x80000, "w a003 5a", -1, 0);
    // Only the low four bits are stored: 0x5A & 0x0F is 0x0A.
    row("gb mbc2: four-bit cells", Console::GameBoy, Board::GbMbc2, 0x40000, "w 0000 0a; w a005 5a", 5, 0x0A);
    // RAM banks are 8 KiB, so bank 2 starts at 0x4000 and address 0xA001 is index 0x4001. The
    // enable is written to 0x0A00 to show that other addresses than 0x0000 reach it.
    row("gb mbc3: RAM bank 2", Console::GameBoy, Board::GbMbc3, 0x80000, "w 0a00 0a; w 4000 02; w a001 5a", 0x4001, 0x5A);
    row("gb mbc5: a bank switch leaves it alone", Console::GameBoy, Board::GbMbc5, 0x80000, "w 2000 03; w 3000 00; w a001 5a", -1, 0);
    row("msx ascii8 sram: selected at 0x8000, written there", Console::Msx, Board::MsxAscii8Sram, 0x20000, "w 7000 10; w 8003 5a", 3, 0x5A);
    row("msx ascii8 sram: the select bit at 0x6000 does nothing", Console::Msx, Board::MsxAscii8Sram, 0x20000, "w 6000 10; w 4003 5a; w 8003 5a", -1, 0);
    // 0x8805 is 0x805 into the page, and modulo the 2 KiB of RAM that is index 5.
    row("msx ascii16 sram: written at 0x8000, repeated every 2 KiB", Console::Msx, Board::MsxAscii16Sram, 0x20000, "w 7000 10; w 8805 5a", 5, 0x5A);
    readOnly("msx ascii16 sram: read only at 0x4000", Console::Msx, Board::MsxAscii16Sram, 0x20000, "w 6000 10; w 4005 5a");
    row("msx game master 2: 0xB000 once 0xA000 selects it", Console::Msx, Board::MsxGameMaster2, 0x20000, "w a000 10; w b007 5a", 7, 0x5A);
    // 0x30 is the select bit 4 plus bit 5, which picks the second 4 KiB. Address 0xB007 then lands
    // at 0x1000 + 7.
    row("msx game master 2: the second half", Console::Msx, Board::MsxGameMaster2, 0x20000, "w a000 30; w b007 5a", 0x1007, 0x5A);
    readOnly("msx game master 2: selected at 0x8000 it takes no writes", Console::Msx, Board::MsxGameMaster2, 0x20000, "w 8000 10; w b007 5a");
    row("msx fm-pac: both keys, then 0x4000", Console::Msx, Board::MsxFmPac, 0x10000, "w 5ffe 4d; w 5fff 69; w 4002 5a", 2, 0x5A);
    // The bank register at 0x7FF7 is written as well, to show that switching the ROM bank does not
    // open the RAM.
    row("msx fm-pac: without the keys", Console::Msx, Board::MsxFmPac, 0x10000, "w 4002 5a; w 7ff7 01", -1, 0);
}

// Compares the whole save RAM with a copy taken before the start, with at most one byte changed,
// so a write that landed at a wrong index fails as well.
void TestMappers::saveRamTakesWritesOnlyOnceEnabled()
{
    QFETCH(Console, console);
    QFETCH(Board, board);
    QFETCH(int, size);
    QFETCH(QString, script);
    QFETCH(int, changedAt);
    QFETCH(int, value);
    QFETCH(bool, shown);

    sim::Reader reader({console, board, image(std::size_t(size), 5)});
    std::vector<std::uint8_t> *ram = reader.saveRam();
    QVERIFY(ram && !ram->empty());
    // A copy is needed: `ram` points at the reader's own memory, which the script changes.
    const std::vector<std::uint8_t> before = *ram;
    start(reader);
    run(reader, script);
    std::vector<std::uint8_t> expected = before;
    if (changedAt >= 0)
        expected[std::size_t(changedAt)] = std::uint8_t(value);
    QVERIFY(*reader.saveRam() == expected);
    // The RAM's content alone cannot tell a disabled RAM from one that is in view but read only;
    // the count of enables can.
    QCOMPARE(reader.saveRamEnables() > 0, shown);
    // The battery keeps it through a new start.
    start(reader);
    QVERIFY(*reader.saveRam() == expected);
}

// The read covers two slots at once: slot 1 holds the last bank of the image and slot 2 the one
// after it, so the image ends exactly in the middle of the read.
void TestMappers::readsAcrossTheImageEndTurnOpenBus()
{
    // A read that starts inside a bank and runs past the image's end: the image, then 0xFF.
    const std::vector<std::uint8_t> &rom = image(0x6C000, 4); // 27 banks of 16 KiB
    sim::Reader reader({Console::MasterSystem, Board::SegaMapper, rom});
    // 0x1A is bank 26, at image offset 0x68000, the last 16 KiB; 0x1B would start at 0x6C000,
    // where the image ends.
    run(reader, "m sms; w fffe 1a; w ffff 1b");
    const QByteArray got = window(reader, 0x4000, 0x8000);
    QCOMPARE(got.left(0x4000), bytes(rom).mid(0x68000, 0x4000));
    QCOMPARE(got.mid(0x4000), QByteArray(0x4000, '\xFF'));
}

// Supplies a `main` that needs no display. The moc output is included below because the `Q_OBJECT`
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMappers)
#include "tst_mappers.moc"
