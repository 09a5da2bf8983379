// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The six cartridge families of the reader, one descriptor each, in the order of the buttons on
// screen. A descriptor holds everything the window, the command line, the database generator and
// verification ask of a console; its driver unit (drivers/md, sms, msx, sfc, gb, gba) fills it in.
// Adding a console is one row in consoles.cpp and one driver unit.

#include "device/command.h"
#include "dumpjob.h"
#include "mapper.h"
#include "options.h"
#include "sizes.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

class DumpThread;
class InfoThread;

// Named fields of a cartridge header, in the header's order.
using HeaderFields = QVector<QPair<QString, QString>>;

// What the identification-block reader found, for the keyed databases.
enum class KeyRead { Failed, NoKey, Read };

// One of the cartridge's own checksums, recomputed over a dumped image: what the cartridge
// stores and what the image gives. `name` is a fixed English text the frame translates and
// logs ("header checksum", "global checksum", ...).
struct ImageChecksum {
    const char *name;
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    bool agrees() const { return stored == computed; }
};

// Bytes of a dumped image where the cartridge answers reads with its own registers: no read
// through the slot gives the ROM's bytes there. `what` is a fixed English text for the report.
struct RegisterBytes {
    std::uint32_t offset;
    std::uint32_t length;
    const char *what;
};

// The console-specific steps between the common ones of the two workers.
struct ConsoleDriver {
    // Everything an identify run does after the device lines.
    void (*identify)(InfoThread &run) = nullptr;
    // The commands that prepare a dump, and the settings' check: false when the run must stop
    // (job.fault() says why; a refusal has logged its own line). May widen settings.end.
    bool (*prepare)(DumpThread &run, DumpJob &job, DumpSettings &settings) = nullptr;
    // The chunk at image offset a (pure).
    PlanFunction plan = nullptr;
    // How chunks and register writes reach the cartridge.
    ConsoleBus bus;
    // The 8 KiB whose CRC-32 keys the console's database, read exactly as identify reads it
    // (nullptr: the console has no keyed database).
    KeyRead (*readKey)(DeviceIo &io, std::uint8_t *block) = nullptr;
    // The checksums the cartridge carries for itself, over a whole dumped image (pure; empty
    // when the image holds none, nullptr for a console whose cartridges carry none).
    std::vector<ImageChecksum> (*checkImage)(const std::uint8_t *image, std::size_t size) = nullptr;
    // The same where the header checked depends on the map the dump was read with (`mapper`):
    // used instead of checkImage when set.
    std::vector<ImageChecksum> (*checkMappedImage)(const std::uint8_t *image, std::size_t size, MapperId mapper) = nullptr;
    // The cartridge header's fields as a dumped image holds them, for the dump report (pure;
    // empty when the image has no header). `mapper` is the dump's, where the header's place
    // depends on it.
    HeaderFields (*headerFields)(const std::uint8_t *image, std::size_t size, MapperId mapper) = nullptr;
    // The bytes of an image of `size` bytes, dumped with `mapper`, that are registers and not
    // ROM, in the order of the image, for the dump report (pure; nullptr or empty: none).
    std::vector<RegisterBytes> (*registerBytes)(std::size_t size, MapperId mapper) = nullptr;

    // What a board may show past the end of its ROM, where its ROMs can end and how much its
    // bus shows (sizes.h): how a dump's tail is recognised as no part of the cartridge.
    TailRules tail;
    // Does the cartridge's own checksum prove that the ROM is exactly `size` bytes of the image
    // (pure; nullptr: its checksums say nothing of the size)?
    ChecksumRule checksumAt = nullptr;
    // The ROM size the header of a dumped image gives (pure; 0: none, or no header).
    std::uint32_t (*headerSize)(const std::uint8_t *image, std::size_t size) = nullptr;
};

struct ConsoleDescriptor {
    ConsoleCode code;
    const char *title;     // button tool tip, tab text, name in the log ("MD/GEN")
    const char *icon;      // path in the resource bundle
    const char *extension; // the usual file extension of its images, without the dot
    const char *filter;    // the save dialog's file types (translated in context "TabGui")
    FieldLayout fields[FieldCount];
    // The dump reads through a chunk reader chosen by the MMC type setting.
    bool dumpTakesMmcType;
    // The console's mapper that a name people type or a list carries stands for, compared
    // without case through the console's one alias table (nullptr: the console has no mappers).
    std::optional<MapperId> (*mapperNamed)(const QString &name) = nullptr;
    ConsoleDriver driver;
    // The translation contexts of what the console's identify run and dump say (the names of
    // its two workers: "gbcThreadInfo", "gbcThreadDump"), for the frame's texts and the
    // console's own alike.
    const char *infoContext = "";
    const char *dumpContext = "";
    // The console's two workers, made afresh (the caller owns them).
    InfoThread *(*makeInfo)();
    DumpThread *(*makeDump)();

    // The short name ("md"): command-line word, file names.
    const char *name() const { return console_short_name(code); }
    const OptionList &options(Field field) const { return fields[field].options; }
    // The smallest ROM size the settings offer.
    std::uint32_t smallestRomSize() const;
    // The largest ROM size of the console's list: no cartridge of it holds more.
    std::uint32_t largestRomSize() const;
};

// The six, in button order.
const std::vector<ConsoleDescriptor> &consoles();
// nullptr for a code or name that is no console. Names compare without case.
const ConsoleDescriptor *console_by_code(int code);
const ConsoleDescriptor *console_by_name(const QString &name);
// "md, sms, msx, sfc, gb, gba"
QString console_names();

// The mapper an MMC option value of console `code` stands for: the one place where the settings'
// numbers become a MapperId. No mapper (MapperId()) for a console whose dump takes none, and for
// a value its list does not carry.
MapperId mapper_from_option(int code, int value);
// The mapper a typed name stands for: the text of one of the console's MMC options or a name of
// its alias table, either without regard to case and blanks. nullopt when neither names a mapper
// the console's list offers.
std::optional<MapperId> mapper_named(int code, const QString &name);

// Each driver unit's descriptor.
ConsoleDescriptor md_console();
ConsoleDescriptor sms_console();
ConsoleDescriptor msx_console();
ConsoleDescriptor sfc_console();
ConsoleDescriptor gb_console();
ConsoleDescriptor gba_console();

template <typename Worker, typename Base>
Base *make_worker()
{
    return new Worker;
}
