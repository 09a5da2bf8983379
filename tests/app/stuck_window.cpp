// SPDX-License-Identifier: GPL-3.0-or-later
// A window whose Info waits on a reader that does not answer, then closed: the program that
// tst_close_stuck runs and watches. It presses Info, waits until the identify run is stuck in a
// read of the reader, then closes the window. Ends with 0 if the close returned at all (it
// must not: the program is to say that the reader does not answer and end), 2 if the run never
// got stuck.

#include "app/tabgui.h"
#include "device/link.h"
#include "drivers/worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *tab = new TabGui;
    tab->setConsole(kConsoleGb);
    tab->findChild<QPushButton *>(QStringLiteral("infoButton"))->click();
    QElapsedTimer waited;
    waited.start();
    while (!default_device_link().waitingOnReader() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (!default_device_link().waitingOnReader()) {
        std::fputs("stuck_window: the identify run never waited on the reader\n", stderr);
        return 2;
    }
    std::fputs("stuck_window: closing\n", stderr);
    delete tab; // the window closes
    std::fputs("stuck_window: closed\n", stderr);
    return 0;
}
