// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small DAT files made from images the tests know, in both formats, plain or zipped: the tests
// never use a DAT file of anyone else's.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <QVector>

#include <zip.h>
#include <zlib.h>

namespace datfixture {

// One <rom> row: the hashes of `image` (each left out where told), under `game`.
struct Row {
    Row(const QString &g, const QString &r, const QByteArray &i, const QString &s = QString())
        : game(g), rom(r), image(i), status(s)
    {
    }
    QString game;
    QString rom;
    QByteArray image;
    QString status;        // "baddump", "verified"; empty: none
    bool md5 = true, sha1 = true, sha256 = true;
    QByteArray sha1Instead; // a SHA-1 to write in place of the image's (a CRC-32 whose SHA-1 differs)
};

inline QByteArray hexOf(const QByteArray &image, QCryptographicHash::Algorithm a)
{
    return QCryptographicHash::hash(image, a).toHex();
}

inline QByteArray crcText(const QByteArray &image)
{
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(image.constData()), uInt(image.size()));
    return QByteArray::number(qulonglong(crc), 16).rightJustified(8, '0');
}

inline QByteArray escaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// <datafile> with a header and one <game> per row (`entry` "game" or "machine").
inline QByteArray xmlDat(const QString &name, const QString &version, const QVector<Row> &rows,
                         const char *entry = "game")
{
    QByteArray x = "<?xml version=\"1.0\"?>\n"
                   "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                   "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                   "<datafile>\n\t<header>\n\t\t<name>" + escaped(name) + "</name>\n\t\t<description>" + escaped(name) +
                   "</description>\n\t\t<version>" + escaped(version) + "</version>\n\t</header>\n";
    for (const Row &r : rows) {
        x += "\t<" + QByteArray(entry) + " name=\"" + escaped(r.game) + "\">\n\t\t<description>" + escaped(r.game) +
             "</description>\n\t\t<rom name=\"" + escaped(r.rom) + "\" size=\"" + QByteArray::number(r.image.size()) +
             "\" crc=\"" + crcText(r.image) + "\"";
        if (r.md5)
            x += " md5=\"" + hexOf(r.image, QCryptographicHash::Md5) + "\"";
        if (r.sha1)
            x += " sha1=\"" + (r.sha1Instead.isEmpty() ? hexOf(r.image, QCryptographicHash::Sha1) : r.sha1Instead) + "\"";
        if (r.sha256)
            x += " sha256=\"" + hexOf(r.image, QCryptographicHash::Sha256) + "\"";
        if (!r.status.isEmpty())
            x += " status=\"" + r.status.toUtf8() + "\"";
        x += "/>\n\t</" + QByteArray(entry) + ">\n";
    }
    return x + "</datafile>\n";
}

// The text format: a "clrmamepro" header block, then one "game" block per row.
inline QByteArray textDat(const QString &name, const QString &version, const QVector<Row> &rows)
{
    QByteArray t = "clrmamepro (\n\tname \"" + name.toUtf8() + "\"\n\tdescription \"" + name.toUtf8() +
                   "\"\n\tversion " + version.toUtf8() + "\n)\n\n";
    for (const Row &r : rows) {
        t += "game (\n\tname \"" + r.game.toUtf8() + "\"\n\tdescription \"" + r.game.toUtf8() + "\"\n\trom ( name \"" +
             r.rom.toUtf8() + "\" size " + QByteArray::number(r.image.size()) + " crc " + crcText(r.image).toUpper();
        if (r.md5)
            t += " md5 " + hexOf(r.image, QCryptographicHash::Md5).toUpper();
        if (r.sha1)
            t += " sha1 " + (r.sha1Instead.isEmpty() ? hexOf(r.image, QCryptographicHash::Sha1) : r.sha1Instead).toUpper();
        if (r.sha256)
            t += " sha256 " + hexOf(r.image, QCryptographicHash::Sha256);
        if (!r.status.isEmpty())
            t += " flags " + r.status.toUtf8();
        t += " )\n)\n\n";
    }
    return t;
}

// A .zip holding `members` (name, bytes), deflated.
inline QByteArray zipOf(const QVector<QPair<QString, QByteArray>> &members)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    const QString path = file.fileName();
    file.close();
    QFile::remove(path);
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z)
        return {};
    for (const auto &m : members) {
        zip_source_t *s = zip_source_buffer(z, m.second.constData(), zip_uint64_t(m.second.size()), 0);
        if (!s || zip_file_add(z, m.first.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            zip_discard(z);
            return {};
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return {};
    }
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.remove();
    return bytes;
}

// The zip with the unpacked size its central directory gives for each member set to `size`:
// an archive that says it would unpack to more (or less) than it holds.
inline QByteArray withDeclaredSize(QByteArray zip, quint32 size)
{
    for (int at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        for (int i = 0; i < 4; ++i)
            zip[at + 24 + i] = char(size >> (8 * i));
    return zip;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace datfixture
