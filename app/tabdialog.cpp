#include "tabdialog.h"

#include "startup.h"
#include "tababout.h"
#include "tabgui.h"

#include "carvex_version.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// No rule for the normal state: an idle button is drawn by the style.
const char *const buttonStyle =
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

QString TabDialog::buildDate() { return QString::fromLatin1(__DATE__); }

TabDialog::TabDialog(QWidget *parent) : QDialog(parent)
{
    initCarvexResources();
    setWindowTitle(tr("Velko Carvex client build - ") + buildDate()
                   + tr(" (version %1)").arg(QStringLiteral(CARVEX_VERSION)));
    setMinimumSize(400, 300);

    tabs = new QTabWidget;
    tabs->addTab(new TabGui(nullptr), tr("Dump"));
    tabs->addTab(new TabAbout(nullptr), tr("About"));

    auto *outer = new QVBoxLayout;
    auto *buttonRow = new QHBoxLayout;
    for (const ConsoleDescriptor &console : consoles()) {
        auto *button = new QToolButton;
        button->setIcon(QIcon(QString::fromUtf8(console.icon)));
        button->setIconSize(QSize(36, 36));
        button->setToolTip(QString::fromUtf8(console.title));
        consoleButtons << button;
        buttonRow->addWidget(button, 0);
    }
    buttonRow->setSpacing(2);
    setStyleSheet(QLatin1String(buttonStyle));
    buttonRow->addStretch(0);
    outer->addLayout(buttonRow);
    outer->addWidget(tabs, 0);
    setLayout(outer);

    for (QToolButton *button : consoleButtons)
        connect(button, &QToolButton::clicked, this, &TabDialog::select_dumper);

    tabs->setTabText(0, QString::fromUtf8(consoles().front().title));
    tabs->setTabIcon(0, QIcon(QString::fromUtf8(consoles().front().icon)));
}

void TabDialog::select_dumper()
{
    if (tabs->currentIndex() != 0)
        return; // the About page shows: the click is dropped
    const int index = consoleButtons.indexOf(qobject_cast<QToolButton *>(sender()));
    if (index < 0)
        return;
    const ConsoleDescriptor &console = consoles()[std::size_t(index)];
    tabs->setTabText(0, QString::fromUtf8(console.title));
    tabs->setTabIcon(0, QIcon(QString::fromUtf8(console.icon)));
    if (auto *gui = qobject_cast<TabGui *>(tabs->currentWidget()))
        gui->setConsole(console.code);
}
