// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys of the MD, SMS, MSX and SFC databases: the CRC-32 of the identification block,
// read from an image through the simulated reader with the drivers' own block readers, so that
// the key is exactly what the identify worker computes for the cartridge.

#include "consoles.h"
#include "image.h"
#include "softlist.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dbgen {

// The cartridge the simulated reader models for an entry: the board its list names, where
// that decides what the reader shows. nullopt and `why` when the list's board reads as a mapper
// type whose board the simulated reader does not model: its key would be read on a guessed board.
std::optional<sim::Cartridge> cartridge_for(Family family, const Software &entry, std::vector<std::uint8_t> rom,
                                            QString &why);

// Reads the identification block of `cartridge` through the simulated reader. nullopt and `why`
// when it cannot be read or the cartridge has no key (an MSX cartridge empty at 0x4000 and 0x8000).
std::optional<std::uint32_t> identification_key(Family family, sim::Cartridge cartridge, QString &why);

// An entry of a keyed family whose whole image is known, waiting for its image.
struct Wanted {
    Family family;
    const Software *entry;
    WholeImage image;
};

struct Found {
    const Wanted *wanted;
    QString path;
    std::uint32_t key;
};

// Walks `dirs` for files whose size and CRC-32 (and SHA-1 where known) are those of a wanted
// entry, and keys each entry found. Files are taken in path order, so the first of two images
// of one entry wins (and the second is reported). Results in the order of `wanted`.
QVector<Found> find_and_key(const QVector<Wanted> &wanted, const QStringList &dirs, Report &report);

} // namespace dbgen
