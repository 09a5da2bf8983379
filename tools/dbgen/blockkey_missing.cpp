// Stands in for blockkey.cpp in a build without the simulated reader: every image is reported
// and gets no row, so the keyed tables stay empty rather than wrong.
#include "keys.h"

namespace dbgen {

sim::Cartridge cartridge_for(Family family, const Software &, std::vector<std::uint8_t> rom)
{
    sim::Cartridge cart;
    cart.console = family_info(family).console;
    cart.rom = std::move(rom);
    return cart;
}

std::optional<std::uint32_t> identification_key(Family, sim::Cartridge, QString &why)
{
    why = QStringLiteral("this build has no simulated reader to read the identification block with");
    return std::nullopt;
}

} // namespace dbgen
