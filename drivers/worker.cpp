#include "worker.h"

#include "consoles.h"
#include "device/link.h"
#include "frame.h"
#include "verify.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

WorkerThread::WorkerThread(ConsoleCode console, QObject *parent) : QThread(parent), console_(console) {}

WorkerThread::~WorkerThread() { stop(); }

InfoThread::InfoThread(ConsoleCode console, QObject *parent) : WorkerThread(console, parent) {}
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

void WorkerThread::preset(Field field, int value)
{
    switch (field) {
    case MmcField: emit preset_mmc_type(value); break;
    case RomSizeField: emit preset_rom_size(value); break;
    case RamTypeField: emit preset_ram_type(value); break;
    case RamSizeField: emit preset_ram_size(value); break;
    case FieldCount: break;
    }
}

// --- identify ---

void InfoThread::run()
{
    if (!find_device()) {
        say("Can not open dump device.");
        return;
    }
    const DeviceInfo device = device_info();
    say("--Device information--");
    emit log(t("Driver label: ") + QString::fromStdString(device.label));
    emit log(t("Device firmware: ") + QString::fromStdString(device.identityText()));
    emit log(QStringLiteral("\r\n"));
    console().driver.identify(*this);
}

void InfoThread::notDetected()
{
    say("Can not auto detect cartridge information");
    say("Please set ROM SIZE by yourself to dump the ROM");
    emit log(QStringLiteral("\r\n"));
}

void InfoThread::readFailed(const DeviceFault &fault)
{
    if (fault.kind == FaultKind::CommandFailed)
        emit log(t("The reader did not accept a command: the cartridge was not identified."));
    else
        emit log(t("Reading the cartridge failed at window offset 0x%1: the cartridge was not identified.")
                     .arg(hex(fault.windowOffset)));
}

// --- dump ---

namespace {
constexpr std::size_t kBufferUnit = 0x20000; // the largest chunk any console reads

// Replaces `path` with `length` bytes, or leaves whatever was there untouched.
bool saveAtomically(const QString &path, const std::uint8_t *data, qint64 length)
{
    QFileInfo target(path);
    // Never swap a device node or a directory for a regular file.
    if (target.exists() && !target.isFile())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(reinterpret_cast<const char *>(data), length) != length) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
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

    DumpJob job(
        romSize, kBufferUnit, [this](int ile, int max) { emit set_progress(ile, max); },
        [this] { return cancelFlag.load() != 0; });
    const ConsoleDriver &driver = console().driver;
    DumpSettings settings;
    settings.romSize = std::uint32_t(romSize);
    settings.mmcType = mapperType();
    settings.end = settings.romSize;
    if ((driver.prepare && !driver.prepare(*this, job, settings)) ||
        !read_planned(job, driver.bus, driver.plan, settings) || job.failed()) {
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
        case FaultKind::Refused:
            break; // the console said why
        case FaultKind::None:
        case FaultKind::ReadFailed:
            emit log(t("Reading the cartridge failed at image offset 0x%1: "
                       "the dump stopped and no file was written.").arg(at));
            break;
        }
        return finish(0);
    }

    if (!saveAtomically(fileName, job.image(), romSize)) {
        emit log(t("Save file error.") + fileName);
        return finish(0);
    }
    const std::uint32_t crc = crc32(job.image(), std::size_t(romSize));
    emit log(t("Save file success.") + fileName);
    emit log(t("File CRC: 0x") + hex(crc));
    reportVerification(job.image(), crc);
    finish(1);
}

void DumpThread::reportVerification(const std::uint8_t *image, std::uint32_t crc)
{
    const std::size_t size = std::size_t(romSize);
    const Verification v = verify_image(references, console().code, image, size, crc);
    auto entry = [&v] {
        return QString::fromUtf8(v.entry->description) + ", " + QString::fromUtf8(v.entry->year) + ", " +
               QString::fromUtf8(v.entry->publisher);
    };
    switch (v.verdict) {
    case Verdict::Verified:
        emit log(t("Verified: ") + entry());
        break;
    case Verdict::VerifiedCrc:
        emit log(t("Verified by CRC-32 alone (the reference list gives no SHA-1 for this ROM): ") + entry());
        break;
    case Verdict::ShaMismatch:
        emit log(t("The CRC-32 matches %1 in the reference list, but the SHA-1 does not: "
                   "the dump is not that ROM.").arg(entry()));
        break;
    case Verdict::Unknown:
        say("Not in the reference list: the dump can't be verified.");
        break;
    }
    const std::size_t period = repeat_period(image, size, console().smallestRomSize());
    if (period < size)
        emit log(t("The image repeats after %1 KB: the cartridge probably holds %1 KB. "
                   "Choose that ROM size and dump again.").arg(period >> 10));
}
