// SPDX-License-Identifier: GPL-3.0-or-later
#include "report.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
QString hex(std::uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }
QString offsets(const QVector<std::uint32_t> &chunks)
{
    QStringList out;
    for (std::uint32_t a : chunks)
        out << QStringLiteral("0x") + QString::number(a, 16);
    return out.join(QStringLiteral(", "));
}
} // namespace

QByteArray report_text(const DumpReport &r)
{
    QStringList l;
    l << QStringLiteral("Dump report");
    l << QStringLiteral("Program:         %1 %2").arg(r.program, r.version);
    l << QStringLiteral("Date:            %1").arg(r.date.toString(Qt::ISODate));
    l << QStringLiteral("Reader:          %1, firmware %2").arg(r.readerLabel, r.readerFirmware);
    l << QStringLiteral("Console:         %1").arg(r.console);
    l << QStringLiteral("Image:           %1").arg(QFileInfo(r.image).fileName());
    l << QStringLiteral("Size:            %1 bytes").arg(r.size);
    l << QString() << QStringLiteral("Settings:");
    for (const DumpReport::Setting &s : r.settings)
        l << QStringLiteral("  %1: %2 (%3)").arg(s.name, s.value, s.origin);
    l << QStringLiteral("  Read twice: %1").arg(r.readTwice ? QStringLiteral("yes") : QStringLiteral("no"));
    l << QString() << QStringLiteral("ROM size:");
    l << QStringLiteral("  Read:          %1 bytes").arg(r.sizeRead);
    l << QStringLiteral("  Saved:         %1 bytes").arg(r.size);
    // A size given by hand is no claim of a source: "Given by hand: N bytes".
    const QString byHand = QStringLiteral("given by hand: ");
    for (const QString &claim : r.sizeClaims)
        l << (claim.startsWith(byHand) ? QStringLiteral("  Given by hand: ") + claim.mid(byHand.size())
                                       : QStringLiteral("  Claimed by %1").arg(claim));
    for (const QString &found : r.sizeCandidates)
        l << QStringLiteral("  Identify found %1").arg(found);
    // Where no evidence decided, the size read stands on its own, and the report says so.
    l << QStringLiteral("  Decided by:    %1")
             .arg(r.sizeEvidence == QLatin1String("nothing") ? QStringLiteral("nothing beyond the size read")
                                                              : r.sizeEvidence);
    if (!r.sizeTail.isEmpty())
        l << QStringLiteral("  Past the end:  %1").arg(r.sizeTail);
    if (!r.header.isEmpty()) {
        l << QString() << QStringLiteral("Cartridge header:");
        for (const auto &f : r.header)
            l << QStringLiteral("  %1: %2").arg(f.first, f.second);
    }
    l << QString() << QStringLiteral("Checksums:");
    l << QStringLiteral("  CRC-32:  %1").arg(hex(r.crc32));
    l << QStringLiteral("  MD5:     %1").arg(QString::fromLatin1(r.md5));
    l << QStringLiteral("  SHA-1:   %1").arg(QString::fromLatin1(r.sha1));
    l << QStringLiteral("  SHA-256: %1").arg(QString::fromLatin1(r.sha256));
    l << QString() << QStringLiteral("Verification:");
    l << QStringLiteral("  Reference list:   %1").arg(r.referenceVerdict);
    l << QStringLiteral("  Header checksums: %1").arg(r.checksumVerdict);
    if (r.readTwice)
        l << QStringLiteral("  Read twice:       %1 chunks read again until two reads agreed%2")
                 .arg(r.rereadChunks.size())
                 .arg(r.rereadChunks.isEmpty() ? QString() : QStringLiteral(" (at ") + offsets(r.rereadChunks) + ')');
    if (!r.secondRead.isEmpty())
        l << QStringLiteral("  Second read:      %1").arg(r.secondRead);
    l << QStringLiteral("  Verdict:          %1").arg(r.verdict);
    return (l.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QByteArray report_json(const DumpReport &r)
{
    QJsonObject o;
    o[QStringLiteral("program")] = r.program;
    o[QStringLiteral("version")] = r.version;
    o[QStringLiteral("date")] = r.date.toString(Qt::ISODate);
    o[QStringLiteral("reader")] = QJsonObject{{QStringLiteral("label"), r.readerLabel},
                                              {QStringLiteral("firmware"), r.readerFirmware}};
    o[QStringLiteral("console")] = r.console;
    o[QStringLiteral("image")] = QFileInfo(r.image).fileName();
    o[QStringLiteral("size")] = double(r.size);
    QJsonArray settings;
    for (const DumpReport::Setting &s : r.settings)
        settings.append(QJsonObject{{QStringLiteral("name"), s.name},
                                    {QStringLiteral("value"), s.value},
                                    {QStringLiteral("origin"), s.origin}});
    o[QStringLiteral("settings")] = settings;
    QJsonObject header;
    for (const auto &f : r.header)
        header[f.first] = f.second;
    o[QStringLiteral("header")] = header;
    o[QStringLiteral("hashes")] = QJsonObject{{QStringLiteral("crc32"), hex(r.crc32)},
                                              {QStringLiteral("md5"), QString::fromLatin1(r.md5)},
                                              {QStringLiteral("sha1"), QString::fromLatin1(r.sha1)},
                                              {QStringLiteral("sha256"), QString::fromLatin1(r.sha256)}};
    QJsonArray reread;
    for (std::uint32_t a : r.rereadChunks)
        reread.append(double(a));
    o[QStringLiteral("verification")] =
        QJsonObject{{QStringLiteral("referenceList"), r.referenceVerdict},
                    {QStringLiteral("headerChecksums"), r.checksumVerdict},
                    {QStringLiteral("verdict"), r.verdict},
                    {QStringLiteral("readTwice"), r.readTwice},
                    {QStringLiteral("rereadChunks"), reread},
                    {QStringLiteral("secondRead"), r.secondRead}};
    o[QStringLiteral("romSize")] = QJsonObject{{QStringLiteral("read"), double(r.sizeRead)},
                                               {QStringLiteral("saved"), double(r.size)},
                                               {QStringLiteral("claims"), QJsonArray::fromStringList(r.sizeClaims)},
                                               {QStringLiteral("identified"), QJsonArray::fromStringList(r.sizeCandidates)},
                                               {QStringLiteral("decidedBy"), r.sizeEvidence},
                                               {QStringLiteral("pastTheEnd"), r.sizeTail}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QByteArray report_path(const QByteArray &imagePath, ReportFormat format)
{
    // After the whole name: "game.md" gets "game.md.txt", so that the report can never take
    // the name of another file of the user's ("game.txt" beside "game.md").
    return imagePath + (format == ReportFormat::Json ? ".json" : ".txt");
}
