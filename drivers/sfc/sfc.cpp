// SPDX-License-Identifier: GPL-3.0-or-later
// Super Famicom / SNES. The cartridge sits on a 24-bit bus (bank byte, 16-bit offset); the data
// window shows one 8 MiB half of it at a time, chosen beforehand with the bus-half select
// command, at window offset bus & 0x7FFFFF. Every window read here gets its own bus-half select,
// even when the half stays the same. The cartridge is identified by the CRC-32 of the 8 KiB at
// bus 0x00E000 in the database, or else by its internal header (sfc_header.h).

#include "sfc.h"

#include "drivers/frame.h"
#include "drivers/identify.h"
#include "sfc_header.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::uint32_t kWindowMask = 0x7FFFFF;

const OptionEntry kRomSizes[] = {
    {0x20000, "1 Mbit"},   {0x40000, "2 Mbit"},   {0x80000, "4 Mbit"},   {0x100000, "8 Mbit"},
    {0x180000, "12 Mbit"}, {0x200000, "16 Mbit"}, {0x280000, "20 Mbit"}, {0x300000, "24 Mbit"},
    {0x400000, "32 Mbit"}, {0x500000, "40 Mbit"}, {0x600000, "48 Mbit"}, {0xC00000, "96 Mbit"},
};
std::uint32_t smallestRomSize() { return std::uint32_t(kRomSizes[0].value); }

const OptionEntry kRamSizes[] = {
    {0, "NONE"},          {0x800, "2 Kbytes"},   {0x1000, "4 Kbytes"},  {0x2000, "8 Kbytes"},
    {0x4000, "16 Kbytes"}, {0x8000, "32 Kbytes"}, {0x10000, "64 Kbytes"}, {0x20000, "128 Kbytes"},
};

CommandSector busHalf(std::uint32_t bus) { return CommandSector(cmd::kSfcBusHalf).u8(3, (bus >> 23) & 1); }

// Reads `length` bytes at a bus address: select its half, then read the window.
bool readBus(DeviceIo &io, std::uint32_t bus, std::uint8_t *dst, std::size_t length)
{
    return io.command(busHalf(bus)) && io.read(bus & kWindowMask, dst, length);
}

CommandSector sfcWrite(const BusWrite &w)
{
    return CommandSector(cmd::kSfcWrite).le(3, w.address, 3).u8(7, w.value);
}

QString text(const char16_t *s) { return s ? QString::fromUtf16(s) : QString(); }

KeyRead readKey(DeviceIo &io, std::uint8_t *block)
{
    return io.command(CommandSector(cmd::start(kConsoleSfc))) &&
                   readBus(io, sfc_bus::kBlock, block, kIdentificationBlockSize)
               ? KeyRead::Read
               : KeyRead::Failed;
}

// --- what the cartridge shows past its size ---
//
// The size code is log2 of the size rounded up: a cartridge of 10, 12, 20, 24, 40 or 48 Mbit
// carries the code of the next power of two. Its board holds a chip of the largest power of
// two below and a smaller one above it, and the smaller chip answers again and again up to the
// next power of two (which is also how the header's checksum counts it). The probes read
// 32 KiB chunks as the dump would, each until two reads agree; where none do, the answer is
// unknown.
//
// Which chunk is read next depends on what the earlier ones showed: the identify run asks
// sfc_analyse() what it needs, reads that, and asks again until the analysis has decided.

constexpr std::uint32_t kChunk = 0x8000;

// The chunk at image offset a as the dump's chunk plan reads it, with the bank writes the dump
// would have made by then (the last chunk at or below a that writes any).
bool readChunk(DeviceIo &io, const SfcNeed &need, SfcProbe &p)
{
    DumpSettings settings;
    settings.mapper = need.mapper;
    settings.romSize = need.romSize;
    const SfcMapperInfo *m = sfc_mapper(settings.mapper.sfc().value_or(SfcMapper::Homebrew), settings.romSize);
    if (!m || !m->plan)
        return false;
    std::vector<BusWrite> writes;
    for (std::uint32_t x = 0; x <= need.at; x += kChunk) {
        const ChunkPlan plan = m->plan(settings, x);
        if (!plan.before.empty())
            writes = plan.before;
    }
    const ChunkPlan plan = m->plan(settings, need.at);
    SfcChunk chunk{need.at, need.romSize, std::vector<std::uint8_t>(kChunk), true};
    const bool read = read_agreeing(
        [&](std::uint8_t *into) {
            for (const BusWrite &w : writes)
                if (!io.command(sfcWrite(w)))
                    return false;
            return readBus(io, plan.address, into, kChunk);
        },
        chunk.bytes.data(), kChunk, chunk.agreed);
    if (read)
        p.chunks.push_back(std::move(chunk));
    return read;
}

// Does what the analysis needs next; a failed read or command ends the probe.
void fetch(DeviceIo &io, const SfcNeed &need, SfcProbe &p)
{
    std::uint8_t byte = 0;
    bool done = false;
    switch (need.kind) {
    case SfcNeed::Marker:
        done = readBus(io, sfc_bus::kExtendedMarker, &byte, 1);
        if (done)
            p.marker = byte;
        break;
    case SfcNeed::RamCode:
        done = readBus(io, need.at, &byte, 1);
        if (done)
            p.ramCode = byte;
        break;
    case SfcNeed::Chunk: done = readChunk(io, need, p); break;
    case SfcNeed::Restart: done = p.restarted = io.command(CommandSector(cmd::start(kConsoleSfc))); break;
    case SfcNeed::Nothing:
    case SfcNeed::Failed: return;
    }
    p.failed = !done;
}

bool oneByte(const std::vector<std::uint8_t> &v)
{
    return std::all_of(v.begin(), v.end(), [&](std::uint8_t b) { return b == v.front(); });
}

// Walks the chunks read so far in their order; `take` gives the next one, or stops the walk
// with what the analysis needs (the chunk it asks for, or nothing more after a failed read).
class ChunkWalk {
public:
    ChunkWalk(const SfcProbe &p, SfcMapper mapper, SfcNeed &need) : p_(p), mapper_(mapper), need_(need) {}
    const SfcChunk *take(std::uint32_t at, std::uint32_t romSize)
    {
        if (next_ < p_.chunks.size() && p_.chunks[next_].at == at && p_.chunks[next_].romSize == romSize)
            return &p_.chunks[next_++];
        need_ = next_ < p_.chunks.size() || p_.failed ? SfcNeed{SfcNeed::Failed}
                                                      : SfcNeed{SfcNeed::Chunk, at, romSize, mapper_};
        return nullptr;
    }

private:
    const SfcProbe &p_;
    SfcMapper mapper_;
    SfcNeed &need_;
    std::size_t next_ = 0;
};

// Pairs of image offsets whose chunks are equal: true when every pair compares equal, false
// when one differs; unknown when two reads of a chunk disagree. The first chunk of each pair
// must carry data, not one byte repeated (blank padding repeats anywhere). False from the
// function: the walk stopped.
bool chunksRepeat(ChunkWalk &walk, std::uint32_t romSize,
                  std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> pairs, bool &repeat, bool &unknown)
{
    repeat = true;
    for (const auto &[at, like] : pairs) {
        const SfcChunk *x = walk.take(like, romSize);
        const SfcChunk *y = x && x->agreed ? walk.take(at, romSize) : nullptr;
        if (!x || (x->agreed && !y))
            return false;
        if (!x->agreed || !y->agreed) {
            unknown = true;
            repeat = false;
            return true;
        }
        if (x->bytes != y->bytes || oneByte(x->bytes)) {
            repeat = false;
            return true;
        }
    }
    return true;
}

// 10 and 12 Mbit are the smallest boards of two chips.
constexpr std::uint32_t kSmallestTwoChips = 0x200000;

// A cartridge of `size` bytes (a power of two, kSmallestTwoChips or more) whose upper half may
// be a smaller chip repeated: the size of the ROM it holds. An upper half that begins as the
// lower one does is the whole ROM again, not a second chip.
bool upperChip(ChunkWalk &walk, SfcSizeFinding &found)
{
    const std::uint32_t size = found.size, lower = size / 2;
    bool whole = false, unknownWhole = false;
    if (!chunksRepeat(walk, size, {{lower, 0}}, whole, unknownWhole))
        return false;
    if (whole || unknownWhole)
        return true;
    for (std::uint32_t top : {lower / 4, lower / 2}) {
        bool repeat = false, unknown = false;
        const bool read = top == lower / 4
                              ? chunksRepeat(walk, size,
                                             {{lower + top, lower}, {lower + 2 * top, lower}, {lower + 3 * top, lower},
                                              {size - kChunk, lower + top - kChunk}},
                                             repeat, unknown)
                              : chunksRepeat(walk, size, {{lower + top, lower}, {size - kChunk, lower + top - kChunk}},
                                             repeat, unknown);
        if (!read)
            return false;
        if (unknown) {
            found.kind = SfcSizeFinding::Unknown;
            return true;
        }
        if (repeat) {
            found = {SfcSizeFinding::Repeats, lower + top};
            return true;
        }
    }
    return true;
}

// The most the map shows of a ROM.
std::uint32_t mapEnd(SfcMapper mapper) { return mapper == SfcMapper::ExHiRom ? 0x800000 : 0x400000; }

// Where the cartridge ends: the first power of two from 32 KiB on at which its first two chunks
// show again (Repeats), or at which two chunks read one byte throughout (Empty: an empty bus, or
// the ROM's own padding); None when it shows data up to what the map can show.
bool cartridgeEnd(ChunkWalk &walk, SfcMapper mapper, SfcSizeFinding &found)
{
    const std::uint32_t most = mapEnd(mapper);
    found = {SfcSizeFinding::None, 0};
    // Each chunk read: false when the walk stopped, or when its reads disagreed (Unknown).
    auto read = [&](std::uint32_t a, const SfcChunk *&c) {
        c = walk.take(a, most);
        if (c && !c->agreed)
            found.kind = SfcSizeFinding::Unknown;
        return c && c->agreed;
    };
    const SfcChunk *first = nullptr, *second = nullptr, *at = nullptr, *next = nullptr;
    if (!read(0, first) || !read(kChunk, second))
        return found.kind == SfcSizeFinding::Unknown;
    for (std::uint32_t p = kChunk; p < most; p <<= 1) {
        const bool pair = p > kChunk;
        if (!read(p, at) || (pair && !read(p + kChunk, next)))
            return found.kind == SfcSizeFinding::Unknown;
        if (at->bytes == first->bytes && (!pair || next->bytes == second->bytes) && !oneByte(first->bytes)) {
            found = {SfcSizeFinding::Repeats, p};
            return true;
        }
        if (oneByte(at->bytes) && (!pair || (oneByte(next->bytes) && next->bytes.front() == at->bytes.front()))) {
            found = {SfcSizeFinding::Empty, p};
            return true;
        }
    }
    return true;
}

SfcMapper mapperOf(const SfcHeader &h)
{
    return h.mapKind == 4 ? SfcMapper::ExHiRom : h.hiRom ? SfcMapper::HiRom : SfcMapper::LoRom;
}

// The RAM size code: where the header keeps it, and on coprocessor boards in the extended
// header when its marker is there. False when a read is still needed.
bool ramCode(const SfcProbe &p, const SfcHeader &h, std::uint8_t &code, SfcNeed &need)
{
    if (h.extendedRam && !p.marker) {
        need = {SfcNeed::Marker, sfc_bus::kExtendedMarker};
        return false;
    }
    const bool extended = h.extendedRam && *p.marker == kSfcExtendedMarker;
    if (h.extendedRam && !extended) {
        code = h.ramCodeWithoutMarker;
        return true;
    }
    if (!p.ramCode) {
        need = {SfcNeed::RamCode, extended ? sfc_bus::kExtendedRamCode : sfc_bus::kRamSizeCode};
        return false;
    }
    code = *p.ramCode;
    return true;
}

// The size: the header's, a smaller chip repeated above the largest power of two, or where
// the cartridge repeats itself or nothing answers, where the header gives no usable code or
// says less than that. False while the walk needs more.
bool decideSize(ChunkWalk &walk, SfcAnalysis &a, bool &probed)
{
    const SfcHeader &h = a.header;
    a.small = h.romSize ? 0 : sfc_small_rom_size(h.romSizeCode);
    a.size = {SfcSizeFinding::Header, h.romSize};
    if (a.small == 0 && !h.exactSize) {
        SfcSizeFinding end;
        if (!cartridgeEnd(walk, a.mapper, end))
            return false;
        probed = true;
        const std::uint32_t shown = end.kind == SfcSizeFinding::None ? mapEnd(a.mapper) : end.size;
        if (end.kind == SfcSizeFinding::Unknown)
            a.size.kind = SfcSizeFinding::Unknown;
        else if (h.romSize == 0 || h.romSize > mapEnd(a.mapper)) // no size, or more than the map shows
            a.size = {end.kind == SfcSizeFinding::None ? SfcSizeFinding::Past : end.kind, shown};
        else if (shown > h.romSize)
            a.size = {SfcSizeFinding::Past, shown};
        if (a.size.kind == SfcSizeFinding::Repeats && a.size.size < smallestRomSize())
            a.small = a.size.size;
    }
    a.powerOfTwo = a.size.size;
    if (a.size.kind != SfcSizeFinding::Unknown && a.size.size >= kSmallestTwoChips && !h.exactSize) {
        SfcSizeFinding upper{SfcSizeFinding::Header, a.size.size};
        if (!upperChip(walk, upper))
            return false;
        a.twoChips = upper.kind == SfcSizeFinding::Repeats;
        if (upper.kind != SfcSizeFinding::Header)
            a.size = upper;
        probed = true;
    }
    return true;
}

// The analysis waits for a read; after a failed one it never comes.
SfcAnalysis &stopped(const SfcProbe &p, SfcAnalysis &a)
{
    if (p.failed) {
        a.need = {SfcNeed::Failed};
        a.outcome = SfcAnalysis::ReadFailed;
    }
    return a;
}

} // namespace

SfcAnalysis sfc_analyse(const SfcProbe &p, const Table<SfcRecord> &table)
{
    SfcAnalysis a;
    if (!p.blockRead || p.block.size() < kIdentificationBlockSize)
        return a; // ReadFailed
    if (!p.blockAgreed) {
        a.outcome = SfcAnalysis::ReadsDisagree;
        return a;
    }
    const std::uint8_t *block = p.block.data();
    a.record = lookup(table, crc32(block, kIdentificationBlockSize));
    if (a.record && a.record->romSize != 0) {
        a.outcome = SfcAnalysis::Listed;
        return a;
    }
    a.header = sfc_decode_header(block);
    a.check = sfc_check_header(block);
    if (reads_blank(block, kIdentificationBlockSize) || a.check.garbage()) {
        a.outcome = SfcAnalysis::NoCartridge;
        return a;
    }
    a.mapper = mapperOf(a.header);
    std::uint8_t code = 0;
    bool probed = false;
    ChunkWalk walk(p, a.mapper, a.need);
    if (!ramCode(p, a.header, code, a.need) || !decideSize(walk, a, probed))
        return stopped(p, a);
    // The probes leave banks switched: the cartridge is started afresh, as a dump finds it.
    if (probed && !p.restarted) {
        a.need = {SfcNeed::Restart};
        return stopped(p, a);
    }
    a.ramSize = sfc_ram_size(code);
    // Two reads that differ prove nothing: no size, rather than one the cartridge may exceed.
    if (a.size.kind == SfcSizeFinding::Unknown) {
        a.outcome = SfcAnalysis::ReadsDisagree;
        return a;
    }
    a.outcome = SfcAnalysis::Header;
    a.romSize = a.small ? smallestRomSize() : a.size.kind == SfcSizeFinding::None ? 0 : a.size.size;
    a.romSizeSource = a.size.kind == SfcSizeFinding::Header ? SettingSource::Header : SettingSource::Probe;
    return a;
}

namespace {

// Logs the record's lines and presets its sizes and mapper.
void reportRecord(InfoThread &w, const SfcRecord &r)
{
    w.say("--SFC/SNES Cartridge information--");
    w.named(text(r.title), QString(), true);
    w.line(w.t("Title: ") + text(r.title));
    w.line(w.t("Company: ") + text(r.company));
    w.line(w.t("Year: ") + text(r.year));
    w.line(w.t("Alt name: ") + text(r.altName));
    w.line(w.t("ROM SIZE: ") + QString::number(r.romSize >> 17) + w.t("Mbit"));
    w.line(w.t("RAM SIZE: ") + QString::number(r.ramSize >> 10) + w.t("Kbytes"));
    w.preset(RomSizeField, int(r.romSize), SettingSource::Database);
    w.evidence("the cartridge database's entry for this identification block");
    w.preset(RamSizeField, int(r.ramSize), SettingSource::Database);
    const int mmc = int(std::uint32_t(r.mmcType) & 0xFF);
    if (mmc >= int(SfcMapper::LoRom) && mmc <= int(SfcMapper::Rom96M))
        w.preset(MmcField, mmc, SettingSource::Database);
}

// The header's lines: name, sizes, game code and what the header's own checks found.
void reportHeaderLines(InfoThread &w, const SfcAnalysis &a)
{
    const SfcHeader &h = a.header;
    w.say("--SFC/SNES Cartridge information--");
    w.named(!h.title.trimmed().isEmpty() ? h.title : h.gameCode); // an untitled cartridge by its code
    w.line(w.t("Title: ") + h.title);
    if (a.small)
        w.line(w.t("ROM SIZE: ") + QString::number(a.small >> 10) + w.t("Kbytes"));
    else
        w.line(w.t("ROM SIZE: ") + QString::number(a.romSize >> 17) + w.t("Mbit"));
    w.line(w.t("RAM SIZE: ") + QString::number(a.ramSize >> 10) + w.t("Kbytes"));
    if (!h.gameCode.isEmpty()) {
        w.line(w.t("Game code: ") + h.gameCode);
        const std::vector<const SerialRecord *> probable = serial_matches(w.databases.sfcSerials, h.gameCode);
        for (const SerialRecord *r : probable)
            w.line(w.t("Probably: ") + serial_name(*r));
        if (!probable.empty())
            w.named(QString(), QString(), true);
    }
    if (a.check.pairPresent && !a.check.pairOk)
        w.say("The header's checksum and complement do not add up to 0xFFFF: the header may be damaged "
              "(homebrew often leaves them unset).");
    if (!a.check.mapModeOk)
        w.say("The header's map mode byte is not one a cartridge has.");
}

// What the probes found of the size, as lines.
void reportSizeLines(InfoThread &w, const SfcAnalysis &a)
{
    const SfcHeader &h = a.header;
    const SfcSizeFinding &size = a.size;
    const std::uint32_t powerOfTwo = a.powerOfTwo;
    if (!h.romSize && size.kind == SfcSizeFinding::Repeats && powerOfTwo)
        w.line(w.t("The header gives no ROM size; the cartridge repeats itself above %1 Kbytes.").arg(powerOfTwo >> 10));
    else if (!h.romSize && size.kind != SfcSizeFinding::Unknown && powerOfTwo)
        w.line(w.t("The header gives no ROM size; the cartridge shows data up to %1 Kbytes, and nothing (or the ROM's "
                   "own padding) above.")
                   .arg(powerOfTwo >> 10));
    else if (h.romSize && size.kind == SfcSizeFinding::Past)
        w.line(w.t("The header's size code says %1 Kbytes, but the cartridge shows more: it repeats, or nothing "
                   "answers, only from %2 Kbytes on.")
                   .arg(h.romSize >> 10)
                   .arg(powerOfTwo >> 10));
    if (a.twoChips)
        w.line(w.t("The ROM's last %1 Kbytes answer again up to %2 Mbit, as on a board of two chips: the ROM is %3 "
                   "Mbit.")
                   .arg((size.size - powerOfTwo / 2) >> 10)
                   .arg(powerOfTwo >> 17)
                   .arg(size.size >> 17));
    if (size.kind == SfcSizeFinding::Unknown)
        w.say("Two reads of the same chunk differed while the ROM size was checked: the size is not proven (clean "
              "the contacts and press Info again).");
    if (a.small)
        w.line(w.t("No ROM size option is that small: %1, the smallest, is proposed (the dump then holds the ROM "
                   "more than once).")
                   .arg(QString::fromLatin1(kRomSizes[0].text)));
}

// The proposals and what supports the ROM size.
void reportProposals(InfoThread &w, const SfcAnalysis &a)
{
    const SfcHeader &h = a.header;
    const SfcSizeFinding &size = a.size;
    const std::uint32_t powerOfTwo = a.powerOfTwo;
    w.preset(RomSizeField, int(a.romSize), a.romSizeSource);
    if (h.romSize || a.small)
        w.evidence("the header's ROM size code 0x%1", {QStringLiteral("%1").arg(h.romSizeCode, 2, 16, QLatin1Char('0'))});
    if (size.kind == SfcSizeFinding::Repeats && powerOfTwo)
        w.evidence("probe: the cartridge repeats itself above %1", {size_text(powerOfTwo)});
    else if ((size.kind == SfcSizeFinding::Past || size.kind == SfcSizeFinding::Empty) && powerOfTwo)
        w.evidence("probe: the cartridge shows data up to %1, and repeats or shows nothing above", {size_text(powerOfTwo)});
    if (a.twoChips)
        w.evidence("probe: the last %1 answer again up to %2, as on a board of two chips",
                   {size_text(size.size - powerOfTwo / 2), size_text(powerOfTwo)});
    if (a.small)
        w.evidence("no option is that small: the smallest is proposed");
    if (size.kind == SfcSizeFinding::Unknown)
        w.evidence("unconfirmed: two reads of the same chunk differed");
    w.preset(RamSizeField, int(a.ramSize));
    w.preset(MmcField, int(a.mapper));
    if (a.romSize == 0)
        w.notDetected();
}

void report(InfoThread &w, const SfcAnalysis &a, const DeviceFault &fault)
{
    if (a.record)
        reportRecord(w, *a.record);
    switch (a.outcome) {
    case SfcAnalysis::ReadFailed: return w.readFailed(fault);
    case SfcAnalysis::ReadsDisagree: return w.readsDisagree();
    case SfcAnalysis::Listed: return;
    case SfcAnalysis::NoCartridge:
        return w.unidentified("No Super Famicom cartridge answers: check that it is seated and that SFC/SNES is the "
                              "console selected.");
    case SfcAnalysis::Header: break;
    }
    reportHeaderLines(w, a);
    reportSizeLines(w, a);
    reportProposals(w, a);
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    SfcProbe p;
    p.block.assign(kIdentificationBlockSize, 0);
    // The block is read until two reads agree: a database hit or a header read once through
    // dirty contacts proves nothing.
    p.blockRead = io.command(CommandSector(cmd::start(kConsoleSfc))) &&
                  read_agreeing([&](std::uint8_t *dst) { return readBus(io, sfc_bus::kBlock, dst, kIdentificationBlockSize); },
                                p.block.data(), p.block.size(), p.blockAgreed);
    SfcAnalysis a = sfc_analyse(p, w.databases.sfc);
    if (p.blockRead && p.blockAgreed)
        w.identifiedBy(p.block.data(), p.block.size());
    // All reads first: a failed one leaves the settings as they were.
    while (a.need.kind != SfcNeed::Nothing && a.need.kind != SfcNeed::Failed) {
        fetch(io, a.need, p);
        a = sfc_analyse(p, w.databases.sfc);
    }
    report(w, a, io.fault());
}

bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    if (!job.command(CommandSector(cmd::start(kConsoleSfc))))
        return false;
    const SfcMapperInfo *m = sfc_mapper(settings.mapper.sfc().value_or(SfcMapper::Homebrew), settings.romSize);
    if (!m || m->type == SfcMapper::Homebrew) {
        w.line(w.t("Unknow mapper:") + QString::number(settings.mapper.option()));
        return job.refuse();
    }
    if (!m->plan) {
        w.say("The 96M ROM mapper can not be dumped yet: nothing was read and no file was written.");
        return job.refuse();
    }
    return true;
}

// The chunk reader chosen once per run by the MMC type and the ROM size.
ChunkPlan plan(const DumpSettings &settings, std::uint32_t a)
{
    const SfcMapperInfo *m = sfc_mapper(settings.mapper.sfc().value_or(SfcMapper::Homebrew), settings.romSize);
    return m && m->plan ? m->plan(settings, a) : ChunkPlan{};
}

} // namespace

ConsoleDescriptor sfc_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleSfc;
    c.title = "SFC/SNES";
    c.icon = ":/images/sfc.png";
    c.extension = "sfc";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "SFC Rom (*.sfc *.smc)");
    c.fields[MmcField] = {caption::kMmc, sfc_mapper_options()};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = unusedField();
    c.fields[RamSizeField] = {caption::kRamSize, kRamSizes};
    c.dumpTakesMmcType = true;
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = plan;
    c.driver.bus = {sfcWrite, readBus};
    c.driver.readKey = readKey;
    c.driver.checkImage = [](const std::uint8_t *image, std::size_t size) { return sfc_check_image(image, size); };
    c.driver.checkMappedImage = sfc_check_image;
    // Past its ROM a board's address lines wrap, and a two-chip board repeats its upper chip
    // (other boards answer 0xFF or 0x00 there). A ROM ends at a power of two, or (two chips)
    // a half or a quarter above one.
    // The extended HiROM map shows 8 MiB.
    c.driver.tail = {true, nullptr,
                     [](std::uint32_t at) {
                         for (std::uint32_t p = smallestRomSize(); p && p < 0x80000000u; p <<= 1)
                             for (std::uint32_t end : {p, p + p / 4, p + p / 2})
                                 if (end >= at && (end == p || p >= kSmallestTwoChips / 2))
                                     return end;
                         return 0u;
                     },
                     0x800000};
    c.driver.checksumAt = sfc_checksum_at;
    c.mapperNamed = [](const QString &name) { return sfc_mapper_named(name.toStdString()); };
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId mapper) {
        // The identification block is the 8 KiB before the header's end: the image's 0x6000
        // on a LoROM board, 0xE000 on a HiROM one, 0x40E000 on an extended HiROM one.
        const std::optional<SfcMapper> map = mapper.sfc();
        const std::size_t block = map == SfcMapper::LoRom     ? 0x6000
                                  : map == SfcMapper::ExHiRom ? 0x40E000
                                                              : 0xE000;
        if (size < block + kIdentificationBlockSize)
            return HeaderFields{};
        const SfcHeader h = sfc_decode_header(image + block);
        HeaderFields f{{"Title", h.title},
                       {"Map mode", QStringLiteral("0x%1").arg(h.mapMode, 2, 16, QLatin1Char('0'))},
                       {"Cartridge type", QStringLiteral("0x%1").arg(h.cartType, 2, 16, QLatin1Char('0'))},
                       {"ROM size code", QStringLiteral("0x%1").arg(h.romSizeCode, 2, 16, QLatin1Char('0'))},
                       {"Checksum", QStringLiteral("0x%1").arg(h.checksum, 4, 16, QLatin1Char('0'))},
                       {"Complement", QStringLiteral("0x%1").arg(h.complement, 4, 16, QLatin1Char('0'))}};
        if (!h.gameCode.isEmpty())
            f.insert(1, {QStringLiteral("Game code"), h.gameCode});
        return f;
    };
    c.infoContext = "sfcThreadInfo";
    c.dumpContext = "sfcThreadDump";
    c.makeInfo = make_worker<sfcThreadInfo, InfoThread>;
    c.makeDump = make_worker<sfcThreadDump, DumpThread>;
    return c;
}
