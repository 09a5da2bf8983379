// SPDX-License-Identifier: GPL-3.0-or-later
#include "collectiontab.h"

#include "drivers/consoles.h"
#include "drivers/frame.h"
#include "drivers/sizes.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
// Lists the dumps of a catalog in a table that can be sorted, filtered, opened and pruned.
// CollectionTab::reload() reads the catalog into CollectionModel, a proxy sorts and filters those
// rows, and the view shows the proxy. Rows that come from the view are therefore the proxy's, and
// shownEntry() turns them back into entries before anything is done with them. The model gives
// display text for the eye and the filter, and separate keys for sorting. A reload replaces both
// the entries and the status line, so pointers to entries do not outlive it and messages about an
// action are set after it.
QString dateShown(const CollectionEntry &e) { return e.dumpedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// The cartridge's name as its header gives it, else as a list gives it, else the image's name.
QString titleShown(const CollectionEntry &e)
{
    // The first text that is not empty wins, and the code is the last resort before the file name:
    // with no title and no gameName(), a code of "ABCD" is what the row shows.
    for (const QString &name : {e.title, e.gameName(), e.code})
        if (!name.isEmpty())
            return visible_text(name);
    return visible_text(QFileInfo(e.imagePath).fileName());
}
} // namespace

// --- the table ---

void CollectionModel::setEntries(const QVector<CollectionEntry> &entries)
{
    // The reset pair has to enclose the change: the proxy and the view drop their indexes and the
    // selection here, and references given out by entry() end with the old vector.
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

// A flat table: a valid parent is a cell, and cells have no children.
int CollectionModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : entries_.size(); }

int CollectionModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CollectionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size())
        return {};
    const CollectionEntry &e = entries_[index.row()];
    if (role == Qt::ToolTipRole) {
        // A tool tip that looks like markup is read as markup: this one always is, escaped.
        QStringList lines{QDir::toNativeSeparators(e.imagePath), e.verdictText,
                          QStringLiteral("CRC-32 %1, SHA-1 %2").arg(e.crc32, e.sha1)};
        // Looked up on disk each time a tip is asked for, so it follows files that come and go
        // without a reload.
        if (!QFileInfo::exists(e.imagePath))
            lines << CollectionTab::tr("The image is not on this computer.");
        // Done per line before the join, so that the line breaks put between the lines do not pass
        // through visible_text().
        for (QString &line : lines)
            line = visible_text(line);
        return Qt::convertFromPlainText(lines.join(QLatin1Char('\n')));
    }
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    const bool sortKey = role == SortRole;
    switch (index.column()) {
    case ConsoleColumn: {
        // A console that is not in the table of descriptors keeps the name the catalog has for it.
        const ConsoleDescriptor *c = console_by_name(e.console);
        return c ? QString::fromUtf8(c->title) : visible_text(e.console);
    }
    case TitleColumn:
        return titleShown(e);
    case SizeColumn:
        // Sorted as numbers: as text, "128" would come before "32".
        return sortKey ? QVariant(e.size) : QVariant(size_text(std::uint32_t(e.size)));
    case VerdictColumn:
        // verified() decides before the verdict's own text is looked at; any verdict other than
        // "consistent" then reads as unverified.
        if (e.verified())
            return e.gameName().isEmpty() ? CollectionTab::tr("verified")
                                          : CollectionTab::tr("verified as %1").arg(visible_text(e.gameName()));
        return e.verdict == QLatin1String("consistent") ? CollectionTab::tr("consistent") : CollectionTab::tr("unverified");
    case DateColumn:
        // The text stops at the minute, the key does not: dumps made at 10:15:05 and 10:15:40 both
        // show 10:15 and still sort in order.
        return sortKey ? QVariant(e.dumpedAt) : QVariant(dateShown(e));
    default:
        return {};
    }
}

QVariant CollectionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ConsoleColumn: return CollectionTab::tr("Console");
    case TitleColumn: return CollectionTab::tr("Title");
    case SizeColumn: return CollectionTab::tr("Size");
    case VerdictColumn: return CollectionTab::tr("Verdict");
    case DateColumn: return CollectionTab::tr("Date");
    default: return {};
    }
}

// --- the page ---

CollectionTab::CollectionTab(const Collection &catalog, QWidget *parent) : QWidget(parent), catalog(catalog)
{
    model = new CollectionModel(this);
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(model);
    // Only sorting uses this role. The filter keeps the proxy's default, the display role, so it
    // matches the text as shown.
    sorted->setSortRole(CollectionModel::SortRole);
    sorted->setFilterKeyColumn(-1); // any column
    sorted->setFilterCaseSensitivity(Qt::CaseInsensitive);
    sorted->setSortCaseSensitivity(Qt::CaseInsensitive);

    filter = new QLineEdit;
    filter->setObjectName(QStringLiteral("collectionFilter"));
    filter->setPlaceholderText(tr("Filter: console, title, verdict, date..."));
    filter->setClearButtonEnabled(true);
    filter->setToolTip(tr("Shows only the dumps whose console, title, size, verdict or date hold this text."));
    // A fixed string, not a pattern: "(" or "*" in the box stands for itself.
    connect(filter, &QLineEdit::textChanged, sorted, &QSortFilterProxyModel::setFilterFixedString);

    view = new QTableView;
    view->setObjectName(QStringLiteral("collectionView"));
    view->setModel(sorted);
    view->setSortingEnabled(true);
    // Has to follow setSortingEnabled(), which sorts at once by whatever column the header marks
    // at that moment.
    view->sortByColumn(CollectionModel::DateColumn, Qt::DescendingOrder); // newest first
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // The header has this section only once the model is set, so this can not move above
    // setModel().
    view->horizontalHeader()->setSectionResizeMode(CollectionModel::TitleColumn, QHeaderView::Stretch);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setToolTip(QString()); // each row says its own
    connect(view, &QTableView::activated, this, &CollectionTab::open);
    connect(view, &QTableView::customContextMenuRequested, this, &CollectionTab::contextMenu);

    status = new QLabel;
    status->setObjectName(QStringLiteral("collectionStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The layout makes the filter, the view and the label children of this page, which then
    // deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filter);
    layout->addWidget(view, 1);
    layout->addWidget(status);
}

void CollectionTab::showEvent(QShowEvent *event)
{
    reload();
    QWidget::showEvent(event);
}

void CollectionTab::reload()
{
    QVector<CollectionEntry> entries;
    const CatalogResult read = catalog.entries(entries);
    // Done even when the read failed, so no rows of an earlier read stay beside the error message.
    model->setEntries(entries);
    const QString where = QDir::toNativeSeparators(catalog.path());
    if (!read) {
        status->setText(tr("The collection catalog %1 can not be read (%2).").arg(where, read.why));
        return;
    }
    const auto verified = std::count_if(entries.begin(), entries.end(), [](const CollectionEntry &e) { return e.verified(); });
    // The path is filled in last: a "%1" inside it would otherwise be taken for a place that a
    // later arg() fills.
    status->setText(entries.isEmpty() ? tr("No dumps on record yet. Every dump you save is added to %1.").arg(where)
                                      : tr("%1 dumps, %2 verified. Catalog: %3")
                                            .arg(entries.size())
                                            .arg(verified)
                                            .arg(where));
}

// The row counts as the view shows it: with a filter set, row 0 may be the model's row 5. A row
// out of range gives an invalid index and so null. The pointer goes into the model's vector and
// holds until the next reload.
const CollectionEntry *CollectionTab::shownEntry(int row) const
{
    const QModelIndex source = sorted->mapToSource(sorted->index(row, 0));
    return source.isValid() ? &model->entry(source.row()) : nullptr;
}

// Only the folder has to exist. An image that is gone from a folder still there is passed on all
// the same.
void CollectionTab::open(const QModelIndex &index)
{
    const CollectionEntry *e = shownEntry(index.row());
    if (!e)
        return;
    // A catalog brought from another computer names folders that are not here.
    if (!QFileInfo(QFileInfo(e->imagePath).absolutePath()).isDir()) {
        status->setText(tr("The folder of %1 is not on this computer.").arg(QDir::toNativeSeparators(e->imagePath)));
        return;
    }
    emit showFile(e->imagePath);
}

void CollectionTab::removeRow(const QModelIndex &index)
{
    const CollectionEntry *e = shownEntry(index.row());
    if (!e)
        return;
    // Copied now, because reload() replaces the vector that `e` points into.
    const QString image = QDir::toNativeSeparators(e->imagePath);
    const CatalogResult removed = catalog.remove(e->id);
    // Comes before the message, since reload() writes its own text to the status line. It runs
    // after a failed removal too, so the table shows what the catalog holds.
    reload();
    status->setText(removed ? tr("%1 is no longer on record; the image and its report stay where they are.").arg(image)
                            : tr("The collection catalog %1 could not be written (%2).")
                                  .arg(QDir::toNativeSeparators(catalog.path()), removed.why));
}

void CollectionTab::contextMenu(const QPoint &at)
{
    // `at` is in the viewport's coordinates, which indexAt() expects and from which the menu's
    // place is mapped below. A click beneath the last row finds no index and opens no menu.
    const QModelIndex index = view->indexAt(at);
    if (!index.isValid())
        return;
    QMenu menu(this);
    menu.addAction(tr("Show in Folder"), this, [this, index] { open(index); });
    menu.addAction(tr("Remove from the Collection (the Files Stay)"), this, [this, index] { removeRow(index); });
    // exec() returns only when the menu has closed, so a menu on the stack lives long enough.
    menu.exec(view->viewport()->mapToGlobal(at));
}
