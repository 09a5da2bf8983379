// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabdialog.h"

#include "collectiontab.h"
#include "desktop.h"
#include "dialogs.h"
#include "preferences.h"
#include "readerstatus.h"
#include "startup.h"
#include "tababout.h"
#include "tabgui.h"
#include "udisks.h"

#include "carvex_version.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// No rule for the normal state: an idle button is drawn by the style.
// The selected console's button is drawn pressed in, with a frame (before the hover rule, so
// that hovering it still shows the hover look).
const char *const buttonStyle =
    "QToolButton:checked {"
    " border: 1px solid rgb(80, 110, 150);"
    " border-radius: 5px;"
    " padding: 2px 4px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop:0 rgb(170,190,215),"
    " stop: 1 rgb(205,220,240));"
    "}"
    "QToolButton:hover {"
    " color: rgb(255, 255, 255);"
    " min-height: 20;"
    " border-style: solid;"
    " border-top-left-radius: 2px;"
    " border-top-right-radius: 2px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop:0 rgb(226,236,241),"
    " stop: 0.3 rgb(160,160,160), stop: 1 rgb(120,120,120));"
    " border: 1px;"
    " border-radius: 5px;"
    " padding: 2px 4px;"
    "}"
    "QToolButton:pressed {"
    " color: rgb(255, 255, 255);"
    " min-height: 20;"
    " border-style: solid;"
    " border-top-left-radius: 2px;"
    " border-top-right-radius: 2px;"
    " background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop:0 rgb(226,236,241),"
    " stop: 0.3 rgb(190,190,190), stop: 1 rgb(160,160,160));"
    " border: 1px;"
    " border-radius: 5px;"
    " padding: 2px 4px;"
    "}";
} // namespace

std::function<bool(QWidget *)> TabDialog::confirmClose;

QString TabDialog::buildDate() { return QString::fromLatin1(__DATE__); }

TabDialog::TabDialog(QWidget *parent) : QDialog(parent)
{
    initCarvexResources();
    setWindowTitle(tr("Velko Carvex client build - ") + buildDate()
                   + tr(" (version %1)").arg(QStringLiteral(CARVEX_VERSION)));
    setMinimumSize(400, 300);

    tabs = new QTabWidget;
    gui = new TabGui(nullptr);
    tabs->addTab(gui, tr("Dump"));
    collection = new CollectionTab;
    tabs->addTab(collection, tr("Collection"));
    tabs->addTab(new TabAbout(nullptr), tr("About"));

    auto *outer = new QVBoxLayout;
    auto *buttonRow = new QHBoxLayout;
    consoleGroup = new QButtonGroup(this);
    consoleGroup->setExclusive(true);
    for (const ConsoleDescriptor &console : consoles()) {
        auto *button = new QToolButton;
        button->setIcon(QIcon(QString::fromUtf8(console.icon)));
        button->setIconSize(QSize(36, 36));
        button->setToolTip(QString::fromUtf8(console.title));
        button->setCheckable(true);
        // Alt+1 .. Alt+6, in button order.
        button->setShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + consoleButtons.size())));
        consoleGroup->addButton(button);
        consoleButtons << button;
        buttonRow->addWidget(button, 0);
    }
    buttonRow->setSpacing(2);
    setStyleSheet(QLatin1String(buttonStyle));
    buttonRow->addStretch(0);
    outer->addLayout(buttonRow);
    outer->addWidget(tabs, 0);

    // The reader's state, and the desktop's services: the disk service on the system bus, the
    // file manager and the notifications on the session bus.
    disks = new UDisks(QDBusConnection::systemBus(), this);
    desktop = new Desktop(QDBusConnection::sessionBus(), this);
    auto *statusBar = new QStatusBar;
    statusBar->setSizeGripEnabled(false);
    readerStatus = new ReaderStatus(disks);
    statusBar->addWidget(readerStatus, 1);
    outer->addWidget(statusBar);
    setLayout(outer);
    // Never smaller than what the pages need to show every control whole (always more than
    // the 400 x 300 above: the log alone is 400 wide).
    outer->setSizeConstraint(QLayout::SetMinimumSize);

    for (QToolButton *button : consoleButtons)
        connect(button, &QToolButton::clicked, this, &TabDialog::select_dumper);

    tabs->setTabText(0, QString::fromUtf8(consoles().front().title));
    tabs->setTabIcon(0, QIcon(QString::fromUtf8(consoles().front().icon)));
    markSelected();

    // No console changes while an operation runs.
    connect(gui, &TabGui::busyChanged, this, [this](bool busy) {
        for (QToolButton *button : consoleButtons)
            button->setEnabled(!busy);
    });
    connect(gui, &TabGui::busyChanged, readerStatus, &ReaderStatus::setBusy);
    connect(readerStatus, &ReaderStatus::message, gui, &TabGui::info);
    connect(gui, &TabGui::showFile, desktop, &Desktop::showInFolder);
    connect(collection, &CollectionTab::showFile, desktop, &Desktop::showInFolder);
    connect(desktop, &Desktop::message, gui, &TabGui::info);
    connect(gui, &TabGui::readerChanged, readerStatus, &ReaderStatus::refresh);
    connect(gui, &TabGui::dumpEnded, this, [this](bool ok, const QString &path, qint64 ms) {
        if (ms < kNotifyAfterMs || isActiveWindow())
            return;
        if (ok)
            desktop->notify(tr("Dump finished"), tr("%1 is saved.").arg(QFileInfo(path).fileName()));
        else
            desktop->notify(tr("Dump failed"), tr("The dump ended without a good image: the log says why."));
    });
}

void TabDialog::markSelected()
{
    for (std::size_t i = 0; i < consoles().size(); ++i)
        if (int(consoles()[i].code) == gui->selectedConsole())
            consoleButtons[int(i)]->setChecked(true);
}

void TabDialog::reject() {}

void TabDialog::closeEvent(QCloseEvent *event)
{
    if (gui->dumping() && !(confirmClose ? confirmClose(this) : dialogs().confirmStopAndClose(this))) {
        event->ignore();
        return;
    }
    // Every run stops at its next step; the page waits for them when it goes.
    gui->cancel();
    preferences::setWindowGeometry(saveGeometry());
    event->accept();
}

void TabDialog::showEvent(QShowEvent *event)
{
    if (!geometryRestored) {
        geometryRestored = true;
        const QByteArray geometry = preferences::windowGeometry();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    QDialog::showEvent(event);
}

void TabDialog::select_dumper()
{
    // A console button always means the dump page: from the About page it goes back there.
    tabs->setCurrentIndex(0);
    const int index = consoleButtons.indexOf(qobject_cast<QToolButton *>(sender()));
    if (index < 0)
        return;
    const ConsoleDescriptor &console = consoles()[std::size_t(index)];
    tabs->setTabText(0, QString::fromUtf8(console.title));
    tabs->setTabIcon(0, QIcon(QString::fromUtf8(console.icon)));
    gui->setConsole(console.code);
    markSelected();
}
