// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A D-Bus bus of the test's own (dbus-daemon with the session configuration), and stand-in
// services on it (python3-dbusmock with a template), stopped when the test ends. Nothing of the
// user's desktop is touched.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class PrivateBus {
public:
    // Whether a bus and stand-ins can be started here.
    static bool possible()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() &&
               QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import dbusmock"}) == 0;
    }

    PrivateBus()
    {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments({"--session", "--nofork", "--nopidfile", "--print-address=1"});
        daemon.start();
        if (daemon.waitForStarted(10000) && daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (auto &s : services) {
            s->terminate();
            if (!s->waitForFinished(5000)) {
                s->kill();
                s->waitForFinished(5000);
            }
        }
        QDBusConnection::disconnectFromBus(address);
        daemon.terminate();
        if (!daemon.waitForFinished(5000)) {
            daemon.kill();
            daemon.waitForFinished(5000);
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ready() const { return !address.isEmpty(); }
    // The test's connection to this bus (named after its address: one per bus).
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address, address); }

    // Starts python3-dbusmock with `template` (a name or a file) and its JSON `parameters`, logging
    // every call to logFile(name); waits until `name` is owned on the bus.
    bool start(const QString &name, const QString &templ, const QString &parameters = QString())
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{"-m", "dbusmock", "--session", "-t", templ, "-l", logFile(name)};
        if (!parameters.isEmpty())
            args << "-p" << parameters;
        p->start(QStringLiteral("/usr/bin/python3"), args);
        if (!p->waitForStarted(10000))
            return false;
        services.push_back(std::move(p));
        const QDBusConnection bus = connection();
        return QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(name).value(); }, 30000);
    }

    // The calls a stand-in received, one a line: "TIME Method args...".
    QStringList calls(const QString &name) const
    {
        QFile f(logFile(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                lines << QString::fromUtf8(line).section(QLatin1Char(' '), 1);
        return lines;
    }

    QString address;

private:
    QString logFile(const QString &name) const { return dir.filePath(name + QStringLiteral(".log")); }

    QTemporaryDir dir;
    QProcess daemon;
    std::vector<std::unique_ptr<QProcess>> services;
};
