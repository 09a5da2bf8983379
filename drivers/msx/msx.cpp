// SPDX-License-Identifier: GPL-3.0-or-later
// MSX / MSX2. In MSX mode the data window is the cartridge slot's 16-bit address space (window
// offset = CPU address); cartridges show their ROM in the pages at 0x4000 and 0x8000, and a
// mapper switches banks when the CPU writes into its registers, which the reader does with its
// write-byte command. The cartridge has no header that names its mapper or its size: a cartridge
// the database knows is shown as the database has it, any other is read and probed (below), and
// the dump follows the mapper type chosen in the settings (mappers.h).

#include "msx.h"

#include "drivers/frame.h"
#include "drivers/identify.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kChunk = 0x4000;             // one 16 KiB bank per chunk
constexpr std::uint32_t kSmallEnd = 0x8000;          // up to 32 KiB the pages show the whole ROM
constexpr std::uint32_t kEmptyBlockCrc = 0xB4293435; // CRC-32 of 8 KiB of 0xFF: nothing mapped
constexpr std::uint32_t kBuiltInKey = 0xE2738B0A;    // the 8 KiB at 0x6000 of the cartridge below

// A cartridge that shows nothing at 0x4000 or 0x8000; it is recognised by its 8 KiB at 0x6000.
const MsxRecord kBuiltIn = {0x8000, kBuiltInKey, u"Eagle Fighter", u"Casio", u"1985", MsxMapper::Plain};

const OptionEntry kRomSizes[] = {
    {0x2000, "8 Kbytes"},     {0x4000, "16 Kbytes"},  {0x8000, "32 Kbytes"},  {0xC000, "48 Kbytes"},
    {0x10000, "64 Kbytes"},   {0x20000, "128 Kbytes"}, {0x40000, "256 Kbytes"},
    {0x80000, "512 Kbytes"},  {0x100000, "1024 Kbytes"}, {0x200000, "2048 Kbytes"},
};

bool emptyBlock(const std::uint8_t *block) { return crc32(block, kIdentificationBlockSize) == kEmptyBlockCrc; }

CommandSector msxWrite(const BusWrite &w)
{
    return CommandSector(cmd::kMsxWrite).le(4, w.address, 2).u8(12, w.value);
}

bool restart(DeviceIo &io) { return io.command(CommandSector(cmd::start(kConsoleMsx))); }

// Every sample the probe decides by is read twice: false when a read fails; two reads that differ
// (dirty contacts) clear `agreed`, and what was read then proves nothing.
bool readAgreed(DeviceIo &io, std::uint32_t at, std::uint8_t *dst, std::size_t length, bool &agreed)
{
    bool same = true;
    if (!read_twice([&](std::uint8_t *d) { return io.read(at, d, length); }, dst, length, same))
        return false;
    agreed = agreed && same;
    return true;
}

// The 8 KiB at 0x4000, or at 0x8000 when that is empty; NoKey when both are empty. Each block is
// read twice: a key read once through dirty contacts could miss the database and send a
// cartridge of a board the probes do not know to them. Two reads that differ clear `agreed`.
KeyRead readKeyAt(DeviceIo &io, std::uint8_t *block, bool &agreed)
{
    if (!restart(io))
        return KeyRead::Failed;
    for (std::uint32_t at : {0x4000u, 0x8000u}) {
        if (!readAgreed(io, at, block, kIdentificationBlockSize, agreed))
            return KeyRead::Failed;
        if (!agreed || !emptyBlock(block))
            return KeyRead::Read;
    }
    return KeyRead::NoKey;
}

// --- probing ---
//
// A cartridge the database does not know is probed through three bank registers only, 0x6000,
// 0x7000 and 0x7800: every mapper of the list that switches banks there (Konami with and
// without SCC, ASCII 8 and 16 KiB, Game Master 2, MSX-DOS 2, R-Type) shows by which pages a
// write there switches. These addresses are never save RAM on any board of the list (the FM-PAC's lies at
// 0x4000..0x5FFF behind its keys at 0x5FFE/0x5FFF, the ASCII boards' at 0x8000..0xBFFF, the
// Game Master 2's at 0xB000..0xBFFF), and the values written never select it: classifying
// writes 0 and 3, and sizing writes powers of two only to registers that can not select it
// on the mapper found (the ASCII 8 KiB boards select save RAM only through the registers of
// 0x8000 and 0xA000; the ASCII 16 KiB board by the value 0x10, which sizing replaces by 0x30;
// the Game Master 2 by bit 4, which its sizing never reaches; Konami boards have none). Every
// step starts from a fresh cartridge (the console start command resets the mapper), and the
// probe ends with one, leaving the cartridge as a fresh start does.

constexpr std::uint32_t kPage = 0x4000, kHalfPage = 0x2000;
constexpr std::uint16_t kClassifyRegisters[] = {0x6000, 0x7000, 0x7800};
constexpr std::uint8_t kClassifyBank = 3;

struct SizeProbe {
    MsxMapper type;
    std::uint16_t reg;      // the register written
    std::uint16_t readAt;   // where the page it switches is read
    std::uint32_t unit;     // the bank size
    std::uint32_t maxBanks; // the most banks the board can have
};
const SizeProbe kSizeProbes[] = {
    {MsxMapper::Ascii8, 0x6000, 0x4000, 0x2000, 256},
    {MsxMapper::Ascii16, 0x6000, 0x4000, 0x4000, 128},
    {MsxMapper::Konami, 0x7000, 0x6000, 0x2000, 256},
    {MsxMapper::KonamiScc, 0x7000, 0x6000, 0x2000, 256},
    {MsxMapper::GameMaster2, 0x6000, 0x6000, 0x2000, 16},
    {MsxMapper::MsxDos2, 0x6000, 0x4000, 0x4000, 4},
    {MsxMapper::FmPac, 0x7FF7, 0x4000, 0x4000, 4},
    {MsxMapper::SuperLoadRunner, 0x0000, 0x8000, 0x4000, 16},
    {MsxMapper::Korean80in1, 0x4000, 0x4000, 0x2000, 256},
    {MsxMapper::Korean126in1, 0x4000, 0x4000, 0x4000, 128},
};
constexpr std::uint32_t kRTypeSize = 0x60000; // the only board of its kind: 384 KiB

// Mappers that answer and read exactly as another type does, which the settings name apart.
struct Twin {
    MsxMapper found, twin;
};
const Twin kTwins[] = {
    {MsxMapper::Ascii8, MsxMapper::Ascii8Sram},
    {MsxMapper::Ascii16, MsxMapper::Ascii16Sram},
    {MsxMapper::Konami, MsxMapper::KonamiMahjong2},
};

bool writeRegister(DeviceIo &io, std::uint16_t address, std::uint8_t value)
{
    return io.command(msxWrite({address, value}));
}

QString hex4(std::uint32_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }

QString mapperName(MsxMapper type)
{
    const MsxMapperInfo *m = msx_mapper(type);
    return QString::number(int(type)) + QStringLiteral(" (") + QString::fromLatin1(m ? m->text : "?").trimmed() +
           QLatin1Char(')');
}

// Does the step the analysis asks for; a failed read or command ends the probe. A read is made
// twice, and `agreed` says whether the two gave the same bytes.
void fetch(DeviceIo &io, const MsxStep &want, MsxProbe &p)
{
    MsxStep step = want;
    bool done = false;
    switch (step.kind) {
    case MsxStep::Restart: done = restart(io); break;
    case MsxStep::Write: done = writeRegister(io, step.address, step.value); break;
    case MsxStep::Read:
        step.bytes.assign(step.length, 0);
        step.agreed = true;
        done = readAgreed(io, step.address, step.bytes.data(), step.length, step.agreed);
        break;
    }
    p.failed = !done;
    if (done)
        p.steps.push_back(std::move(step));
}

// Walks the steps done so far in their order: each call asks for the next one, and gets it or
// stops the walk with what the analysis needs (that step, or nothing more after a failure). A
// read's two reads that differ clear `agreed`, as the probe's reads always have.
MsxStep stepOf(MsxStep::Kind kind, std::uint16_t address = 0, std::uint8_t value = 0, std::size_t length = 0)
{
    MsxStep s;
    s.kind = kind;
    s.address = address;
    s.value = value;
    s.length = length;
    return s;
}

MsxNeed needOf(MsxNeed::Kind kind, const MsxStep &step = MsxStep())
{
    MsxNeed n;
    n.kind = kind;
    n.step = step;
    return n;
}

class StepWalk {
public:
    StepWalk(const MsxProbe &p, MsxNeed &need) : p_(p), need_(need) {}
    bool restart() { return take(stepOf(MsxStep::Restart)) != nullptr; }
    bool write(std::uint16_t address, std::uint8_t value) { return take(stepOf(MsxStep::Write, address, value)) != nullptr; }
    const std::uint8_t *read(std::uint16_t address, std::size_t length)
    {
        const MsxStep *s = take(stepOf(MsxStep::Read, address, 0, length));
        if (!s)
            return nullptr;
        agreed = agreed && s->agreed;
        return s->bytes.data();
    }
    bool agreed = true;

private:
    const MsxStep *take(const MsxStep &want)
    {
        if (next_ < p_.steps.size()) {
            const MsxStep &s = p_.steps[next_];
            if (s.kind == want.kind && s.address == want.address && s.value == want.value && s.length == want.length &&
                (s.kind != MsxStep::Read || s.bytes.size() == s.length)) {
                ++next_;
                return &s;
            }
        }
        need_ = next_ < p_.steps.size() || p_.failed ? needOf(MsxNeed::Failed) : needOf(MsxNeed::Step, want);
        return nullptr;
    }
    const MsxProbe &p_;
    MsxNeed &need_;
    std::size_t next_ = 0;
};

// The analysis waits for a step; after a failed one it never comes.
MsxAnalysis &stopped(const MsxProbe &p, MsxAnalysis &a)
{
    if (p.failed) {
        a.need = needOf(MsxNeed::Failed);
        a.outcome = MsxAnalysis::ReadFailed;
    }
    return a;
}

// The 8 KiB at 0x4000, or at 0x8000 when that is empty, looked up in the database; a slot empty
// at both is known only by its 8 KiB at 0x6000 (the built-in record). Each block is read twice:
// a key read once through dirty contacts could miss the database and send a cartridge of a
// board the probes do not know to them. False: the walk stopped, or `a` is decided.
bool keyFrom(StepWalk &walk, MsxAnalysis &a, const Table<MsxRecord> &table)
{
    if (!walk.restart())
        return false;
    const std::uint8_t *block = nullptr;
    bool empty = true;
    for (std::uint16_t at : {0x4000, 0x8000}) {
        if (!(block = walk.read(at, kIdentificationBlockSize)))
            return false;
        empty = emptyBlock(block);
        if (!walk.agreed || !empty)
            break;
    }
    if (walk.agreed && empty && !(block = walk.read(0x6000, kIdentificationBlockSize)))
        return false;
    if (!walk.agreed) {
        a.outcome = MsxAnalysis::ReadsDisagree;
        return false;
    }
    a.key.assign(block, block + kIdentificationBlockSize);
    const std::uint32_t crc = crc32(block, kIdentificationBlockSize);
    // Nothing at 0x4000 nor at 0x8000: only the built-in record can match, never the table.
    a.record = !empty ? lookup(table, crc) : crc == kBuiltIn.key ? &kBuiltIn : nullptr;
    if (a.record)
        a.outcome = a.record->size == 0 ? MsxAnalysis::ListedWithoutSize : MsxAnalysis::Listed;
    return !a.record;
}

// Which 8 KiB pages of 0x4000..0xBFFF a write to each classifying register switches. False: the
// walk stopped.
bool fingerprint(StepWalk &walk, MsxFingerprint &f)
{
    for (std::uint16_t reg : kClassifyRegisters) {
        const std::uint8_t *before = nullptr, *after = nullptr;
        if (!walk.restart() || !walk.write(reg, 0) || !(before = walk.read(kPage, 2 * kPage)) ||
            !walk.write(reg, kClassifyBank) || !(after = walk.read(kPage, 2 * kPage)))
            return false;
        if (!walk.agreed)
            return true;
        unsigned pages = 0;
        for (unsigned p = 0; p < 4; ++p)
            if (!std::equal(before + p * kHalfPage, before + (p + 1) * kHalfPage, after + p * kHalfPage))
                pages |= 1u << p;
        (reg == 0x6000 ? f.at6000 : reg == 0x7000 ? f.at7000 : f.at7800) = pages;
    }
    return true;
}

// A board the register probes take for a ROM without mapper shows itself when a write of 3 to
// its register switches the bank it watches. Two reads that differ leave it unknown: the board
// with more ROM is neither found nor ruled out. False: the walk stopped, or `a` is decided.
bool lookalikes(StepWalk &walk, MsxAnalysis &a, const std::uint8_t *slot)
{
    const MsxPlainLayout layout = msx_plain_layout(slot);
    a.size = layout.size;
    a.otherSize = layout.otherSize;
    for (const MsxLookalike &l : msx_plain_lookalikes(slot, layout)) {
        // Each board's reads agree or not on their own.
        const bool agreedSoFar = walk.agreed;
        walk.agreed = true;
        const std::uint8_t *before = nullptr, *after = nullptr;
        if (!walk.restart() || !(before = walk.read(l.watch, l.watchLength)) || !walk.write(l.reg, kClassifyBank) ||
            !(after = walk.read(l.watch, l.watchLength)))
            return false;
        const bool agreed = walk.agreed;
        walk.agreed = agreedSoFar;
        if (!agreed) {
            a.unsure = l.type;
            a.outcome = MsxAnalysis::LookalikeUnsure;
            walk.restart(); // the cartridge is left as a fresh start leaves it
            return false;
        }
        if (!std::equal(before, before + l.watchLength, after)) {
            a.type = l.type;
            a.size = a.otherSize = 0;
            break;
        }
    }
    return true;
}

// The bank count: the first power of two whose bank shows bank 0 again. False: the walk stopped.
bool countBanks(StepWalk &walk, const SizeProbe &sp, MsxAnalysis &a)
{
    const std::uint8_t *bytes = nullptr;
    if (!walk.restart() || !walk.write(sp.reg, 0) || !(bytes = walk.read(sp.readAt, sp.unit)))
        return false;
    const std::uint8_t *first = bytes;
    std::uint32_t banks = sp.maxBanks;
    for (std::uint32_t n = 1; n < sp.maxBanks; n <<= 1) {
        // On the ASCII 16 KiB board with save RAM 0x10 selects it: 0x30 shows the same bank of
        // any ROM of more than 8 banks (48 is a multiple of 16, not of 32).
        const std::uint8_t value = std::uint8_t(sp.type == MsxMapper::Ascii16 && n == 0x10 ? 0x30 : n);
        if (!walk.write(sp.reg, value) || !(bytes = walk.read(sp.readAt, sp.unit)))
            return false;
        if (!walk.agreed)
            break;
        if (std::equal(first, first + sp.unit, bytes)) {
            banks = n;
            break;
        }
    }
    a.size = banks * sp.unit;
    a.banksShown = banks;
    a.banksRepeat = banks < sp.maxBanks;
    return true;
}

// The mapper and the size from the slot and the bank registers. False: the walk stopped, or `a`
// is decided.
bool boardFrom(StepWalk &walk, MsxAnalysis &a, const std::uint8_t *slot)
{
    MsxFingerprint f;
    if (!fingerprint(walk, f))
        return false;
    if (!walk.agreed) {
        a.outcome = MsxAnalysis::ReadsDisagree;
        walk.restart();
        return false;
    }
    a.known = msx_mapper_of(f, a.type);
    if (!a.known)
        return true;
    if (a.type == MsxMapper::Plain && msx_signature(slot, a.signature)) {
        a.signed_ = true;
        a.type = a.signature.type;
        a.size = a.signature.size;
        return true;
    }
    if (a.type == MsxMapper::Plain && !lookalikes(walk, a, slot))
        return false;
    // A lookalike found by its register is sized as the other mappers are.
    if (a.type == MsxMapper::RType)
        a.size = kRTypeSize;
    for (const SizeProbe &sp : kSizeProbes)
        if (sp.type == a.type && !countBanks(walk, sp, a))
            return false;
    return true;
}

} // namespace

MsxAnalysis msx_analyse(const MsxProbe &p, const Table<MsxRecord> &table)
{
    MsxAnalysis a;
    StepWalk walk(p, a.need);
    if (!keyFrom(walk, a, table))
        return stopped(p, a);
    // Not in the database: the slot as the cartridge starts, then its bank registers.
    const std::uint8_t *bytes = walk.read(0, kMsxSlotSize);
    if (!bytes)
        return stopped(p, a);
    if (reads_blank(bytes, kMsxSlotSize)) {
        a.outcome = MsxAnalysis::NoCartridge;
        return a;
    }
    a.slot.assign(bytes, bytes + kMsxSlotSize);
    if (!boardFrom(walk, a, a.slot.data()) || !walk.restart())
        return stopped(p, a);
    if (!walk.agreed) {
        a.outcome = MsxAnalysis::ReadsDisagree;
        return a;
    }
    a.header = msx_find_header(a.slot.data());
    a.outcome = !a.known ? MsxAnalysis::UnknownMapper : a.size == 0 ? MsxAnalysis::NoPlainLayout : MsxAnalysis::Found;
    a.evidence = a.signed_                          ? MsxAnalysis::NamesItself
                 : a.type == MsxMapper::Plain       ? MsxAnalysis::PagesShow
                 : a.type == MsxMapper::RType       ? MsxAnalysis::OneSize
                 : a.banksShown && a.banksRepeat    ? MsxAnalysis::BankRepeats
                 : a.banksShown                     ? MsxAnalysis::MostBanks
                                                    : MsxAnalysis::NoEvidence;
    return a;
}

namespace {

void reportRecord(InfoThread &w, const MsxRecord &record)
{
    w.named(QString::fromUtf16(record.name), QString(), true);
    w.line(w.t("Name: ") + QString::fromUtf16(record.name));
    w.line(w.t("Company: ") + QString::fromUtf16(record.company));
    w.line(w.t("Year: ") + QString::fromUtf16(record.year));
    w.line(w.t("Mapper: ") + QString::number(int(record.mmcType)));
    w.preset(RomSizeField, int(record.size), SettingSource::Database);
    w.evidence("the cartridge database's entry for this identification block");
    w.preset(MmcField, int(record.mmcType), SettingSource::Database);
}

// The mapper found, the size and what supports it.
void reportBoard(InfoThread &w, const MsxAnalysis &a)
{
    if (a.signed_)
        w.line(w.t("The cartridge names itself in its first bytes: %1.").arg(QString::fromLatin1(a.signature.what)));
    w.line(w.t("Mapper: ") + mapperName(a.type));
    for (const Twin &twin : kTwins)
        if (twin.found == a.type)
            w.line(w.t("Mapper %1 answers and reads the same way: the dump is the same with either.")
                       .arg(mapperName(twin.twin)));
    w.line(w.t("ROM SIZE: ") + QString::number(a.size >> 10) + w.t(" KB"));
    if (a.otherSize)
        w.line(w.t("A %1 KB ROM reads exactly alike here (nothing answers where they differ): %2 KB is proposed.")
                   .arg(a.otherSize >> 10)
                   .arg(a.size >> 10));
    w.preset(RomSizeField, int(a.size), SettingSource::Probe);
    switch (a.evidence) {
    case MsxAnalysis::NamesItself:
        w.evidence("the cartridge names itself in its first bytes: %1", {QString::fromLatin1(a.signature.what)});
        break;
    case MsxAnalysis::PagesShow:
        w.evidence("probe: no bank register answers, and the slot's pages show %1 of ROM", {size_text(a.size)});
        break;
    case MsxAnalysis::OneSize: w.evidence("the R-Type board's one size"); break;
    case MsxAnalysis::BankRepeats:
        w.evidence("probe: bank %1 of the mapper shows bank 0 again", {QString::number(a.banksShown)});
        break;
    case MsxAnalysis::MostBanks:
        w.evidence("probe: no bank below %1 shows bank 0 again: the most the board has", {QString::number(a.banksShown)});
        break;
    case MsxAnalysis::NoEvidence: break;
    }
    w.preset(MmcField, int(a.type), SettingSource::Probe);
}

void report(InfoThread &w, const MsxAnalysis &a, const DeviceFault &fault)
{
    switch (a.outcome) {
    case MsxAnalysis::ReadFailed: return w.readFailed(fault);
    case MsxAnalysis::ReadsDisagree: return w.readsDisagree();
    case MsxAnalysis::ListedWithoutSize: return w.notDetected();
    case MsxAnalysis::Listed: return reportRecord(w, *a.record);
    case MsxAnalysis::NoCartridge:
        return w.unidentified("No MSX cartridge answers: check that it is seated and that MSX/MSX2 is the console selected.");
    case MsxAnalysis::LookalikeUnsure:
        // The board that has more ROM is not ruled out, nor is it found: proposing the plain
        // size would cut that board's dump short.
        w.line(w.t("The slot shows %1 KB of ROM as a cartridge without mapper does, but two reads differed "
                   "while the register of %2 was tried: the cartridge may be that board, with more ROM.")
                   .arg(a.size >> 10)
                   .arg(mapperName(a.unsure)));
        return w.readsDisagree();
    case MsxAnalysis::UnknownMapper:
    case MsxAnalysis::NoPlainLayout:
    case MsxAnalysis::Found: break;
    }
    w.say("--MSX Cartridge information--");
    const MsxHeader &h = a.header;
    if (h.present)
        w.line(w.t("'AB' header at 0x%1: init 0x%2, statement 0x%3, device 0x%4, text 0x%5")
                   .arg(hex4(h.at), hex4(h.init), hex4(h.statement), hex4(h.device), hex4(h.text)));
    else
        w.say("No 'AB' header at 0x4000, 0x8000 or 0x0000.");
    if (a.outcome == MsxAnalysis::UnknownMapper) {
        w.say("The bank registers at 0x6000, 0x7000 and 0x7800 answer as no mapper of the list does.");
        return w.notDetected();
    }
    if (a.outcome == MsxAnalysis::NoPlainLayout) {
        w.say("The ROM lies where no cartridge without mapper puts it.");
        return w.notDetected();
    }
    reportBoard(w, a);
}

void identify(InfoThread &w)
{
    DeviceIo io(w.link());
    MsxProbe p;
    MsxAnalysis a = msx_analyse(p, w.databases.msx);
    // All steps first: nothing is logged or proposed before the board has shown what it holds.
    while (a.need.kind == MsxNeed::Step) {
        fetch(io, a.need.step, p);
        a = msx_analyse(p, w.databases.msx);
    }
    if (!a.key.empty())
        w.identifiedBy(a.key.data(), a.key.size());
    report(w, a, io.fault());
}

// The settings are checked before anything is sent; then the reader is put in MSX mode, which
// also starts the cartridge afresh: whatever ran before (another console's Info, a probe) may
// have left the reader in another mode or the mapper's banks elsewhere.
bool prepare(DumpThread &w, DumpJob &job, DumpSettings &settings)
{
    if (settings.romSize > kSmallEnd && settings.mapper.msx() == MsxMapper::Plain) {
        w.say("Debug dump 64K.");
    } else if (settings.romSize > kSmallEnd && !msx_mapper(settings.mapper)) {
        w.say("Unknow mapper.");
        return job.refuse();
    }
    return job.command(CommandSector(cmd::start(kConsoleMsx)));
}

} // namespace

MsxHeader msx_find_header(const std::uint8_t *slot)
{
    MsxHeader h;
    for (std::uint16_t at : {0x4000, 0x8000, 0x0000}) {
        if (slot[at] != 'A' || slot[at + 1] != 'B')
            continue;
        auto word = [&](int i) { return std::uint16_t(slot[at + i] | slot[at + i + 1] << 8); };
        h.present = true;
        h.at = at;
        h.init = word(2);
        h.statement = word(4);
        h.device = word(6);
        h.text = word(8);
        break;
    }
    return h;
}

namespace {
// Stores the program makes to fixed addresses (LD (nn),A / LD (nn),HL / LD (nn),rr), counted
// by the page they land in: a program keeps its variables in RAM, never in its own ROM.
void countStores(const std::uint8_t *code, std::size_t n, unsigned &page2, unsigned &page3)
{
    for (std::size_t i = 0; i + 3 < n; ++i) {
        std::uint16_t address;
        if (code[i] == 0x32 || code[i] == 0x22)
            address = std::uint16_t(code[i + 1] | code[i + 2] << 8);
        else if (code[i] == 0xED && (code[i + 1] & 0xCF) == 0x43)
            address = std::uint16_t(code[i + 2] | code[i + 3] << 8);
        else
            continue;
        if (address >= 0x8000 && address < 0xC000)
            ++page2;
        else if (address >= 0xC000)
            ++page3;
    }
}
} // namespace

// A ROM without mapper answers in the pages its size and its 'AB' header place it in, nothing
// elsewhere (0xFF). An 8 KiB ROM repeats in its 16 KiB page. One thing reading can not tell: a
// 16 KiB ROM at 0x4000 from a 32 KiB one whose upper half is empty (erased, 0xFF). The 32 KiB
// size is proposed only for a program that fills less than 8 KiB, keeps its variables above
// 0xC000 and none at 0x8000..0xBFFF: the image was made for a 32 KiB cartridge, whose second
// half then holds nothing; a 16 KiB program keeps them anywhere from 0x8000.
MsxPlainLayout msx_plain_layout(const std::uint8_t *slot)
{
    bool has[4];
    for (unsigned p = 0; p < 4; ++p)
        has[p] = !reads_open_bus(slot + p * kPage, kPage);
    const auto repeats = [&](unsigned p) {
        return std::equal(slot + p * kPage, slot + p * kPage + kHalfPage, slot + p * kPage + kHalfPage);
    };
    // One 16 KiB ROM the board decodes on A0..A13 only shows in every page it answers in.
    unsigned pages = 0, first = 4;
    bool same = true;
    for (unsigned p = 0; p < 4; ++p) {
        if (!has[p])
            continue;
        ++pages;
        if (first == 4)
            first = p;
        else
            same = same && std::equal(slot + p * kPage, slot + (p + 1) * kPage, slot + first * kPage);
    }
    if (pages > 1 && same && has[1])
        return {repeats(1) ? kHalfPage : kPage, 0};
    // The dump reads a ROM of 32 KiB or less from 0x4000, or from 0x8000 when the first 8 KiB
    // at 0x4000 are empty: a ROM that starts in the middle of the page can not be read so.
    if (has[1] && !has[0] && reads_open_bus(slot + kPage, kHalfPage))
        return {};
    if (has[0] && has[1])
        return has[3] ? MsxPlainLayout{0x10000, 0} : MsxPlainLayout{0xC000, 0x10000};
    if (has[0] || has[3])
        return {};
    if (has[1] && has[2])
        return {0x8000, 0};
    if (!has[1] && !has[2])
        return {};
    const unsigned page = has[1] ? 1 : 2;
    if (repeats(page))
        return {kHalfPage, 0};
    if (page == 2)
        return {kPage, 0};
    unsigned page2 = 0, page3 = 0;
    countStores(slot + kPage, kPage, page2, page3);
    const bool upperEmpty = reads_open_bus(slot + kPage + kHalfPage, kHalfPage);
    if (upperEmpty && page3 >= 8 && page3 >= 4 * page2)
        return {0x8000, kPage};
    return {kPage, 0x8000};
}

// Pages that hold the same data in both banks compared show no switch (an erased half of a
// 16 KiB bank, say), so each row names the pages a register may switch and those it must.
bool msx_mapper_of(const MsxFingerprint &f, MsxMapper &type)
{
    struct Pattern {
        unsigned may, must; // must: one of these pages at least (0: none may switch)
    };
    struct Row {
        Pattern at6000, at7000, at7800;
        MsxMapper type;
    };
    static const Row rows[] = {
        {{0, 0}, {0, 0}, {0, 0}, MsxMapper::Plain},
        {{0b0010, 0b0010}, {0b0010, 0b0010}, {0b0010, 0b0010}, MsxMapper::Konami},
        {{0, 0}, {0b0010, 0b0010}, {0, 0}, MsxMapper::KonamiScc},
        {{0b0010, 0b0010}, {0, 0}, {0, 0}, MsxMapper::GameMaster2},
        {{0b0001, 0b0001}, {0b0100, 0b0100}, {0b1000, 0b1000}, MsxMapper::Ascii8},
        {{0b0011, 0b0011}, {0b1100, 0b1100}, {0, 0}, MsxMapper::Ascii16},
        {{0b0011, 0b0011}, {0, 0}, {0, 0}, MsxMapper::MsxDos2},
        {{0, 0}, {0b1100, 0b1100}, {0b1100, 0b1100}, MsxMapper::RType},
    };
    const auto fits = [](const Pattern &p, unsigned pages) {
        return (pages & ~p.may) == 0 && (p.must == 0 ? pages == 0 : (pages & p.must) != 0);
    };
    for (const Row &r : rows)
        if (fits(r.at6000, f.at6000) && fits(r.at7000, f.at7000) && fits(r.at7800, f.at7800)) {
            type = r.type;
            return true;
        }
    return false;
}

namespace {
struct SignatureRow {
    std::uint16_t at;
    const char *bytes;
    MsxMapper type;
    std::uint32_t size;
    const char *what;
};
// The FM-PAC's 64 KiB begin with its BIOS, which names itself at 0x4018.
const SignatureRow kSignatures[] = {
    {0x4018, "PAC2OPLL", MsxMapper::FmPac, 0x10000, "FM-PAC"},
};
// A disk interface ROM starts the disk driver's entry points (disk I/O, disk change, drive
// parameters, format choice, format, motor off) as six jumps from 0x4010.
constexpr std::uint16_t kDiskJumps = 0x4010;
constexpr int kDiskJumpCount = 6;
constexpr std::uint8_t kJp = 0xC3;
} // namespace

bool msx_signature(const std::uint8_t *slot, MsxSignature &found)
{
    for (const SignatureRow &row : kSignatures)
        if (std::equal(row.bytes, row.bytes + std::strlen(row.bytes), slot + row.at)) {
            found = {row.type, row.size, row.what};
            return true;
        }
    bool disk = slot[0x4000] == 'A' && slot[0x4001] == 'B';
    for (int i = 0; disk && i < kDiskJumpCount; ++i)
        disk = slot[kDiskJumps + 3 * i] == kJp;
    if (disk)
        found = {MsxMapper::DiskRom, 0x4000, "disk interface ROM"};
    return disk;
}

// None of these registers is save RAM or a disk controller on any board that looks so: the
// FM-PAC's RAM answers only behind its keys at 0x5FFE/0x5FFF, the disk controllers sit at
// 0x7FF8 and up.
std::vector<MsxLookalike> msx_plain_lookalikes(const std::uint8_t *slot, const MsxPlainLayout &layout)
{
    const bool page1 = !reads_open_bus(slot + kPage, kPage), page2 = !reads_open_bus(slot + 2 * kPage, kPage);
    // 16 KiB at 0x4000: the FM-PAC pages 16 KiB there through 0x7FF7.
    if (layout.size == kPage && page1 && !page2)
        return {{MsxMapper::FmPac, 0x7FF7, 0x4000, 0x4000}};
    // 16 KiB at 0x8000: Super Load Runner's page, switched by writes to 0x0000..0x3FFF.
    if (layout.size == kPage && page2 && !page1)
        return {{MsxMapper::SuperLoadRunner, 0x0000, 0x8000, 0x4000}};
    // 32 KiB at 0x4000..0xBFFF: the Korean multi-carts at power-on. Their second register,
    // 0x4001, switches the 8 KiB page at 0x6000 on the 80-in-1 and the 16 KiB page at 0x8000
    // on the 126-in-1.
    if (layout.size == 0x8000 && page1 && page2)
        return {{MsxMapper::Korean80in1, 0x4001, 0x6000, 0x2000}, {MsxMapper::Korean126in1, 0x4001, 0x8000, 0x4000}};
    return {};
}

// Up to 32 KiB the ROM is read straight from the slot (but for the boards that page only at
// 0x8000): from 0x4000, or from 0x8000 when the first 8 KiB at 0x4000 are empty (a cartridge
// that lies in page 2).
// Mapper type 0 above that reads the slot from 0x0000 in one go. Every other type reads 16 KiB
// chunks through its row.
ChunkPlan msx_plan(const DumpSettings &settings, std::uint32_t a)
{
    ChunkPlan p;
    const MsxMapperInfo *m = msx_mapper(settings.mapper);
    // A board whose banks show only at 0x8000, through a register, is read through it at any
    // size: a 32 KiB Super Load Runner shows its first bank there and nothing at 0x4000.
    const bool banked = m && m->window == MsxWindow::Fixed && m->writeCount > 0 && m->offset == 0x8000 && m->bank0At == 0;
    if (settings.romSize <= kSmallEnd && !banked) {
        p.address = 0x4000;
        p.length = settings.romSize;
        p.elseAt = 0x8000;
        return p;
    }
    if (!m || m->type == MsxMapper::Plain) {
        p.address = 0;
        p.length = settings.romSize;
        return p;
    }
    p.length = kChunk;
    if (a == 0 && m->bank0At) {
        p.address = m->bank0At;
        return p;
    }
    for (int i = 0; i < m->writeCount; ++i) {
        const MsxBankWrite &w = m->writes[i];
        const std::uint32_t bank = w.unit == MsxUnit::Bank16 ? a >> 14 : (a >> 13) + w.plus;
        p.before.push_back({w.address, std::uint8_t(bank)});
    }
    switch (m->window) {
    case MsxWindow::Fixed: p.address = m->offset; break;
    case MsxWindow::Linear: p.address = a + m->offset; break;
    case MsxWindow::OrPage: p.address = a | m->offset; break;
    }
    return p;
}

namespace {
// Bytes of every 16 KiB bank that a board answers with its own registers when the slot reads
// them, whichever bank is in view: a dump through the slot holds the registers' values there.
struct RegisterRow {
    MsxMapper type;
    std::uint16_t at; // within the bank
    std::uint16_t length;
    const char *what;
};
const RegisterRow kRegisterRows[] = {
    // FM-PAC: 0x7FF6 reads back the sound chip's enable bit, 0x7FF7 the bank register.
    {MsxMapper::FmPac, 0x3FF6, 2, "the FM-PAC's sound enable and bank registers"},
    // Disk interface: the floppy controller's status, track, sector and data registers, the
    // side and drive latches and the interrupt and data request lines, at 0x7FF8..0x7FFF.
    {MsxMapper::DiskRom, 0x3FF8, 8, "the disk controller's registers"},
};
} // namespace

std::vector<RegisterBytes> msx_register_bytes(std::size_t size, MapperId mapper)
{
    std::vector<RegisterBytes> out;
    const std::optional<MsxMapper> type = mapper.msx();
    for (const RegisterRow &row : kRegisterRows)
        if (type == row.type)
            for (std::size_t bank = 0; bank + row.at + row.length <= size; bank += kChunk)
                out.push_back({std::uint32_t(bank + row.at), row.length, row.what});
    return out;
}

ConsoleDescriptor msx_console()
{
    ConsoleDescriptor c{};
    c.code = kConsoleMsx;
    c.title = "MSX/MSX2";
    c.icon = ":/images/msx.png";
    c.extension = "rom";
    c.filter = QT_TRANSLATE_NOOP("TabGui", "MSX Rom (*.rom *.mx1 *.mx2)");
    c.fields[MmcField] = {caption::kMmc, msx_mapper_options()};
    c.fields[RomSizeField] = {caption::kRomSize, kRomSizes};
    c.fields[RamTypeField] = unusedField();
    c.fields[RamSizeField] = unusedField();
    c.dumpTakesMmcType = true;
    c.mapperNamed = [](const QString &name) { return msx_mapper_named(name.toStdString()); };
    c.driver.identify = identify;
    c.driver.prepare = prepare;
    c.driver.plan = msx_plan;
    c.driver.bus = {msxWrite, nullptr};
    c.driver.readKey = [](DeviceIo &io, std::uint8_t *block) {
        bool agreed = true;
        const KeyRead key = readKeyAt(io, block, agreed);
        return agreed ? key : KeyRead::Failed;
    };
    // Mapper boards wrap their bank numbers, and a small ROM repeats in its page: lower banks
    // again (on other boards nothing answers there). ROMs end at a size of the list.
    c.driver.tail = {true, nullptr, [](std::uint32_t at) {
                         for (const OptionEntry &e : kRomSizes)
                             if (std::uint32_t(e.value) >= at)
                                 return std::uint32_t(e.value);
                         return power_of_two_at_least(at) >= at ? power_of_two_at_least(at) : 0u;
                     }};
    // A cartridge's image begins with its 'AB' header when its first page carries it.
    c.driver.headerFields = [](const std::uint8_t *image, std::size_t size, MapperId) {
        if (size < 16 || image[0] != 'A' || image[1] != 'B')
            return HeaderFields{};
        const auto word = [&](int at) {
            return QStringLiteral("0x%1").arg(image[at] | (image[at + 1] << 8), 4, 16, QLatin1Char('0'));
        };
        return HeaderFields{{"Init", word(2)}, {"Statement", word(4)}, {"Device", word(6)}, {"Text", word(8)}};
    };
    c.driver.registerBytes = msx_register_bytes;
    c.infoContext = "msxThreadInfo";
    c.dumpContext = "msxThreadDump";
    c.makeInfo = make_worker<msxThreadInfo, InfoThread>;
    c.makeDump = make_worker<msxThreadDump, DumpThread>;
    return c;
}
