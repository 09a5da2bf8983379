// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabgui.h"

#include "console.h"
#include "datdialog.h"
#include "datnames.h"
#include "dialogs.h"
#include "dumpname.h"
#include "device/link.h"
#include "drivers/consoles.h"
#include "drivers/rate.h"
#include "drivers/frame.h"
#include "drivers/worker.h"
#include "preferences.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QDate>
#include <QDeadlineTimer>
#include <QUrl>
#include <QFileInfo>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

TabGui::SaveDialog TabGui::saveDialog;
std::function<bool()> TabGui::findReader;

namespace {

constexpr int kCloseWaitMs = 1000;
constexpr int kPromptLookupMs = 250; // a reader that answers at all answers within this

const QString plainFormat = QStringLiteral("%p%");
constexpr int kFileNameLength = 64; // characters of the cartridge's name kept in a file name

QString titleOf(int code)
{
    const ConsoleDescriptor *console = console_by_code(code);
    return console ? QString::fromUtf8(console->title) : QString::number(code);
}

} // namespace

TabGui::TabGui(QWidget *parent) : QWidget(parent)
{
    clock = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };

    settings = new Settings(this);

    buttonColumn = new QVBoxLayout;
    topRow = new QHBoxLayout;
    bottomRow = new QHBoxLayout;
    pageLayout = new QVBoxLayout;
    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Enter never presses a button by accident: only a click, Space or the mnemonic do.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    infoButton = button(tr("&Info"), "infoButton");
    dumpButton = button(tr("&Dump"), "dumpButton");
    flashButton = button(tr("&Flash"), "flashButton");
    readSramButton = button(tr("&Read SRAM"), "readSramButton");
    writeSramButton = button(tr("&Write SRAM"), "writeSramButton");
    console = new Console(this);
    progressBar = new QProgressBar(this);
    cancelButton = button(tr("&Cancel"), "cancelButton");
    QPushButton *datsButton = button(tr("DAT &Lists..."), "datsButton");
    datsButton->setToolTip(tr("Shows the DAT files (reference lists of known dumps) that every dump is verified "
                              "against, and adds or removes them."));
    connect(datsButton, &QPushButton::clicked, this, [this] { DatDialog(this).exec(); });

    infoButton->setToolTip(tr("Reads the reader's details, identifies the cartridge and fills in the settings it "
                              "can detect."));
    dumpButton->setToolTip(tr("Reads the whole ROM with the settings as they stand, checks it and saves it to a "
                              "file you choose."));
    // The reader has no command for flash writing or save memory: the buttons stay where they
    // belong, disabled, and say why.
    flashButton->setToolTip(tr("The reader cannot write flash cartridges."));
    readSramButton->setToolTip(tr("The reader cannot read a cartridge's save memory."));
    writeSramButton->setToolTip(tr("The reader cannot write a cartridge's save memory."));
    for (QPushButton *b : {flashButton, readSramButton, writeSramButton})
        b->setEnabled(false);

    buttonColumn->addSpacing(20);
    for (QPushButton *b : {infoButton, dumpButton, flashButton, readSramButton, writeSramButton})
        buttonColumn->addWidget(b);
    buttonColumn->addStretch(1);
    buttonColumn->addWidget(datsButton);
    topRow->addWidget(settings);
    topRow->addLayout(buttonColumn);
    bottomRow->addWidget(progressBar);
    bottomRow->addWidget(cancelButton);
    pageLayout->addLayout(topRow);
    pageLayout->addWidget(console, 1); // the log takes the height the window gains
    pageLayout->addLayout(bottomRow);
    setLayout(pageLayout);

    setBar(0, 1, plainFormat);
    enterIdle();
    consoleCode = consoles().front().code;

    auto *datNames = new DatNameOffers(console, this); // a dump that a DAT verifies offers its name there
    for (const ConsoleDescriptor &c : consoles()) {
        workers.push_back({c.code, c.makeInfo(), c.makeDump()});
        wire(workers.back().info);
        wire(workers.back().dump);
        datNames->follow(workers.back().dump);
    }
    connect(cancelButton, &QPushButton::clicked, this, &TabGui::cancelPressed);
    connect(console, &Console::linkActivated, this, [this](const QString &target) {
        const QUrl url(target);
        if (url.isLocalFile())
            emit showFile(url.toLocalFile());
    });

    connect(infoButton, &QPushButton::clicked, this, &TabGui::push_info);
    connect(dumpButton, &QPushButton::clicked, this, &TabGui::push_read_rom);
    connect(readSramButton, &QPushButton::clicked, this, &TabGui::push_read_ram);
    connect(flashButton, &QPushButton::clicked, this, &TabGui::push_write_flash);
    connect(writeSramButton, &QPushButton::clicked, this, &TabGui::push_write_ram);

    info(tr("Please select a console"));
    info(tr("Default is MD\r\n"));
}

void TabGui::wire(WorkerThread *worker)
{
    connect(worker, &WorkerThread::set_progress, this, &TabGui::setProgress);
    connect(worker, &WorkerThread::error, this, &TabGui::print_error);
    connect(worker, &WorkerThread::log, this, &TabGui::info);
    connect(worker, &QThread::finished, this, &TabGui::workerFinished);
    connect(cancelButton, &QPushButton::clicked, worker, &WorkerThread::canceled);
    // An identify run hands over what it found once, from its own thread; it is taken here, on
    // the GUI thread, after the run's log lines (queued, in order).
    const int code = worker->console().code;
    if (auto *info = qobject_cast<InfoThread *>(worker))
        connect(info, &InfoThread::identified, this,
                [this, code](const Identification &found) { identified(code, found); });
    if (auto *dump = qobject_cast<DumpThread *>(worker))
        connect(dump, &DumpThread::shorter_than_claimed, this, [this, code](const SizeClaim &claim) {
            if (operation == Operation::Dump && code == consoleCode)
                longerClaim = claim;
        });
}

TabGui::~TabGui()
{
    std::vector<WorkerThread *> all;
    for (const Workers &w : workers)
        all.insert(all.end(), {w.info, w.dump});
    for (WorkerThread *worker : all)
        worker->canceled();
    // From here on no signal of a worker reaches this page or its settings.
    for (WorkerThread *worker : all) {
        disconnect(worker, nullptr, this, nullptr);
        disconnect(worker, nullptr, settings, nullptr);
    }
    // Wait while each worker is still whole: a run that is only just starting must find its
    // own run(), which the base destructor's wait would no longer offer it. A reader that does
    // not answer (a read the kernel never returns from) must not keep the program alive: after
    // a second, the program says so and ends, leaving the stuck read to the kernel.
    QDeadlineTimer deadline(kCloseWaitMs);
    bool stuck = false;
    for (WorkerThread *worker : all)
        stuck = !worker->wait(deadline) || stuck;
    stuck = stuck || lookingNow->load();
    if (stuck && default_device_link().waitingOnReader()) {
        default_device_link().cancel();
        QDeadlineTimer last(kCloseWaitMs / 4);
        bool still = false;
        for (WorkerThread *worker : all)
            still = !worker->wait(last) || still;
        still = still || lookingNow->load();
        if (still && default_device_link().waitingOnReader()) {
            std::fputs("carvex: the reader does not answer: the window closed without waiting for it\n", stderr);
            std::fflush(nullptr);
            ::_exit(1);
        }
    }
    for (WorkerThread *worker : all) {
        worker->wait();
        delete worker;
    }
}

InfoThread *TabGui::infoWorker(int code) const
{
    for (const Workers &w : workers)
        if (w.code == code)
            return w.info;
    return nullptr;
}

DumpThread *TabGui::dumpWorker(int code) const
{
    for (const Workers &w : workers)
        if (w.code == code)
            return w.dump;
    return nullptr;
}

bool TabGui::busy() const
{
    for (const Workers &w : workers)
        if (w.info->isRunning() || w.dump->isRunning())
            return true;
    return false;
}

void TabGui::cancel()
{
    for (const Workers &w : workers) {
        w.info->canceled();
        w.dump->canceled();
    }
    cancelPressed();
}

void TabGui::setConsole(int code)
{
    if (console_by_code(code))
        info(tr("Select : ") + titleOf(code));
    settings->setConsole(code);
    consoleCode = code;
}

void TabGui::identified(int code, const Identification &found)
{
    if (operation == Operation::Identify && canceled)
        return; // the user canceled the run: its findings are not wanted
    if (found.failure == IdentifyFailure::NoReader) // the run said that no reader was found
        info(tr("A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount "
                "when the program is started."));
    if (found.failure == IdentifyFailure::Canceled)
        return;
    identifications[code] = found;
    // What speaks for each size the run considered.
    if (found.usable())
        for (const SizeCandidate &c : found.sizeCandidates)
            info(tr("ROM size %1, from the %2: %3")
                     .arg(size_text(c.size), sourceWord(c.source),
                          c.evidence.isEmpty() ? tr("no evidence given") : visible_text(c.evidence)));
    // What the cartridge says fills the settings; a value the user chose stays, whether Info or
    // Dump started the run.
    for (const QString &line : settings->apply(code, found))
        info(line);
}

QString TabGui::sourceWord(SettingSource source)
{
    switch (source) {
    case SettingSource::Database: return tr("cartridge database");
    case SettingSource::Header: return tr("header");
    case SettingSource::Probe: return tr("probe");
    case SettingSource::Hand: return tr("settings");
    case SettingSource::Default: break;
    }
    return tr("default");
}

void TabGui::setBar(int value, int max, const QString &format)
{
    progressBar->setMinimum(0);
    progressBar->setMaximum(max);
    progressBar->setValue(value);
    progressBar->setFormat(format);
}

void TabGui::setProgress(int ile, int max)
{
    // A dump ends with 1 of 1 whatever happened; the bar then shows how far it came.
    if (operation == Operation::Dump && !(ile == 1 && max == 1)) {
        lastDone = ile;
        lastTotal = max;
    }
    setBar(ile, max, progressFormat(ile, max));
}

// During a dump: the percentage; once a second of it has passed, also the speed and the time
// left. Otherwise the percentage alone.
QString TabGui::progressFormat(int ile, int max) const
{
    if (operation != Operation::Dump)
        return plainFormat;
    if (canceled)
        return tr("Canceling...");
    QString format = plainFormat;
    if (max > 1 && ile > 0) {
        const TransferRate rate = transfer_rate(ile, max, clock() - dumpStarted);
        if (rate.known)
            format += QStringLiteral(" - ") +
                      tr("%1 KiB/s, %2 left").arg(rate.bytesPerSecond / 1024).arg(clock_text(rate.secondsLeft));
    }
    return tr("Dumping %1").arg(format);
}

void TabGui::info(QString text) { console->appendLog(text); }

void TabGui::print_error(int err)
{
    if (err == 0)
        info(tr(">Operation failure."));
    else if (err == 1)
        info(tr(">Success!"));
    const bool dump = operation == Operation::Dump;
    const QString saved = dump && dumpWorker(consoleCode) ? dumpWorker(consoleCode)->fileName : QString();
    // The image's name opens its folder.
    if (dump && err == 1 && !saved.isEmpty())
        console->appendLink(tr("Saved as "), QDir::toNativeSeparators(saved), QUrl::fromLocalFile(saved).toString(QUrl::FullyEncoded));
    info(Console::separator);
    if (operation == Operation::Dump)
        showDumpResult(err);
    else
        setBar(0, 1, plainFormat);
    resultShown = true;
    const qint64 took = clock() - dumpStarted;
    // The run ends right after its result; a thread that is still ending ends the busy state
    // when it has (workerFinished), so that the next operation never finds it running.
    if (!busy())
        enterIdle();
    if (dump)
        emit dumpEnded(err == 1, saved, took);
    if (dump && !busy())
        offerLongerDumpLater();
}

void TabGui::offerLongerDumpLater()
{
    // Queued behind the run's own end (already posted once the thread no longer runs), so that a
    // dump the answer starts never meets the end of the one before it.
    if (longerClaim.size)
        QMetaObject::invokeMethod(this, [this] { offerLongerDump(); }, Qt::QueuedConnection);
}

void TabGui::offerLongerDump()
{
    const SizeClaim claim = longerClaim;
    longerClaim = {SizeSource::Default, 0};
    if (!claim.size || dumpSizeByHand || busy() || operation != Operation::None)
        return;
    const QString said = claim.source == SizeSource::Header ? tr("The cartridge's header says it holds %1.")
                         : claim.source == SizeSource::ReferenceList
                             ? tr("The reference list of known good dumps says this cartridge holds %1.")
                             : tr("The cartridge database says this cartridge holds %1.");
    const QString question = said.arg(size_text(claim.size)) + QLatin1Char('\n') +
                             tr("The cartridge may hold more than was read. Dump it again at %1?").arg(size_text(claim.size));
    if (!dialogs().ask(this, tr("Dump again at the larger size?"), question))
        return; // nothing changes
    Identification larger;
    larger.console = ConsoleCode(consoleCode);
    larger.proposals.append({RomSizeField, int(claim.size),
                             claim.source == SizeSource::Header ? SettingSource::Header : SettingSource::Database});
    settings->apply(consoleCode, larger);
    info(tr("The cartridge is dumped again at %1.").arg(size_text(claim.size)));
    startDump(consoleCode);
}

void TabGui::showDumpResult(int err)
{
    if (err == 1) {
        if (!dumpFolder.isEmpty())
            preferences::setLastFolder(dumpFolder);
        dumpFolder.clear();
        const qint64 ms = clock() - dumpStarted;
        QString text = plainFormat + QStringLiteral(" - ") + tr("%1 elapsed").arg(clock_text(ms / 1000));
        if (ms > 0 && lastTotal > 0)
            text += tr(", %1 KiB/s on average").arg(qint64(lastTotal) * 1000 / ms / 1024);
        setBar(1, 1, text);
        return;
    }
    const int total = lastTotal > 0 ? lastTotal : 1;
    setBar(qBound(0, lastDone, total), total, canceled ? tr("Canceled at %p%") : tr("Failed at %p%"));
}

void TabGui::workerFinished()
{
    if (operation == Operation::None || busy())
        return;
    if (operation == Operation::Dump) {
        if (!resultShown) {
            print_error(0); // a dump run always reports its result; never stay busy without one
        } else {
            enterIdle();
            offerLongerDumpLater();
        }
        return;
    }
    const bool thenDump = dumpAfterIdentify && !canceled;
    dumpAfterIdentify = false;
    const int code = consoleCode;
    if (canceled)
        info(tr("Info canceled: the settings are left as they are."));
    setBar(0, 1, canceled ? tr("Canceled") : plainFormat);
    enterIdle();
    if (!thenDump)
        return;
    // Dump asked for this identify: the dump follows when it found what a dump needs.
    const auto found = identifications.constFind(code);
    const bool usable = found != identifications.constEnd() && found->usable(); // else the run said why
    if (usable && settings->origin[RomSizeField] == SettingSource::Default)
        info(tr("The ROM size was not detected: choose it in the settings and press Dump again."));
    if (!usable || settings->origin[RomSizeField] == SettingSource::Default) {
        info(tr(">Operation failure."));
        info(Console::separator);
        return;
    }
    startDump(code);
}

void TabGui::cancelPressed()
{
    if (operation == Operation::Looking) { // the lookup's answer, when it comes, is dropped
        enterIdle();
        setBar(0, 1, tr("Canceled"));
        return;
    }
    if (operation == Operation::None || canceled || resultShown)
        return; // nothing runs, or its result already shows
    canceled = true;
    progressBar->setFormat(tr("Canceling..."));
}

void TabGui::enterBusy(Operation op)
{
    operation = op;
    canceled = false;
    resultShown = false;
    lastDone = lastTotal = 0;
    infoButton->setEnabled(false);
    dumpButton->setEnabled(false);
    settings->setEnabled(false);
    cancelButton->setEnabled(true);
    setBar(0, 1, op == Operation::Identify  ? tr("Identifying the cartridge...")
                 : op == Operation::Looking ? tr("Looking for the reader...")
                                            : tr("Dumping %1").arg(plainFormat));
    emit busyChanged(true);
}

void TabGui::enterIdle()
{
    operation = Operation::None;
    infoButton->setEnabled(true);
    dumpButton->setEnabled(true);
    settings->setEnabled(true);
    cancelButton->setEnabled(false);
    emit busyChanged(false);
}

void TabGui::lookForReader(std::function<void(const LinkResult &)> then)
{
    if (findReader)
        return then(findReader() ? LinkResult::done(0) : LinkResult::failed(LinkError::Absent));
    // The search runs on a thread of its own. A reader that answers does so at once, and the
    // operation goes on straight away; one that does not answer leaves the window live, showing
    // that it looks, with Cancel to give up.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false, late = false;
        LinkResult found;
    };
    auto lookup = std::make_shared<Lookup>();
    const int number = ++lookups;
    QPointer<TabGui> self(this);
    std::shared_ptr<std::atomic<bool>> looking = lookingNow;
    looking->store(true);
    std::thread([lookup, self, number, then, looking] {
        // Found, and free: a reader that another operation holds is busy before any file is asked.
        LinkResult found = default_device_link().find();
        if (found) {
            const ReaderHold hold = default_device_link().reserve();
            if (!hold.held())
                found = hold.result().ok() ? LinkResult::failed(LinkError::Busy) : hold.result();
        }
        looking->store(false);
        std::unique_lock<std::mutex> lock(lookup->mutex);
        lookup->answered = true;
        lookup->found = found;
        lookup->done.notify_all();
        if (!lookup->late)
            return; // the window took the answer while it waited
        lock.unlock();
        QMetaObject::invokeMethod(
            qApp,
            [self, number, then, found] {
                if (!self || self->lookups != number || self->operation != Operation::Looking)
                    return; // the page is gone, or Cancel was pressed
                self->enterIdle();
                then(found);
            },
            Qt::QueuedConnection);
    }).detach();

    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (lookup->done.wait_for(lock, std::chrono::milliseconds(kPromptLookupMs), [&] { return lookup->answered; })) {
        const LinkResult found = lookup->found;
        lock.unlock();
        return then(found);
    }
    lookup->late = true;
    lock.unlock();
    enterBusy(Operation::Looking);
}

void TabGui::readerUnusable(int code, const LinkResult &why)
{
    if (DumpThread *worker = dumpWorker(code))
        info(worker->readerProblem(why));
}

void TabGui::noReader()
{
    info(tr("No reader found: connect the Carvex reader and check that its drive is mounted."));
    info(tr("A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount "
            "when the program is started."));
}

void TabGui::push_info()
{
    if (busy() || operation != Operation::None)
        return; // the reader serves one operation at a time
    startIdentify(consoleCode, false);
}

void TabGui::startIdentify(int code, bool thenDump)
{
    InfoThread *worker = infoWorker(code);
    if (!worker)
        return;
    identifications.remove(code); // a new run names the cartridge afresh
    dumpAfterIdentify = thenDump;
    worker->owner = this;
    enterBusy(Operation::Identify);
    worker->start(QThread::NormalPriority);
}

bool TabGui::needsIdentify(int code) const
{
    const ConsoleDescriptor *console = console_by_code(code);
    if (!console || code != settings->consoleCode)
        return false;
    if (settings->origin[RomSizeField] == SettingSource::Default)
        return true;
    return console->dumpTakesMmcType && !console->options(MmcField).empty() &&
           settings->origin[MmcField] == SettingSource::Default;
}

QString TabGui::proposedFileName(const QString &cartridgeName, const QString &extension)
{
    static const QString separators = QStringLiteral("/\\:*?\"<>|");
    QString name;
    bool meaningful = false;
    for (const uint c : cartridgeName.toUcs4()) {
        if (QChar::isSpace(c)) {
            if (!name.endsWith(QLatin1Char(' ')))
                name += QLatin1Char(' ');
        } else if (c < 0x80 && separators.contains(QChar(c))) {
            name += QLatin1Char('_');
        } else if (QChar::isPrint(c) && c != 0xFFFD) { // no control characters, no undecodable bytes
            name += QString::fromUcs4(&c, 1);
            meaningful = meaningful || QChar::isLetterOrNumber(c);
        }
    }
    // No hidden file, nothing a file system trims away, and a length every file system takes.
    auto trim = [&name] {
        int from = 0, to = name.size();
        while (from < to && (name[from] == QLatin1Char('.') || name[from] == QLatin1Char(' ')))
            ++from;
        while (to > from && (name[to - 1] == QLatin1Char('.') || name[to - 1] == QLatin1Char(' ')))
            --to;
        name = name.mid(from, to - from);
    };
    trim();
    const QVector<uint> kept = name.toUcs4();
    if (kept.size() > kFileNameLength)
        name = QString::fromUcs4(kept.constData(), kFileNameLength);
    trim();
    if (!meaningful || name.isEmpty())
        return QString();
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

QString TabGui::dumpExtension(int code) const
{
    const QString named = identifications.value(code).extension;
    if (!named.isEmpty())
        return named;
    const ConsoleDescriptor *console = console_by_code(code);
    return console ? QString::fromUtf8(console->extension) : QString();
}

QString TabGui::saveDialogStart(int code) const
{
    QString folder = preferences::lastFolder();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return QDir(folder).filePath(
        dumpFileName(code, identifications.value(code).name, dumpExtension(code), QDate::currentDate()));
}

QString TabGui::askForFile(const QString &caption, const QString &start, const QString &filter,
                           const QString &extension)
{
    if (saveDialog)
        return saveDialog(this, caption, start, filter);
    return dialogs().saveFile(this, caption, start, filter, extension);
}

void TabGui::push_read_rom()
{
    if (busy() || operation != Operation::None)
        return; // the reader serves one operation at a time
    const int code = consoleCode;
    if (!dumpWorker(code) || !console_by_code(code))
        return;
    // No file is asked for a dump that cannot run.
    lookForReader([this, code](const LinkResult &found) {
        if (found && consoleCode == code && needsIdentify(code)) {
            // Nothing says what the cartridge is yet: identify it first, as the command line does.
            info(tr("The settings hold their first entries: the cartridge is identified before the dump."));
            return startIdentify(code, true);
        }
        if (found)
            return startDump(code);
        if (found.kind == LinkError::Absent && (found.error == 0 || found.error == ENOENT || found.error == ENOTDIR))
            noReader();
        else
            readerUnusable(code, found);
        info(tr(">Operation failure."));
        info(Console::separator);
        setBar(0, 1, tr("No reader"));
    });
}

void TabGui::startDump(int code)
{
    DumpThread *worker = dumpWorker(code);
    const ConsoleDescriptor *console = console_by_code(code);
    if (!worker || !console || consoleCode != code)
        return;
    const QString name =
        askForFile(tr("Read ROM to..."), saveDialogStart(code), dumpFilters(code), dumpExtension(code));
    // The dialog runs an event loop: whatever started or changed meanwhile wins over this press.
    if (name.isEmpty() || busy() || operation != Operation::None || consoleCode != code)
        return;

    // Kept as the last folder only once the image is saved there.
    dumpFolder = QFileInfo(name).absolutePath();
    runDump(code, name);
}

void TabGui::runDump(int code, const QString &name)
{
    DumpThread *worker = dumpWorker(code);
    const ConsoleDescriptor *console = console_by_code(code);
    worker->fileName = name;
    worker->romSize = settings->romSize;
    if (auto *mapped = qobject_cast<MappedDumpThread *>(worker); mapped && console->dumpTakesMmcType)
        mapped->mapper = settings->mapper();
    worker->verifyReads = settings->readTwice->isChecked();
    worker->report = settings->saveReport->isChecked() ? ReportFormat::Text : ReportFormat::None;
    for (int f = 0; f < FieldCount; ++f)
        worker->origin[f] = settings->origin[f];
    worker->listedCartridge = identifications.value(code).listed;
    worker->claimSizes(identifications.value(code));
    longerClaim = {SizeSource::Default, 0};
    dumpSizeByHand = settings->origin[RomSizeField] == SettingSource::Hand;
    enterBusy(Operation::Dump);
    dumpStarted = clock();
    worker->start(QThread::NormalPriority);
    // Its lines are queued behind this one.
    info(tr("Reading data from ROM to file:") + QLatin1Char('\n') + visible_text(name));
}

// The reader has no command for these: their buttons stay disabled.
void TabGui::push_read_ram() {}
void TabGui::push_write_flash() {}
void TabGui::push_write_ram() {}
