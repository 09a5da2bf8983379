// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the images of list entries among the files of the folders given.
#include "keys.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <zlib.h>

namespace dbgen {

// Matches files on disk to wanted entries. It indexes the entries by size and CRC-32, gathers the
// paths without duplicates, then reads each file whose size some entry has and looks up its
// checksum. A hit is confirmed by SHA-1 where one is known, made into a cartridge by
// cartridge_for() and keyed by identification_key(). Results sit in two arrays parallel to
// `wanted`, so the output follows the entries, not the files. A bad folder or file draws a warning
// and the walk goes on. The returned rows point into `wanted`, which must outlive them unchanged.
QVector<Found> find_and_key(const QVector<Wanted> &wanted, const QStringList &dirs, Report &report)
{
    // Several entries may describe the same image, so each size and CRC-32 pair leads to a list of
    // indices into `wanted`.
    QHash<QPair<quint64, quint32>, QVector<int>> bySizeAndCrc;
    // Lets a file of a size no entry has be turned away before it is opened.
    QSet<quint64> sizes;
    for (int i = 0; i < wanted.size(); ++i) {
        bySizeAndCrc[{wanted[i].image.size, wanted[i].image.crc}].append(i);
        sizes.insert(wanted[i].image.size);
    }

    // Every file once, in a stable order, whatever the order of the walk.
    QStringList paths;
    // Canonical paths, so a file reached through a symbolic link or through two overlapping
    // folders is taken once.
    QSet<QString> seen;
    for (const QString &dir : dirs) {
        if (!QFileInfo(dir).isDir()) {
            report.warning({dir, 0}, QStringLiteral("not a folder"));
            continue;
        }
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList here;
        while (it.hasNext())
            here << it.next();
        // Sorted within one folder only: the folders keep the order given, so an image in an
        // earlier folder wins over one in a later folder.
        here.sort();
        for (const QString &p : here) {
            const QString canonical = QFileInfo(p).canonicalFilePath();
            if (!seen.contains(canonical)) {
                seen.insert(canonical);
                paths << p;
            }
        }
    }

    // -1 marks an entry that has no image yet.
    QVector<int> imageOf(wanted.size(), -1); // index into `paths`
    QVector<std::uint32_t> keyOf(wanted.size(), 0);
    for (int p = 0; p < paths.size(); ++p) {
        const QString &path = paths[p];
        const Where where{path, 0};
        const quint64 size = quint64(QFileInfo(path).size());
        if (!sizes.contains(size)) {
            report.warning(where, QStringLiteral("matches no MD, SMS, MSX or SFC entry (no entry has %1 bytes)").arg(size));
            continue;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            report.warning(where, QStringLiteral("cannot be read: %1").arg(f.errorString()));
            continue;
        }
        const QByteArray bytes = f.readAll();
        // The size was taken before the file was opened; a read that stops early or a file that
        // has changed length would otherwise be looked up with a size that is not that of its
        // bytes.
        if (quint64(bytes.size()) != size) {
            report.warning(where, QStringLiteral("could not be read whole"));
            continue;
        }
        const auto *data = reinterpret_cast<const Bytef *>(bytes.constData());
        const quint32 crc = quint32(::crc32(::crc32(0L, Z_NULL, 0), data, uInt(bytes.size())));
        const auto hit = bySizeAndCrc.constFind({size, crc});
        if (hit == bySizeAndCrc.constEnd()) {
            report.warning(where, QStringLiteral("matches no MD, SMS, MSX or SFC entry (CRC-32 %1)").arg(crc, 8, 16, QLatin1Char('0')));
            continue;
        }
        // Computed at most once for each file, when the first matching entry that has a SHA-1 asks
        // for it. toHex() gives lower case, as the list reader does, so the texts can be compared
        // directly.
        QString sha1;
        for (int i : *hit) {
            const Wanted &w = wanted[i];
            const QString name = QStringLiteral("%1 \"%2\"").arg(w.entry->list, w.entry->name);
            if (!w.image.sha1.isEmpty()) {
                if (sha1.isEmpty())
                    sha1 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
                if (sha1 != w.image.sha1) {
                    report.warning(where, QStringLiteral("has the CRC-32 of %1 but not its SHA-1: not used").arg(name));
                    // Drops this entry only; others with the same size and CRC-32 are still tried.
                    continue;
                }
            }
            if (imageOf[i] >= 0) {
                report.warning(where, QStringLiteral("is a second image of %1: %2 is used").arg(name, paths[imageOf[i]]));
                continue;
            }
            // A fresh copy for each entry, because the cartridge takes the vector over and the
            // bytes may be needed for the next entry.
            std::vector<std::uint8_t> rom(bytes.begin(), bytes.end());
            QString why;
            const auto cart = cartridge_for(w.family, *w.entry, std::move(rom), why);
            const auto key = cart ? identification_key(w.family, *cart, why) : std::nullopt;
            if (!key) {
                report.warning(where, QStringLiteral("is %1, but gets no row: %2").arg(name, why));
                continue;
            }
            // Set only once a key exists, so an image that could not be keyed does not block a
            // later file for the same entry.
            imageOf[i] = p;
            keyOf[i] = *key;
        }
    }

    QVector<Found> found;
    for (int i = 0; i < wanted.size(); ++i)
        if (imageOf[i] >= 0)
            found.append({&wanted[i], paths[imageOf[i]], keyOf[i]});
    return found;
}

} // namespace dbgen
