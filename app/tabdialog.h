#pragma once
// The main window: a row of console buttons above the "Dump" and "About" tabs. A console
// button selects the console that the next Info or Dump works on.

#include "drivers/consoles.h"

#include <QDialog>
#include <QVector>

class QTabWidget;
class QToolButton;

class TabDialog : public QDialog {
    Q_OBJECT
public:
    explicit TabDialog(QWidget *parent = nullptr);

    // Compile date of the window, as the compiler writes it ("Sep  9 2020").
    static QString buildDate();

public slots:
    // A console button was clicked; ignored while the About page shows.
    void select_dumper();

private:
    QVector<QToolButton *> consoleButtons; // in the order of consoles()
    QTabWidget *tabs;
};
