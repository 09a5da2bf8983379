// SPDX-License-Identifier: GPL-3.0-or-later
#include "session.h"

#include "datcommands.h"
#include "output.h"
#include "values.h"

#include "device/link.h"
#include "drivers/consoles.h"
#include "drivers/frame.h"
#include "drivers/options.h"
#include "drivers/dumprequest.h"
#include "drivers/dumpresult.h"
#include "drivers/worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

const ConsoleDescriptor &consoleOf(int code) { return *console_by_code(code); }

OptionList optionsOf(int code, Field field) { return consoleOf(code).options(field); }

// The order the settings print in.
const Field shownFields[] = {RomSizeField, MmcField, RamTypeField, RamSizeField};

constexpr qint64 kRedrawMs = 100; // the bar is redrawn at most ten times a second
// After a stop, how long a call on the reader may still take before the reader counts as not
// answering (a working reader ends any one read well within it), and how often to look again
// while no call is waiting on it.
constexpr int kGiveUpMs = 600;
constexpr int kLookAgainMs = 100;

} // namespace

Session::Session(std::FILE *out, std::FILE *err, bool progressBar)
    : out_(out), err_(err), progressBar_(progressBar)
{
}

Session::~Session() = default;

// --- the two commands ---

int Session::info(int code)
{
    if (!deviceFound())
        return interrupted_ ? canceledStatus() : ExitNoReader;
    identify(code);
    if (interrupted_) {
        complain(QStringLiteral("canceled"));
        return canceledStatus();
    }
    if (!found_.usable()) {
        complain(QStringLiteral("identify failed: ") + plainLogLine(found_.failureLine));
        return identifyStatus();
    }
    printProposal(code);
    if (found_.failure == IdentifyFailure::NoCartridge) {
        complain(QStringLiteral("the cartridge was not identified: ") + plainLogLine(found_.failureLine));
        return ExitFailure;
    }
    return ExitSuccess;
}

int Session::dump(const DumpCommand &request)
{
    const int code = request.code;
    if (!request.identify && !request.romSize) {
        complain(QStringLiteral("no ROM size: give it with --rom-size, or let identify find it (leave out "
                                "--no-identify)"));
        return ExitFailure;
    }
    if (!deviceFound())
        return interrupted_ ? canceledStatus() : ExitNoReader;
    if (request.identify) {
        identify(code);
        if (interrupted_) {
            complain(QStringLiteral("canceled before the dump: no file was written"));
            return canceledStatus();
        }
        if (!found_.usable()) {
            complain(QStringLiteral("identify failed, nothing was read: ") + plainLogLine(found_.failureLine));
            return identifyStatus();
        }
        // Identify said why it found nothing: that, not the missing size, is what stops the dump.
        // A size given by hand still dumps (a reader whose firmware identifies nothing can).
        if (found_.failure == IdentifyFailure::NoCartridge && !request.romSize) {
            complain(QStringLiteral("the cartridge was not identified, nothing was read: ") +
                     plainLogLine(found_.failureLine));
            return ExitFailure;
        }
    }

    // The command line's settings win over the proposed ones.
    const ChosenSetting size = chosen_setting(found_, RomSizeField, request.romSize);
    if (size.value <= 0) {
        complain(QStringLiteral("the cartridge's ROM size is not known: nothing was read. Give it with "
                                "--rom-size (see --help)"));
        return ExitFailure;
    }
    if (size.value > largestRomSize()) {
        complain(QStringLiteral("identify proposed a ROM size of %1 bytes, more than any cartridge holds: "
                                "nothing was read. Give the size with --rom-size")
                     .arg(size.value));
        return ExitFailure;
    }
    // Where each value came from: the command line, or the source identify found it in.
    auto origin = [](const ChosenSetting &chosen) {
        if (chosen.source == SettingSource::Hand)
            return QStringLiteral(" (given)");
        if (chosen.source == SettingSource::Default)
            return QStringLiteral(" (default)");
        return QStringLiteral(" (identified: %1)").arg(QLatin1String(setting_source_name(chosen.source)));
    };
    // Without a type from either side, the first of the console's list, as the window starts.
    const bool mapped = consoleOf(code).dumpTakesMmcType;
    const ::DumpRequest dump = dump_request(
        request.run, ConsoleCode(code), found_, size,
        chosen_setting(found_, MmcField, request.mapper ? std::optional<int>(request.mapper->option()) : std::nullopt,
                       mapped ? optionsOf(code, MmcField)[0].value : 0));
    std::unique_ptr<DumpThread> worker(consoleOf(code).makeDump());
    worker->take(dump);
    DumpResult result;
    connect(worker.get(), &DumpThread::dumped, this, [&result](const DumpResult &r) { result = r; });
    worker->useLink(default_device_link());
    line(QStringLiteral("Dump settings:"));
    line(QStringLiteral("  ROM size: ") + settingText(code, RomSizeField, size.value) + origin(size));
    if (mapped)
        line(QStringLiteral("  MMC type: ") + settingText(code, MmcField, dump.mapper.value) + origin(dump.mapper));
    line(QStringLiteral("Reading data from ROM to file: ") + request.run.fileName);
    if (interrupted_) {
        complain(QStringLiteral("canceled before the dump: no file was written"));
        return canceledStatus();
    }

    connectWorker(worker.get());
    dumping_ = true;
    runToEnd(worker.get());
    dumping_ = false;
    return dumped(result, request);
}

// What the dump came to, on standard error, and the exit status it gives.
int Session::dumped(const DumpResult &result, const DumpCommand &request)
{
    if (result.end == DumpEnd::SavedInDoubt) {
        // Saved, with its ROM size in doubt (the log says between which): not a success.
        complain(QStringLiteral("the image was saved, but its ROM size is in doubt (see above): give --rom-size to "
                                "decide"));
        return ExitFailure;
    }
    if (result.end == DumpEnd::Saved) {
        if (interrupted_)
            complain(QStringLiteral("Ctrl-C came after the last read: the dump is complete and was saved"));
        if (const SizeClaim longer = result.longer; longer.size) {
            // The size as --rom-size takes it: whole MiB or KiB with the unit, else bytes.
            const QString given = longer.size % 0x100000 == 0 ? QString::number(longer.size >> 20) + QLatin1Char('M')
                                  : longer.size % 0x400 == 0 ? QString::number(longer.size >> 10) + QLatin1Char('K')
                                                             : QString::number(longer.size);
            line(QStringLiteral("The %1 says the cartridge holds %2, more than was read: dump it again with "
                                "--rom-size %3")
                     .arg(QLatin1String(size_source_name(longer.source)), size_text(longer.size), given));
        }
        nameFromDat(result.dat, result.imagePath, request.run.report, request.nameFromDat,
                    [this](const QString &l) { line(l); }, [this](const QString &l) { complain(l); });
        if (!result.reportProblem.isEmpty()) {
            complain(QStringLiteral("the image was saved, but its report could not be: ") + result.reportProblem);
            return ExitFailure;
        }
        return ExitSuccess;
    }
    if (interrupted_ || result.end == DumpEnd::Canceled) {
        complain(QStringLiteral("canceled: no file was written"));
        return interrupted_ ? canceledStatus() : ExitFailure;
    }
    complain(QStringLiteral("the dump failed: ") +
             (result.why.isEmpty() ? QString::fromLatin1(dump_end_name(result.end)) : plainLogLine(result.why)));
    return result.readerMissing() ? ExitNoReader : ExitFailure;
}

void Session::interrupt(int signal)
{
    if (!interrupted_)
        signal_ = signal;
    if (interrupted_) {
        complain(QStringLiteral("already canceling: waiting for the reader's current read to end"));
        return;
    }
    interrupted_ = true;
    if (running_)
        running_->canceled();
    if (active_) {
        complain(QStringLiteral("canceling..."));
        QTimer::singleShot(kGiveUpMs, this, &Session::giveUpIfStuck);
    }
}

void Session::giveUpIfStuck()
{
    if (!active_)
        return; // it ended
    if (!default_device_link().waitingOnReader()) {
        // Not on the reader (a save, say): that ends by itself.
        QTimer::singleShot(kLookAgainMs, this, &Session::giveUpIfStuck);
        return;
    }
    // The call stays with the system, which ends it with the process; nothing was saved, as a
    // dump saves only after its last read.
    complain(dumping_ ? QStringLiteral("the reader does not answer: stopped without waiting for it, no file was written")
                      : QStringLiteral("the reader does not answer: stopped without waiting for it"));
    std::fflush(out_);
    std::fflush(err_);
    ::_exit(canceledStatus());
}

// --- running the workers ---

bool Session::deviceFound()
{
    if (interrupted_) {
        complain(QStringLiteral("canceled"));
        return false;
    }
    // Discovery waits on the reader's files: off this thread, which must stay free for Ctrl-C.
    LinkResult found;
    std::unique_ptr<QThread> thread(QThread::create([&found] { found = default_device_link().find(); }));
    runThread(thread.get());
    if (interrupted_) {
        complain(QStringLiteral("canceled"));
        return false;
    }
    if (found)
        return true;
    // Each cause in its own words: a reader that is not there, one that is there but closed to
    // this user, one that went away.
    const QString why = QString::fromLocal8Bit(found.systemWords().c_str());
    switch (found.problem()) {
    case LinkProblem::NotPermitted:
        complain(QStringLiteral("the reader can not be opened: permission denied (%1)").arg(why));
        break;
    case LinkProblem::NoReader:
        complain(QStringLiteral("no reader found: is it connected and mounted? (--device names its folder)"));
        break;
    case LinkProblem::PulledOut:
        complain(QStringLiteral("the reader was pulled out (%1)").arg(why));
        break;
    case LinkProblem::NotAFile:
        complain(QStringLiteral("no reader found: its identity file V-DRIVER.DMP is not a regular file"));
        break;
    default:
        complain(QStringLiteral("the reader can not be used: ") + QString::fromLocal8Bit(found.text().c_str()));
        break;
    }
    return false;
}

void Session::identify(int code)
{
    found_ = Identification();
    std::unique_ptr<InfoThread> worker(consoleOf(code).makeInfo());
    connectWorker(worker.get());
    worker->useLink(default_device_link());
    connect(worker.get(), &InfoThread::identified, this, [this](const Identification &result) { found_ = result; });
    runToEnd(worker.get());
}

std::optional<int> Session::proposed(Field field) const
{
    const ChosenSetting p = proposed_setting(found_, field);
    return p.source == SettingSource::Default ? std::nullopt : std::optional<int>(p.value);
}

void Session::connectWorker(WorkerThread *worker)
{
    // Every connection is queued (the worker emits on its own thread) and keeps the order of
    // emission, so the lines print as the window would show them.
    connect(worker, &WorkerThread::log, this, &Session::onLog);
    // Without a bar to draw, progress is not even delivered: a queued signal per chunk would
    // wake this thread thousands of times in a large dump for nothing.
    if (progressBar_)
        connect(worker, &WorkerThread::set_progress, this, &Session::onProgress);
}

void Session::runToEnd(WorkerThread *worker)
{
    running_ = worker;
    runThread(worker);
    running_ = nullptr;
    clearBar();
}

void Session::runThread(QThread *thread)
{
    active_ = thread;
    QEventLoop loop;
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    if (auto *worker = qobject_cast<WorkerThread *>(thread))
        worker->start(QThread::NormalPriority); // a worker's own start clears an earlier cancel
    else
        thread->start(QThread::NormalPriority);
    loop.exec();
    thread->wait();
    // Whatever the thread emitted before it ended is queued ahead of `finished`; this hands
    // over anything still waiting, in order.
    QCoreApplication::sendPostedEvents();
    active_ = nullptr;
}

// --- what the workers say ---

void Session::onLog(const QString &text)
{
    line(plainLogLine(text));
}

int Session::identifyStatus() const
{
    const IdentifyFailure f = found_.failure;
    return f == IdentifyFailure::NoReader || f == IdentifyFailure::ReaderBusy ? ExitNoReader : ExitFailure;
}

void Session::onProgress(int ile, int max)
{
    if (!progressBar_)
        return;
    if (max <= 1) { // the end of a dump
        clearBar();
        return;
    }
    if (ile <= 1 || !dumpClock_.isValid()) {
        dumpClock_.restart();
        lastDraw_ = -1;
    }
    const qint64 now = dumpClock_.elapsed();
    if (lastDraw_ >= 0 && now - lastDraw_ < kRedrawMs && ile < max)
        return;
    lastDraw_ = now;
    const QByteArray bar = progressLine(ile, max, now).toUtf8();
    const int pad = qMax(0, barLength_ - bar.size());
    std::fprintf(err_, "\r%s%*s", bar.constData(), pad, "");
    std::fflush(err_);
    barLength_ = bar.size();
}

void Session::clearBar()
{
    if (barLength_ <= 0)
        return;
    std::fprintf(err_, "\r%*s\r", barLength_, "");
    std::fflush(err_);
    barLength_ = 0;
}

void Session::printProposal(int code)
{
    QStringList lines;
    bool any = false;
    for (Field field : shownFields) {
        if (optionsOf(code, field).empty())
            continue; // a field this console does not use
        const std::optional<int> value = proposed(field);
        if (value) {
            any = true;
            lines << QStringLiteral("  ") + fieldName(field) + QStringLiteral(": ") + settingText(code, field, *value);
        } else if (field == RomSizeField) {
            lines << QStringLiteral("  ROM size: not detected (a dump needs --rom-size)");
        } else if (field == MmcField && consoleOf(code).dumpTakesMmcType) {
            lines << QStringLiteral("  MMC type: not detected");
        }
    }
    if (!any) {
        line(QStringLiteral("Proposed settings: none (the cartridge was not identified)"));
        return;
    }
    line(QStringLiteral("Proposed settings:"));
    for (const QString &l : lines)
        line(l);
    // What speaks for each size identify considered.
    if (!found_.sizeCandidates.isEmpty())
        line(QStringLiteral("ROM size evidence:"));
    for (const SizeCandidate &c : found_.sizeCandidates)
        line(QStringLiteral("  %1 (%2): %3")
                 .arg(size_text(c.size), QLatin1String(setting_source_name(c.source)),
                      c.plainEvidence.isEmpty() ? QStringLiteral("no evidence given") : visible_text(c.plainEvidence)));
}

void Session::line(const QString &text)
{
    clearBar();
    if (outLost_)
        return;
    const QByteArray bytes = text.toUtf8() + '\n';
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out_) != std::size_t(bytes.size()) ||
        std::fflush(out_) != 0) {
        // Closed (`| head`) or full: the run goes on, and says once that its lines go nowhere.
        const int error = errno;
        outLost_ = true;
        complain(QStringLiteral("standard output can not be written (%1): the run goes on without showing its lines")
                     .arg(QString::fromLocal8Bit(std::strerror(error ? error : EIO))));
    }
}

void Session::complain(const QString &text)
{
    clearBar();
    std::fprintf(err_, "carvex-cli: %s\n", text.toUtf8().constData());
    std::fflush(err_);
}
