#pragma once
// What the simulated reader's tests share: command sectors as the host sends them, a small
// script language for them ("w 2000 05; h 1; a 8000; m gba"), and window reads.

#include "device/command.h"
#include "device/link.h"
#include "sim/catalog.h"
#include "sim/reader.h"
#include "sim/testroms.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace simtest {

// A sector stamped as DeviceLink::sendCommands stamps it: 'Z' and the CRC-16 of bytes 0..509.
inline CommandSector stamped(CommandSector s)
{
    s.bytes[0] = 'Z';
    const std::uint16_t crc = crc16_xmodem(s.data(), 510);
    s.bytes[510] = std::uint8_t(crc >> 8);
    s.bytes[511] = std::uint8_t(crc & 0xFF);
    return s;
}

// The write-byte command of a console, with its own parameter layout.
inline CommandSector writeByte(sim::Console console, std::uint32_t address, std::uint8_t value)
{
    switch (console) {
    case sim::Console::Msx: return CommandSector(cmd::kMsxWrite).le(4, address, 2).u8(12, value);
    case sim::Console::MasterSystem: return CommandSector(cmd::kSmsWrite).le(4, address, 4).le(8, 1, 2).u8(12, value);
    case sim::Console::SuperFamicom: return CommandSector(cmd::kSfcWrite).le(3, address, 3).u8(7, value);
    default: return CommandSector(cmd::kGbWrite).le(3, address, 2).u8(5, value);
    }
}

// One script step to sectors: "w ADDR VALUE" (write-byte of the cartridge's console),
// "h HALF" (bus-half select), "a OFFSET" (GBA set-address), "m CONSOLE" (start command of
// that console, preceded by its handheld select where it has one). Numbers are hexadecimal.
inline std::vector<CommandSector> sectorsFor(sim::Console console, const QString &script)
{
    std::vector<CommandSector> out;
    for (const QString &step : script.split(';', Qt::SkipEmptyParts)) {
        const QStringList w = step.simplified().split(' ');
        if (w.value(0) == "w") {
            out.push_back(writeByte(console, w.value(1).toUInt(nullptr, 16), std::uint8_t(w.value(2).toUInt(nullptr, 16))));
        } else if (w.value(0) == "h") {
            out.push_back(CommandSector(cmd::kSfcBusHalf).u8(3, w.value(1).toUInt(nullptr, 16)));
        } else if (w.value(0) == "a") {
            out.push_back(CommandSector(cmd::kGbaSetAddress).le(4, w.value(1).toUInt(nullptr, 16), 4));
        } else if (w.value(0) == "m") {
            sim::Console c;
            if (!sim::parse_console(w.value(1).toStdString(), c))
                qFatal("no console %s", qPrintable(w.value(1)));
            const std::uint8_t code = sim::console_code(c);
            if (c == sim::Console::GameBoy || c == sim::Console::GameBoyAdvance)
                out.push_back(CommandSector(cmd::handheldSelect(code)));
            out.push_back(CommandSector(cmd::start(code)));
        } else {
            qFatal("bad script step %s", qPrintable(step));
        }
    }
    return out;
}

inline void run(sim::Reader &reader, const QString &script)
{
    for (const CommandSector &s : sectorsFor(reader.cartridge().console, script)) {
        const CommandSector sector = stamped(s);
        reader.writeCommandFile(sector.data(), sector.bytes.size());
    }
}

// The start command of the cartridge's own console (a fresh reader drives no cartridge).
inline void start(sim::Reader &reader)
{
    run(reader, QStringLiteral("m ") + QString::fromLatin1(sim::console_name(reader.cartridge().console)));
}

inline QByteArray window(sim::Reader &reader, std::uint64_t offset, std::size_t length)
{
    QByteArray out(int(length), '\0');
    const long long got = reader.readWindow(offset, out.data(), length);
    out.resize(got < 0 ? 0 : int(got));
    return out;
}

inline QByteArray bytes(const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())); }

// Patterned images, made once per size and seed.
inline const std::vector<std::uint8_t> &image(std::size_t size, std::uint32_t seed = 0)
{
    static std::map<std::pair<std::size_t, std::uint32_t>, std::vector<std::uint8_t>> cache;
    auto &rom = cache[{size, seed}];
    if (rom.empty())
        rom = sim::testrom::patterned(size, seed);
    return rom;
}

} // namespace simtest
