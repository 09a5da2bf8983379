// SPDX-License-Identifier: GPL-3.0-or-later
// The operations tab: start-up lines, console selection, the dump dialog and what a dump worker
// receives, results, the busy state and the one-operation-at-a-time rule, presets, progress
// text and shutdown. The tab is told a reader is there (TabGui::findReader), but the workers
// find none (CARVEX_DEVICE names an empty folder), so every worker run ends at "Can not open
// dump device."; a run is held there when a test needs it still running. The window's kept
// preferences go to a temporary folder.

#include "app/console.h"
#include "app/dumpname.h"
#include "app/preferences.h"
#include "app/settings.h"
#include "app/tabgui.h"
#include "drivers/worker.h"
#include "logview.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The user picks the ROM size and mapper shown by hand (activated, as a click does): a dump then
// starts at once, with nothing to identify first.
void pickByHand(TabGui &tab)
{
    for (const char *name : {"romSizeCombo", "mmcCombo"}) {
        auto *combo = tab.findChild<QComboBox *>(QLatin1String(name));
        if (combo->isEnabled())
            emit combo->activated(combo->currentIndex());
    }
}

struct Page {
    TabGui tab;
    void byHand() { pickByHand(tab); }
    QPushButton *button(const char *name) { return tab.findChild<QPushButton *>(QLatin1String(name)); }
    Settings *settings() { return tab.findChild<Settings *>(); }
    QProgressBar *bar() { return tab.findChild<QProgressBar *>(); }
    QStringList lines() { return logLines(tab.findChild<Console *>()->document()); }
    QString lastLine() { return lines().constLast(); }
    // Info, Dump and the settings enabled; Cancel and the three buttons without a command
    // disabled.
    bool idle()
    {
        return button("infoButton")->isEnabled() && button("dumpButton")->isEnabled() && settings()->isEnabled()
               && !button("cancelButton")->isEnabled() && neverEnabledStayDisabled();
    }
    // An operation runs: everything but Cancel disabled.
    bool busyState()
    {
        return !button("infoButton")->isEnabled() && !button("dumpButton")->isEnabled() && !settings()->isEnabled()
               && button("cancelButton")->isEnabled() && neverEnabledStayDisabled();
    }
    bool neverEnabledStayDisabled()
    {
        for (const char *name : {"flashButton", "readSramButton", "writeSramButton"})
            if (button(name)->isEnabled())
                return false;
        return true;
    }
    bool barAtRest() { return bar()->minimum() == 0 && bar()->maximum() == 1 && bar()->value() == 0; }
};

// Holds a worker's run at its first log line until released (or, with untilCanceled, until its
// cancel flag is raised). Going out of scope lets the run go on, so a failed check never hangs.
class Hold {
public:
    explicit Hold(WorkerThread *worker, bool untilCanceled = false) : state(std::make_shared<State>())
    {
        auto s = state;
        connection = QObject::connect(
            worker, &WorkerThread::log, worker,
            [s, worker, untilCanceled](const QString &) {
                if (s->reached.exchange(true))
                    return;
                if (untilCanceled) {
                    while (!worker->cancelRequested() && !s->abandoned)
                        QThread::msleep(1);
                    s->released = true;
                } else {
                    s->gate.acquire();
                }
            },
            Qt::DirectConnection);
    }
    ~Hold()
    {
        QObject::disconnect(connection);
        state->abandoned = true;
        state->gate.release();
    }
    bool waitReached() { return QTest::qWaitFor([this] { return state->reached.load(); }); }
    void release() { state->gate.release(); }
    bool released() const { return state->released; }

private:
    struct State {
        std::atomic<bool> reached{false}, released{false}, abandoned{false};
        QSemaphore gate;
    };
    std::shared_ptr<State> state;
    QMetaObject::Connection connection;
};

// Puts a test hook back as it was, also when a check fails part-way.
template <typename T>
struct Restore {
    explicit Restore(T &hook) : hook(hook), saved(hook) {}
    ~Restore() { hook = saved; }
    T &hook;
    T saved;
};

struct DialogCall {
    int calls = 0;
    QString caption, dir, filter;
};

// What an identify run of `code` hands over: these proposals, in order.
Identification found(int code, const QVector<SettingProposal> &proposals, const QString &name = QString(),
                     const QString &extension = QString())
{
    Identification r;
    r.console = ConsoleCode(code);
    r.proposals = proposals;
    r.name = name;
    r.extension = extension;
    return r;
}

} // namespace

class TestTabGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void startsIdleWithMegaDriveSelected();
    void consoleSelectionLogsAndLoadsTheSettings();
    void cancelledDialogChangesNothing();
    void dumpHandsTheSettingsToTheConsolesWorker_data();
    void dumpHandsTheSettingsToTheConsolesWorker();
    void printErrorEndsTheBusyState_data();
    void printErrorEndsTheBusyState();
    void busyWhileInfoRunsAndAfterItsCancel();
    void oneOperationAtATime();
    void noSecondDumpWhileTheSaveDialogIsOpen();
    void noReaderNoDialog();
    void dumpOfUndescribedCartridgeIdentifiesFirst();
    void presetsArriveInOrderOnTheGuiThread();
    void presetsApplyOnlyToTheirConsole();
    void saveDialogProposesTheCartridgeInTheLastFolder_data();
    void saveDialogProposesTheCartridgeInTheLastFolder();
    void dumpFileNameForEveryCartridge_data();
    void dumpFileNameForEveryCartridge();
    void proposedFileName_data();
    void proposedFileName();
    void progressTextShowsSpeedAndTimeLeft_data();
    void progressTextShowsSpeedAndTimeLeft();
    void closingDuringADumpCancelsAndWaits();
    void closingRightAfterAStartWaitsForTheRun();
    void buttonsWithoutACommandStayDisabledAndSayWhy();

private:
    QTemporaryDir noReader;
    QTemporaryDir out;
    QTemporaryDir config;
    DialogCall dialog;
    QString answer;
};

void TestTabGui::initTestCase()
{
    QVERIFY(noReader.isValid() && out.isValid() && config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    qputenv("CARVEX_DEVICE", noReader.path().toLocal8Bit());
    TabGui::findReader = [] { return true; };
    TabGui::identifyBeforeDump = false; // no cartridge to identify: a dump takes the settings
    TabGui::saveDialog = [this](QWidget *, const QString &caption, const QString &dir, const QString &filter) {
        ++dialog.calls;
        dialog.caption = caption;
        dialog.dir = dir;
        dialog.filter = filter;
        return answer;
    };
}

void TestTabGui::cleanup()
{
    dialog = DialogCall();
    answer.clear();
    preferences::setLastFolder(QString());
}

void TestTabGui::startsIdleWithMegaDriveSelected()
{
    Page page;
    QCOMPARE(page.lines(), QStringList({"Please select a console", "Default is MD", ""}));
    QCOMPARE(page.tab.selectedConsole(), 0x13);
    QCOMPARE(page.settings()->consoleCode, 0x13);
    QVERIFY(page.idle());
    QVERIFY(page.barAtRest());
    QCOMPARE(page.bar()->text(), QStringLiteral("0%"));
    for (const char *name : {"infoButton", "dumpButton", "flashButton", "readSramButton", "writeSramButton", "cancelButton"})
        QVERIFY2(page.button(name), name);
    // Each with its mnemonic (Alt+letter); none is pressed by Enter.
    const QStringList texts = {"&Info", "&Dump", "&Flash", "&Read SRAM", "&Write SRAM", "&Cancel"};
    const QList<QPushButton *> buttons = {page.button("infoButton"), page.button("dumpButton"),
                                          page.button("flashButton"), page.button("readSramButton"),
                                          page.button("writeSramButton"), page.button("cancelButton")};
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(buttons[i]->text(), texts[i]);
        QVERIFY(!buttons[i]->autoDefault() && !buttons[i]->isDefault());
    }
    for (int code : {0x13, 0x12, 0x14, 0x0F, 0x02, 0x03}) {
        QVERIFY(page.tab.infoWorker(code) && page.tab.dumpWorker(code));
        QVERIFY(page.tab.infoWorker(code)->parent() == nullptr);
    }
    QVERIFY(!page.tab.infoWorker(0x55));
}

void TestTabGui::consoleSelectionLogsAndLoadsTheSettings()
{
    Page page;
    page.tab.setConsole(0x0F);
    QCOMPARE(page.lastLine(), QStringLiteral("Select : SFC/SNES"));
    QCOMPARE(page.tab.selectedConsole(), 0x0F);
    QCOMPARE(page.settings()->mmcType, 1);

    page.settings()->selectRomSize(0x400000);
    page.tab.setConsole(0x0F); // the same console again: another line, the settings stay
    QCOMPARE(page.lines().mid(page.lines().size() - 2),
             QStringList({"Select : SFC/SNES", "Select : SFC/SNES"}));
    QCOMPARE(page.settings()->romSize, 0x400000);
}

void TestTabGui::cancelledDialogChangesNothing()
{
    Page page;
    page.byHand();
    const QStringList before = page.lines();
    QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
    QCOMPARE(dialog.calls, 1);
    QCOMPARE(dialog.caption, QStringLiteral("Read ROM to..."));
    // No folder kept yet, no cartridge identified: the console and the day.
    QCOMPARE(dialog.dir, QDir::current().filePath("MD " + QDate::currentDate().toString(Qt::ISODate) + ".md"));
    QCOMPARE(dialog.filter, QStringLiteral("MD Rom (*.md *.bin *.gen);;All files (*)"));
    // The settings stay; the log says that nothing was read, and the dump ends there.
    const QStringList after = page.lines().mid(before.size());
    QCOMPARE(page.lines().mid(0, before.size()), before);
    QVERIFY2(after.value(0).startsWith(QStringLiteral("=== Dump: MD/GEN, ")), qPrintable(after.join('|')));
    QCOMPARE(after.mid(1), (QStringList{"No file was chosen: nothing was read.", ">Canceled."} + kSeparator));
    QVERIFY(page.idle());
    QVERIFY(!page.tab.dumpWorker(0x13)->isRunning());
    QVERIFY(preferences::lastFolder().isEmpty());
}

void TestTabGui::dumpHandsTheSettingsToTheConsolesWorker_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("romSize");
    QTest::addColumn<int>("mmcType"); // -1: the console's dump worker has no MMC type
    QTest::newRow("MD") << 0x13 << "MD Rom (*.md *.bin *.gen);;All files (*)" << 0x100000 << -1;
    QTest::newRow("SMS") << 0x12 << "SMS Rom (*.sms);;All files (*)" << 0x80000 << -1;
    QTest::newRow("MSX") << 0x14 << "MSX Rom (*.rom *.mx1 *.mx2);;All files (*)" << 0x20000 << 5;
    QTest::newRow("SFC") << 0x0F << "SFC Rom (*.sfc *.smc);;All files (*)" << 0x300000 << 2;
    QTest::newRow("GB") << 0x02 << "GB Rom (*.gb);;GBC Rom (*.gbc);;All files (*)" << 0x40000 << 3;
    QTest::newRow("GBA") << 0x03 << "GBA Rom (*.gba);;All files (*)" << 0x800000 << -1; // no MMC list: stays 0
}

void TestTabGui::dumpHandsTheSettingsToTheConsolesWorker()
{
    QFETCH(int, code);
    QFETCH(QString, filter);
    QFETCH(int, romSize);
    QFETCH(int, mmcType);

    Page page;
    page.tab.setConsole(code);
    page.settings()->selectRomSize(romSize);
    if (mmcType >= 0)
        page.settings()->selectMMCType(mmcType);
    // A path the local 8-bit encoding could not hold is kept as the dialog returned it.
    answer = out.filePath(QStringLiteral("ダンプ %1.bin").arg(code));

    DumpThread *worker = page.tab.dumpWorker(code);
    Hold hold(worker);
    QSignalSpy busy(&page.tab, &TabGui::busyChanged);
    QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
    QCOMPARE(dialog.filter, filter);
    QVERIFY(hold.waitReached());
    QVERIFY(page.busyState());
    QVERIFY(page.tab.dumping());
    QCOMPARE(busy.takeFirst(), QVariantList{true});
    QCOMPARE(worker->fileName, answer);
    QCOMPARE(worker->romSize, romSize);
    auto *mapped = qobject_cast<MappedDumpThread *>(worker);
    QCOMPARE(mapped != nullptr, code == 0x14 || code == 0x0F || code == 0x02 || code == 0x03);
    if (mapped && mmcType < 0) {
        QVERIFY(mapped->mapper.none());
    } else if (mapped) {
        QVERIFY(mapped->mapper.belongsTo(code)); // the console's own, never another's
        QCOMPARE(mapped->mapper.option(), mmcType);
    }
    hold.release();

    // No reader: the worker fails, and the page shows it and returns to idle.
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    QCOMPARE(busy.takeFirst(), QVariantList{false});
    QVERIFY(!page.tab.dumping());
    const QStringList lines = page.lines();
    const int at = lines.indexOf(QStringLiteral("Reading data from ROM to file:"));
    QVERIFY(at > 0);
    QCOMPARE(lines.mid(at + 1), QStringList({answer, "Can not open dump device.",
                                             "No reader found: connect the Carvex reader and check that its drive is "
                                             "mounted.",
                                             ">Operation failure."}) +
                                     kSeparator);
    QCOMPARE(page.bar()->text(), QStringLiteral("Failed at 0%"));
    QVERIFY(!QFile::exists(answer));
    // Nothing was saved there: the folder is not kept as the last dump's.
    QVERIFY(preferences::lastFolder() != out.path());
}

void TestTabGui::printErrorEndsTheBusyState_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("failure") << 0 << QStringList{"Default is MD", "", ">Operation failure."} + kSeparator;
    QTest::newRow("success") << 1 << QStringList{"Default is MD", "", ">Success!"} + kSeparator;
    QTest::newRow("saved, the size in doubt")
        << 2 << QStringList{"Default is MD", "", ">Saved, but the ROM size is in doubt: see above."} + kSeparator;
    QTest::newRow("any other code") << 3 << QStringList{"Default is MD", ""} + kSeparator;
}

void TestTabGui::printErrorEndsTheBusyState()
{
    QFETCH(int, err);
    QFETCH(QStringList, tail);
    Page page;
    for (QPushButton *b : page.tab.findChildren<QPushButton *>())
        b->setEnabled(b == page.button("cancelButton"));
    page.settings()->setEnabled(false);
    page.tab.setProgress(3, 8);
    page.tab.print_error(err);
    const QStringList lines = page.lines();
    QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
    QVERIFY(page.idle());
    QVERIFY(page.barAtRest()); // no dump ran: nothing to show
}

// An identify run holds the page like a dump: nothing else starts, the settings cannot change
// under it, and Cancel is offered. A canceled run applies nothing more and says so.
void TestTabGui::busyWhileInfoRunsAndAfterItsCancel()
{
    Page page;
    page.tab.setConsole(0x02);
    InfoThread *info = page.tab.infoWorker(0x02);
    QSignalSpy busy(&page.tab, &TabGui::busyChanged);
    {
        Hold hold(info);
        QTest::mouseClick(page.button("infoButton"), Qt::LeftButton);
        QVERIFY(hold.waitReached());
        QVERIFY(page.busyState());
        QVERIFY(!page.tab.dumping());
        // What runs, on the bar (which turns into a busy bar when identifying takes long).
        QCOMPARE(page.bar()->format(), QStringLiteral("Identifying the cartridge..."));
        QCOMPARE(busy.takeFirst(), QVariantList{true});
        QTRY_COMPARE(page.bar()->maximum(), 0); // a run that takes long: a busy bar
        hold.release();
    }
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    QCOMPARE(busy.takeFirst(), QVariantList{false});
    // No reader answered (the folder is empty): the worker says so, the page what to do.
    const QStringList lines = page.lines();
    QCOMPARE(lines.mid(lines.size() - 3 - kSeparator.size()),
             (QStringList{"Can not open dump device.",
                          "No reader found: connect the Carvex reader and check that its drive is mounted.",
                          "A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount when the "
                          "program is started."} + kSeparator));
    QCOMPARE(page.bar()->text(), QStringLiteral("No reader")); // as the log says

    // Canceled: the presets that reach the page after the Cancel are dropped.
    {
        Hold hold(info);
        QTest::mouseClick(page.button("infoButton"), Qt::LeftButton);
        QVERIFY(hold.waitReached());
        QTest::mouseClick(page.button("cancelButton"), Qt::LeftButton);
        QVERIFY(info->cancelRequested());
        QCOMPARE(page.bar()->text(), QStringLiteral("Canceling..."));
        emit info->identified(found(0x02, {{RomSizeField, 0x80000, SettingSource::Header}}));
        QCoreApplication::processEvents();
        QCOMPARE(page.settings()->romSize, 0x8000);
        hold.release();
    }
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    const QStringList end = page.lines();
    QCOMPARE(end.mid(end.size() - 2 - kSeparator.size()),
             (QStringList{"Info canceled: the settings are left as they are.", ">Canceled."} + kSeparator));
    QCOMPARE(page.bar()->text(), QStringLiteral("Canceled"));
    QCOMPARE(page.settings()->romSize, 0x8000);
    QCOMPARE(page.lines().count(QStringLiteral(">Operation failure.")), 0); // an identify has no result line
}

void TestTabGui::oneOperationAtATime()
{
    Page page;
    page.byHand();
    InfoThread *info = page.tab.infoWorker(0x13);
    DumpThread *dump = page.tab.dumpWorker(0x13);

    { // an identify run: Info and Dump do nothing until it ends
        Hold hold(info);
        QTest::mouseClick(page.button("infoButton"), Qt::LeftButton);
        QVERIFY(hold.waitReached());
        QVERIFY(info->isRunning() && page.tab.busy());
        QCOMPARE(info->owner, static_cast<QObject *>(&page.tab));
        page.tab.push_info();
        answer = out.filePath(QStringLiteral("never.md"));
        page.tab.push_read_rom();
        QCOMPARE(dialog.calls, 0);
        QVERIFY(!dump->isRunning());
        hold.release();
        QVERIFY(info->wait(10000));
    }
    QTRY_COMPARE(page.lines().count(QStringLiteral("Can not open dump device.")), 1);
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));

    { // a dump: the buttons are disabled, and the slots refuse too
        Hold hold(dump);
        QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
        QCOMPARE(dialog.calls, 1);
        QVERIFY(hold.waitReached());
        QVERIFY(page.busyState());
        page.tab.push_info();
        page.tab.push_read_rom();
        QCOMPARE(dialog.calls, 1);
        QVERIFY(!info->isRunning());
        QTest::mouseClick(page.button("cancelButton"), Qt::LeftButton);
        QVERIFY(dump->cancelRequested());
        hold.release();
        QVERIFY(dump->wait(10000));
    }
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    QCOMPARE(page.lines().count(QStringLiteral("Can not open dump device.")), 2);
    // Canceled by the user: the log says so, not that it failed.
    QCOMPARE(page.lines().count(QStringLiteral(">Canceled.")), 1);
    QCOMPARE(page.lines().count(QStringLiteral(">Operation failure.")), 0);
    QCOMPARE(page.bar()->text(), QStringLiteral("Canceled at 0%"));
    QVERIFY(!QFile::exists(answer));
}

// The save dialog runs an event loop. A dump that started while it was open (here: Dump pressed
// again, its own dialog answered at once) keeps its file; the first press starts nothing.
void TestTabGui::noSecondDumpWhileTheSaveDialogIsOpen()
{
    Page page;
    page.byHand();
    DumpThread *dump = page.tab.dumpWorker(0x13);
    const QString first = out.filePath(QStringLiteral("first.md"));
    const QString second = out.filePath(QStringLiteral("second.md"));
    Hold hold(dump);
    int calls = 0;
    const Restore<TabGui::SaveDialog> restore(TabGui::saveDialog);
    TabGui::saveDialog = [&](QWidget *, const QString &, const QString &, const QString &) {
        if (++calls == 1) {
            page.tab.push_read_rom(); // pressed again while this dialog is open
            return second;
        }
        return first;
    };
    page.tab.push_read_rom();
    QCOMPARE(calls, 2);
    QVERIFY(hold.waitReached());
    QCOMPARE(dump->fileName, first);
    QCOMPARE(page.lines().count(QStringLiteral("Reading data from ROM to file:")), 1);
    QCOMPARE(page.lines().count(second), 0);
    QVERIFY(page.busyState());
    hold.release();
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    QCOMPARE(page.lines().count(QStringLiteral(">Operation failure.")), 1);
}

// With no reader, Dump asks for no file and starts nothing; Info ends at "Can not open dump
// device.". The log says what to do. The reader is looked for off the window's thread.
void TestTabGui::noReaderNoDialog()
{
    const Restore<std::function<bool()>> restore(TabGui::findReader);
    TabGui::findReader = nullptr; // the device link's own discovery, of the empty folder
    Page page;
    answer = out.filePath(QStringLiteral("nothing.md"));
    QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return page.idle() && page.bar()->text() == QStringLiteral("No reader"); }));
    QCOMPARE(dialog.calls, 0);
    QVERIFY(!page.tab.dumpWorker(0x13)->isRunning());
    const QStringList help = {
        "No reader found: connect the Carvex reader and check that its drive is mounted.",
        "A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount when the program is started."};
    QStringList lines = page.lines();
    QCOMPARE(lines.mid(lines.size() - 6), help + QStringList{">Operation failure."} + kSeparator);
    QCOMPARE(page.bar()->text(), QStringLiteral("No reader"));
    QVERIFY(page.idle());

    QTest::mouseClick(page.button("infoButton"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    lines = page.lines();
    // Info ends with its rule.
    QCOMPARE(lines.mid(lines.size() - 3 - kSeparator.size()), QStringList{"Can not open dump device."} + help + kSeparator);
}

// Dump starts an identify, not the dialog; when the identify finds no reader, the dump ends
// there, said plainly, and nothing is asked.
void TestTabGui::dumpOfUndescribedCartridgeIdentifiesFirst()
{
    const Restore<bool> restore(TabGui::identifyBeforeDump);
    TabGui::identifyBeforeDump = true;
    Page page;
    answer = out.filePath(QStringLiteral("undescribed.md"));
    QSignalSpy busy(&page.tab, &TabGui::busyChanged);
    QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
    QCOMPARE(busy.value(0), QVariantList{true});
    QVERIFY(!page.tab.dumping());
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    QCOMPARE(dialog.calls, 0);
    const QStringList lines = page.lines();
    QVERIFY(lines.filter(QRegularExpression("^=== Dump: MD/GEN, \\d\\d:\\d\\d:\\d\\d ===$")).size() == 1);
    QCOMPARE(lines.mid(lines.size() - 7),
             (QStringList{"Can not open dump device.",
                          "No reader found: connect the Carvex reader and check that its drive is mounted.",
                          "A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount when the "
                          "program is started.",
                          ">Operation failure."} + kSeparator));
    QVERIFY(!page.tab.dumpWorker(0x13)->isRunning());
    QVERIFY(!QFile::exists(answer));
}

// The run's result arrives once, from its thread, after its lines; the window takes it on its own
// thread. A field proposed twice keeps the later value; a type no entry carries changes nothing.
void TestTabGui::presetsArriveInOrderOnTheGuiThread()
{
    Page page;
    InfoThread *worker = page.tab.infoWorker(0x13);
    QComboBox *rom = page.settings()->findChild<QComboBox *>(QStringLiteral("romSizeCombo"));
    QList<int> rows;
    bool allOnGuiThread = true;
    connect(rom, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [&](int row) {
        rows << row;
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == qApp->thread();
    });

    std::thread identify([worker] { // as an identify run ends, from its own thread
        emit worker->log(QStringLiteral("cartridge line"));
        emit worker->identified(found(0x13, {{RomSizeField, 0x100000, SettingSource::Header},
                                             {RamSizeField, 0x10000, SettingSource::Header},
                                             {RomSizeField, 0x200000, SettingSource::Probe}}));
    });
    identify.join();
    QVERIFY(rows.isEmpty()); // nothing ran on the worker's thread
    QTRY_COMPARE(rows, QList<int>({9}));
    QVERIFY(allOnGuiThread);
    QCOMPARE(page.settings()->romSize, 0x200000);
    QCOMPARE(page.settings()->origin[RomSizeField], SettingSource::Probe);
    QCOMPARE(page.settings()->ramSize, 0x10000);
    QCOMPARE(page.lastLine(), QStringLiteral("cartridge line"));
}

// A Game Boy identify run's findings never land in the Master System's settings, whose lists
// hold some of the same values (512 KB): they go to the Game Boy's, shown when it is selected.
void TestTabGui::presetsApplyOnlyToTheirConsole()
{
    Page page;
    page.tab.setConsole(0x02);
    page.tab.setConsole(0x12);
    InfoThread *gb = page.tab.infoWorker(0x02);
    std::thread identify([gb] {
        emit gb->identified(found(0x02, {{MmcField, 4, SettingSource::Header},
                                         {RomSizeField, 0x80000, SettingSource::Header},
                                         {RamSizeField, 0x2000, SettingSource::Header}}));
        emit gb->log(QStringLiteral("proposed"));
    });
    identify.join();
    QTRY_COMPARE(page.lastLine(), QStringLiteral("proposed"));
    QCOMPARE(page.settings()->consoleCode, 0x12);
    QCOMPARE(page.settings()->romSize, 0x40000);
    QCOMPARE(page.settings()->mmcType, 0);

    page.tab.setConsole(0x02);
    QCOMPARE(page.settings()->mmcType, 4);
    QCOMPARE(page.settings()->romSize, 0x80000);
    QCOMPARE(page.settings()->ramSize, 0x2000);
    QCOMPARE(page.settings()->origin[MmcField], SettingSource::Header);
}

void TestTabGui::saveDialogProposesTheCartridgeInTheLastFolder_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");      // what the identify run named ("-": no run named it)
    QTest::addColumn<QString>("extension"); // as the run named it
    QTest::addColumn<QString>("proposed");
    QTest::newRow("MD title") << 0x13 << "SONIC THE HEDGEHOG" << "" << "SONIC THE HEDGEHOG.md";
    QTest::newRow("SMS") << 0x12 << "ALEX KIDD" << "" << "ALEX KIDD.sms";
    QTest::newRow("MSX") << 0x14 << "Nemesis" << "" << "Nemesis.rom";
    QTest::newRow("SFC") << 0x0F << "SUPER MARIOWORLD" << "" << "SUPER MARIOWORLD.sfc";
    QTest::newRow("GB") << 0x02 << "TETRIS" << "" << "TETRIS.gb";
    QTest::newRow("GB Color") << 0x02 << "POKEMON CRYSTAL" << "gbc" << "POKEMON CRYSTAL.gbc";
    QTest::newRow("GBA serial") << 0x03 << "AGB-AXVE" << "" << "AGB-AXVE.gba";
    QTest::newRow("title with a path in it") << 0x13 << "../../.bashrc" << "" << "_.._.bashrc.md";
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QTest::newRow("nothing usable") << 0x02 << QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD") << ""
                                    << "GB " + today + ".gb";
    QTest::newRow("not identified") << 0x03 << "-" << "" << "GBA " + today + ".gba";
}

void TestTabGui::saveDialogProposesTheCartridgeInTheLastFolder()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, proposed);

    // A dump of an earlier run of the program saved a file in `kept`.
    QTemporaryDir kept;
    preferences::setLastFolder(kept.path());

    Page page;
    page.tab.setConsole(code);
    page.byHand();
    if (name != QLatin1String("-"))
        emit page.tab.infoWorker(code)->identified(found(code, {}, name, extension));
    // Another console's cartridge is no proposal for this one.
    const int other = code == 0x13 ? 0x12 : 0x13;
    emit page.tab.infoWorker(other)->identified(found(other, {}, QStringLiteral("OTHER")));
    QCoreApplication::processEvents();
    answer.clear();
    page.tab.push_read_rom();
    QCOMPARE(dialog.dir, QDir(kept.path()).filePath(proposed));

    // An identify run that reaches no cartridge leaves the name with the settings it belongs to.
    page.tab.push_info();
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    page.tab.push_read_rom();
    QCOMPARE(dialog.dir, QDir(kept.path()).filePath(proposed));
}

// Every cartridge gets a name: its own, else the console's and the day; never a code of zeros.
void TestTabGui::dumpFileNameForEveryCartridge_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name"); // what the identify run named
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("MD title") << 0x13 << "SONIC THE HEDGEHOG" << "" << "SONIC THE HEDGEHOG.md";
    QTest::newRow("MD serial only") << 0x13 << "GM 00001009-00" << "" << "GM 00001009-00.md";
    QTest::newRow("MD untitled") << 0x13 << "" << "" << "MD 2026-12-15.md";
    QTest::newRow("SMS product code 0") << 0x12 << "0" << "" << "SMS 2026-12-15.sms";
    QTest::newRow("SMS product code of zeros") << 0x12 << "00-000" << "" << "SMS 2026-12-15.sms";
    QTest::newRow("SMS product code") << 0x12 << "7002" << "" << "7002.sms";
    QTest::newRow("SMS code 10") << 0x12 << "10" << "" << "10.sms";
    QTest::newRow("MSX unlisted") << 0x14 << "" << "" << "MSX 2026-12-15.rom";
    QTest::newRow("MSX listed") << 0x14 << "Nemesis" << "" << "Nemesis.rom";
    QTest::newRow("SFC blank title") << 0x0F << "                     " << "" << "SFC 2026-12-15.sfc";
    QTest::newRow("GB") << 0x02 << "TETRIS" << "" << "TETRIS.gb";
    QTest::newRow("GB Color untitled") << 0x02 << "" << "gbc" << "GB 2026-12-15.gbc";
    QTest::newRow("GBA untitled, no code") << 0x03 << "" << "" << "GBA 2026-12-15.gba";
    QTest::newRow("GBA code") << 0x03 << "AXVE" << "" << "AXVE.gba";
    QTest::newRow("only punctuation") << 0x03 << "___" << "" << "GBA 2026-12-15.gba";
}

void TestTabGui::dumpFileNameForEveryCartridge()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, proposed);
    QCOMPARE(dumpFileName(code, name, extension, QDate(2026, 12, 15)), proposed);
}

void TestTabGui::proposedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("title") << "POKEMON RED" << "gb" << "POKEMON RED.gb";
    QTest::newRow("blanks collapse and go at the ends") << "  SUPER  MARIO\tLAND " << "gb" << "SUPER MARIO LAND.gb";
    QTest::newRow("folder separators and reserved characters") << "A/B\\C:D*E?F\"G<H>I|J" << "md"
                                                              << "A_B_C_D_E_F_G_H_I_J.md";
    QTest::newRow("no hidden file, no climbing out") << "../../etc/passwd" << "md" << "_.._etc_passwd.md";
    QTest::newRow("trailing dots") << "GAME..." << "sfc" << "GAME.sfc";
    QTest::newRow("control characters") << QString::fromLatin1("BAD\x01\x7fNAME") << "gba" << "BADNAME.gba";
    QTest::newRow("japanese title") << QString::fromUtf8("ゼルダの伝説") << "gbc" << QString::fromUtf8("ゼルダの伝説.gbc");
    QTest::newRow("only undecodable bytes") << QString::fromUtf8("\xEF\xBF\xBD\xEF\xBF\xBD") << "gb" << "";
    QTest::newRow("only punctuation") << "_-_ . " << "gb" << "";
    QTest::newRow("empty") << "" << "gb" << "";
    QTest::newRow("long names are cut") << QString(100, QLatin1Char('A')) << "md" << QString(64, QLatin1Char('A')) + ".md";
    QTest::newRow("a cut never splits a character")
        << QString(63, QLatin1Char('A')) + QString::fromUtf8("\xF0\x9F\x8E\xAE") + "B" << "md"
        << QString(63, QLatin1Char('A')) + QString::fromUtf8("\xF0\x9F\x8E\xAE") + ".md";
}

void TestTabGui::proposedFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, proposed);
    QCOMPARE(TabGui::proposedFileName(name, extension), proposed);
}

void TestTabGui::progressTextShowsSpeedAndTimeLeft_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("ile");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << 1 << 0x80000 << "Dumping 0%";
    QTest::newRow("under a second") << qint64(999) << 0x20000 << 0x80000 << "Dumping 25%";
    QTest::newRow("two seconds") << qint64(2000) << 0x40000 << 0x80000 << "Dumping 50% - 128 KiB/s, 0:02 left";
    QTest::newRow("minutes") << qint64(4000) << 0x10000 << 0x400000 << "Dumping 1% - 16 KiB/s, 4:12 left";
    QTest::newRow("hours") << qint64(1000) << 1024 << 0x4000000 << "Dumping 0% - 1 KiB/s, 18:12:15 left";
    QTest::newRow("done") << qint64(3000) << 0x80000 << 0x80000 << "Dumping 100% - 170 KiB/s, 0:00 left";
}

void TestTabGui::progressTextShowsSpeedAndTimeLeft()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(int, ile);
    QFETCH(int, max);
    QFETCH(QString, text);

    Page page;
    page.byHand();
    qint64 now = 50000;
    page.tab.clock = [&now] { return now; };
    // Without a dump the bar shows just the percentage.
    page.tab.setProgress(ile, max);
    QCOMPARE(page.bar()->text(), QStringLiteral("%1%").arg(int(qint64(ile) * 100 / max)));

    answer = out.filePath(QStringLiteral("progress.md"));
    Hold hold(page.tab.dumpWorker(0x13));
    page.tab.push_read_rom();
    QCOMPARE(page.bar()->text(), QStringLiteral("Dumping 0%"));
    QVERIFY(hold.waitReached());
    now += elapsedMs;
    page.tab.setProgress(ile, max);
    QCOMPARE(page.bar()->text(), text);
    hold.release();
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    // The run failed where it stood; the bar keeps that until the next operation.
    QCOMPARE(page.bar()->text(), QStringLiteral("Failed at %1%").arg(int(qint64(ile) * 100 / max)));
    QCOMPARE(page.bar()->value(), ile);
}

void TestTabGui::closingDuringADumpCancelsAndWaits()
{
    auto page = std::make_unique<Page>();
    DumpThread *dump = page->tab.dumpWorker(0x02);
    page->tab.setConsole(0x02);
    page->byHand();
    answer = out.filePath(QStringLiteral("closed.gb"));
    Hold hold(dump, /*untilCanceled=*/true);
    page->tab.push_read_rom();
    QVERIFY(hold.waitReached());
    page.reset(); // cancels the run, waits for it; its last signals reach nobody
    QVERIFY(hold.released());
    QCoreApplication::processEvents(); // nothing queued for the dead page may run
    QVERIFY(!QFile::exists(answer));
}

// A run that is only starting when the page goes must still run and end (never hang, never
// run a half-destroyed worker).
void TestTabGui::closingRightAfterAStartWaitsForTheRun()
{
    answer = out.filePath(QStringLiteral("quick.md"));
    for (int i = 0; i < 20; ++i) {
        TabGui tab;
        pickByHand(tab);
        if (i % 2)
            tab.push_info();
        else
            tab.push_read_rom();
    }
    QCOMPARE(dialog.calls, 10);
    QVERIFY(!QFile::exists(answer));
}

// The reader has no command for flash writing or save memory: those buttons are never enabled,
// not even when an operation ends, and their tool tips say why.
void TestTabGui::buttonsWithoutACommandStayDisabledAndSayWhy()
{
    Page page;
    page.byHand();
    const QStringList before = page.lines();
    for (const char *name : {"flashButton", "readSramButton", "writeSramButton"}) {
        QVERIFY(!page.button(name)->isEnabled());
        QVERIFY2(page.button(name)->toolTip().startsWith(QLatin1String("The reader cannot ")), name);
        QTest::mouseClick(page.button(name), Qt::LeftButton);
    }
    page.tab.push_read_ram();
    page.tab.push_write_flash();
    page.tab.push_write_ram();
    QCOMPARE(dialog.calls, 0);
    QVERIFY(!page.tab.busy());
    QCOMPARE(page.lines(), before);

    answer = out.filePath(QStringLiteral("ends.md"));
    page.tab.push_read_rom();
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); })); // idle() checks the three too
    page.tab.print_error(1);
    QVERIFY(page.neverEnabledStayDisabled());
}

QTEST_MAIN(TestTabGui)
#include "tst_tabgui.moc"
