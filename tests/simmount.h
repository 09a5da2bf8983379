// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// carvex-sim in the foreground on a mount point of its own, named CARVEX (the drive's label),
// unmounted at the end: the simulated reader as a program meets it, for the tests that run the
// programs as processes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <signal.h>

class SimMount {
public:
    // Whether FUSE mounts can be made here at all.
    static bool possible()
    {
        return QFileInfo::exists("/dev/fuse") && !QStandardPaths::findExecutable("fusermount3").isEmpty();
    }

    SimMount(const QString &sim, const QString &parent, const QString &console, const QByteArray &image,
             const QStringList &more = {})
        : dir_(parent + "/CARVEX")
    {
        QDir().mkpath(dir_);
        const QString rom = parent + "/cartridge.bin";
        QFile f(rom);
        if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size())
            return;
        f.close();
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(sim, QStringList{"--console", console, "--rom", rom} << more << "-f" << dir_);
        proc_.waitForStarted(60000);
        for (int i = 0; i < 600 && proc_.state() != QProcess::NotRunning; ++i) {
            if (QFileInfo::exists(dir_ + "/V-DRIVER.DMP"))
                return;
            QThread::msleep(20);
        }
    }
    ~SimMount()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        resume();
        QProcess::execute("fusermount3", {"-u", "-q", dir_});
        if (!proc_.waitForFinished(30000)) {
            proc_.kill();
            proc_.waitForFinished(10000);
            QProcess::execute("fusermount3", {"-u", "-z", "-q", dir_});
        }
    }
    SimMount(const SimMount &) = delete;
    SimMount &operator=(const SimMount &) = delete;

    bool ready() const { return proc_.state() == QProcess::Running && QFileInfo::exists(dir_ + "/V-DRIVER.DMP"); }
    QString dir() const { return dir_; }
    // A reader that does not answer: the simulated reader stops, its mount stays.
    void freeze() { ::kill(pid_t(proc_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(proc_.processId()), SIGCONT); }

private:
    QString dir_;
    QProcess proc_;
};
