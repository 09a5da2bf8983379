#include "worker.h"

#include "device/link.h"
#include "frame.h"
#include "verify.h"

#include <QCoreApplication>
#include <QFile>

#include <new>

WorkerThread::WorkerThread(QObject *parent) : QThread(parent) {}

WorkerThread::~WorkerThread() { stop(); }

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

// --- identify ---

void InfoThread::run()
{
    if (!find_device()) {
        deviceFailed(t("Can not open dump device."));
        return;
    }
    const ReaderHold hold = reserve_device();
    if (hold.busy()) {
        deviceFailed(t("The reader is busy with another operation (another window or carvex-cli): "
                       "try again when it has finished."));
        return;
    }
    const DeviceInfo device = device_info();
    say("--Device information--");
    emit log(t("Driver label: ") + QString::fromStdString(device.label));
    emit log(t("Device firmware: ") + QString::fromStdString(device.identityText()));
    emit log(QStringLiteral("\r\n"));
    identify();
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
        deviceFailed(t("The reader did not accept a command: the cartridge was not identified."));
    else
        deviceFailed(t("Reading the cartridge failed at window offset 0x%1: the cartridge was not identified.")
                         .arg(hex(fault.windowOffset)));
}

void InfoThread::deviceFailed(const QString &line)
{
    emit log(line);
    emit device_failed(line);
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

    DumpJob job(
        romSize, kBufferUnit, [this](int ile, int max) { emit set_progress(ile, max); },
        [this] { return cancelFlag.load() != 0; });
    if (!dump(job) || job.failed()) {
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

    const QByteArray path = fileNameBytes.isEmpty() ? QFile::encodeName(fileName) : fileNameBytes;
    const LinkResult saved = saveAtomically(path, job.image(), romSize);
    if (!saved) {
        emit log(t("Save file error.") + fileName + QStringLiteral(": ") + QString::fromLocal8Bit(saved.text().c_str()));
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
    const Verification v = verify_image(references, consoleCode(), image, size, crc);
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
    const std::size_t period = repeat_period(image, size, smallest_rom_size(consoleCode()));
    if (period < size)
        emit log(t("The image repeats after %1 KB: the cartridge probably holds %1 KB. "
                   "Choose that ROM size and dump again.").arg(period >> 10));
}
