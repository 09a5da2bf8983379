#include "worker.h"

#include "consoles.h"
#include "carvex_version.h"
#include "device/link.h"
#include "frame.h"
#include "identify.h"
#include "verify.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>

#include <new>

WorkerThread::WorkerThread(ConsoleCode console, QObject *parent) : QThread(parent), console_(console) {}

WorkerThread::~WorkerThread() { stop(); }

InfoThread::InfoThread(ConsoleCode console, QObject *parent) : WorkerThread(console, parent)
{
    qRegisterMetaType<Identification>();
}
InfoThread::~InfoThread() { stop(); }

DumpThread::DumpThread(ConsoleCode console, QObject *parent) : WorkerThread(console, parent) {}
DumpThread::~DumpThread() { stop(); }

MappedDumpThread::~MappedDumpThread() { stop(); }

const ConsoleDescriptor &WorkerThread::console() const { return *console_by_code(console_); }

void WorkerThread::start(Priority priority)
{
    if (isRunning())
        return;
    cancelFlag = 0;
    QThread::start(priority);
}

void WorkerThread::stop()
{
    cancelFlag = 1;
    wait();
}

void WorkerThread::canceled() { cancelFlag = 1; }

QString WorkerThread::t(const char *text) const
{
    return QCoreApplication::translate(metaObject()->className(), text);
}

void WorkerThread::line(const QString &text)
{
    emit log(text == QLatin1String("\r\n") ? text : visible_text(text));
}

// --- identify ---

void InfoThread::named(const QString &name, const QString &extension, bool listed)
{
    if (!name.trimmed().isEmpty()) {
        found.name = name.trimmed();
        found.extension = extension;
    }
    found.listed = found.listed || listed;
}

void InfoThread::preset(Field field, int value, const char *foundBy)
{
    const QLatin1String from(foundBy ? foundBy : "header");
    preset(field, value,
           from == QLatin1String("database") ? SettingSource::Database
           : from == QLatin1String("probe")  ? SettingSource::Probe
                                             : SettingSource::Header);
}

void InfoThread::preset(Field field, int value, SettingSource source)
{
    if (field < 0 || field >= FieldCount)
        return;
    found.proposals.append({field, value, source});
}

void InfoThread::run()
{
    found = Identification();
    found.console = console().code;
    identify();
    emit identified(found);
}

void InfoThread::identify()
{
    if (!find_device())
        return deviceFailed(IdentifyFailure::NoReader, t("Can not open dump device."));
    const ReaderHold hold = reserve_device();
    if (hold.busy())
        return deviceFailed(IdentifyFailure::ReaderBusy,
                            t("The reader is busy with another operation (another window or carvex-cli): "
                              "try again when it has finished."));
    // From here on a Cancel stops the run before its next command or read.
    const CancelScope cancelBetweenReads(cancelFlag);
    const DeviceInfo device = device_info();
    say("--Device information--");
    line(t("Driver label: ") + QString::fromStdString(device.label));
    line(t("Device firmware: ") + QString::fromStdString(device.identityText()));
    emit log(QStringLiteral("\r\n"));
    if (cancelRequested())
        return deviceFailed(IdentifyFailure::Canceled, t("Identify canceled: the cartridge was not identified."));
    console().driver.identify(*this);
}

void InfoThread::notDetected()
{
    say("Can not auto detect cartridge information");
    say("Please set ROM SIZE by yourself to dump the ROM");
    emit log(QStringLiteral("\r\n"));
    if (found.failure == IdentifyFailure::None)
        found.failure = IdentifyFailure::NotDetected;
}

void InfoThread::readFailed(const DeviceFault &fault)
{
    if (fault.kind == FaultKind::Canceled)
        deviceFailed(IdentifyFailure::Canceled, t("Identify canceled: the cartridge was not identified."));
    else if (fault.kind == FaultKind::CommandFailed)
        deviceFailed(IdentifyFailure::CommandFailed,
                     t("The reader did not accept a command: the cartridge was not identified."));
    else
        deviceFailed(IdentifyFailure::ReadFailed,
                     t("Reading the cartridge failed at window offset 0x%1: the cartridge was not identified.")
                         .arg(hex(fault.windowOffset)));
}

void InfoThread::readsDisagree()
{
    say("Two reads of the same part of the cartridge differed: its contacts may be dirty. The ROM size is "
        "unknown: clean the contacts and identify again, or set the ROM size by hand.");
    if (found.failure == IdentifyFailure::None)
        found.failure = IdentifyFailure::NotDetected;
}

void InfoThread::deviceFailed(IdentifyFailure kind, const QString &line)
{
    emit log(line);
    // The first reason stands; what a driver proposed before it is not to be used.
    if (found.failure == IdentifyFailure::None || found.failure == IdentifyFailure::NotDetected) {
        found.failure = kind;
        found.failureLine = line;
    }
}

// --- dump ---

namespace {
constexpr std::size_t kBufferUnit = 0x20000; // the largest chunk any console reads

// Replaces `path` with `length` bytes, or leaves whatever was there untouched: the device
// link's save, which refuses a device node or a folder as the target.
LinkResult saveAtomically(const QByteArray &path, const std::uint8_t *data, qint64 length)
{
    return save_file(path.toStdString(), data, std::size_t(length));
}
} // namespace

void DumpThread::run()
{
    try {
        dumpAndSave();
    } catch (const std::bad_alloc &) {
        // The whole image lives in memory; a size the machine cannot hold ends the run cleanly.
        emit log(t("Not enough memory for a %1 KB image: the dump stopped and no file was written.")
                     .arg(qint64(romSize) >> 10));
        emit set_progress(1, 1);
        emit error(0);
    }
}

void DumpThread::dumpAndSave()
{
    auto finish = [this](int result) {
        emit set_progress(1, 1);
        emit error(result);
    };
    if (!find_device()) {
        say("Can not open dump device.");
        return finish(0);
    }
    if (romSize <= 0) {
        say("No ROM size is set: choose the cartridge's ROM size and dump again.");
        return finish(0);
    }
    const ReaderHold hold = reserve_device();
    if (hold.busy()) {
        say("The reader is busy with another operation (another window or carvex-cli): "
            "try again when it has finished.");
        return finish(0);
    }
    if (!targetWritable())
        return finish(0);

    DumpJob job(
        romSize, kBufferUnit, [this](int ile, int max) { emit set_progress(ile, max); },
        [this] { return cancelFlag.load() != 0; });
    ImageDigest digest;
    job.setConsumer([&digest](const std::uint8_t *data, std::size_t length) { digest.add(data, length); });
    const ConsoleDriver &driver = console().driver;
    DumpSettings settings;
    settings.romSize = std::uint32_t(romSize);
    settings.mmcType = mapperType();
    settings.end = settings.romSize;
    settings.verifyReads = verifyReads;
    if ((driver.prepare && !driver.prepare(*this, job, settings)) ||
        !read_planned(job, driver.bus, driver.plan, settings) || job.failed()) {
        reportFault(job);
        return finish(0);
    }

    std::uint8_t *image = job.image();
    const std::size_t readSize = std::size_t(romSize);
    const ConsoleDescriptor &con = console();
    // Every byte the same 0xFF or 0x00: no cartridge drove the bus, or the flash is erased.
    const bool blank = reads_blank(image, readSize);
    if (blank && !keepBlank) {
        emit log(t("Every byte of the image reads 0x%1: no cartridge answered, or the cartridge is blank. "
                   "Nothing was saved. Check that the cartridge is seated and that the right console is "
                   "selected.")
                     .arg(image[0], 2, 16, QLatin1Char('0')));
        return finish(0);
    }
    // A bus that shows its own address pattern where nothing answers: no byte of the image came
    // from a cartridge (no erased cartridge reads like that).
    if (!blank && con.driver.tail.openBus && find_tail(image, readSize, {false, con.driver.tail.openBus, 2}, 0).from == 0) {
        say("Every byte of the image reads the bus's own address pattern: no cartridge answered. Nothing was "
            "saved. Check that the cartridge is seated and that the right console is selected.");
        return finish(0);
    }

    DumpReport r;
    r.program = QCoreApplication::applicationName();
    r.version = QStringLiteral(CARVEX_VERSION);
    r.date = QDateTime::currentDateTime();
    const DeviceInfo device = device_info();
    r.readerLabel = visible_text(QString::fromStdString(device.label));
    r.readerFirmware = visible_text(QString::fromStdString(device.identityText()));
    r.console = QString::fromUtf8(con.title);
    r.image = fileName;
    r.sizeRead = readSize;
    r.readTwice = verifyReads;

    ImageHashes hashes = digest.result();
    SizeConclusion sizes;
    std::size_t size = readSize;
    QStringList verdict;
    Outcome outcome = Outcome::Good;
    bool secondRead = false;
    // Sizes, hashes and verdict of the image as it now stands in the buffer.
    auto assess = [&] {
        sizes = concludeSize(image);
        size = sizes.savedSize();
        if (size != readSize || secondRead) {
            ImageDigest again;
            again.add(image, size);
            hashes = again.result();
        }
        verdict.clear();
        outcome = verify(image, size, hashes, sizes, verifyReads || secondRead, r, verdict);
    };
    assess();

    // A single read that a checksum or the list disagrees with is read again by itself: the
    // second read tells a cartridge that carries a wrong checksum from contacts that read a bit
    // wrong. Chunks that differ are read until two reads agree.
    QStringList secondReadLines;
    if (outcome != Outcome::Good && !verifyReads) {
        say("A single read does not verify: the cartridge is read a second time to compare.");
        DumpSettings again = settings;
        again.confirmOnly = true;
        job.setConsumer(nullptr);
        if ((driver.prepare && !driver.prepare(*this, job, again)) ||
            !read_planned(job, driver.bus, driver.plan, again) || job.failed()) {
            reportFault(job);
            return finish(0);
        }
        secondRead = true;
        image = job.image(); // a console's preparation may have grown the buffer
        if (job.rereadChunks.empty()) {
            r.secondRead = QStringLiteral("the same image");
            secondReadLines << (checksumDiffers_ ? t("The second read gave the same image: the cartridge itself carries a "
                                                     "checksum that does not match its data (common in homebrew).")
                                                 : t("The second read gave the same image: the reads are not at fault."));
        } else {
            QStringList at;
            for (std::uint32_t a : job.rereadChunks)
                at << QStringLiteral("0x") + hex(a);
            r.secondRead = QStringLiteral("%1 chunks differed and were read until two reads agreed (at %2)")
                               .arg(job.rereadChunks.size())
                               .arg(at.join(QStringLiteral(", ")));
            secondReadLines << t("The second read differed in %1 chunks (image offsets %2): the contacts are "
                                 "probably dirty. Each was read until two reads agreed.")
                                   .arg(job.rereadChunks.size())
                                   .arg(at.join(QStringLiteral(", ")));
        }
        assess();
    }

    r.size = size;
    for (const SizeClaim &claim : sizes.claims)
        r.sizeClaims << QStringLiteral("%1: %2 bytes").arg(QString::fromLatin1(size_source_name(claim.source))).arg(claim.size);
    r.sizeEvidence = QString::fromLatin1(size_evidence_name(sizes.decidedBy));
    if (sizes.tail.kind != TailKind::None)
        r.sizeTail = QStringLiteral("%1 from %2 bytes on")
                         .arg(QString::fromLatin1(tail_kind_name(sizes.tail.kind)))
                         .arg(sizes.tail.from);
    for (Field f : {RomSizeField, MmcField}) {
        const OptionList &options = con.options(f);
        if (options.empty() || (f == MmcField && !con.dumpTakesMmcType))
            continue;
        const int value = f == RomSizeField ? romSize : mapperType();
        const OptionEntry *entry = options.byValue(value);
        r.settings.append({QString::fromUtf8(f == RomSizeField ? "ROM size" : "MMC type"),
                           entry ? QString::fromUtf8(entry->text) : QString::number(value),
                           QString::fromLatin1(setting_source_name(origin[f]))});
    }
    if (driver.headerFields)
        for (const auto &f : driver.headerFields(image, size, mapperType()))
            r.header.append({f.first, visible_text(f.second)});
    r.crc32 = hashes.crc32;
    r.md5 = hashes.md5;
    r.sha1 = hashes.sha1;
    r.sha256 = hashes.sha256;
    r.rereadChunks = QVector<std::uint32_t>(job.rereadChunks.begin(), job.rereadChunks.end());

    if (outcome == Outcome::Bad) {
        for (const QString &line : secondReadLines + verdict)
            emit log(line);
        say("The reference list and the cartridge's own checksums both say the image is wrong: it was read "
            "wrong. Nothing was saved: clean the cartridge's contacts and dump again with read twice.");
        return finish(0);
    }
    const QByteArray path = fileNameBytes.isEmpty() ? QFile::encodeName(fileName) : fileNameBytes;
    const LinkResult saved = saveAtomically(path, image, qint64(size));
    if (!saved) {
        emit log(t("Save file error.") + fileName);
        emit log(t("The file could not be written: %1").arg(QString::fromLocal8Bit(saved.text().c_str())));
        return finish(0);
    }
    emit log(t("Save file success.") + fileName);
    emit log(t("File CRC: 0x") + hex(hashes.crc32));
    emit log(t("MD5: ") + QString::fromLatin1(hashes.md5));
    emit log(t("SHA-1: ") + QString::fromLatin1(hashes.sha1));
    emit log(t("SHA-256: ") + QString::fromLatin1(hashes.sha256));
    for (const QString &line : sizeLines(sizes) + secondReadLines + verdict)
        emit log(line);
    if (verifyReads) {
        if (job.rereadChunks.empty())
            say("Read twice: every chunk read the same both times.");
        else {
            QStringList at;
            for (std::uint32_t a : job.rereadChunks)
                at << QStringLiteral("0x") + hex(a);
            emit log(t("Read twice: %1 chunks read differently and were read again until two reads agreed "
                       "(image offsets %2).")
                         .arg(job.rereadChunks.size())
                         .arg(at.join(QStringLiteral(", "))));
        }
    }
    if (report != ReportFormat::None)
        writeReport(r);
    finish(1);
}

void DumpThread::reportFault(const DumpJob &job)
{
    const DeviceFault &f = job.fault();
    const QString at = hex(f.imageOffset);
    switch (f.kind) {
    case FaultKind::CommandFailed:
        emit log(t("The reader did not accept a command at image offset 0x%1: "
                   "the dump stopped and no file was written.").arg(at));
        break;
    case FaultKind::ShortRead:
        emit log(t("The reader returned %1 of %2 bytes at image offset 0x%3: "
                   "the dump stopped and no file was written.")
                     .arg(f.got).arg(f.wanted).arg(at));
        break;
    case FaultKind::Canceled:
        emit log(t("Dump canceled at image offset 0x%1: no file was written.").arg(at));
        break;
    case FaultKind::Unstable:
        emit log(t("The chunk at image offset 0x%1 read differently each of %2 times: the cartridge's contacts "
                   "are probably dirty. Clean them and dump again. No file was written.")
                     .arg(at)
                     .arg(kMaxReads));
        break;
    case FaultKind::Refused:
        break; // the console said why
    case FaultKind::None:
    case FaultKind::ReadFailed:
        emit log(t("Reading the cartridge failed at image offset 0x%1: "
                   "the dump stopped and no file was written.").arg(at));
        break;
    }
}

bool DumpThread::targetWritable()
{
    const QFileInfo target(fileName);
    const QString folder = target.absolutePath();
    QString why;
    if (target.exists() && !target.isFile())
        why = t("it is not a regular file");
    else if (!QFileInfo(folder).isDir())
        why = t("the folder does not exist");
    else {
        // A file of our own in the folder: the only sure test of a read-only disk, a missing
        // permission or a full folder.
        QTemporaryFile probe(folder + QStringLiteral("/.carvex-probe-XXXXXX"));
        if (!probe.open())
            why = probe.errorString();
    }
    if (!why.isEmpty()) {
        emit log(t("Save file error.") + fileName);
        emit log(t("The image can not be saved there (%1): nothing was read.").arg(why));
        return false;
    }
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < qint64(romSize)) {
        emit log(t("Save file error.") + fileName);
        emit log(t("The disk has %1 KB free, the image needs %2 KB: nothing was read.")
                     .arg(disk.bytesAvailable() >> 10)
                     .arg(qint64(romSize) >> 10));
        return false;
    }
    return true;
}

SizeSource DumpThread::romSizeSource() const
{
    switch (origin[RomSizeField]) {
    case SettingSource::Default: return SizeSource::Default;
    case SettingSource::Database: return SizeSource::Database;
    case SettingSource::Header: return SizeSource::Header;
    case SettingSource::Probe: return SizeSource::Probe;
    case SettingSource::Hand: break;
    }
    return SizeSource::User;
}

void DumpThread::claimSizes(const Identification &found)
{
    sizeClaims.clear();
    if (!found.usable())
        return;
    for (const SettingProposal &p : found.proposals) {
        if (p.field != RomSizeField || p.value <= 0)
            continue;
        const SizeSource source = p.source == SettingSource::Database ? SizeSource::Database
                                  : p.source == SettingSource::Probe  ? SizeSource::Probe
                                  : p.source == SettingSource::Hand   ? SizeSource::User
                                                                      : SizeSource::Header;
        const SizeClaim claim{source, std::uint32_t(p.value)};
        if (std::find(sizeClaims.begin(), sizeClaims.end(), claim) == sizeClaims.end())
            sizeClaims.push_back(claim);
    }
}

SizeConclusion DumpThread::concludeSize(const std::uint8_t *image) const
{
    const ConsoleDescriptor &c = console();
    SizeRules rules;
    rules.console = c.code;
    rules.references = references;
    rules.tail = c.driver.tail;
    rules.checksum = c.driver.checksumAt;
    rules.smallest = c.smallestRomSize();
    std::vector<SizeClaim> claims = sizeClaims;
    auto claim = [&claims](SizeClaim one) {
        if (one.size && std::find(claims.begin(), claims.end(), one) == claims.end())
            claims.push_back(one);
    };
    const SizeSource by = romSizeSource();
    claim({by, std::uint32_t(romSize)});
    if (c.driver.headerSize)
        claim({SizeSource::Header, c.driver.headerSize(image, std::size_t(romSize))});
    return conclude_size(image, std::uint32_t(romSize), by, claims, rules);
}

QStringList DumpThread::sizeLines(const SizeConclusion &sizes) const
{
    QStringList lines;
    const QString read = size_text(sizes.readSize), proven = size_text(sizes.provenSize);
    const QString shows = t(tail_kind_name(sizes.tail.kind));
    if (sizes.cut()) {
        lines << t("The image was read at %1, but from %2 on it shows %3: the cartridge holds %2, and %2 were "
                   "saved (decided by %4).")
                     .arg(read, proven, shows, t(size_evidence_name(sizes.decidedBy)));
    } else if (sizes.byHand && sizes.provenSize < sizes.readSize) {
        if (sizes.tail.kind == TailKind::Mirror && sizes.provenSize % 0x400 == 0)
            lines << t("The image repeats after %1 KB: the cartridge probably holds %1 KB. "
                       "Choose that ROM size and dump again.").arg(sizes.provenSize >> 10);
        else
            lines << t("The ROM size was given by hand, so all %1 were saved, but from %2 on the image shows %3: "
                       "the cartridge probably holds %2.")
                         .arg(read, proven, shows);
    }
    if (sizes.shorterThan.size)
        lines << t("The %1 says the cartridge holds %2, but the image saved holds %3: the cartridge showed "
                   "nothing more, or the size chosen was too small.")
                     .arg(t(size_source_name(sizes.shorterThan.source)), size_text(sizes.shorterThan.size),
                          size_text(sizes.savedSize()));
    if (sizes.checksumBlind)
        lines << t("The cartridge's own checksum agrees, but the image ends in %1 of 0xFF from %2 on, which adds "
                   "nothing to it: the checksum can not tell the cartridge's data from an empty bus there.")
                     .arg(size_text(std::uint32_t(sizes.readSize - sizes.tail.from)), size_text(std::uint32_t(sizes.tail.from)));
    return lines;
}

DumpThread::Outcome DumpThread::verify(const std::uint8_t *image, std::size_t size, const ImageHashes &hashes,
                                       const SizeConclusion &sizes, bool twoReadsAgree, DumpReport &report,
                                       QStringList &lines)
{
    const Verification v = verify_image(references, console().code, size, hashes.crc32, hashes.sha1);
    auto entry = [&v] {
        return QString::fromUtf8(v.entry->description) + ", " + QString::fromUtf8(v.entry->year) + ", " +
               QString::fromUtf8(v.entry->publisher);
    };
    switch (v.verdict) {
    case Verdict::Verified:
        lines << t("Verified: ") + entry();
        report.referenceVerdict = QStringLiteral("verified: ") + entry();
        break;
    case Verdict::VerifiedCrc:
        lines << t("Verified by CRC-32 alone (the reference list gives no SHA-1 for this ROM): ") + entry();
        report.referenceVerdict = QStringLiteral("verified by CRC-32 alone: ") + entry();
        break;
    case Verdict::ShaMismatch:
        lines << t("The CRC-32 matches %1 in the reference list, but the SHA-1 does not: "
                   "the dump is not that ROM.").arg(entry());
        report.referenceVerdict = QStringLiteral("the CRC-32 matches ") + entry() + QStringLiteral(", the SHA-1 does not");
        break;
    case Verdict::Unknown:
        lines << t("Not in the reference list: the dump can't be verified.");
        report.referenceVerdict = QStringLiteral("not in the reference list");
        break;
    }

    // The cartridge's own checksums, where its console has them.
    int checked = 0, agreeing = 0;
    QStringList checksumNotes;
    const ConsoleDriver &driver = console().driver;
    if (driver.checkImage || driver.checkMappedImage)
        for (const ImageChecksum &c : driver.checkMappedImage ? driver.checkMappedImage(image, size, mapperType())
                                                              : driver.checkImage(image, size)) {
            ++checked;
            QString name = t(c.name);
            if (!name.isEmpty())
                name[0] = name[0].toUpper(); // it begins the line
            if (c.agrees()) {
                ++agreeing;
                lines << t("%1 agrees: 0x%2.").arg(name, hex(c.stored));
            } else {
                lines << t("%1 differs: the cartridge says 0x%2, the image gives 0x%3.")
                             .arg(name, hex(c.stored), hex(c.computed));
            }
            checksumNotes << QStringLiteral("%1 %2 (0x%3, image 0x%4)")
                                 .arg(QString::fromUtf8(c.name),
                                      c.agrees() ? QStringLiteral("agrees") : QStringLiteral("differs"),
                                      hex(c.stored), hex(c.computed));
        }
    report.checksumVerdict = checked ? checksumNotes.join(QStringLiteral("; ")) : QStringLiteral("none to check");
    checksumDiffers_ = checked > agreeing;

    // Verified: the list knows the image. Consistent: the cartridge's own checksums agree over
    // the whole image, and the image is as long as every source says. Else: unverified, with
    // the evidence that is missing.
    const bool listed = v.verdict == Verdict::Verified || v.verdict == Verdict::VerifiedCrc;
    const bool checksumsAgree = checked > 0 && agreeing == checked;
    const bool covers = !console().driver.checksumAt || console().driver.checksumAt(image, size);
    const bool sizeDoubtful = sizes.shorterThan.size || sizes.checksumBlind ||
                              (sizes.byHand && sizes.provenSize < sizes.readSize);
    QStringList missing;
    if (v.verdict == Verdict::ShaMismatch)
        missing << t("the reference list's entry of this CRC-32 has another SHA-1");
    else if (!listed)
        missing << t("not in the reference list");
    if (checked == 0)
        missing << t("the cartridge carries no checksum of its own");
    else if (!checksumsAgree)
        missing << t("its own checksum differs");
    else if (!covers)
        missing << t("its own checksum does not cover the whole image");
    if (sizes.shorterThan.size)
        missing << t("the image is shorter than the %1 says").arg(t(size_source_name(sizes.shorterThan.source)));
    if (sizes.checksumBlind)
        missing << t("the checksum can not tell the image's last bytes from an empty bus");
    if (sizes.byHand && sizes.provenSize < sizes.readSize)
        missing << t("the image past %1 adds nothing the cartridge holds").arg(size_text(sizes.provenSize));

    if (listed) {
        lines << t("Verdict: verified against the reference list.");
        report.verdict = QStringLiteral("verified against the reference list");
    } else if (checksumsAgree && covers && !sizeDoubtful) {
        lines << t("Verdict: not in the reference list, but the cartridge's own checksums agree.");
        report.verdict = twoReadsAgree ? QStringLiteral("consistent: the cartridge's own checksums agree, two reads agree")
                                       : QStringLiteral("consistent: the cartridge's own checksums agree");
    } else {
        lines << t("Verdict: unverified (%1).").arg(missing.join(QStringLiteral("; ")));
        report.verdict = QStringLiteral("unverified: ") + missing.join(QStringLiteral("; "));
    }
    if (listed)
        return Outcome::Good;
    // The reference list and the cartridge's own checksums both say no: a bad read.
    if (v.verdict == Verdict::ShaMismatch && checked > agreeing)
        return Outcome::Bad;
    // A checksum or the list disagrees, or the database knows the cartridge the list does not
    // verify: worth a second read.
    if (checked > agreeing || v.verdict == Verdict::ShaMismatch ||
        (romSizeSource() == SizeSource::Database && listedCartridge))
        return Outcome::Suspect;
    return Outcome::Good;
}

void DumpThread::writeReport(const DumpReport &r)
{
    const QByteArray image = fileNameBytes.isEmpty() ? QFile::encodeName(fileName) : fileNameBytes;
    const QByteArray pathBytes = report_path(image, report);
    const QString path = QFile::decodeName(pathBytes);
    const QByteArray bytes = report == ReportFormat::Json ? report_json(r) : report_text(r);
    const LinkResult saved =
        saveAtomically(pathBytes, reinterpret_cast<const std::uint8_t *>(bytes.constData()), bytes.size());
    if (saved)
        emit log(t("Dump report saved: ") + path);
    else
        emit log(t("The dump report could not be saved (%1): ").arg(QString::fromLocal8Bit(saved.text().c_str())) + path);
}
