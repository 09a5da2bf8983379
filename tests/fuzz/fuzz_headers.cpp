// SPDX-License-Identifier: GPL-3.0-or-later
// Cartridge headers and identification blocks as the reader delivers them: any bytes at all.
// Every console's header decoder, and the checksums a dumped image carries for itself.

#include "drivers/consoles.h"
#include "drivers/frame.h"
#include "drivers/gb/gb.h"
#include "drivers/gba/gba.h"
#include "drivers/sfc/sfc_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Each decoder reads a fixed span: hand it exactly that, padded with the input repeated.
    auto span = [&](std::size_t n) {
        std::vector<std::uint8_t> out(n, 0xFF);
        for (std::size_t i = 0; size && i < n; ++i)
            out[i] = data[i % size];
        return out;
    };
    const std::vector<std::uint8_t> gb = span(kGbHeaderEnd);
    (void)gb_decode_header(gb.data());
    const std::vector<std::uint8_t> gba = span(kGbaHeaderEnd);
    (void)gba_decode_header(gba.data());
    const std::vector<std::uint8_t> block = span(kIdentificationBlockSize);
    const SfcHeader h = sfc_decode_header(block.data());
    (void)h;
    for (std::size_t i = 0; i < size && i < 4; ++i) {
        (void)sfc_rom_size(data[i]);
        (void)sfc_ram_size(data[i]);
    }
    (void)sfc_decode_title(data, size < kSfcTitleLength ? size : kSfcTitleLength);
    // A whole image of any size: the cartridge's own checksums over it.
    for (const ConsoleDescriptor &c : consoles())
        if (c.driver.checkImage)
            (void)c.driver.checkImage(data, size);
    (void)visible_text(QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
