#include "tabgui.h"

#include "console.h"
#include "drivers/consoles.h"
#include "drivers/rate.h"
#include "settings.h"

#include "drivers/worker.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

TabGui::SaveDialog TabGui::saveDialog;

namespace {

const QString plainFormat = QStringLiteral("%p%");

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
        return b;
    };
    infoButton = button(tr("Info"), "infoButton");
    dumpButton = button(tr("Dump"), "dumpButton");
    flashButton = button(tr("Flash"), "flashButton");
    readSramButton = button(tr("Read SRAM"), "readSramButton");
    writeSramButton = button(tr("Write SRAM"), "writeSramButton");
    console = new Console(this);
    progressBar = new QProgressBar(this);
    cancelButton = button(tr("Cancel"), "cancelButton");

    buttonColumn->addSpacing(20);
    for (QPushButton *b : {infoButton, dumpButton, flashButton, readSramButton, writeSramButton})
        buttonColumn->addWidget(b);
    topRow->addWidget(settings);
    topRow->addLayout(buttonColumn);
    bottomRow->addWidget(progressBar);
    bottomRow->addWidget(cancelButton);
    pageLayout->addLayout(topRow);
    pageLayout->addWidget(console);
    pageLayout->addLayout(bottomRow);
    pageLayout->addStretch(0);
    setLayout(pageLayout);

    enterIdle();
    consoleCode = consoles().front().code;

    for (const ConsoleDescriptor &c : consoles()) {
        workers.push_back({c.code, c.makeInfo(), c.makeDump()});
        wire(workers.back().info);
        wire(workers.back().dump);
    }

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
    connect(cancelButton, &QPushButton::clicked, worker, &WorkerThread::canceled);
    // An identify run proposes settings from its own thread; they are applied here, on the GUI
    // thread, in the order proposed (queued to the box, like the log lines to this tab).
    connect(worker, &WorkerThread::preset_mmc_type, settings, &Settings::selectMMCType);
    connect(worker, &WorkerThread::preset_rom_size, settings, &Settings::selectRomSize);
    connect(worker, &WorkerThread::preset_ram_type, settings, &Settings::selectRamType);
    connect(worker, &WorkerThread::preset_ram_size, settings, &Settings::selectRamSize);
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
    // own run(), which the base destructor's wait would no longer offer it.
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

void TabGui::setConsole(int code)
{
    if (const ConsoleDescriptor *console = console_by_code(code))
        info(QStringLiteral("Select : ") + QString::fromUtf8(console->title));
    settings->setConsole(code);
    consoleCode = code;
}

void TabGui::setProgress(int ile, int max)
{
    progressBar->setMinimum(0);
    progressBar->setMaximum(max);
    progressBar->setValue(ile);
    progressBar->setFormat(progressFormat(ile, max));
}

// The percentage; once a second of the dump has passed, also the speed and the time left.
QString TabGui::progressFormat(int ile, int max) const
{
    if (!dumping || max <= 1 || ile <= 0)
        return plainFormat;
    const TransferRate rate = transfer_rate(ile, max, clock() - dumpStarted);
    if (!rate.known)
        return plainFormat;
    return plainFormat + QStringLiteral(" - ") +
           tr("%1 KiB/s, %2 left").arg(rate.bytesPerSecond / 1024).arg(clock_text(rate.secondsLeft));
}

void TabGui::info(QString text) { console->appendLog(text); }

void TabGui::print_error(int err)
{
    if (err == 0)
        info(tr(">Operation failure."));
    else if (err == 1)
        info(tr(">Success!"));
    info(Console::separator);
    enterIdle();
}

void TabGui::enterIdle()
{
    dumping = false;
    progressBar->setMinimum(0);
    progressBar->setMaximum(1);
    progressBar->setValue(0);
    progressBar->setFormat(plainFormat);
    setOperationButtons(true);
    cancelButton->setEnabled(false);
}

void TabGui::push_info()
{
    if (busy())
        return; // the reader serves one operation at a time
    InfoThread *worker = infoWorker(consoleCode);
    if (!worker)
        return;
    worker->owner = this;
    worker->start(QThread::NormalPriority);
}

void TabGui::push_read_rom()
{
    if (busy())
        return; // the reader serves one operation at a time
    DumpThread *worker = dumpWorker(consoleCode);
    const ConsoleDescriptor *console = console_by_code(consoleCode);
    if (!worker || !console)
        return;
    const char *filter = console->filter;
    const QString caption = tr("Read ROM to...");
    const QString dir = QStringLiteral(".");
    const QString name = saveDialog ? saveDialog(this, caption, dir, tr(filter))
                                    : QFileDialog::getSaveFileName(this, caption, dir, tr(filter));
    if (name.isEmpty() || busy())
        return;

    worker->fileName = name;
    worker->romSize = settings->romSize;
    if (auto *mapped = qobject_cast<MappedDumpThread *>(worker); mapped && console->dumpTakesMmcType)
        mapped->mmcType = settings->mmcType;
    setOperationButtons(false);
    cancelButton->setEnabled(true);
    dumping = true;
    dumpStarted = clock();
    worker->start(QThread::NormalPriority);
    // Its lines are queued behind this one.
    info(tr("Reading data from ROM to file:") + QLatin1Char('\n') + name);
}

// Shown and enabled with the others; nothing behind them yet.
void TabGui::push_read_ram() {}
void TabGui::push_write_flash() {}
void TabGui::push_write_ram() {}

void TabGui::setOperationButtons(bool enabled)
{
    for (QPushButton *b : {infoButton, dumpButton, flashButton, readSramButton, writeSramButton})
        b->setEnabled(enabled);
}
