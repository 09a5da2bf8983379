// SPDX-License-Identifier: GPL-3.0-or-later
// Keys through the simulated reader and the drivers' block readers.
#include "keys.h"

#include "boards.h"

#include "device/link.h"
#include "drivers/dumpjob.h"
#include "drivers/frame.h"
#include "sim/catalog.h"

namespace dbgen {

namespace {

// Whether the board make_cartridge chose from the image reads as the list's map: the map's own
// board, or the 48 Mbit LoROM board the image's size chose.
bool sfc_board_in_family(sim::Board board, SfcMapper type)
{
    return board == sim_board_of(type) || (type == SfcMapper::LoRom && board == sim::Board::SfcLoRom48Banked);
}

QString fault_text(const DeviceFault &fault)
{
    switch (fault.kind) {
    case FaultKind::CommandFailed:
        return QStringLiteral("the simulated reader refused command 0x%1").arg(fault.word, 4, 16, QLatin1Char('0'));
    case FaultKind::ShortRead:
        return QStringLiteral("the simulated reader delivered %1 of %2 bytes at window offset 0x%3")
            .arg(fault.got)
            .arg(fault.wanted)
            .arg(fault.windowOffset, 0, 16);
    case FaultKind::None:
        return QStringLiteral("the block reader of this console is not available");
    default:
        return QStringLiteral("reading the simulated reader failed at window offset 0x%1").arg(fault.windowOffset, 0, 16);
    }
}

} // namespace

std::optional<sim::Cartridge> cartridge_for(Family family, const Software &entry, std::vector<std::uint8_t> rom,
                                            QString &why)
{
    sim::Cartridge cart = sim::make_cartridge(family_info(family).console(), std::move(rom));
    const Part *part = entry.romPart();
    const QString slot = part ? part->feature(QStringLiteral("slot")) : QString();
    // A plain MSX ROM is placed as its size says, a Super Famicom ROM on the board of its map
    // the image suggests; any other mapper names its board.
    std::optional<MapperId> mapper;
    if (family == Family::Msx) {
        if (const auto type = msx_mapper_of(slot); type && *type != MsxMapper::Plain)
            mapper = *type;
    } else if (family == Family::Sfc) {
        // A map the reader has no board for (homebrew boards, the 96 Mbit one) keeps the board
        // the image suggests: no dump reads those, and their entries get no row.
        if (const auto type = sfc_mmc_type(slot, cart.rom.size());
            type && sim_board_of(*type) && !sfc_board_in_family(cart.board, *type))
            mapper = *type;
    }
    if (mapper) {
        const std::optional<sim::Board> board = sim_board_of(*mapper, cart.rom.size());
        if (!board) {
            why = QStringLiteral("MMC type %1 has no board that the simulated reader models").arg(mapper->option());
            return std::nullopt;
        }
        cart.board = *board;
    }
    return cart;
}

std::optional<std::uint32_t> identification_key(Family family, sim::Cartridge cartridge, QString &why)
{
    sim::ScopedSimReader reader(std::move(cartridge));
    default_device_link().reset();
    struct Forget { // the link must not remember a volume that goes away with `reader`
        ~Forget() { default_device_link().reset(); }
    } forget;
    if (!default_device_link().find()) {
        why = QStringLiteral("the simulated reader was not found");
        return std::nullopt;
    }
    const ConsoleDescriptor &console = family_info(family).descriptor();
    if (!console.driver.readKey) {
        why = QStringLiteral("this console has no keyed database");
        return std::nullopt;
    }
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize] = {};
    switch (console.driver.readKey(io, block)) {
    case KeyRead::Read:
        break;
    case KeyRead::NoKey:
        why = QStringLiteral("0x4000 and 0x8000 both read empty: the cartridge has no key");
        return std::nullopt;
    case KeyRead::Failed:
        why = fault_text(io.fault());
        return std::nullopt;
    }
    return crc32(block, sizeof block);
}

} // namespace dbgen
