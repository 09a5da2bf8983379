// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "About" page: the product, the components it is built with, the notice, the licence and
// the contacts.

#include "links.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QVBoxLayout;

class TabAbout : public QWidget {
    Q_OBJECT
public:
    // `links`: the contact rows (kAboutLinks; a row without an address is not shown).
    explicit TabAbout(QWidget *parent = nullptr, const AboutLink *links = kAboutLinks);

    // The credits: the program's own name, version and build date, then Qt and zlib with the
    // versions of the running libraries, and the source of the cartridge metadata.
    static QString credits();

private:
    QVBoxLayout *pageLayout;
    QGroupBox *group;
    QLabel *productName;
    QLabel *notice;
    QLabel *licence;
    QLabel *webSite;
    QLabel *supportBoard;
    QVBoxLayout *groupLayout;
};
