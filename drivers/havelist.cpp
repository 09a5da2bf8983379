// SPDX-License-Identifier: GPL-3.0-or-later
#include "havelist.h"

#include "consoles.h"
#include "frame.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamWriter>

namespace {
// A game's or a ROM's name becomes a file or folder name in a ROM manager: a path separator
// in it would put the file somewhere else. Control characters (which XML can not carry) are
// shown as their pictures, as everywhere else.
QString fileSafe(const QString &text)
{
    QString name = visible_text(text);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name.trimmed();
}

// The name a cartridge goes by: the game's name the verdict rests on, else its header's title
// or code, else its image's name.
QString gameNameOf(const CollectionEntry &e)
{
    for (const QString &name : {e.gameName(), e.title, e.code})
        if (!fileSafe(name).isEmpty())
            return fileSafe(name);
    return fileSafe(QFileInfo(e.imagePath).completeBaseName());
}
} // namespace

QByteArray have_list(const QVector<CollectionEntry> &dumps, const QDateTime &made, int *games)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                                "\"http://www.logiqx.com/Dats/datafile.dtd\">"));
    xml.writeStartElement(QStringLiteral("datafile"));
    xml.writeStartElement(QStringLiteral("header"));
    xml.writeTextElement(QStringLiteral("name"), QStringLiteral("Carvex collection"));
    xml.writeTextElement(QStringLiteral("description"), QStringLiteral("Verified dumps in the Carvex collection"));
    xml.writeTextElement(QStringLiteral("version"), made.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    xml.writeTextElement(QStringLiteral("date"), made.toUTC().toString(QStringLiteral("yyyy-MM-dd")));
    xml.writeTextElement(QStringLiteral("author"), QStringLiteral("Carvex client"));
    xml.writeEndElement();

    QSet<QString> images, names;
    int written = 0;
    // Newest first as the catalog lists them: a cartridge dumped again keeps its latest name.
    for (const CollectionEntry &e : dumps) {
        if (!e.verified() || e.sha1.isEmpty() || images.contains(e.console + QLatin1Char(':') + e.sha1))
            continue;
        images.insert(e.console + QLatin1Char(':') + e.sha1);
        QString name = gameNameOf(e);
        // Two cartridges of one name (two revisions a list calls alike) stay two games.
        if (names.contains(name.toLower()))
            name += QStringLiteral(" [%1]").arg(e.sha1.left(8));
        names.insert(name.toLower());
        QString extension = fileSafe(QFileInfo(e.imagePath).suffix());
        if (extension.isEmpty())
            if (const ConsoleDescriptor *c = console_by_name(e.console))
                extension = QString::fromLatin1(c->extension);
        xml.writeStartElement(QStringLiteral("game"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeTextElement(QStringLiteral("description"), name);
        xml.writeStartElement(QStringLiteral("rom"));
        xml.writeAttribute(QStringLiteral("name"), extension.isEmpty() ? name : name + QLatin1Char('.') + extension);
        xml.writeAttribute(QStringLiteral("size"), QString::number(e.size));
        xml.writeAttribute(QStringLiteral("crc"), e.crc32);
        xml.writeAttribute(QStringLiteral("md5"), e.md5);
        xml.writeAttribute(QStringLiteral("sha1"), e.sha1);
        xml.writeAttribute(QStringLiteral("sha256"), e.sha256);
        xml.writeEndElement();
        xml.writeEndElement();
        ++written;
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (games)
        *games = written;
    return out;
}

bool save_have_list(const QVector<CollectionEntry> &dumps, const QString &path, QString &why, int *games)
{
    const QByteArray bytes = have_list(dumps, QDateTime::currentDateTimeUtc(), games);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        why = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
