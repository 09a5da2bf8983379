// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated reader as a host may drive it: any bytes written to the command file (its
// sector parser and every mapper's register writes) and window reads at any offset. The first
// bytes pick the console and the board; the rest is sectors, some with their check bytes made
// right so that the mapper writes are reached.

#include "device/link.h"
#include "sim/catalog.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
const sim::Board kBoards[] = {
    sim::Board::Linear, sim::Board::SegaMapper, sim::Board::MsxPlain, sim::Board::MsxDos2, sim::Board::MsxKonamiScc,
    sim::Board::MsxKonami, sim::Board::MsxAscii8, sim::Board::MsxAscii16, sim::Board::MsxGameMaster2,
    sim::Board::MsxAscii8Sram, sim::Board::MsxAscii16Sram, sim::Board::MsxRType, sim::Board::MsxKonamiMahjong2,
    sim::Board::MsxFmPac, sim::Board::MsxSuperLoadRunner, sim::Board::MsxSynthesizer, sim::Board::MsxCrossBlaim,
    sim::Board::MsxDiskRom, sim::Board::MsxKorean80in1, sim::Board::MsxKorean126in1, sim::Board::SfcLoRom,
    sim::Board::SfcHiRom, sim::Board::SfcExHiRom, sim::Board::SfcLoRom48Banked, sim::Board::GbRomOnly,
    sim::Board::GbMbc1, sim::Board::GbMbc2, sim::Board::GbMbc3, sim::Board::GbMbc5,
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const sim::Board board = kBoards[data[0] % (sizeof kBoards / sizeof kBoards[0])];
    sim::Console console = sim::board_console(board);
    if (board == sim::Board::Linear && (data[1] & 1))
        console = sim::Console::GameBoyAdvance;
    // 8 KiB .. 2 MiB, and half as much again (two chips): every board past its ROM's end.
    const std::size_t power = std::size_t(0x2000) << (data[2] % 9);
    const std::size_t romSize = power + ((data[2] & 0x80) ? power / 2 : 0);
    sim::Cartridge cart{console, board, sim::testrom::patterned(romSize, data[1])};
    cart.pastEnd = sim::PastEnd((data[1] >> 1) % 6);
    sim::Reader reader(std::move(cart));
    reader.setKeepEvents(false);
    data += 3;
    size -= 3;

    std::vector<std::uint8_t> buffer(0x4000);
    while (size > 0) {
        const std::uint8_t op = data[0];
        if (op & 0x80) { // a window read: 4 bytes of offset, 2 of length
            std::uint32_t offset = 0;
            for (std::size_t i = 1; i < 5 && i < size; ++i)
                offset |= std::uint32_t(data[i]) << (8 * (i - 1));
            const std::size_t length = size > 6 ? (std::size_t(data[5]) | (std::size_t(data[6]) << 8)) % buffer.size() : 1;
            (void)reader.readWindow(offset, buffer.data(), length);
            const std::size_t used = std::min<std::size_t>(size, 7);
            data += used;
            size -= used;
            continue;
        }
        // A command file of up to two sectors, or a torn one; stamped when the op says so.
        const std::size_t n = std::min<std::size_t>(size - 1, std::size_t(op & 0x3F) * 16 + 1);
        std::vector<std::uint8_t> sectors(n ? ((n + kSectorSize - 1) / kSectorSize) * kSectorSize : kSectorSize, 0);
        std::copy_n(data + 1, n, sectors.begin());
        if (op & 0x40)
            for (std::size_t at = 0; at < sectors.size(); at += kSectorSize) {
                std::uint8_t *sector = sectors.data() + at;
                sector[0] = 'Z';
                const std::uint16_t crc = crc16_xmodem(sector, kSectorSize - 2);
                sector[kSectorSize - 2] = std::uint8_t(crc >> 8);
                sector[kSectorSize - 1] = std::uint8_t(crc);
            }
        (void)reader.writeCommandFile(sectors.data(), (op & 0x40) ? sectors.size() : n);
        data += 1 + n;
        size -= 1 + n;
    }
    return 0;
}
