// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of carvex-cli: the same identify and dump workers as the window, started one after
// the other on their own threads, with their log lines on standard output, the progress on
// standard error, and Ctrl-C as the window's Cancel.
//
// Nothing that waits on the reader runs on the main thread (discovery included): it keeps
// handling Ctrl-C and SIGTERM. When the reader does not answer, a stop says so and the program
// ends within a second, leaving the read that hangs to the system.

#include "drivers/identification.h"
#include "drivers/mapper.h"
#include "drivers/dumprequest.h"
#include "drivers/report.h"
#include "drivers/sizes.h"

#include <QObject>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

class QThread;
class WorkerThread;
class InfoThread;
class DumpThread;
struct DumpResult;

// Exit status of the program.
// A run ended by a signal exits with 128 and the signal's number, as a shell reports it:
// 130 for Ctrl-C (SIGINT), 143 for SIGTERM.
// 3: nothing was read because of the reader itself (none connected or mounted, busy with
// another program, or closed to this user): a script may wait and try again.
enum ExitStatus { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2, ExitNoReader = 3, ExitSignal = 128 };

struct DumpCommand {
    int code = 0;
    std::optional<int> romSize; // from the command line
    std::optional<MapperId> mapper; // from the command line
    bool identify = true;
    bool nameFromDat = false; // rename the saved image to the name a DAT gives it
    // The output file (fileName as shown, fileNameBytes as the file system takes it), how to
    // read and what to save beside it; the console's settings and identification are added when
    // the dump runs.
    ::DumpRequest run;
};

class Session : public QObject {
    Q_OBJECT
public:
    // `progressBar`: draw a progress bar on standard error (it is a terminal).
    Session(std::FILE *out, std::FILE *err, bool progressBar);
    ~Session() override;

    // Identifies the cartridge and prints what the workers log and the settings they propose.
    int info(int code);
    // Identifies (unless told not to), takes the proposed settings under the command line's,
    // and dumps the ROM to the output file.
    int dump(const DumpCommand &request);

public slots:
    // Ctrl-C or SIGTERM: the first cancels the running worker; later ones only remind.
    void interrupt(int signal = 2);

private:
    bool deviceFound();
    void identify(int code);
    // Starts the worker and runs the event loop until it has finished and every line it
    // emitted has been printed, in order.
    void runToEnd(WorkerThread *worker);
    // Starts `thread` and runs the event loop until it has finished.
    void runThread(QThread *thread);
    // Some time after a stop: when a call still waits on the reader, says so and ends the
    // program at once; otherwise looks again a little later.
    void giveUpIfStuck();
    void connectWorker(WorkerThread *worker);
    void printProposal(int code);
    void line(const QString &text);
    void complain(const QString &text);
    // The exit status of a run that a signal canceled.
    int canceledStatus() const { return ExitSignal + (signal_ ? signal_ : 2); }

    void onLog(const QString &text);
    void onProgress(int ile, int max);
    // The exit status of an identify run that did not reach the cartridge.
    int identifyStatus() const;
    int dumped(const DumpResult &result, const DumpCommand &request);
    void clearBar();

    std::FILE *out_, *err_;
    bool progressBar_;
    bool outLost_ = false; // a write to standard output failed: nothing more goes there
    bool interrupted_ = false;
    int signal_ = 0;            // the first signal that interrupted the run
    bool dumping_ = false;
    WorkerThread *running_ = nullptr;
    QThread *active_ = nullptr; // the thread the event loop waits for
    Identification found_; // the last identify run's result
    // The proposal of the last identify run for `field` that a dump can use, if any, and its value.
    std::optional<int> proposed(Field field) const;

    QElapsedTimer dumpClock_;
    qint64 lastDraw_ = -1;
    int barLength_ = 0;
};
