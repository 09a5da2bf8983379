// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Shows the real modal dialogs behind the Dialogs interface and decides which implementation
// callers get. dialogs() looks at the installed pointer on every call and falls back to the one
// static WidgetDialogs, which keeps no state between calls. Each method runs its dialog to the end
// before it returns, so the caller has the answer at once.
class WidgetDialogs : public Dialogs {
public:
    QString saveFile(QWidget *parent, const QString &caption, const QString &start, const QString &filters,
                     const QString &suffix) override
    {
        QFileDialog dialog(parent, caption, start, filters);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (!suffix.isEmpty()) {
            dialog.setDefaultSuffix(suffix); // "game" becomes "game.gb"
            // The space or bracket after the suffix keeps "gb" from matching a filter that lists
            // only "*.gbc".
            const QRegularExpression lists(QStringLiteral("\\*\\.") + QRegularExpression::escape(suffix) +
                                           QStringLiteral("[ )]"));
            for (const QString &type : dialog.nameFilters())
                if (lists.match(type).hasMatch()) {
                    dialog.selectNameFilter(type);
                    break;
                }
        }
        // Cancelling ends here, so an empty string is the caller's sign to save nothing.
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        return dialog.selectedFiles().value(0);
    }

    bool ask(QWidget *parent, const QString &title, const QString &question) override
    {
        // Yes is the default button, so Enter agrees.
        return QMessageBox::question(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    }

    bool confirmStopAndClose(QWidget *parent) override
    {
        QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("TabDialog", "Dump running"),
                        QCoreApplication::translate("TabDialog", "A dump is running. Stop it and close the window? "
                                                                 "What was read so far is not saved."),
                        QMessageBox::NoButton, parent);
        QPushButton *stop =
            box.addButton(QCoreApplication::translate("TabDialog", "&Stop and Close"), QMessageBox::DestructiveRole);
        QPushButton *keep =
            box.addButton(QCoreApplication::translate("TabDialog", "&Keep Dumping"), QMessageBox::RejectRole);
        // Enter and Escape both keep the dump running; only a click or key aimed at the stop
        // button loses what was read.
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == stop;
    }
};

WidgetDialogs widgetDialogs;
Dialogs *installed = nullptr;

} // namespace

Dialogs &dialogs() { return installed ? *installed : widgetDialogs; }

void setDialogs(Dialogs *d) { installed = d; }
