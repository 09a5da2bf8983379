// Keys through the simulated reader and the drivers' block readers.
#include "keys.h"

#include "device/link.h"
#include "drivers/dumpjob.h"
#include "drivers/frame.h"
#include "drivers/md/md.h"
#include "drivers/msx/msx.h"
#include "drivers/sfc/sfc.h"
#include "drivers/sms/sms.h"

namespace dbgen {

namespace {

bool sfc_board_in_family(sim::Board board, int mmcType)
{
    switch (mmcType) {
    case 1:
        return board == sim::Board::SfcLoRom || board == sim::Board::SfcLoRom48Banked;
    case 2:
        return board == sim::Board::SfcHiRom;
    case 3:
        return board == sim::Board::SfcExHiRom;
    }
    return false;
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

sim::Cartridge cartridge_for(Family family, const Software &entry, std::vector<std::uint8_t> rom)
{
    sim::Cartridge cart = sim::make_cartridge(family_info(family).console, std::move(rom));
    const Part *part = entry.romPart();
    const QString slot = part ? part->feature(QStringLiteral("slot")) : QString();
    if (family == Family::Msx) {
        const MsxBoard *b = msx_board(slot);
        if (b && b->board)
            cart.board = *b->board;
    } else if (family == Family::Sfc) {
        const auto mmc = sfc_mmc_type(slot, cart.rom.size());
        if (mmc && !sfc_board_in_family(cart.board, *mmc)) {
            if (*mmc == 1)
                cart.board = sim::Board::SfcLoRom;
            else if (*mmc == 2)
                cart.board = sim::Board::SfcHiRom;
            else if (*mmc == 3)
                cart.board = sim::Board::SfcExHiRom;
        }
    }
    return cart;
}

std::optional<std::uint32_t> identification_key(Family family, sim::Cartridge cartridge, QString &why)
{
    sim::ScopedSimReader reader(std::move(cartridge));
    reset_device();
    struct Forget { // the link must not remember a volume that goes away with `reader`
        ~Forget() { reset_device(); }
    } forget;
    if (!find_device()) {
        why = QStringLiteral("the simulated reader was not found");
        return std::nullopt;
    }
    DeviceIo io;
    std::uint8_t block[kIdentificationBlockSize] = {};
    bool ok = false;
    switch (family) {
    case Family::Md:
        ok = md_read_identification_block(io, block);
        break;
    case Family::Sms:
        ok = sms_read_identification_block(io, block);
        break;
    case Family::Msx: {
        std::uint32_t where = 0;
        ok = msx_read_identification_block(io, block, &where);
        if (ok && where == 0) {
            why = QStringLiteral("0x4000 and 0x8000 both read empty: the cartridge has no key");
            return std::nullopt;
        }
        break;
    }
    case Family::Sfc:
        ok = sfc_read_identification_block(io, block);
        break;
    default:
        why = QStringLiteral("this console has no keyed database");
        return std::nullopt;
    }
    if (!ok) {
        why = fault_text(io.fault());
        return std::nullopt;
    }
    return crc32(block, sizeof block);
}

} // namespace dbgen
