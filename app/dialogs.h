// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every modal dialog the window opens goes through this one interface: the file dialogs and the
// questions. The program uses the widgets; a test installs one of its own, and one that fails
// the test at once stands in for every dialog a test did not expect, so that no test ever waits
// on a real modal dialog.

#include <QString>

class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Asks for a file to save to; "" when the user cancels. `start`: the folder, or a path in it
    // whose name is proposed. `filters`: name filters separated by ";;", the first selected
    // unless one lists `suffix`, which is added to a name typed without an extension.
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &start,
                             const QString &filters, const QString &suffix) = 0;
    // A yes/no question; true for yes.
    virtual bool ask(QWidget *parent, const QString &title, const QString &question) = 0;
    // A dump runs: stop it and close the window? True to close.
    virtual bool confirmStopAndClose(QWidget *parent) = 0;
};

// The dialogs in use: the widgets' unless another was installed.
Dialogs &dialogs();
// Installs `d` (not owned; kept alive while installed); nullptr restores the widgets.
void setDialogs(Dialogs *d);
