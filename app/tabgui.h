// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Dump" page: the cartridge settings, the operation buttons, the log and the progress bar.
// It owns the twelve workers (an identify and a dump worker per console), starts the one that
// belongs to the selected console and the pressed button, and turns their signals into log
// lines, progress and the end of the busy state. The reader serves one operation at a time:
// while one runs, the operation buttons and the settings are disabled (the main window also
// disables its console buttons, on busyChanged), Cancel is enabled, and the bar says what runs.

#include "device/link.h"
#include <QElapsedTimer>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "drivers/dumpresult.h"
#include "drivers/identification.h"
#include "drivers/options.h"
#include "drivers/sizes.h"

class Console;
class DumpThread;
class InfoThread;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Settings;
class WorkerThread;

class TabGui : public QWidget {
    Q_OBJECT
public:
    explicit TabGui(QWidget *parent = nullptr);
    // Cancels every running worker, waits for it, then deletes them all.
    ~TabGui() override;

    // A console button was clicked: log it, load its settings, remember it.
    void setConsole(int consoleCode);
    int selectedConsole() const { return consoleCode; }

    // The workers of a console (nullptr for an unknown code).
    InfoThread *infoWorker(int consoleCode) const;
    DumpThread *dumpWorker(int consoleCode) const;
    // True while any worker runs.
    bool busy() const;
    // True from the start of a dump until its result is shown.
    bool dumping() const { return operation == Operation::Dump; }
    // Raises the cancel flag of every worker, as the Cancel button does.
    void cancel();

    // The file name proposed for the dump of a cartridge: its name made safe for a file name
    // (no folder separators, no control characters, no leading dot, at most 64 characters)
    // and the extension; "" when nothing of the name is left.
    static QString proposedFileName(const QString &cartridgeName, const QString &extension);

    // Asks for the output file of a dump; returns "" when the user cancels. `dir` is the folder
    // to open, or a path in it whose file name is proposed. Replaceable by tests; by default
    // dialogs().saveFile.
    using SaveDialog = std::function<QString(QWidget *parent, const QString &caption,
                                             const QString &dir, const QString &filter)>;
    static SaveDialog saveDialog;
    // Looks for the reader before a dump asks for its file. Replaceable by tests; by default
    // the device link's discovery.
    static std::function<bool()> findReader;
    // Every dump identifies the cartridge in the slot before it asks for a file. Tests of the page
    // alone, whose reader holds no cartridge, turn it off: the dump then takes the settings as
    // they stand.
    static bool identifyBeforeDump;
    // Milliseconds of a steady clock, for the speed shown while dumping. Replaceable by tests.
    std::function<qint64()> clock;

signals:
    // An operation started (true) or ended (false).
    void busyChanged(bool busy);
    // A dump ended after `ms` milliseconds: saved to `path` (ok), or not.
    void dumpEnded(bool ok, const QString &path, qint64 ms);
    // A link of the log (a saved image's name) was clicked: show `path` in its folder.
    void showFile(const QString &path);
    // An operation found the reader in a state the status line may not know yet (absent, busy,
    // gone): it should look again.
    void readerChanged();

public slots:
    void setProgress(int ile, int max);
    void info(QString text);
    void print_error(int err);
    void push_info();
    void push_read_rom();
    void push_read_ram();
    void push_write_flash();
    void push_write_ram();

private:
    enum class Operation { None, Looking, Identify, Dump };

    // Makes the connections of a worker (created without parent).
    void wire(WorkerThread *worker);
    // The end of an identify run of console `code`: its findings go into that console's
    // settings (shown or kept) unless the run was canceled.
    void identified(int code, const Identification &found);
    // "header", "probe", ...: where a value came from, as the log says it.
    static QString sourceWord(SettingSource source);
    // Starts the identify worker of `code`; with `thenDump`, the dump follows when it ends well.
    void startIdentify(int code, bool thenDump);
    // A line of an identify run: logged, or held while a dump's identify runs (see identified).
    void identifyLine(const QString &text);
    // Logs the held lines of an identify run, and holds no more.
    void releaseHeldLines();
    // The line that opens an operation: what it is, the console and the time.
    void operationHeader(const QString &what);
    // The last lines of an operation that did not reach its end: the result line and the rule.
    void endOperation(bool canceledByUser);
    // Info pressed, or a dump asked for: starts a dump of `code`, which first identifies the
    // cartridge in the slot (identifyBeforeDump).
    void beginDump(int code);
    // The bar's short word for why the reader can not serve (absent, busy, gone, ...).
    static QString readerWord(const LinkResult &why);
    // "TITLE", or a stand-in for a cartridge without a name.
    static QString cartridgeTitle(const Identification &found);
    void workerFinished();
    void cancelPressed();
    // Operation buttons and settings disabled, Cancel enabled.
    void enterBusy(Operation op);
    // Info and Dump enabled, Cancel disabled; the bar keeps what it shows.
    void enterIdle();
    void setBar(int value, int max, const QString &format);
    QString progressFormat(int ile, int max) const;
    // What the bar shows once a dump has ended.
    void showDumpResult(int err);
    // Once a dump has ended and the page is idle: when the image was read at less than the
    // header or a list says the cartridge holds, asks once whether to dump again at that size;
    // yes sets that ROM size (its source the one that claimed it) and starts the dump.
    void offerLongerDump();
    void offerLongerDumpLater();
    // Looks for the reader and whether it is free (findReader, or the device link's discovery and
    // hold on a thread of its own, so that a reader that does not answer never freezes the
    // window), then calls `then` with the answer on this thread, unless Cancel was pressed or the
    // page is gone meanwhile.
    void lookForReader(std::function<void(const LinkResult &found)> then);
    // The dump after the reader was found: asks for the file and starts the worker.
    void startDump(int code);
    // Starts the dump worker on `name` with the settings as they stand.
    void runDump(int code, const QString &name);
    // Logs that no reader was found and what to do about it.
    void noReader();
    // Logs why the reader can not serve a dump now (busy, permission denied, ...).
    void readerUnusable(int code, const LinkResult &why);
    // The extension of the console's images, or the one the last identify run named.
    QString dumpExtension(int code) const;
    // The save dialog's start: the folder last used, with the proposed file name when there is one.
    QString saveDialogStart(int code) const;
    QString askForFile(const QString &caption, const QString &start, const QString &filter,
                       const QString &extension);

    Settings *settings;
    QVBoxLayout *buttonColumn;
    QHBoxLayout *topRow;
    QHBoxLayout *bottomRow;
    QVBoxLayout *pageLayout;
    QPushButton *infoButton;
    QPushButton *dumpButton;
    QPushButton *flashButton;
    QPushButton *readSramButton;
    QPushButton *writeSramButton;
    Console *console;
    QProgressBar *progressBar;
    QPushButton *cancelButton;

    // The two workers of each console, in the order of consoles().
    struct Workers {
        int code;
        InfoThread *info;
        DumpThread *dump;
    };
    std::vector<Workers> workers;
    int lookups = 0; // numbers the lookups for the reader, so that only the last one is answered
    std::shared_ptr<std::atomic<bool>> lookingNow = std::make_shared<std::atomic<bool>>(false);

    // For each console, the identification of the cartridge its settings were found on (its
    // fingerprint, name, whether a list knows it, the sizes it considered).
    QMap<int, Identification> identifications;
    Identification lastRun;         // the last identify run's own result
    bool dumpAfterIdentify = false; // the running identify was started by Dump
    bool holdLines = false;         // the running identify's lines wait for its result
    bool slotUnsure = false;        // the dump's identify could not tell the cartridge apart
    QStringList heldLines;
    bool secondRead = false;        // the running dump reads the cartridge a second time
    int busyRuns = 0;               // numbers the identify runs, for the busy bar's timer
    // The running dump's image is shorter than a source claims (claim.size 0: it is not), and
    // its size was not chosen by hand: the offer made once it has ended.
    SizeClaim longerClaim{SizeSource::Default, 0};
    DumpResult lastDump; // how the running (or the last) dump ended
    bool dumpSizeByHand = false;

    int consoleCode;
    Operation operation = Operation::None;
    bool canceled = false;     // Cancel was pressed during the running operation
    bool resultShown = false;  // the running dump's result line is in the log
    qint64 dumpStarted = 0;    // clock() when the running dump started
    QString dumpFolder;        // the running dump's folder: kept as the last one once it saved there
    int lastDone = 0, lastTotal = 0; // the dump's last progress before its end
};
