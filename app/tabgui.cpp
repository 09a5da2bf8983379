#include "tabgui.h"

#include "console.h"
#include "drivers/consoles.h"
#include "drivers/rate.h"
#include "settings.h"

#include "drivers/gba/gba.h"
#include "drivers/gbc/gbc.h"
#include "drivers/md/md.h"
#include "drivers/msx/msx.h"
#include "drivers/sfc/sfc.h"
#include "drivers/sms/sms.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <chrono>

TabGui::SaveDialog TabGui::saveDialog;

namespace {

// The save dialog's file types, per console. The dump workers of the consoles whose chunk
// reader depends on the mapper (MappedDumpThread) also receive the MMC type.
struct DumpFilter {
    int code;
    const char *filter;
};
const DumpFilter dumpFilters[] = {
    {kCodeSms, QT_TRANSLATE_NOOP("TabGui", "SMS Rom (*.sms)")},
    {kCodeSfc, QT_TRANSLATE_NOOP("TabGui", "SFC Rom (*.sfc)")},
    {kCodeGb, QT_TRANSLATE_NOOP("TabGui", "GB Rom (*.gb);;GBC Rom (*.gbc)")},
    {kCodeGba, QT_TRANSLATE_NOOP("TabGui", "GBA Rom (*.gba)")},
    {kCodeMsx, QT_TRANSLATE_NOOP("TabGui", "MSX Rom (*.rom)")},
    {kCodeMd, QT_TRANSLATE_NOOP("TabGui", "MD Rom (*.md)")},
};

const char *filterOf(int code)
{
    for (const DumpFilter &row : dumpFilters)
        if (row.code == code)
            return row.filter;
    return nullptr;
}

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
    consoleCode = kCodeMd;

    sfcInfo = create<sfcThreadInfo>();
    sfcDump = create<sfcThreadDump>();
    gbcInfo = create<gbcThreadInfo>();
    gbcDump = create<gbcThreadDump>();
    gbaInfo = create<gbaThreadInfo>();
    gbaDump = create<gbaThreadDump>();
    smsInfo = create<smsThreadInfo>();
    smsDump = create<smsThreadDump>();
    msxInfo = create<msxThreadInfo>();
    msxDump = create<msxThreadDump>();
    mdInfo = create<mdThreadInfo>();
    mdDump = create<mdThreadDump>();

    connect(infoButton, &QPushButton::clicked, this, &TabGui::push_info);
    connect(dumpButton, &QPushButton::clicked, this, &TabGui::push_read_rom);
    connect(readSramButton, &QPushButton::clicked, this, &TabGui::push_read_ram);
    connect(flashButton, &QPushButton::clicked, this, &TabGui::push_write_flash);
    connect(writeSramButton, &QPushButton::clicked, this, &TabGui::push_write_ram);

    info(tr("Please select a console"));
    info(tr("Default is MD\r\n"));
}

template <typename Worker>
Worker *TabGui::create()
{
    auto *worker = new Worker;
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
    return worker;
}

TabGui::~TabGui()
{
    const std::array<WorkerThread *, 12> all = {sfcInfo, sfcDump, gbcInfo, gbcDump, gbaInfo, gbaDump,
                                                smsInfo, smsDump, msxInfo, msxDump, mdInfo,  mdDump};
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
    switch (code) {
    case kCodeSfc: return sfcInfo;
    case kCodeGb: return gbcInfo;
    case kCodeGba: return gbaInfo;
    case kCodeSms: return smsInfo;
    case kCodeMsx: return msxInfo;
    case kCodeMd: return mdInfo;
    }
    return nullptr;
}

DumpThread *TabGui::dumpWorker(int code) const
{
    switch (code) {
    case kCodeSms: return smsDump;
    case kCodeSfc: return sfcDump;
    case kCodeGb: return gbcDump;
    case kCodeGba: return gbaDump;
    case kCodeMsx: return msxDump;
    case kCodeMd: return mdDump;
    }
    return nullptr;
}

bool TabGui::busy() const
{
    for (const ConsoleRow &row : kConsoles)
        if (infoWorker(row.code)->isRunning() || dumpWorker(row.code)->isRunning())
            return true;
    return false;
}

void TabGui::setConsole(int code)
{
    if (const ConsoleRow *row = consoleByCode(code))
        info(QStringLiteral("Select : ") + QString::fromUtf8(row->name));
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
    const char *filter = filterOf(consoleCode);
    if (!worker || !filter)
        return;
    const QString caption = tr("Read ROM to...");
    const QString dir = QStringLiteral(".");
    const QString name = saveDialog ? saveDialog(this, caption, dir, tr(filter))
                                    : QFileDialog::getSaveFileName(this, caption, dir, tr(filter));
    if (name.isEmpty() || busy())
        return;

    worker->fileName = name;
    worker->romSize = settings->romSize;
    if (auto *mapped = qobject_cast<MappedDumpThread *>(worker))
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
