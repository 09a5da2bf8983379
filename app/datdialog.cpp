// SPDX-License-Identifier: GPL-3.0-or-later
#include "datdialog.h"

#include "dialogs.h"

#include "drivers/dat.h"
#include "drivers/frame.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

// Manages the files of the DAT folder: lists what each one holds, copies new ones in and deletes
// the selected one. The folder itself is the only record, so addFiles() and removeSelected()
// change files and then call refresh(), which reads the folder anew and rebuilds the table.
// rowFiles_ runs parallel to the table's rows and ties a row to its file, also where one file
// fills several rows. Results go to message_, which refresh() leaves alone, so they stay readable
// after the rebuild.
std::function<QStringList(QWidget *parent)> DatDialog::chooseFiles;

namespace {
enum Column { NameColumn, VersionColumn, ConsoleColumn, RowsColumn, FileColumn, ColumnCount };

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(visible_text(text)); // an item's text is never markup
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Tells by the last suffix, in any case: "a.DAT" and "a.b.zip" pass, "a.dat.txt" does not.
bool named(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("dat") || suffix == QLatin1String("xml") || suffix == QLatin1String("zip");
}
} // namespace

DatDialog::DatDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("DAT Files"));
    folder_ = new QLabel(this);
    folder_->setTextFormat(Qt::PlainText);
    folder_->setWordWrap(true);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Version"), tr("Console"), tr("Rows"), tr("File")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);

    auto *add = new QPushButton(tr("&Add..."), this);
    add->setObjectName(QStringLiteral("addDatButton"));
    add->setToolTip(tr("Copies DAT files (XML or text, plain or in a .zip) into the DAT folder."));
    remove_ = new QPushButton(tr("&Remove"), this);
    remove_->setObjectName(QStringLiteral("removeDatButton"));
    remove_->setToolTip(tr("Deletes the selected DAT's file from the DAT folder."));
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press Add or Remove.
    for (QPushButton *b : {add, remove_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(folder_);
    layout->addWidget(table_, 1);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    resize(760, 360);

    // An empty list means the user cancelled; the last message then stays as it is.
    connect(add, &QPushButton::clicked, this, [this] {
        const QStringList files = chooseFiles ? chooseFiles(this)
                                              : QFileDialog::getOpenFileNames(this, tr("Add DAT Files"), QString(),
                                                                              tr("DAT files (*.dat *.xml *.zip);;All files (*)"));
        if (!files.isEmpty())
            addFiles(files);
    });
    connect(remove_, &QPushButton::clicked, this, &DatDialog::removeSelected);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!table_->selectedItems().isEmpty()); });
    // Comes last: it fills the labels and the table and switches remove_, all of which must exist
    // by now.
    refresh();
}

QString DatDialog::message() const { return message_->text(); }

void DatDialog::refresh()
{
    folder_->setText(tr("DAT files in %1 are used for every dump.").arg(QDir::toNativeSeparators(dat_folder())));
    // Rows and rowFiles_ are emptied together and grow together in addRow, because
    // removeSelected() uses a row's number as the index into rowFiles_. The table must not be
    // sorted on its own for the same reason.
    table_->setRowCount(0);
    rowFiles_.clear();
    auto addRow = [this](const QString &file, const QStringList &texts) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        // `texts` fills columns from the left. A DAT brings four, up to the rows column; a problem
        // brings only one, and the cells between it and the file name stay empty.
        for (int c = 0; c < texts.size(); ++c)
            table_->setItem(row, c, cell(texts[c]));
        table_->setItem(row, FileColumn, cell(QFileInfo(file).fileName()));
        rowFiles_ << file;
    };
    for (const QString &file : dat_folder_files()) {
        // Loaded one file at a time, so that each DAT and each problem can be laid to its file.
        const DatSet set = load_dats({file});
        // One row per DAT: a file that holds three takes three rows, all with the same entry in
        // rowFiles_. A DAT without a name shows its file's name, and one without a console is
        // listed for every console.
        for (const DatPtr &dat : set.dats)
            addRow(file, {dat->name.isEmpty() ? QFileInfo(dat->file).fileName() : dat->name, dat->version,
                          dat->console ? dat_console_title(dat->console) : tr("every console"),
                          QString::number(dat->rows.size())});
        // Problems get rows as well, so a file that can not be used is still seen and can be
        // selected for removal.
        for (const QString &problem : set.problems)
            addRow(file, {tr("Not used: %1").arg(problem)});
    }
    table_->resizeColumnsToContents();
    // The rebuilt table has no selection; the button comes back with the next one.
    remove_->setEnabled(false);
}

// Handles each file on its own: a failure adds a line to the message and goes on to the next file.
// A file is parsed before it is copied, so one without a usable DAT never reaches the folder.
void DatDialog::addFiles(const QStringList &files)
{
    QStringList said;
    const QString folder = dat_folder();
    for (const QString &source : files) {
        const QString shown = QFileInfo(source).fileName();
        const DatSet set = read_dat_file(source);
        if (set.dats.empty()) {
            said << tr("%1 was not added: %2").arg(shown, set.problems.value(0));
            continue;
        }
        QString name = QFileInfo(source).fileName();
        // A DAT whose file is the source itself gets ".dat", any other ".zip": "games.txt" read
        // directly becomes "games.txt.dat".
        if (!named(name)) // the folder's DATs are its files named *.dat, *.xml or *.zip
            name += set.dats.front()->file == source ? QStringLiteral(".dat") : QStringLiteral(".zip");
        const QString target = QDir(folder).filePath(name);
        // Compares the real paths, with links resolved, so a file is not copied onto itself. A
        // target that does not exist has an empty canonical path and does not match the source.
        if (QFileInfo(target).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
            said << tr("%1 is in the DAT folder already.").arg(shown);
            continue;
        }
        if (QFileInfo::exists(target) &&
            !dialogs().ask(this, tr("Replace DAT?"), tr("The DAT folder holds a file named %1 already. Replace it?").arg(name)))
            continue;
        // Written whole under a temporary name and renamed into place, or not at all.
        QFile in(source);
        // Opens nothing yet, so it may be made before the folder is. Unless commit() succeeds, a
        // file already at the target stays as it was.
        QSaveFile out(target);
        // Stays empty only when every step below succeeded: the chain stops at the first that
        // fails and keeps its reason. mkpath() also succeeds when the folder exists.
        QString why;
        if (!QDir().mkpath(folder))
            why = tr("the folder %1 can not be made").arg(QDir::toNativeSeparators(folder));
        else if (!in.open(QIODevice::ReadOnly))
            why = in.errorString();
        else if (!out.open(QIODevice::WriteOnly))
            why = out.errorString();
        else {
            const QByteArray bytes = in.read(qint64(kDatMaxBytes) + 1);
            if (in.error() != QFileDevice::NoError)
                why = in.errorString();
            else if (out.write(bytes) != bytes.size() || !out.commit())
                why = out.errorString();
        }
        if (!why.isEmpty()) {
            said << tr("%1 was not added: %2").arg(shown, why);
            continue;
        }
        // Adds up all DATs of the file: two with 10 and 5 rows are told as 15.
        std::size_t rows = 0;
        for (const DatPtr &dat : set.dats)
            rows += dat->rows.size();
        said << (rows == 1 ? tr("%1 was added (1 row).").arg(shown) : tr("%1 was added (%2 rows).").arg(shown).arg(rows));
        for (const QString &problem : set.problems)
            said << tr("Not used: %1").arg(problem);
    }
    message_->setText(said.join(QLatin1Char('\n')));
    refresh();
}

void DatDialog::removeSelected()
{
    // Selecting a row yields one item per filled cell; they share the row, so the first is enough.
    const QList<QTableWidgetItem *> selected = table_->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.first()->row();
    if (row < 0 || row >= rowFiles_.size())
        return;
    // Copied before the question and the refresh, which clears rowFiles_. The whole file goes, and
    // with it every other row it filled.
    const QString file = rowFiles_[row];
    const QString name = QFileInfo(file).fileName();
    if (!dialogs().ask(this, tr("Remove DAT?"),
                       tr("Delete %1 from the DAT folder? Dumps are no longer verified against the DATs it holds.").arg(name)))
        return;
    QFile f(file);
    message_->setText(f.remove() ? tr("%1 was removed.").arg(name) : tr("%1 could not be removed: %2").arg(name, f.errorString()));
    refresh();
}
