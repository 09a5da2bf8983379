// SPDX-License-Identifier: GPL-3.0-or-later
#include "worker.h"

#include "consoles.h"
#include "digeststage.h"
#include "carvex_version.h"
#include "collection.h"
#include "datcheck.h"
#include "device/link.h"
#include "frame.h"
#include "identify.h"
#include "verify.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs the two jobs that talk to the cartridge reader on threads of their own: identifying a
// cartridge and dumping it to a file. InfoThread collects what the console's driver proposes into
// `found` and emits it. DumpThread takes a request, reserves the reader, checks settings and
// target, reads the image while it is hashed, assesses it, reads it again where needed, and then
// saves the image, report and collection record. Both share the cancel flag, the device link and
// the log helpers of WorkerThread. take() has to come before start(), because run() reads the
// request's values from plain members.
WorkerThread::WorkerThread(ConsoleCode console, QObject *parent)
    : QThread(parent), console_(console), link_(&default_device_link())
{
}

// Each destructor in this hierarchy calls stop() itself. run() uses virtual functions such as
// trContext() and members of the derived class, so the thread has to end before the derived part
// of the object is destroyed; the base destructor alone would wait too late.
WorkerThread::~WorkerThread() { stop(); }

InfoThread::InfoThread(ConsoleCode console, QObject *parent) : WorkerThread(console, parent)
{
    // A signal that crosses threads is queued with a copy of its argument, and Qt can only make
    // that copy for a registered type. Without this the result would not arrive at a receiver
    // living in another thread.
    qRegisterMetaType<Identification>();
}
InfoThread::~InfoThread() { stop(); }

DumpThread::DumpThread(ConsoleCode console, QObject *parent)
    : WorkerThread(console, parent), references(reference_table(console))
{
    qRegisterMetaType<SizeClaim>();
    qRegisterMetaType<DumpResult>();
}
DumpThread::~DumpThread() { stop(); }

MappedDumpThread::~MappedDumpThread() { stop(); }

// The lookup's result is dereferenced as it is, so console_ has to be a code that
// console_by_code() knows.
const ConsoleDescriptor &WorkerThread::console() const { return *console_by_code(console_); }

// Starting a running worker does nothing, and the check comes before the flag is cleared: a second
// start() must not wipe out a cancel that the current run has yet to notice.
void WorkerThread::start(Priority priority)
{
    if (isRunning())
        return;
    cancelFlag = 0;
    QThread::start(priority);
}

// Asks for a cancel and blocks until run() has returned, so it must not be called from the worker
// thread itself. canceled() sets the same flag without waiting, which suits a button in the
// window.
void WorkerThread::stop()
{
    cancelFlag = 1;
    wait();
}

void WorkerThread::canceled() { cancelFlag = 1; }

const char *InfoThread::trContext() const { return console().infoContext; }
const char *DumpThread::trContext() const { return console().dumpContext; }

QString WorkerThread::t(const char *text) const
{
    return QCoreApplication::translate(trContext(), text);
}

void WorkerThread::line(const QString &text)
{
    // The bare line break is a separator, not a sentence: it goes out unfiltered and leaves
    // lastSaid_ alone. readFault() later uses lastSaid_ as the reason for a refused dump, and a
    // separator must not replace it.
    if (text == QLatin1String("\r\n"))
        return emit log(text);
    emit log(lastSaid_ = visible_text(text));
}

// --- identify ---

void InfoThread::named(const QString &name, const QString &extension, bool listed)
{
    // Can be called several times in one run. A blank name keeps the earlier name and extension,
    // and `listed` stays true once any call has set it; only run() starts afresh.
    if (!name.trimmed().isEmpty()) {
        found.name = name.trimmed();
        found.extension = extension;
    }
    found.listed = found.listed || listed;
}

// Records a proposed setting, and for a ROM size also selects the candidate that following
// evidence() calls describe. A driver therefore calls preset() first and evidence() right after
// it. A field out of range is dropped without changing the selected candidate.
void InfoThread::preset(Field field, int value, SettingSource source)
{
    if (field < 0 || field >= FieldCount)
        return;
    found.proposals.append({field, value, source});
    // Every ROM size proposed is a candidate the dump's image is checked against.
    if (field == RomSizeField) {
        // Cleared before the value is checked, so that after a size of zero or less evidence()
        // finds no candidate and returns, instead of adding its text to the previous one. The
        // proposal itself has been recorded by then.
        lastSizeCandidate_ = -1;
        if (value <= 0)
            return;
        const auto known = std::find_if(found.sizeCandidates.begin(), found.sizeCandidates.end(),
                                        [&](const SizeCandidate &c) { return c.size == std::uint32_t(value) && c.source == source; });
        // The index is worked out before the append, which may move the list's storage and
        // invalidate the iterator. With two candidates and no match the index is 2, which the
        // append then makes valid. With a match, size and source alike, the existing entry is
        // selected and nothing is added.
        lastSizeCandidate_ = int(known - found.sizeCandidates.begin());
        if (lastSizeCandidate_ == found.sizeCandidates.size())
            found.sizeCandidates.append({std::uint32_t(value), source, QString(), QString()});
    }
}

void InfoThread::evidence(const char *text, const QStringList &args)
{
    if (lastSizeCandidate_ < 0 || lastSizeCandidate_ >= found.sizeCandidates.size())
        return;
    // All at once: a value that reads like a place marker (a header's text may) stays as it is.
    auto fill = [&args](const QString &line) {
        // Passing the values in one arg() call keeps them from being scanned again. For "%1 says
        // %2" with the values "%2" and "64" the result is "%2 says 64"; chained calls would give
        // "64 says 64". Values after the third are not used.
        switch (args.size()) {
        case 0: return line;
        case 1: return line.arg(args[0]);
        case 2: return line.arg(args[0], args[1]);
        default: return line.arg(args[0], args[1], args[2]);
        }
    };
    const QString mine = fill(t(text)), plain = fill(QString::fromUtf8(text));
    SizeCandidate &c = found.sizeCandidates[lastSizeCandidate_];
    // Adds the line to both the translated evidence and the plain one, which claimSizes() puts in
    // the report. A line already contained in the text is skipped, so repeating the same evidence
    // does no harm; different lines are joined with "; ".
    for (auto [to, line] : {std::pair<QString *, const QString *>{&c.evidence, &mine}, {&c.plainEvidence, &plain}})
        if (!to->contains(*line))
            *to += (to->isEmpty() ? QString() : QStringLiteral("; ")) + *line;
}

// --- identify ---

QString WorkerThread::readerProblem(const LinkResult &r) const
{
    // Gives a whole sentence for the log, empty when there is no problem. The system's own words
    // come in the locale's encoding. The two storage problems left out of the cases above the end
    // share the general sentence, which falls back on the link's text when the system said
    // nothing.
    const QString why = QString::fromLocal8Bit(r.systemWords().c_str());
    switch (r.problem()) {
    case LinkProblem::None:
        return QString();
    case LinkProblem::Busy:
        return t("The reader is busy with another operation (another window or carvex-cli): "
                 "try again when it has finished.");
    case LinkProblem::NoReader:
        return t("No reader found: connect the Carvex reader and check that its drive is mounted.");
    case LinkProblem::PulledOut:
        return t("The reader was pulled out (%1).").arg(why);
    case LinkProblem::NotPermitted:
        return t("The reader's files can not be opened: permission denied (%1).").arg(why);
    case LinkProblem::NotAFile:
        return t("The reader's identity file is not a regular file: this is no reader.");
    case LinkProblem::Canceled:
        return t("Canceled.");
    case LinkProblem::NoSpace:
    case LinkProblem::Failed:
        break;
    }
    return t("The reader can not be used (%1).").arg(why.isEmpty() ? QString::fromStdString(r.text()) : why);
}

QString WorkerThread::fileProblem(const LinkResult &r) const
{
    // Unlike readerProblem(), this returns a fragment in lower case, because its callers set it
    // inside a sentence of their own, such as "The file could not be written: %1".
    const QString why = QString::fromLocal8Bit(r.systemWords().c_str());
    switch (r.problem()) {
    case LinkProblem::NoSpace:
        return t("there is no room for it (%1)").arg(why);
    case LinkProblem::NotPermitted:
        return t("permission denied (%1)").arg(why);
    case LinkProblem::NotAFile:
        return t("it is not a regular file");
    default:
        break;
    }
    return why.isEmpty() ? QString::fromStdString(r.text()) : t("writing failed (%1)").arg(why);
}

void InfoThread::run()
{
    // Everything is reset here because the object can be started again: names, proposals and the
    // sticky `listed` of an earlier cartridge must not leak into this run.
    found = Identification();
    found.console = console().code;
    lastSizeCandidate_ = -1;
    // An exception that left run() would end the whole program, so each one becomes a recorded
    // failure. The code after the handlers then still runs, and `identified` is emitted for a
    // failed run as well.
    try {
        identify();
    } catch (const std::exception &e) {
        deviceFailed(IdentifyFailure::ReadFailed,
                     t("The identify run failed: %1").arg(visible_text(QString::fromLocal8Bit(e.what()))));
    } catch (...) {
        deviceFailed(IdentifyFailure::ReadFailed, t("The identify run failed: %1").arg(t("an unknown error")));
    }
    // A cartridge dumped before says so.
    for (const QString &line : Collection::recall(found))
        emit log(line);
    emit identified(found);
}

void InfoThread::identify()
{
    // The order matters: find the reader, reserve it, and only then send it anything. `hold` is a
    // local that lasts until this function returns, so the reservation covers the driver's whole
    // identify run.
    const LinkResult where = link().find();
    if (!where) {
        emit log(t("Can not open dump device."));
        return deviceFailed(where.noReader() ? IdentifyFailure::NoReader : IdentifyFailure::ReadFailed, readerProblem(where));
    }
    ReaderHold hold = link().reserve();
    if (!hold.held()) {
        // Fails closed: an operation that cannot hold the reader does not run.
        const bool busy = hold.result().ok() || hold.result().kind == LinkError::Busy;
        // A hold that was not gained although its result reads as fine is reported as busy.
        // Otherwise readerProblem() would be handed a success and return an empty line.
        return deviceFailed(busy ? IdentifyFailure::ReaderBusy : IdentifyFailure::ReadFailed,
                            readerProblem(hold.result().ok() ? LinkResult::failed(LinkError::Busy) : hold.result()));
    }
    // From here on a Cancel stops the run before its next command or read.
    const CancelScope cancelBetweenReads(cancelFlag);
    const DeviceInfo device = link().info();
    say("--Device information--");
    line(t("Driver label: ") + QString::fromStdString(device.label));
    line(t("Device firmware: ") + QString::fromStdString(device.identityText()));
    emit log(QStringLiteral("\r\n"));
    if (cancelRequested())
        return deviceFailed(IdentifyFailure::Canceled, t("Identify canceled: the cartridge was not identified."));
    console().driver.identify(*this);
}

void InfoThread::unidentified(const char *text)
{
    // Cleared so that the bytes of an empty slot are not taken for a cartridge when run() asks the
    // collection whether it has seen this one before.
    found.fingerprint.clear(); // what was read identifies no cartridge
    deviceFailed(IdentifyFailure::NoCartridge, t(text));
}

void InfoThread::identifiedBy(const std::uint8_t *bytes, std::size_t length)
{
    // The fingerprint is the raw 20-byte SHA-1 of the bytes the driver passes, not its hexadecimal
    // text. A later call replaces the earlier fingerprint rather than extending it.
    QCryptographicHash digest(QCryptographicHash::Sha1);
    digest.addData(reinterpret_cast<const char *>(bytes), int(length));
    found.fingerprint = digest.result();
}

void InfoThread::notDetected()
{
    say("Can not auto detect cartridge information");
    say("Please set ROM SIZE by yourself to dump the ROM");
    emit log(QStringLiteral("\r\n"));
    // NotDetected is the weakest failure: it is set only where nothing else is recorded, and
    // deviceFailed() may still replace it with a firmer reason.
    if (found.failure == IdentifyFailure::None)
        found.failure = IdentifyFailure::NotDetected;
    found.notes << QStringLiteral("the ROM size could not be worked out from the cartridge");
}

void InfoThread::readFailed(const DeviceFault &fault)
{
    // What the link said first (pulled out, permission denied, ...), then what it stopped.
    if (fault.kind != FaultKind::Canceled && fault.link.kind != LinkError::None && fault.link.kind != LinkError::ShortRead)
        emit log(readerProblem(fault.link));
    // A cancel is told as such and not as a fault of the cartridge. Command failures and read
    // failures are kept apart because only the latter have a window offset worth showing.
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
    // The line is logged in any case, but only the first firm reason is stored. If a read fails
    // after ReaderBusy was recorded, both lines reach the log while `failure` and `failureLine`
    // stay with ReaderBusy.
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
LinkResult saveAtomically(const QByteArray &path, const std::uint8_t *data, qint64 length, bool followLink = true)
{
    // `followLink` is true for the image, where the user chose the path, and false for the report,
    // whose name is derived and must not lead to some other file.
    return save_file(path.toStdString(), data, std::size_t(length), followLink);
}

QString offsets(const std::vector<std::uint32_t> &at)
{
    QStringList l;
    for (std::uint32_t a : at)
        l << QStringLiteral("0x") + hex(a);
    return l.join(QStringLiteral(", "));
}
} // namespace

// One read of the cartridge and what it came to: the job that read it (its image), the hashes
// taken beside the reads, and the assessment of the image as it now stands.
struct DumpThread::Reading {
    // The image buffer is made for w.romSize, so a Reading may be built only after settingsHold()
    // has accepted that size. The job asks for the cancel flag through a callback, which is how
    // canceled() and stop() reach a read in progress.
    Reading(DumpThread &w)
        : job(
              w.romSize, kBufferUnit, [&w](int ile, int max) { emit w.set_progress(ile, max); },
              [&w] { return w.cancelFlag.load() != 0; }, w.link())
    {
    }
    DumpJob job;
    // Hashed beside the reads; declared after the job, so that it ends before the image goes.
    DigestStage digest;
    // Set only after a second pass has run to its end. assess() then takes the image as read
    // twice, and secondReadLines() and reportOf() describe the comparison.
    bool secondRead = false;
    SizeConclusion sizes;
    ImageHashes hashes;
    ImageAssessment assessment;
};

// Copies the request into the members run() works from. The MMC type and its origin are taken only
// where the console uses one; elsewhere the request's mapper value is ignored.
void DumpThread::take(const DumpRequest &request)
{
    fileName = request.fileName;
    fileNameBytes = request.fileNameBytes;
    romSize = request.romSize.value;
    origin[RomSizeField] = request.romSize.source;
    if (console().dumpTakesMmcType) {
        useMapper(mapper_from_option(console().code, request.mapper.value));
        origin[MmcField] = request.mapper.source;
    }
    verifyReads = request.verifyReads;
    singleRead = request.singleRead;
    keepBlank = request.keepBlank;
    report = request.report;
    datFiles = request.datFiles;
    listedCartridge = request.found.listed;
    claimSizes(request.found);
}

void DumpThread::run()
{
    DumpResult result;
    auto failed = [&](const QString &line) {
        // Starts from an empty result, so that nothing a half-finished dump() had gathered is
        // passed on beside the failure.
        result = DumpResult();
        fail(result, DumpEnd::Failed, line);
    };
    try {
        result = dump();
    } catch (const std::bad_alloc &) {
        // The whole image lives in memory; a size the machine cannot hold ends the run cleanly.
        failed(t("Not enough memory for a %1 KB image: the dump stopped and no file was written.")
                   .arg(qint64(romSize) >> 10));
    } catch (const std::exception &e) {
        failed(t("The dump failed: %1. No file was written.").arg(visible_text(QString::fromLocal8Bit(e.what()))));
    } catch (...) {
        failed(t("The dump failed: %1. No file was written.").arg(t("an unknown error")));
    }
    // These three signals go out after a failure as well as a success: first the result, then a
    // progress bar moved to its end, then the code of the result. A listener must read that code
    // rather than take the last signal itself for an error.
    emit dumped(result);
    emit set_progress(1, 1);
    emit error(result.code());
}

QByteArray DumpThread::imagePath() const
{
    // The raw bytes win where they are given, since a file name on disk need not survive a round
    // trip through QString. `fileName` is still what the messages show.
    return fileNameBytes.isEmpty() ? QFile::encodeName(fileName) : fileNameBytes;
}

QByteArray DumpThread::reportPath() const { return report_path(imagePath(), report); }

// Returns false in each case so that a step can end with "return fail(...)". With an empty `line`
// nothing is logged and `why` becomes the reason, which serves a reason the log has already shown.
bool DumpThread::fail(DumpResult &result, DumpEnd end, const QString &line, const QString &why)
{
    result.end = end;
    result.why = line.isEmpty() ? why : line;
    if (!line.isEmpty())
        emit log(line);
    return false;
}

// Find the reader and hold it; check the settings and where the image goes; read; check that a
// cartridge answered; assess the image, reading it again where nothing confirms it; save it, its
// report and its record.
DumpResult DumpThread::dump()
{
    DumpResult result;
    // Declared before the Reading so that it is destroyed after it: the reader stays reserved
    // until the job is gone, through both reads and the saving. Each step below returns false once
    // it has filled in `result`, so the early returns need no message of their own.
    ReaderHold hold;
    if (!holdReader(hold, result) || !settingsHold(result))
        return result;
    Reading reading(*this);
    DumpSettings settings;
    settings.romSize = std::uint32_t(romSize);
    settings.mapper = mapperType();
    settings.end = settings.romSize;
    settings.verifyReads = verifyReads;
    if (!readImage(reading, settings, result) || !cartridgeAnswered(reading, result))
        return result;
    assess(reading);
    if (!secondReadIfNeeded(reading, settings, result))
        return result;
    // Built from the final assessment, after a possible second read has changed the image, its
    // hashes or its size.
    DumpReport report = reportOf(reading);
    if (!save(reading, result))
        return result;
    keep(reading, report, result);
    return result;
}

bool DumpThread::holdReader(ReaderHold &hold, DumpResult &result)
{
    // Follows the same steps as InfoThread::identify(), but hands the hold back through `hold`,
    // since the reservation has to outlive this function and last for the whole dump.
    const LinkResult found = link().find();
    if (!found) {
        emit log(t("Can not open dump device."));
        return fail(result, found.noReader() ? DumpEnd::NoReader : DumpEnd::ReaderUnusable, readerProblem(found));
    }
    hold = link().reserve();
    if (hold.held())
        return true;
    // Fails closed: an operation that cannot hold the reader does not run.
    const bool busy = hold.result().ok() || hold.result().kind == LinkError::Busy;
    return fail(result, busy ? DumpEnd::ReaderBusy : DumpEnd::ReaderUnusable,
                readerProblem(busy ? LinkResult::failed(LinkError::Busy) : hold.result()));
}

bool DumpThread::settingsHold(DumpResult &result)
{
    // The size comes first because targetWritable() compares it with the free disk space. All of
    // these checks run before the cartridge is read, so a bad setting costs the user no long read.
    if (romSize <= 0)
        return fail(result, DumpEnd::NotSet, t("No ROM size is set: choose the cartridge's ROM size and dump again."));
    if (!targetWritable(result))
        return false;
    // A mapper of another console (or none) would send this cartridge another board's writes.
    if (console().dumpTakesMmcType && !mapperType().belongsTo(console().code))
        return fail(result, DumpEnd::NotSet,
                    t("The MMC type set is not one of this console's: nothing was read and no file was written."));
    return true;
}

bool DumpThread::readImage(Reading &reading, const DumpSettings &settings, DumpResult &result)
{
    // The user's DATs join the reference list: their sizes too are prefix CRC-32s the size check
    // asks for, taken on the way.
    dats_ = std::make_shared<DatCheck>(console().code, datFiles, references);
    for (const QString &problem : dats_->problemLines())
        line(problem);
    DigestStage &digest = reading.digest;
    // The sizes have to be registered before the first byte arrives: the digest sees the image as
    // a stream and can note a prefix's CRC-32 only as it passes that length. concludeSize() asks
    // for these values later instead of hashing each prefix again.
    digest.recordCrcAt(listed_sizes(dats_->sizeReferences(), console().code, std::size_t(romSize)));
    reading.job.setConsumer([&digest](const std::uint8_t *data, std::size_t length) { digest.add(data, length); },
                            [&digest] { digest.settle(); });
    const ConsoleDriver &driver = console().driver;
    // A copy, so that whatever the driver's prepare step does to it stays out of `settings`, from
    // which the second read makes its own copy.
    DumpSettings s = settings;
    // A console without a prepare step goes straight to reading, and a prepare step that returns
    // false prevents it. The job's own state is checked last, so a recorded fault ends the dump
    // even if the plan reports success.
    if ((driver.prepare && !driver.prepare(*this, reading.job, s)) ||
        !read_planned(reading.job, driver.bus, driver.plan, s) || reading.job.failed())
        return readFault(reading.job, result);
    return true;
}

bool DumpThread::cartridgeAnswered(const Reading &reading, DumpResult &result)
{
    const std::uint8_t *image = reading.job.image();
    const std::size_t size = std::size_t(romSize);
    // Every byte the same 0xFF or 0x00: no cartridge drove the bus, or the flash is erased.
    const bool blank = reads_blank(image, size);
    // With keepBlank set a uniform image passes, as an erased cartridge may be what the user wants
    // to keep. The bus pattern test below is then skipped for it too.
    if (blank && !keepBlank)
        return fail(result, DumpEnd::NoCartridge,
                    t("Every byte of the image reads 0x%1: no cartridge answered, or the cartridge is blank. "
                      "Nothing was saved. Check that the cartridge is seated and that the right console is "
                      "selected.")
                        .arg(image[0], 2, 16, QLatin1Char('0')));
    // A bus that shows its own address pattern where nothing answers: no byte of the image came
    // from a cartridge (no erased cartridge reads like that).
    const auto openBus = console().driver.tail.openBus;
    // A pattern starting at 0 covers the whole image. One that starts further on is no failure
    // here: the bytes before it came from a cartridge, and concludeSize() gets the same tail rules
    // to judge the rest.
    if (!blank && openBus && pattern_start(image, size, openBus) == 0)
        return fail(result, DumpEnd::NoCartridge,
                    t("Every byte of the image reads the bus's own address pattern: no cartridge answered. Nothing "
                      "was saved. Check that the cartridge is seated and that the right console is selected."));
    return true;
}

// Sizes, hashes and verdict of the image as it now stands in the buffer.
void DumpThread::assess(Reading &reading)
{
    const std::uint8_t *image = reading.job.image();
    // A second read that found every chunk the same left the image as the digest saw it.
    const bool asHashed = !reading.secondRead || reading.job.rereadChunks.empty();
    // Prefix CRC-32s from the digest hold only while the buffer still equals what the digest saw.
    // Once a second read has replaced chunks, the size is concluded without them.
    reading.sizes = asHashed ? concludeSize(image, [&reading](std::size_t at, std::uint32_t &crc) {
        return reading.digest.crcAt(at, crc);
    })
                             : concludeSize(image);
    const std::size_t size = reading.sizes.savedSize();
    reading.hashes = reading.digest.result();
    // The digest covers all bytes of the first read. If 2 MB were read and the conclusion is to
    // save 1 MB, the hashes must describe that first 1 MB, so they are taken again over the
    // buffer. Replaced chunks force the same, even at full size.
    if (size != std::size_t(romSize) || !asHashed) {
        ImageDigest again;
        again.add(image, size);
        reading.hashes = again.result();
    }
    AssessFacts facts;
    facts.context = trContext();
    facts.console = console().code;
    facts.references = references;
    facts.dats = dats_.get();
    const ConsoleDriver &driver = console().driver;
    // The check that knows the mapper takes precedence over the plain one. A console with neither
    // leaves the list empty, and the verdict then rests on the other facts.
    if (driver.checkMappedImage)
        facts.checksums = driver.checkMappedImage(image, size, mapperType());
    else if (driver.checkImage)
        facts.checksums = driver.checkImage(image, size);
    facts.covers = driver.checksumAt;
    facts.twoReadsAgree = verifyReads || reading.secondRead;
    // Both halves are needed: the size setting must come from the database, and the cartridge must
    // have been identified as a listed one. A size changed by hand makes this false even for a
    // listed cartridge.
    facts.databaseSized = romSizeSource() == SizeSource::Database && listedCartridge;
    reading.assessment = assess_image(image, size, reading.hashes, reading.sizes, facts);
}

// A single read is read again by itself where a checksum or the list disagrees with it, or where
// the list does not confirm it unless the user asked for a single read (a checksum of the
// cartridge's own can agree over a bit read wrong and another that cancels it): a second read
// tells a cartridge that carries a wrong checksum from contacts that read a bit wrong. Chunks
// that differ are read until two reads agree.
bool DumpThread::secondReadIfNeeded(Reading &reading, const DumpSettings &settings, DumpResult &result)
{
    const bool good = reading.assessment.standing == ImageAssessment::Standing::Good;
    const bool unconfirmed = reading.assessment.confirmedBy == SizeEvidence::None;
    // A dump read twice from the start needs no second pass, nor does a good one that the list
    // confirms. A good but unconfirmed image is read again unless a single read was asked for. One
    // that is not good is read again even then.
    if (verifyReads || (good && (!unconfirmed || singleRead)))
        return true;
    if (!good)
        say("A single read does not verify: the cartridge is read a second time to compare.");
    else
        say("The reference list does not confirm a single read: the cartridge is read a second time to compare.");
    emit read_phase(SecondRead);
    DumpSettings again = settings;
    again.confirmOnly = true;
    // The second pass must not feed the digest, which would add the same bytes to hashes that
    // already cover the image. assess() hashes the buffer afresh if any chunk changed.
    reading.job.setConsumer(nullptr);
    const ConsoleDriver &driver = console().driver;
    if ((driver.prepare && !driver.prepare(*this, reading.job, again)) ||
        !read_planned(reading.job, driver.bus, driver.plan, again) || reading.job.failed())
        return readFault(reading.job, result);
    reading.secondRead = true;
    // Replaces the first assessment, so that save() and the report judge the image as it stands
    // after both reads. If the second pass fails, the function has returned above and nothing is
    // saved.
    assess(reading);
    return true;
}

QStringList DumpThread::secondReadLines(const Reading &reading) const
{
    // This covers only the extra pass. With verifyReads the list stays empty, since save() reports
    // that comparison with lines of its own.
    if (!reading.secondRead) {
        if (!verifyReads && reading.assessment.confirmedBy == SizeEvidence::None)
            return {t("Read once, as asked: the reference list does not confirm the image, and no second read "
                      "shows whether every read was right.")};
        return {};
    }
    const std::vector<std::uint32_t> &reread = reading.job.rereadChunks;
    if (!reread.empty())
        return {t("The second read differed in %1 chunks (image offsets %2): the contacts are probably dirty. Each "
                  "was read until two reads agreed.")
                    .arg(reread.size())
                    .arg(offsets(reread))};
    if (!reading.assessment.checksumDiffers)
        return {t("The second read gave the same image: the reads are not at fault.")};
    // Blaming the cartridge is fair only when size and mapper are settled, because a wrong size or
    // MMC type makes a correct checksum fail as well. Otherwise the closing line leaves both
    // explanations open.
    if (sizeAndMapperDecided(reading.sizes))
        return {t("The second read gave the same image: the cartridge itself carries a checksum that does not match "
                  "its data (common in homebrew).")};
    return {t("The second read gave the same image: the reads are not at fault. The cartridge's own checksum does "
              "not match it at the ROM size and MMC type used, which were given by hand or are in doubt: they may "
              "not be the cartridge's.")};
}

DumpReport DumpThread::reportOf(const Reading &reading) const
{
    const ConsoleDescriptor &con = console();
    const SizeConclusion &sizes = reading.sizes;
    const std::uint8_t *image = reading.job.image();
    DumpReport r;
    r.program = QCoreApplication::applicationName();
    r.version = QStringLiteral(CARVEX_VERSION);
    r.date = QDateTime::currentDateTime();
    const DeviceInfo device = link().info();
    r.readerLabel = visible_text(QString::fromStdString(device.label));
    r.readerFirmware = visible_text(QString::fromStdString(device.identityText()));
    r.console = QString::fromUtf8(con.title);
    r.image = visible_text(fileName);
    r.sizeRead = std::size_t(romSize);
    r.readTwice = verifyReads;
    r.sizeCandidates = sizeCandidates_;
    r.secondRead = second_read_note(verifyReads, reading.assessment.confirmedBy, singleRead);
    if (reading.secondRead)
        r.secondRead = reading.job.rereadChunks.empty()
                           ? QStringLiteral("the same image")
                           : QStringLiteral("%1 chunks differed and were read until two reads agreed (at %2)")
                                 .arg(reading.job.rereadChunks.size())
                                 .arg(offsets(reading.job.rereadChunks));
    // Set before the header fields and register bytes are asked for, since both calls take r.size:
    // they describe the saved image, which may be shorter than sizeRead.
    r.size = sizes.savedSize();
    for (const SizeClaim &claim : sizes.claims)
        r.sizeClaims << QStringLiteral("%1: %2 bytes").arg(QString::fromLatin1(size_source_name(claim.source))).arg(claim.size);
    r.sizeEvidence = QString::fromLatin1(size_evidence_name(sizes.decidedBy));
    if (sizes.tail.kind != TailKind::None)
        r.sizeTail = QStringLiteral("%1 from %2 bytes on").arg(QString::fromLatin1(tail_kind_name(sizes.tail.kind))).arg(sizes.tail.from);
    if (sizes.doubt.kind != SizeDoubt::None)
        r.sizeDoubt = QStringLiteral("%1 or %2 bytes: %3")
                          .arg(sizes.doubt.smaller)
                          .arg(sizes.doubt.larger)
                          .arg(QString::fromLatin1(size_doubt_name(sizes.doubt.kind)));
    for (Field f : {RomSizeField, MmcField}) {
        const OptionList &options = con.options(f);
        if (options.empty() || (f == MmcField && !con.dumpTakesMmcType))
            continue;
        const int value = f == RomSizeField ? romSize : mapperType().option();
        const OptionEntry *entry = options.byValue(value);
        // A value that is in the console's option list is shown by its text there. Any other is
        // shown as a bare number, so a size of 1500000 without an entry appears as "1500000".
        r.settings.append({QString::fromUtf8(f == RomSizeField ? "ROM size" : "MMC type"),
                           entry ? QString::fromUtf8(entry->text) : QString::number(value),
                           QString::fromLatin1(setting_source_name(origin[f]))});
    }
    if (con.driver.headerFields)
        for (const auto &f : con.driver.headerFields(image, r.size, mapperType()))
            r.header.append({f.first, visible_text(f.second)});
    if (con.driver.registerBytes)
        for (const RegisterBytes &b : con.driver.registerBytes(r.size, mapperType()))
            r.registers.append({b.offset, b.length, QString::fromLatin1(b.what)});
    r.crc32 = reading.hashes.crc32;
    r.md5 = reading.hashes.md5;
    r.sha1 = reading.hashes.sha1;
    r.sha256 = reading.hashes.sha256;
    r.rereadChunks = QVector<std::uint32_t>(reading.job.rereadChunks.begin(), reading.job.rereadChunks.end());
    r.referenceVerdict = reading.assessment.referenceVerdict;
    r.checksumVerdict = reading.assessment.checksumVerdict;
    r.verdict = reading.assessment.verdictText;
    r.dat = reading.assessment.dat;
    return r;
}

bool DumpThread::save(const Reading &reading, DumpResult &result)
{
    const ImageAssessment &a = reading.assessment;
    const QStringList secondRead = secondReadLines(reading);
    // Filled in before the verdict is acted on, so that a result refused as read wrong still
    // carries the sizes, hashes and verdict that explain it.
    result.sizes = reading.sizes;
    result.hashes = reading.hashes;
    result.verdict = a.verdict;
    result.verdictText = a.verdictText;
    result.dat = a.dat;
    if (a.standing == ImageAssessment::Standing::Bad) {
        for (const QString &line : secondRead + a.lines)
            emit log(line);
        return fail(result, DumpEnd::ReadWrong,
                    t("The reference list and the cartridge's own checksums both say the image is wrong: it was read "
                      "wrong. Nothing was saved: clean the cartridge's contacts and dump again with read twice."));
    }
    // Writes only the first savedSize() bytes of the buffer, the same range the hashes cover.
    // result.end and result.imagePath are set only after this has succeeded, so neither speaks of
    // a file that was not written.
    const LinkResult saved = saveAtomically(imagePath(), reading.job.image(), qint64(result.sizes.savedSize()));
    if (!saved) {
        emit log(t("Save file error.") + visible_text(fileName));
        return fail(result, DumpEnd::SaveFailed, t("The file could not be written: %1").arg(fileProblem(saved)));
    }
    result.end = reading.sizes.inDoubt() ? DumpEnd::SavedInDoubt : DumpEnd::Saved;
    result.imagePath = imagePath();
    emit log(t("Save file success.") + visible_text(fileName));
    emit log(t("File CRC: 0x") + hex(reading.hashes.crc32));
    emit log(t("MD5: ") + QString::fromLatin1(reading.hashes.md5));
    emit log(t("SHA-1: ") + QString::fromLatin1(reading.hashes.sha1));
    emit log(t("SHA-256: ") + QString::fromLatin1(reading.hashes.sha256));
    for (const QString &line : sizeLines(reading.sizes) + secondRead + a.lines)
        emit log(line);
    if (verifyReads && reading.job.rereadChunks.empty())
        say("Read twice: every chunk read the same both times.");
    else if (verifyReads)
        emit log(t("Read twice: %1 chunks read differently and were read again until two reads agreed "
                   "(image offsets %2).")
                     .arg(reading.job.rereadChunks.size())
                     .arg(offsets(reading.job.rereadChunks)));
    return true;
}

// The saved image's report and its record in the user's collection; what a dump at a larger
// size might show.
void DumpThread::keep(const Reading &reading, DumpReport &report, DumpResult &result)
{
    // The image is on disk by now, so nothing here changes result.end. A report that fails leaves
    // its reason in reportProblem and an empty reportPath, and the collection record is made with
    // that empty path. `this->report` is the chosen format, while the parameter is the report's
    // contents.
    if (this->report != ReportFormat::None && writeReport(report, result.reportProblem))
        result.reportPath = reportPath();
    // On record in the user's collection; a catalog that can not be written costs the dump nothing.
    for (const QString &line : Collection::recordDump(*this, report, result.reportPath))
        emit log(line);
    result.longer = longerClaim(reading.sizes);
}

// Read short of what a source claims: a dump at that size can show whether it holds more. Not
// where a read at the claimed size already showed all there was to see, nor where a probe found
// less than the claim (it looked past that size and the cartridge showed nothing more), nor past
// every size the console's cartridges come in (the source is mistaken there).
SizeClaim DumpThread::longerClaim(const SizeConclusion &sizes) const
{
    // For example, the image was read at 1 MB and the header claims 2 MB. The claim is returned if
    // the console's largest size is at least 2 MB, unless a probe claim below 2 MB exists or the
    // size read was itself the probe's.
    const bool probeFoundLess =
        romSizeSource() == SizeSource::Probe || std::any_of(sizeClaims.begin(), sizeClaims.end(), [&](const SizeClaim &c) {
            return c.source == SizeSource::Probe && c.size < sizes.shorterThan.size;
        });
    if (sizes.shorterThan.size > sizes.readSize && sizes.shorterThan.size <= console().largestRomSize() && !probeFoundLess)
        return sizes.shorterThan;
    // A size of 0 stands for no longer claim.
    return {SizeSource::Default, 0};
}

bool DumpThread::readFault(const DumpJob &job, DumpResult &result)
{
    // Called once a read or its preparation has failed; turns the job's fault into the result and
    // returns false. For failed commands and reads the link's own explanation is logged first. A
    // short read is left out there, as its line below already gives the bytes received and wanted.
    const DeviceFault &f = job.fault();
    if ((f.kind == FaultKind::CommandFailed || f.kind == FaultKind::ReadFailed) && f.link.kind != LinkError::None &&
        f.link.kind != LinkError::ShortRead)
        emit log(readerProblem(f.link));
    const QString at = hex(f.imageOffset);
    switch (f.kind) {
    case FaultKind::CommandFailed:
        return fail(result, DumpEnd::ReadFailed,
                    t("The reader did not accept a command at image offset 0x%1: "
                      "the dump stopped and no file was written.").arg(at));
    case FaultKind::ShortRead:
        return fail(result, DumpEnd::ReadFailed,
                    t("The reader returned %1 of %2 bytes at image offset 0x%3: "
                      "the dump stopped and no file was written.")
                        .arg(f.got).arg(f.wanted).arg(at));
    case FaultKind::Canceled:
        return fail(result, DumpEnd::Canceled, t("Dump canceled at image offset 0x%1: no file was written.").arg(at));
    case FaultKind::Unstable:
        return fail(result, DumpEnd::ReadFailed,
                    t("The chunk at image offset 0x%1 read differently each of %2 times: the cartridge's contacts "
                      "are probably dirty. Clean them and dump again. No file was written.")
                        .arg(at)
                        .arg(kMaxReads));
    case FaultKind::Refused:
        // The driver's last sentence is already in the log, so it is passed as `why` with an empty
        // line: the result gets the reason and the log does not show it twice. This relies on the
        // driver having spoken through line() before refusing.
        return fail(result, DumpEnd::NotSet, QString(), lastSaid_); // the console said why
    // A preparation step may return false with no fault recorded. It then ends as a general read
    // failure, so the dump still stops with a reason.
    case FaultKind::None:
    case FaultKind::ReadFailed:
        break;
    }
    return fail(result, DumpEnd::ReadFailed,
                t("Reading the cartridge failed at image offset 0x%1: the dump stopped and no file was written.").arg(at));
}

// Goes from cheap tests to the real one: the target's kind, the folder, a trial save, then the
// free space. QFileInfo follows links, so a link to a regular file counts as a regular file here.
bool DumpThread::targetWritable(DumpResult &result)
{
    const QString shown = visible_text(fileName);
    const QByteArray imageBytes = imagePath();
    const QFileInfo target(QFile::decodeName(imageBytes));
    const QString folder = target.absolutePath();
    QString why;
    if (target.exists() && !target.isFile())
        why = t("it is not a regular file");
    else if (!QFileInfo(folder).isDir())
        why = t("the folder does not exist");
    else {
        // A file of our own in the folder, and names the folder's file system takes: the only
        // sure test of a read-only disk, a missing permission, a file system that holds no
        // files, or a name too long, before anything is read.
        const int slash = imageBytes.lastIndexOf('/');
        // The last part of the path is cut from the raw bytes, not from the decoded name. For
        // "dumps/a.bin" the slash is at 5 and mid(6) gives "a.bin". Without a slash lastIndexOf()
        // gives -1, and mid(0) keeps the whole name.
        std::vector<std::string> names{imageBytes.mid(slash + 1).toStdString()};
        if (report != ReportFormat::None) {
            const QByteArray reportBytes = reportPath();
            names.push_back(reportBytes.mid(reportBytes.lastIndexOf('/') + 1).toStdString());
        }
        const LinkResult probe = try_save_in(QFile::encodeName(folder).toStdString(), names);
        if (!probe)
            why = QString::fromLocal8Bit(probe.error ? std::strerror(probe.error) : probe.text().c_str());
    }
    if (!why.isEmpty()) {
        emit log(t("Save file error.") + shown);
        return fail(result, DumpEnd::TargetRefused, t("The image can not be saved there (%1): nothing was read.").arg(why));
    }
    const QStorageInfo disk(folder);
    // A file system that does not tell its free space gives a negative number, and the test is
    // then skipped rather than failed. The comparison is in bytes and for the whole ROM size;
    // exactly enough space passes. The KB figures are only for the message.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < qint64(romSize)) {
        emit log(t("Save file error.") + shown);
        return fail(result, DumpEnd::TargetRefused,
                    t("The disk has %1 KB free, the image needs %2 KB: nothing was read.")
                        .arg(disk.bytesAvailable() >> 10)
                        .arg(qint64(romSize) >> 10));
    }
    return reportWritable(target.exists(), result);
}

// The report is named after the image's whole name, so that it never takes the name of another
// file of the user's ("game.md" gets "game.md.txt", never "game.txt"). Even so it replaces an
// existing file only when the image itself replaces one (the user said yes to that), and never
// through a symbolic link.
bool DumpThread::reportWritable(bool imageReplaces, DumpResult &result)
{
    if (report == ReportFormat::None)
        return true;
    const QString path = QFile::decodeName(reportPath());
    const QFileInfo existing(path);
    QString why;
    // The link test must come first: exists() looks at a link's target, so a link pointing nowhere
    // would pass as a free name.
    if (existing.isSymLink())
        why = t("it is a symbolic link");
    else if (existing.exists() && !existing.isFile())
        why = t("it is not a regular file");
    else if (existing.exists() && !imageReplaces)
        why = t("a file of that name is there already, and the image replaces no file");
    if (why.isEmpty())
        return true;
    return fail(result, DumpEnd::TargetRefused,
                t("The dump report %1 can not be saved (%2): nothing was read. Move that file, or dump without a "
                  "report.")
                    .arg(visible_text(path), why));
}

// Translates where the setting came from into the terms of the size rules. A size set by hand
// leaves the switch and becomes User.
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
    // Cleared before the usable() test, so a request without a usable identification ends with no
    // claims instead of those of the cartridge before it.
    sizeClaims.clear();
    sizeCandidates_.clear();
    if (!found.usable())
        return;
    for (const SizeCandidate &c : found.sizeCandidates) {
        // The size is filled in first, then source and evidence together, so a percent sign in the
        // evidence is not read as a place marker. The texts use the plain evidence because they go
        // into the report.
        sizeCandidates_ << QStringLiteral("%1 bytes (%2): %3")
                               .arg(c.size)
                               .arg(QLatin1String(setting_source_name(c.source)),
                                    c.plainEvidence.isEmpty() ? QStringLiteral("no evidence given") : c.plainEvidence);
        // Sources other than database, probe and hand count as header claims. Two candidates of
        // equal size can thus become the same claim, which is why the list is searched before
        // adding; the report's texts above keep both.
        const SizeSource source = c.source == SettingSource::Database ? SizeSource::Database
                                  : c.source == SettingSource::Probe  ? SizeSource::Probe
                                  : c.source == SettingSource::Hand   ? SizeSource::User
                                                                      : SizeSource::Header;
        const SizeClaim claim{source, c.size};
        if (std::find(sizeClaims.begin(), sizeClaims.end(), claim) == sizeClaims.end())
            sizeClaims.push_back(claim);
    }
}

bool DumpThread::sizeAndMapperDecided(const SizeConclusion &sizes) const
{
    // True only when the size came from an identifying source, the image raised no doubt about it,
    // and, where the console has an MMC type, that came from such a source too.
    return identified_source(origin[RomSizeField]) && !sizes.inDoubt() &&
           (!console().dumpTakesMmcType || identified_source(origin[MmcField]));
}

SizeConclusion DumpThread::concludeSize(const std::uint8_t *image,
                                        std::function<bool(std::size_t, std::uint32_t &)> prefixCrc) const
{
    const ConsoleDescriptor &c = console();
    SizeRules rules;
    rules.console = c.code;
    rules.references = dats_ ? dats_->sizeReferences() : references;
    rules.tail = c.driver.tail;
    rules.checksum = c.driver.checksumAt;
    rules.smallest = c.smallestRomSize();
    rules.prefixCrc = std::move(prefixCrc);
    // Works on a copy, as this runs again after a second read: the claims drawn from the image
    // must not pile up in the member, and the header may read differently once chunks were
    // replaced.
    std::vector<SizeClaim> claims = sizeClaims;
    auto claim = [&claims](SizeClaim one) {
        // Zero means the source names no size and is left out. A header size that identification
        // already claimed, with the same source and value, is not added again.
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
    // A cut image and a size kept by hand exclude each other: in the first the bytes past the
    // proven size were dropped, in the second they were saved because the user chose that size,
    // and the line only advises.
    if (sizes.cut()) {
        lines << t("The image was read at %1, but from %2 on it shows %3: the cartridge holds %2, and %2 were "
                   "saved (decided by %4).")
                     .arg(read, proven, shows, t(size_evidence_name(sizes.decidedBy)));
    } else if (sizes.byHand && sizes.provenSize < sizes.readSize) {
        // The short advice names a size in KB, so it needs a whole number of them: a proven size
        // of 524288 bytes gives 512. Other sizes and other kinds of tail use size_text() in the
        // general sentence.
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
    const QString smaller = size_text(sizes.doubt.smaller), larger = size_text(sizes.doubt.larger);
    // Only the digits are put in upper case, so a fill byte of 255 reads "0xFF" and not "0XFF".
    // The texts prepared here are used only if the switch below finds a doubt.
    const QString fill = QStringLiteral("0x") + QStringLiteral("%1").arg(sizes.doubt.fill, 2, 16, QLatin1Char('0')).toUpper();
    const QString decides = t("a reference list entry, or the ROM size given by hand, would decide");
    switch (sizes.doubt.kind) {
    case SizeDoubt::None: break;
    case SizeDoubt::RepeatOrClaim:
        lines << t("The ROM holds %1 or %2: the image repeats from %1 on, and no checksum tells a mirror from a ROM "
                   "that holds itself twice. %2 were saved, which holds both; %3.")
                     .arg(smaller, larger, decides);
        break;
    case SizeDoubt::PaddingOrBus:
        // The place markers do not follow reading order: %3 is the closing advice and %4 the fill
        // byte, although %4 comes first in the sentence. Translations and the argument list have
        // to keep that numbering.
        lines << t("The ROM holds %1 or %2: the image is %4 from %1 on, and nothing here tells the ROM's own "
                   "padding from an empty bus (a checksum adds nothing for it). %2 were saved, which holds both; %3.")
                     .arg(smaller, larger, decides, fill);
        break;
    case SizeDoubt::EndOffChip:
        lines << t("The ROM holds %1 or %2: its data ends at %1, where no chip ends, and %4 follows up to %2 (an "
                   "empty bus, or the ROM's own padding). %2 were saved, which holds both; %3.")
                     .arg(smaller, larger, decides, fill);
        break;
    case SizeDoubt::ShortOfClaim:
        lines << t("The ROM holds %1 or more: a source says %2, and nothing showed that the cartridge ends where the "
                   "image does. A dump at %2 would decide.")
                     .arg(smaller, larger);
        break;
    }
    return lines;
}

// Returns false and sets `why` only when the save fails; it leaves the dump's own outcome to the
// caller. Format and path both come from `report`, the member that reportWritable() checked before
// the read.
bool DumpThread::writeReport(const DumpReport &r, QString &why)
{
    const QByteArray pathBytes = reportPath();
    const QString path = visible_text(QFile::decodeName(pathBytes));
    const QByteArray bytes = report == ReportFormat::Json ? report_json(r) : report_text(r);
    // Never through a symbolic link that appeared since the check.
    const LinkResult saved = saveAtomically(pathBytes, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                            bytes.size(), false);
    if (saved) {
        emit log(t("Dump report saved: ") + path);
        return true;
    }
    why = fileProblem(saved);
    emit log(t("The dump report could not be saved (%1): ").arg(why) + path);
    return false;
}
