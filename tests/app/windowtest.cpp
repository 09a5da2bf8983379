// SPDX-License-Identifier: GPL-3.0-or-later
// What every window test runs in, set up before the test's first line:
// - no real dialog: each dialog the window opens that the test did not replace fails the test at
//   once and is answered "cancel" / "no" (a real modal dialog would wait until the runner kills
//   the test);
// - its own preferences, in a fresh folder, never the user's configuration;
// - no desktop: the session and system buses point nowhere, unless a test starts its own.

#include "app/dialogs.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class FailingDialogs : public Dialogs {
public:
    QString saveFile(QWidget *, const QString &caption, const QString &, const QString &, const QString &) override
    {
        fail(QStringLiteral("a file dialog"), caption);
        return QString();
    }
    bool ask(QWidget *, const QString &title, const QString &) override
    {
        fail(QStringLiteral("a question"), title);
        return false;
    }
    bool confirmStopAndClose(QWidget *) override
    {
        fail(QStringLiteral("the question before closing"), QString());
        return false;
    }

private:
    static void fail(const QString &what, const QString &title)
    {
        QTest::qFail(qPrintable(QStringLiteral("the window opened %1 that the test did not answer (%2)").arg(what, title)),
                     __FILE__, __LINE__);
    }
};

struct Environment {
    FailingDialogs dialogs;
    QTemporaryDir config;
    Environment()
    {
        setDialogs(&dialogs);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        const QByteArray nowhere = "unix:path=" + config.path().toLocal8Bit() + "/no-bus";
        qputenv("DBUS_SESSION_BUS_ADDRESS", nowhere);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
    }
    ~Environment() { setDialogs(nullptr); }
};

Environment environment;

} // namespace
