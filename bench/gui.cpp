// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-gui: how long the window's event loop stalls while a Game Boy Advance dump runs.
// It builds the real main window (headless), points it at the mounted reader, presses Dump with
// the ROM size given, and measures the gaps between the ticks of a 1 ms timer from the press
// until the dump's result has reached the window. A gap is time in which the window could not
// have answered the user.
//
//   carvex-bench-gui --device DIR --output FILE --rom-size BYTES --runs N
//
// Prints one line per dump: "gui gba - <run> <longest gap ms> <99th percentile gap ms> <ticks>".
// Exit status 1 when a dump did not succeed or did not end within ten minutes.

#include "app/console.h"
#include "app/settings.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"
#include "drivers/consoles.h"
#include "drivers/worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDumpTimeoutMs = 600000;

struct Gaps {
    double longestMs = 0;
    double p99Ms = 0;
    std::size_t ticks = 0;
    bool succeeded = false;
};

Gaps measureOneDump(TabGui &tab, QPushButton &dump)
{
    Gaps g;
    std::vector<double> gaps;
    QElapsedTimer clock;
    qint64 last = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        gaps.push_back(double(t - last) / 1e6);
        last = t;
    });
    // Queued behind the window's own handling of the result, so the window has shown it by now.
    DumpThread *worker = tab.dumpWorker(kConsoleGba);
    const QMetaObject::Connection done = QObject::connect(worker, &WorkerThread::error, &loop, [&](int err) {
        g.succeeded = err == 1;
        loop.quit();
    });
    QTimer::singleShot(kDumpTimeoutMs, &loop, &QEventLoop::quit);

    clock.start();
    ticker.start();
    dump.click(); // as the user would; runs the (replaced) save dialog and starts the worker
    loop.exec();
    ticker.stop();
    QObject::disconnect(done);
    worker->wait();

    g.ticks = gaps.size();
    gaps.push_back(double(clock.nsecsElapsed() - last) / 1e6); // up to the end
    std::sort(gaps.begin(), gaps.end());
    g.longestMs = gaps.back();
    g.p99Ms = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
    return g;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);

    QString device, output;
    int romSize = 0, runs = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--device")
            device = args[i + 1];
        else if (args[i] == "--output")
            output = args[i + 1];
        else if (args[i] == "--rom-size")
            romSize = args[i + 1].toInt();
        else if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }
    if (device.isEmpty() || output.isEmpty() || romSize <= 0 || runs < 1 || args.size() != 9) {
        std::fprintf(stderr, "Usage: carvex-bench-gui --device DIR --output FILE --rom-size BYTES --runs N\n");
        return 2;
    }
    qputenv("CARVEX_DEVICE", QFile::encodeName(device));
    // The window keeps its folder and geometry: in the work folder, never the user's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QFileInfo(output).absolutePath());

    TabDialog window;
    window.show();
    TabGui *tab = window.findChild<TabGui *>();
    Settings *settings = tab ? tab->findChild<Settings *>() : nullptr;
    QPushButton *dump = tab ? tab->findChild<QPushButton *>(QStringLiteral("dumpButton")) : nullptr;
    if (!tab || !settings || !dump) {
        std::fprintf(stderr, "carvex-bench-gui: the window has no operations tab with a Dump button\n");
        return 1;
    }
    tab->setConsole(kConsoleGba);
    settings->selectRomSize(romSize);
    if (settings->romSize != romSize) {
        std::fprintf(stderr, "carvex-bench-gui: %d bytes is no Game Boy Advance ROM size\n", romSize);
        return 2;
    }
    TabGui::saveDialog = [&output](QWidget *, const QString &, const QString &, const QString &) { return output; };

    int status = 0;
    for (int run = 1; run <= runs; ++run) {
        // The image and its report: a report is never replaced unless its image replaces a file.
        QFile::remove(output);
        QFile::remove(output + QStringLiteral(".txt"));
        QCoreApplication::processEvents(); // the window has settled before the clock starts
        const Gaps g = measureOneDump(*tab, *dump);
        if (!g.succeeded) {
            std::fprintf(stderr, "carvex-bench-gui: dump %d did not succeed\n", run);
            status = 1;
            break;
        }
        std::printf("gui gba - %d %.3f %.3f %zu\n", run, g.longestMs, g.p99Ms, g.ticks);
        std::fflush(stdout);
    }
    TabGui::saveDialog = {};
    QFile::remove(output);
    QFile::remove(output + QStringLiteral(".txt"));
    return status;
}
