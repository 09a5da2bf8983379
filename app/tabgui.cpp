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
#include <QFile>
#include <QPointer>
#include <QDate>
#include <QTime>
#include <QTimer>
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
bool TabGui::identifyBeforeDump = true;

namespace {

constexpr int kCloseWaitMs = 1000;
constexpr int kPromptLookupMs = 250; // a reader that answers at all answers within this
constexpr int kBusyBarAfterMs = 700;  // an identify that takes longer shows a busy bar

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
    if (qobject_cast<InfoThread *>(worker))
        connect(worker, &WorkerThread::log, this, &TabGui::identifyLine);
    else
        connect(worker, &WorkerThread::log, this, &TabGui::info);
    connect(worker, &QThread::finished, this, &TabGui::workerFinished);
    connect(cancelButton, &QPushButton::clicked, worker, &WorkerThread::canceled);
    // An identify run hands over what it found once, from its own thread; it is taken here, on
    // the GUI thread, after the run's log lines (queued, in order).
    const int code = worker->console().code;
    if (auto *info = qobject_cast<InfoThread *>(worker))
        connect(info, &InfoThread::identified, this,
                [this, code](const Identification &found) { identified(code, found); });
    if (auto *dump = qobject_cast<DumpThread *>(worker)) {
        // How the dump ended, before its error(): the result line, the link and the offer of a
        // longer dump are made from it.
        connect(dump, &DumpThread::dumped, this, [this, code](const DumpResult &result) {
            if (operation != Operation::Dump || code != consoleCode)
                return;
            lastDump = result;
            longerClaim = result.longer;
        });
        // A second read counts from its start again: the bar says which read it counts.
        connect(dump, &DumpThread::read_phase, this, [this](int phase) {
            if (operation != Operation::Dump)
                return;
            secondRead = phase == DumpThread::SecondRead;
            setBar(0, 1, progressFormat(0, 1));
        });
    }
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

void TabGui::identifyLine(const QString &text)
{
    if (holdLines)
        heldLines << text;
    else
        info(text);
}

void TabGui::releaseHeldLines()
{
    holdLines = false;
    const QStringList lines = heldLines;
    heldLines.clear();
    for (const QString &line : lines)
        info(line);
}

QString TabGui::cartridgeTitle(const Identification &found)
{
    return found.name.isEmpty() ? tr("(a cartridge without a name)") : visible_text(found.name);
}

void TabGui::identified(int code, const Identification &found)
{
    const bool forDump = dumpAfterIdentify;
    if (operation == Operation::Identify && canceled)
        return releaseHeldLines(); // the user canceled the run: its findings are not wanted
    lastRun = found;
    if (found.failure == IdentifyFailure::NoReader) { // the run said that no reader was found
        releaseHeldLines();
        info(tr("A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount "
                "when the program is started."));
    }
    if (found.failure == IdentifyFailure::Canceled || !found.usable())
        return releaseHeldLines();

    // Which cartridge is in the slot: the one the settings were found on, another, or one that
    // read nothing to tell it by (no cartridge answered, two reads differed).
    const auto before = identifications.constFind(code);
    const bool known = before != identifications.constEnd() && !before->fingerprint.isEmpty();
    const bool told = !found.fingerprint.isEmpty();
    const bool same = known && told && found.fingerprint == before->fingerprint;
    const bool another = known && told && !same;
    if (forDump && same) {
        // Its lines were all said when it was identified: the settings stand as they are.
        heldLines.clear();
        holdLines = false;
        info(tr("The cartridge in the slot is still %1: the settings stand.").arg(cartridgeTitle(*before)));
        return;
    }
    if (another)
        info(tr("Another cartridge is in the slot: %1").arg(cartridgeTitle(found)));
    releaseHeldLines();
    if (forDump && known && !told && found.failure != IdentifyFailure::NoCartridge) {
        // Two reads differed before the cartridge could be told apart: a dump with settings found
        // on another cartridge could be wrong.
        slotUnsure = true;
        return info(tr("The cartridge in the slot can not be told from %1, whose settings these are: nothing "
                       "was read. Clean the contacts and press Dump again.")
                        .arg(cartridgeTitle(*before)));
    }
    if (found.failure == IdentifyFailure::NoCartridge)
        return; // nothing to take: the settings stay with the cartridge they were found on
    // Every value identifying found follows the new cartridge; what was picked by hand for the
    // one before goes, each with a line.
    if (another)
        for (const QString &line : settings->forget(code))
            info(line);
    if (told || !known)
        identifications[code] = found;
    // What speaks for each size the run considered.
    for (const SizeCandidate &c : found.sizeCandidates) {
        // An evidence that names its source itself ("probe: ...") is not told the source twice.
        QString evidence = c.evidence.isEmpty() ? tr("no evidence given") : visible_text(c.evidence);
        const QString word = sourceWord(c.source);
        if (evidence.startsWith(word + QLatin1String(": ")))
            evidence = evidence.mid(word.size() + 2);
        info(tr("ROM size %1, from the %2: %3").arg(size_text(c.size), word, evidence));
    }
    // What the cartridge says fills the settings; a value the user chose for this cartridge
    // stays, whether Info or Dump started the run.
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
    if (secondRead && !canceled)
        return tr("Second read %1").arg(plainFormat); // the dump's own speed is the first read's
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
        info(canceled ? tr(">Canceled.") : tr(">Operation failure."));
    if (err == 0 && !canceled)
        emit readerChanged(); // the reader may be gone or held: the status line looks again
    else if (err == 1)
        info(tr(">Success!"));
    else if (err == 2) // saved, but not called good
        info(tr(">Saved, but the ROM size is in doubt: see above."));
    const bool dump = operation == Operation::Dump;
    const QString saved = dump && lastDump.saved() ? QFile::decodeName(lastDump.imagePath) : QString();
    // The image's name opens its folder.
    if (dump && (err == 1 || err == 2) && !saved.isEmpty())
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
    beginDump(consoleCode);
}

void TabGui::showDumpResult(int err)
{
    if (err == 1 || err == 2) {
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
    const bool forDump = dumpAfterIdentify;
    const bool thenDump = forDump && !canceled && !slotUnsure;
    slotUnsure = false;
    dumpAfterIdentify = false;
    releaseHeldLines();
    const int code = consoleCode;
    if (canceled) {
        info(forDump ? tr("Dump canceled while the cartridge was identified: nothing was read.")
                     : tr("Info canceled: the settings are left as they are."));
        setBar(0, 1, tr("Canceled"));
        enterIdle();
        return endOperation(true);
    }
    const IdentifyFailure failure = lastRun.failure;
    if (!lastRun.usable()) // absent, busy, pulled out: the status line looks again
        emit readerChanged();
    setBar(0, 1, failure == IdentifyFailure::NoReader     ? tr("No reader")
                 : failure == IdentifyFailure::ReaderBusy ? tr("Reader busy")
                                                          : plainFormat);
    enterIdle();
    if (!forDump)
        return info(Console::separator);
    if (!thenDump)
        return endOperation(false); // the run said why
    // Dump asked for this identify: the dump follows when it found what a dump needs. Where no
    // cartridge answers, the run said so, and nothing is advised about sizes; a size picked by
    // hand still dumps (a reader whose firmware identifies nothing can).
    const bool usable = lastRun.usable(); // else the run said why
    const bool answered = failure != IdentifyFailure::NoCartridge;
    const SettingSource size = settings->origin[RomSizeField];
    if (usable && answered && size == SettingSource::Default)
        info(tr("The ROM size was not detected: choose it in the settings and press Dump again."));
    if (!usable || size == SettingSource::Default || (!answered && size != SettingSource::Hand))
        return endOperation(false);
    startDump(code);
}

void TabGui::endOperation(bool canceledByUser)
{
    info(canceledByUser ? tr(">Canceled.") : tr(">Operation failure."));
    info(Console::separator);
}

void TabGui::cancelPressed()
{
    if (operation == Operation::Looking) { // the lookup's answer, when it comes, is dropped
        enterIdle();
        setBar(0, 1, tr("Canceled"));
        return endOperation(true);
    }
    if (operation == Operation::None || canceled || resultShown)
        return; // nothing runs, or its result already shows
    canceled = true;
    if (operation == Operation::Identify)
        setBar(0, 1, tr("Canceling...")); // from a busy bar too
    else
        progressBar->setFormat(tr("Canceling..."));
}

void TabGui::enterBusy(Operation op)
{
    operation = op;
    canceled = false;
    resultShown = false;
    secondRead = false;
    lastDone = lastTotal = 0;
    infoButton->setEnabled(false);
    dumpButton->setEnabled(false);
    settings->setEnabled(false);
    cancelButton->setEnabled(true);
    setBar(0, 1, op == Operation::Identify  ? tr("Identifying the cartridge...")
                 : op == Operation::Looking ? tr("Looking for the reader...")
                                            : tr("Dumping %1").arg(plainFormat));
    // Identifying takes many small reads whose number is known only as they go: on a slow
    // reader the bar turns into a busy bar, so that it still shows that something runs.
    if (op == Operation::Identify) {
        const int run = ++busyRuns;
        QTimer::singleShot(kBusyBarAfterMs, this, [this, run] {
            if (operation == Operation::Identify && busyRuns == run && !canceled)
                progressBar->setRange(0, 0);
        });
    }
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

void TabGui::operationHeader(const QString &what)
{
    info(tr("=== %1: %2, %3 ===").arg(what, titleOf(consoleCode), QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void TabGui::push_info()
{
    if (busy() || operation != Operation::None)
        return; // the reader serves one operation at a time
    operationHeader(tr("Info"));
    startIdentify(consoleCode, false);
}

void TabGui::startIdentify(int code, bool thenDump)
{
    InfoThread *worker = infoWorker(code);
    if (!worker)
        return;
    dumpAfterIdentify = thenDump;
    lastRun = Identification(); // until the run hands over its own
    lastRun.failure = IdentifyFailure::ReadFailed;
    // A dump's identify says its lines once it knows whether the cartridge is the one before.
    holdLines = thenDump;
    heldLines.clear();
    worker->owner = this;
    enterBusy(Operation::Identify);
    worker->start(QThread::NormalPriority);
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
    // A name that is taken gets " (2)", " (3)", ...: the replace question is for a name typed.
    return QDir(folder).filePath(free_file_name(
        folder, dumpFileName(code, identifications.value(code).name, dumpExtension(code), QDate::currentDate())));
}

QString TabGui::askForFile(const QString &caption, const QString &start, const QString &filter,
                           const QString &extension)
{
    if (saveDialog)
        return saveDialog(this, caption, start, filter);
    return dialogs().saveFile(this, caption, start, filter, extension);
}

QString TabGui::readerWord(const LinkResult &why)
{
    switch (why.problem()) {
    case LinkProblem::Busy: return tr("Reader busy");
    case LinkProblem::NoReader: return tr("No reader");
    case LinkProblem::PulledOut: return tr("Reader gone");
    case LinkProblem::NotPermitted: return tr("Reader not permitted");
    default: break;
    }
    return tr("Reader unusable");
}

void TabGui::push_read_rom()
{
    if (busy() || operation != Operation::None)
        return; // the reader serves one operation at a time
    const int code = consoleCode;
    if (!dumpWorker(code) || !console_by_code(code))
        return;
    beginDump(code);
}

void TabGui::beginDump(int code)
{
    operationHeader(tr("Dump"));
    // No file is asked for a dump that cannot run.
    lookForReader([this, code](const LinkResult &found) {
        if (found && consoleCode == code && identifyBeforeDump) {
            // The cartridge in the slot may not be the one the settings were found on: it is
            // identified first, every time, as the command line does.
            return startIdentify(code, true);
        }
        if (found)
            return startDump(code);
        if (found.noReader())
            noReader();
        else
            readerUnusable(code, found);
        endOperation(false);
        setBar(0, 1, readerWord(found));
        emit readerChanged();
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
    if (busy() || operation != Operation::None || consoleCode != code)
        return;
    if (name.isEmpty()) {
        info(tr("No file was chosen: nothing was read."));
        return endOperation(true);
    }

    // Kept as the last folder only once the image is saved there.
    dumpFolder = QFileInfo(name).absolutePath();
    runDump(code, name);
}

void TabGui::runDump(int code, const QString &name)
{
    DumpThread *worker = dumpWorker(code);
    DumpRequest how;
    how.fileName = name;
    how.verifyReads = settings->readTwice->isChecked();
    how.singleRead = settings->singleRead->isChecked();
    how.report = settings->saveReport->isChecked() ? ReportFormat::Text : ReportFormat::None;
    worker->take(dump_request(how, ConsoleCode(code), identifications.value(code),
                              {settings->romSize, settings->origin[RomSizeField]},
                              {settings->mapper().option(), settings->origin[MmcField]}));
    longerClaim = {SizeSource::Default, 0};
    lastDump = DumpResult();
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
