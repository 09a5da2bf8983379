// SPDX-License-Identifier: GPL-3.0-or-later
#include "datnames.h"

#include "console.h"

#include "drivers/datrename.h"
#include "drivers/frame.h"
#include "drivers/worker.h"

#include <QDir>
#include <QFile>
#include <QUrl>

// Turns verified dumps into rename links in the log and carries out the renames when they are
// clicked. follow() passes a result to offer(), which stores what the rename needs in offers_ and
// logs a link that holds only its index there. clicked() reads the index back. Offers are never
// removed, even when the log is cleared, so an index keeps its meaning.
DatNameOffers::DatNameOffers(Console *log, QObject *parent) : QObject(parent), log_(log)
{
    connect(log_, &Console::linkActivated, this, &DatNameOffers::clicked);
}

void DatNameOffers::follow(DumpThread *dump)
{
    // Queued from the dump's thread, behind the lines it logged before: the offer follows them.
    connect(dump, &DumpThread::dumped, this, [this, dump](const DumpResult &result) {
        if (result.saved() && result.dat.verified())
            offer(result.dat, result.imagePath, dump->report);
    });
}

void DatNameOffers::offer(const DatMatch &match, const QByteArray &image, ReportFormat format)
{
    // The name is compared with what follows the last slash; without a slash, lastIndexOf() gives
    // -1 and the whole path is compared.
    const QString name = dat_file_name(match, QFile::decodeName(image));
    if (name.isEmpty() || name == QFile::decodeName(image.mid(image.lastIndexOf('/') + 1)))
        return; // nothing to offer, or the image has that name already
    // Appended first, so that size() - 1 is this offer's index: the first link ends in ":0".
    offers_.append({image, format, name});
    log_->appendLink(QString(), tr("Rename to '%1'").arg(visible_text(name)),
                     QStringLiteral("%1:%2").arg(QLatin1String(kScheme)).arg(offers_.size() - 1));
}

void DatNameOffers::clicked(const QString &target)
{
    const QString prefix = QLatin1String(kScheme) + QLatin1Char(':');
    if (!target.startsWith(prefix))
        return; // another link (a saved image's name)
    bool ok = false;
    const int index = target.mid(prefix.size()).toInt(&ok);
    if (!ok || index < 0 || index >= offers_.size())
        return;
    Offer &o = offers_[index];
    if (o.done) {
        log_->appendLog(tr("'%1' was renamed already.").arg(visible_text(o.name)));
        return;
    }
    // A failed rename leaves `done` false, and the same link can be tried again.
    const DumpRename done = rename_dump(o.image, o.format, o.name);
    if (!done.ok) {
        log_->appendLog(tr("The image was not renamed to '%1': %2.").arg(visible_text(o.name), done.why));
        return;
    }
    o.done = true;
    const QString path = QFile::decodeName(done.image);
    // This link is a file URL, so clicked() passes over it when it is activated.
    log_->appendLink(tr("Renamed to "), QDir::toNativeSeparators(path), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    if (!done.report.isEmpty())
        log_->appendLog(tr("Its report too: %1").arg(visible_text(QDir::toNativeSeparators(QFile::decodeName(done.report)))));
}
