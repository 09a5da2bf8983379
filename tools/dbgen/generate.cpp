// SPDX-License-Identifier: GPL-3.0-or-later
#include "generate.h"

#include "tables.h"
#include "writer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace dbgen {

namespace {

// Runs the generator as a chain in which a failed stage stops the ones after it: the lists are
// read into one map by family, the tables are built from that map, rendered to bytes by file name,
// and put into place. The shared Report carries the messages and also the stop signal, since any
// error added so far makes failed() true. The helper below compares a rendered table with the file
// on disk, sizes first, so the content is read only when the lengths agree. A file that cannot be
// opened counts as changed.
bool unchanged(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() == content.size() && f.readAll() == content;
}

// Every file is written to a temporary file beside its target first; only when all of them are
// written are they renamed into place, so a failure leaves the old tables as they were.
bool write_all(const QString &dir, const QMap<QString, QByteArray> &files, Report &report)
{
    if (!QDir().mkpath(dir)) {
        report.error({dir, 0}, QStringLiteral("cannot create the folder"));
        return false;
    }
    std::vector<std::unique_ptr<QSaveFile>> pending;
    bool ok = true;
    for (auto it = files.cbegin(); ok && it != files.cend(); ++it) {
        const QString path = QDir(dir).filePath(it.key());
        if (unchanged(path, it.value()))
            continue;
        auto f = std::make_unique<QSaveFile>(path);
        // With the fallback on, QSaveFile would write straight into the target where no temporary
        // file can be made, and cancelWriting() could not bring the old table back.
        f->setDirectWriteFallback(false);
        if (!f->open(QIODevice::WriteOnly) || f->write(it.value()) != it.value().size()) {
            report.error({path, 0}, QStringLiteral("cannot be written: %1").arg(f->errorString()));
            ok = false;
        }
        // Kept open until the loop below decides: a QSaveFile destroyed without commit() drops its
        // temporary file and leaves the target alone.
        pending.push_back(std::move(f));
    }
    for (auto &f : pending) {
        if (!ok) {
            f->cancelWriting();
            continue;
        }
        if (!f->commit()) {
            report.error({f->fileName(), 0}, QStringLiteral("cannot be written: %1").arg(f->errorString()));
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool generate(const Options &options, Report &report)
{
    Lists lists;
    // A list that fails is passed over here, not returned on, so one run reports the errors of all
    // the lists. The lists of one family keep the order in which its FamilyInfo names them.
    for (const FamilyInfo &f : families())
        for (const QString &file : f.lists) {
            auto list = read_software_list(QDir(options.listDir).filePath(file), report);
            if (list)
                lists[f.family].append(*list);
        }
    if (report.failed()) {
        report.note(QStringLiteral("Nothing written: a list could not be read whole."));
        return false;
    }

    const Tables tables = build_tables(lists, options.romDirs, report);
    if (report.failed()) {
        report.note(QStringLiteral("Nothing written."));
        return false;
    }
    if (!write_all(options.outDir, render(tables, options.source), report))
        return false;
    report.note(QStringLiteral("Rows: MD %1, SMS %2, MSX %3, SFC %4, GBA %5; reference %6; names by header serial %7.")
                    .arg(tables.md.size())
                    .arg(tables.sms.size())
                    .arg(tables.msx.size())
                    .arg(tables.sfc.size())
                    .arg(tables.gba.size())
                    .arg([&] {
                        int n = 0;
                        for (const ReferencePart &p : tables.reference)
                            n += p.rows.size();
                        return n;
                    }())
                    .arg([&] {
                        int n = 0;
                        for (const QVector<SerialRow> &rows : tables.serials)
                            n += rows.size();
                        return n;
                    }()));
    return true;
}

} // namespace dbgen
