// The operations tab: start-up lines, console selection, the dump dialog and what a dump worker
// receives, results, the one-operation-at-a-time rule, presets, progress text and shutdown.
// No reader is attached (CARVEX_DEVICE names an empty folder), so every worker run ends at
// "Can not open dump device."; a run is held there when a test needs it still running.

#include "app/console.h"
#include "app/settings.h"
#include "app/tabgui.h"
#include "drivers/worker.h"
#include "logview.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

struct Page {
    TabGui tab;
    QPushButton *button(const char *name) { return tab.findChild<QPushButton *>(QLatin1String(name)); }
    Settings *settings() { return tab.findChild<Settings *>(); }
    QProgressBar *bar() { return tab.findChild<QProgressBar *>(); }
    QStringList lines() { return logLines(tab.findChild<Console *>()->document()); }
    QString lastLine() { return lines().constLast(); }
    bool idle()
    {
        for (const char *name : {"infoButton", "dumpButton", "flashButton", "readSramButton", "writeSramButton"})
            if (!button(name)->isEnabled())
                return false;
        return !button("cancelButton")->isEnabled() && bar()->minimum() == 0 && bar()->maximum() == 1
               && bar()->value() == 0;
    }
    bool dumpingState()
    {
        for (const char *name : {"infoButton", "dumpButton", "flashButton", "readSramButton", "writeSramButton"})
            if (button(name)->isEnabled())
                return false;
        return button("cancelButton")->isEnabled();
    }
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

struct DialogCall {
    int calls = 0;
    QString caption, dir, filter;
};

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
    void oneOperationAtATime();
    void presetsArriveInOrderOnTheGuiThread();
    void progressTextShowsSpeedAndTimeLeft_data();
    void progressTextShowsSpeedAndTimeLeft();
    void closingDuringADumpCancelsAndWaits();
    void closingRightAfterAStartWaitsForTheRun();
    void otherButtonsDoNothing();

private:
    QTemporaryDir noReader;
    QTemporaryDir out;
    DialogCall dialog;
    QString answer;
};

void TestTabGui::initTestCase()
{
    QVERIFY(noReader.isValid() && out.isValid());
    qputenv("CARVEX_DEVICE", noReader.path().toLocal8Bit());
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
}

void TestTabGui::startsIdleWithMegaDriveSelected()
{
    Page page;
    QCOMPARE(page.lines(), QStringList({"Please select a console", "Default is MD", ""}));
    QCOMPARE(page.tab.selectedConsole(), 0x13);
    QCOMPARE(page.settings()->consoleCode, 0x13);
    QVERIFY(page.idle());
    QCOMPARE(page.bar()->text(), QStringLiteral("0%"));
    for (const char *name : {"infoButton", "dumpButton", "flashButton", "readSramButton", "writeSramButton", "cancelButton"})
        QVERIFY2(page.button(name), name);
    QCOMPARE(page.button("readSramButton")->text(), QStringLiteral("Read SRAM"));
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
    const QStringList before = page.lines();
    QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
    QCOMPARE(dialog.calls, 1);
    QCOMPARE(dialog.caption, QStringLiteral("Read ROM to..."));
    QCOMPARE(dialog.dir, QStringLiteral("."));
    QCOMPARE(dialog.filter, QStringLiteral("MD Rom (*.md)"));
    QCOMPARE(page.lines(), before);
    QVERIFY(page.idle());
    QVERIFY(!page.tab.dumpWorker(0x13)->isRunning());
}

void TestTabGui::dumpHandsTheSettingsToTheConsolesWorker_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("romSize");
    QTest::addColumn<int>("mmcType"); // -1: the console's dump worker has no MMC type
    QTest::newRow("MD") << 0x13 << "MD Rom (*.md)" << 0x100000 << -1;
    QTest::newRow("SMS") << 0x12 << "SMS Rom (*.sms)" << 0x80000 << -1;
    QTest::newRow("MSX") << 0x14 << "MSX Rom (*.rom)" << 0x20000 << 5;
    QTest::newRow("SFC") << 0x0F << "SFC Rom (*.sfc)" << 0x300000 << 2;
    QTest::newRow("GB") << 0x02 << "GB Rom (*.gb);;GBC Rom (*.gbc)" << 0x40000 << 3;
    QTest::newRow("GBA") << 0x03 << "GBA Rom (*.gba)" << 0x800000 << -1; // no MMC list: stays 0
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
    QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
    QCOMPARE(dialog.filter, filter);
    QVERIFY(hold.waitReached());
    QVERIFY(page.dumpingState());
    QCOMPARE(worker->fileName, answer);
    QCOMPARE(worker->romSize, romSize);
    auto *mapped = qobject_cast<MappedDumpThread *>(worker);
    QCOMPARE(mapped != nullptr, code == 0x14 || code == 0x0F || code == 0x02 || code == 0x03);
    if (mapped)
        QCOMPARE(mapped->mmcType, mmcType < 0 ? 0 : mmcType);
    hold.release();

    // No reader: the worker fails, and the page shows it and returns to idle.
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    const QStringList lines = page.lines();
    const int at = lines.indexOf(QStringLiteral("Reading data from ROM to file:"));
    QVERIFY(at > 0);
    QCOMPARE(lines.mid(at + 1), QStringList({answer, "Can not open dump device.", ">Operation failure."}) + kSeparator);
    QVERIFY(!QFile::exists(answer));
}

void TestTabGui::printErrorEndsTheBusyState_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("failure") << 0 << QStringList{"Default is MD", "", ">Operation failure."} + kSeparator;
    QTest::newRow("success") << 1 << QStringList{"Default is MD", "", ">Success!"} + kSeparator;
    QTest::newRow("any other code") << 2 << QStringList{"Default is MD", ""} + kSeparator;
}

void TestTabGui::printErrorEndsTheBusyState()
{
    QFETCH(int, err);
    QFETCH(QStringList, tail);
    Page page;
    for (QPushButton *b : page.tab.findChildren<QPushButton *>())
        b->setEnabled(b == page.button("cancelButton"));
    page.tab.setProgress(3, 8);
    page.tab.print_error(err);
    const QStringList lines = page.lines();
    QCOMPARE(lines.mid(lines.size() - tail.size()), tail);
    QVERIFY(page.idle());
}

void TestTabGui::oneOperationAtATime()
{
    Page page;
    InfoThread *info = page.tab.infoWorker(0x13);
    DumpThread *dump = page.tab.dumpWorker(0x13);

    { // an identify run: Info and Dump do nothing until it ends
        Hold hold(info);
        QTest::mouseClick(page.button("infoButton"), Qt::LeftButton);
        QVERIFY(hold.waitReached());
        QVERIFY(info->isRunning() && page.tab.busy());
        QCOMPARE(info->owner, static_cast<QObject *>(&page.tab));
        QVERIFY(page.idle()); // an identify run changes no button
        QTest::mouseClick(page.button("infoButton"), Qt::LeftButton);
        answer = out.filePath(QStringLiteral("never.md"));
        QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
        QCOMPARE(dialog.calls, 0);
        QVERIFY(!dump->isRunning());
        hold.release();
        QVERIFY(info->wait(10000));
    }
    QTRY_COMPARE(page.lines().count(QStringLiteral("Can not open dump device.")), 1);

    { // a dump: the buttons are disabled, and the slots refuse too
        Hold hold(dump);
        QTest::mouseClick(page.button("dumpButton"), Qt::LeftButton);
        QCOMPARE(dialog.calls, 1);
        QVERIFY(hold.waitReached());
        QVERIFY(page.dumpingState());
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
    QCOMPARE(page.lines().count(QStringLiteral(">Operation failure.")), 1);
    QVERIFY(!QFile::exists(answer));
}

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

    std::thread identify([worker] { // as an identify run proposes, from its own thread
        emit worker->preset_rom_size(0x100000);
        emit worker->log(QStringLiteral("cartridge line"));
        emit worker->preset_rom_size(0x40000);
        emit worker->preset_rom_size(0x110000); // no entry: ignored
        emit worker->preset_ram_size(0x10000);
        emit worker->preset_rom_size(0x200000);
    });
    identify.join();
    QVERIFY(rows.isEmpty()); // nothing ran on the worker's thread
    QTRY_COMPARE(rows, QList<int>({6, 1, 9}));
    QVERIFY(allOnGuiThread);
    QCOMPARE(page.settings()->romSize, 0x200000);
    QCOMPARE(page.settings()->ramSize, 0x10000);
    QCOMPARE(page.lastLine(), QStringLiteral("cartridge line"));
}

void TestTabGui::progressTextShowsSpeedAndTimeLeft_data()
{
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("ile");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << 1 << 0x80000 << "0%";
    QTest::newRow("under a second") << qint64(999) << 0x20000 << 0x80000 << "25%";
    QTest::newRow("two seconds") << qint64(2000) << 0x40000 << 0x80000 << "50% - 128 KiB/s, 0:02 left";
    QTest::newRow("minutes") << qint64(4000) << 0x10000 << 0x400000 << "1% - 16 KiB/s, 4:12 left";
    QTest::newRow("hours") << qint64(1000) << 1024 << 0x4000000 << "0% - 1 KiB/s, 18:12:15 left";
    QTest::newRow("done") << qint64(3000) << 0x80000 << 0x80000 << "100% - 170 KiB/s, 0:00 left";
}

void TestTabGui::progressTextShowsSpeedAndTimeLeft()
{
    QFETCH(qint64, elapsedMs);
    QFETCH(int, ile);
    QFETCH(int, max);
    QFETCH(QString, text);

    Page page;
    qint64 now = 50000;
    page.tab.clock = [&now] { return now; };
    // Without a dump the bar shows just the percentage.
    page.tab.setProgress(ile, max);
    QCOMPARE(page.bar()->text(), QStringLiteral("%1%").arg(int(qint64(ile) * 100 / max)));

    answer = out.filePath(QStringLiteral("progress.md"));
    Hold hold(page.tab.dumpWorker(0x13));
    page.tab.push_read_rom();
    QVERIFY(hold.waitReached());
    now += elapsedMs;
    page.tab.setProgress(ile, max);
    QCOMPARE(page.bar()->text(), text);
    hold.release();
    QVERIFY(QTest::qWaitFor([&] { return page.idle(); }));
    QCOMPARE(page.bar()->text(), QStringLiteral("0%"));
}

void TestTabGui::closingDuringADumpCancelsAndWaits()
{
    auto page = std::make_unique<Page>();
    DumpThread *dump = page->tab.dumpWorker(0x02);
    page->tab.setConsole(0x02);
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
        if (i % 2)
            tab.push_info();
        else
            tab.push_read_rom();
    }
    QCOMPARE(dialog.calls, 10);
    QVERIFY(!QFile::exists(answer));
}

void TestTabGui::otherButtonsDoNothing()
{
    Page page;
    const QStringList before = page.lines();
    for (const char *name : {"flashButton", "readSramButton", "writeSramButton"})
        QTest::mouseClick(page.button(name), Qt::LeftButton);
    QCOMPARE(dialog.calls, 0);
    QVERIFY(!page.tab.busy());
    QCOMPARE(page.lines(), before);
    QVERIFY(page.idle());
}

QTEST_MAIN(TestTabGui)
#include "tst_tabgui.moc"
