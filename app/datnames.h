// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The log's offer to give a dump the name a DAT has for it: after a dump that a DAT verifies,
// a link "Rename to 'Tetris (World) (Rev 1).gb'"; a click renames the image and its report in
// their folder, never over another file, and says what it did.

#include "drivers/datmatch.h"
#include "drivers/report.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class Console;
class DumpThread;

class DatNameOffers : public QObject {
    Q_OBJECT
public:
    // Offers in `log`, and takes the clicks on its offers.
    DatNameOffers(Console *log, QObject *parent);
    // Offers the name of each match `dump` reports.
    void follow(DumpThread *dump);

    // The link target of an offer.
    static constexpr const char *kScheme = "carvex-rename";

private:
    void offer(const DatMatch &match, const QByteArray &image, ReportFormat format);
    void clicked(const QString &target);

    struct Offer {
        QByteArray image;
        ReportFormat format;
        QString name;
        bool done = false;
    };
    QVector<Offer> offers_;
    Console *log_;
};
