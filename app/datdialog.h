// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DAT files a dump is verified against: the files of the user's DAT folder, one row per DAT
// with its name, version, console and number of rows (a file that cannot be read shows why).
// Add copies files into the folder, Remove deletes the selected DAT's file from it. Every text
// from a DAT is shown as text, never as markup.

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class DatDialog : public QDialog {
    Q_OBJECT
public:
    explicit DatDialog(QWidget *parent = nullptr);

    // Asks for the files to add; empty when the user cancels. Replaceable by tests.
    static std::function<QStringList(QWidget *parent)> chooseFiles;

    // Copies each of `files` that holds a DAT into the folder (a file of the same name there is
    // replaced only when the user says so); says in the dialog what was added and what not, and why.
    void addFiles(const QStringList &files);
    // Deletes the file of the selected row from the folder, once the user has said yes.
    void removeSelected();
    // Reads the folder again.
    void refresh();

    QTableWidget *table() const { return table_; }
    // What the dialog said last ("" when nothing).
    QString message() const;

private:
    QTableWidget *table_;
    QLabel *folder_;
    QLabel *message_;
    QPushButton *remove_;
    QStringList rowFiles_; // the file of each row
};
