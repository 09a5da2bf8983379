// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Collection" page: every dump on record in the user's collection (drivers/collection.h),
// newest first, as a table that sorts by any column and a filter box that keeps the rows whose
// console, title, size, verdict or date hold what is typed. A row opened (double-click or
// Enter) shows its image in its folder; its context menu also takes it off the record, which
// removes no file. The catalog is read each time the page is shown. Texts from the catalog are
// shown as they stand, never as markup.

#include "drivers/collection.h"

#include <QAbstractTableModel>
#include <QVector>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

class CollectionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ConsoleColumn, TitleColumn, SizeColumn, VerdictColumn, DateColumn, ColumnCount };
    // What the rows sort by (the size in bytes, the date as a time), beside the text shown.
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(const QVector<CollectionEntry> &entries);
    const CollectionEntry &entry(int row) const { return entries_[row]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<CollectionEntry> entries_;
};

class CollectionTab : public QWidget {
    Q_OBJECT
public:
    explicit CollectionTab(const Collection &catalog = Collection(), QWidget *parent = nullptr);

    // Reads the catalog again; the line below the table says how many dumps it holds, or why
    // it can not be read.
    void reload();
    // The dump shown in the view's row `row` (sorted and filtered as it shows).
    const CollectionEntry *shownEntry(int row) const;

signals:
    // A row was opened: show the image `path` in its folder.
    void showFile(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void open(const QModelIndex &index);
    void removeRow(const QModelIndex &index);
    void contextMenu(const QPoint &at);

    Collection catalog;
    CollectionModel *model;
    QSortFilterProxyModel *sorted;
    QLineEdit *filter;
    QTableView *view;
    QLabel *status;
};
