// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: a row of console buttons above the "Dump", "Collection" and "About" tabs. A
// console button selects the console that the next Info or Dump works on; the selected one shows
// as pressed, and all of them are disabled while an operation runs; pressed while another page
// shows, one brings the dump page back. Esc never closes the window;
// closing it while a dump runs asks first. Its size and position are kept between runs. The
// status line at the bottom says which reader is connected; a long dump that ends while the
// window is in the background is told by a desktop notification.

#include "drivers/consoles.h"

#include <QDialog>
#include <QVector>

#include <functional>

class CollectionTab;
class Desktop;
class QButtonGroup;
class ReaderStatus;
class QTabWidget;
class QToolButton;
class TabGui;
class UDisks;

class TabDialog : public QDialog {
    Q_OBJECT
public:
    explicit TabDialog(QWidget *parent = nullptr);

    // Compile date of the window, as the compiler writes it ("Sep  9 2020").
    static QString buildDate();

    // Asks whether to stop the running dump and close; true to close. Replaceable by tests; by
    // default dialogs().confirmStopAndClose.
    static std::function<bool(QWidget *parent)> confirmClose;

    // A dump at least this long that ends while the window is not active is told by a
    // notification.
    static constexpr qint64 kNotifyAfterMs = 5000;

public slots:
    // A console button was clicked: the dump page shows that console (from another page too).
    void select_dumper();
    // Esc: the main window stays open.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Shows the selected console's button as pressed.
    void markSelected();

    QVector<QToolButton *> consoleButtons; // in the order of consoles()
    QButtonGroup *consoleGroup;
    QTabWidget *tabs;
    TabGui *gui;
    CollectionTab *collection;
    UDisks *disks;
    Desktop *desktop;
    ReaderStatus *readerStatus;
    bool geometryRestored = false;
};
