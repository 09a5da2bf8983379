// SPDX-License-Identifier: GPL-3.0-or-later
#include "report.h"

#include "frame.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {
// Lower case and filled with zeros to eight digits, without "0x": 0x1a2b gives "00001a2b". Both
// report formats print the CRC-32 through it, so they show the same text.
QString hex8(std::uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }
// "0x3ff6-0x3ff7", or "0x3ff6" for one byte.
QString span(std::uint64_t offset, std::uint64_t length)
{
    const QString first = QStringLiteral("0x") + QString::number(offset, 16);
    // The end shown is the last byte itself: offset 0x3ff6 with length 2 ends at 0x3ff6 + 2 - 1 =
    // 0x3ff7. A length of 0 takes the short form too, as its end would fall before its start.
    return length <= 1 ? first : first + QStringLiteral("-0x") + QString::number(offset + length - 1, 16);
}
// Hexadecimal without padding, in the order given: "0x8000, 0x10000". An empty list gives an empty
// string.
QString offsets(const QVector<std::uint32_t> &chunks)
{
    QStringList out;
    for (std::uint32_t a : chunks)
        out << QStringLiteral("0x") + QString::number(a, 16);
    return out.join(QStringLiteral(", "));
}

// The bytes that are the cartridge's registers: one line per register set, with every place it
// shows in the image.
void registerLines(const DumpReport &r, QStringList &l)
{
    // Leaving before the heading keeps the whole section out of a report that has no registers to
    // name.
    if (r.registers.isEmpty())
        return;
    l << QString() << QStringLiteral("Registers, not ROM (a read through the slot shows the cartridge's registers "
                                     "at these bytes, never the ROM's own; an image of the ROM chip may differ there):");
    // A QMap runs through its keys sorted, so `order` keeps the sets in the order they first
    // appear in the report's list.
    QStringList order;
    QMap<QString, QStringList> places;
    for (const DumpReport::Registers &g : r.registers) {
        // This has to come before the line that adds the place: operator[] creates the missing
        // key, and the set would then never enter `order`.
        if (!places.contains(g.what))
            order << g.what;
        places[g.what] << span(g.offset, g.length);
    }
    for (const QString &what : order)
        l << QStringLiteral("  %1: %2").arg(places[what].join(QStringLiteral(", ")), what);
}

// What the user's DATs say of the image.
void datLines(const DatMatch &dat, QStringList &l)
{
    // No DAT looked in gives no line at all, while DATs searched without a match still give the
    // result line below.
    if (dat.datsChecked <= 0)
        return;
    l << QStringLiteral("  DAT:              %1").arg(QString::fromLatin1(dat_result_name(dat.result)));
    if (dat.result == DatMatch::Result::None)
        return;
    // The texts of the matched row go through visible_text here; report_json stores the same
    // fields as they are.
    l << QStringLiteral("    File:           %1").arg(visible_text(dat.file));
    l << QStringLiteral("    Name:           %1").arg(visible_text(dat.name));
    l << QStringLiteral("    Version:        %1").arg(visible_text(dat.version));
    l << QStringLiteral("    Game:           %1").arg(visible_text(dat.game));
    l << QStringLiteral("    ROM:            %1").arg(visible_text(dat.rom));
    l << QStringLiteral("    Row status:     %1").arg(visible_text(dat.status));
    l << QStringLiteral("    Hashes agree:   %1").arg(dat.matched.join(QStringLiteral(", ")));
    if (!dat.differing.isEmpty())
        l << QStringLiteral("    Hashes differ:  %1").arg(dat.differing.join(QStringLiteral(", ")));
}
} // namespace

// Gathers the report as a list of lines, to which registerLines and datLines add their own, and
// joins them at the end. An empty string in the list is the blank line before a section. Lines
// whose value is empty are mostly left out, unlike in report_json, which keeps their keys.
QByteArray report_text(const DumpReport &r)
{
    QStringList l;
    l << QStringLiteral("Dump report");
    l << QStringLiteral("Program:         %1 %2").arg(r.program, r.version);
    l << QStringLiteral("Date:            %1").arg(r.date.toString(Qt::ISODate));
    l << QStringLiteral("Reader:          %1, firmware %2").arg(r.readerLabel, r.readerFirmware);
    l << QStringLiteral("Console:         %1").arg(r.console);
    // Only the file's name goes in, not the folders that lead to it.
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
    // The prefix has to match to the letter, since the rest is cut by its length: "given by hand:
    // 131072 bytes" becomes "Given by hand: 131072 bytes", and "header: 1048576" becomes "Claimed
    // by header: 1048576".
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
    if (!r.sizeDoubt.isEmpty())
        l << QStringLiteral("  In doubt:      %1").arg(r.sizeDoubt);
    if (!r.header.isEmpty()) {
        l << QString() << QStringLiteral("Cartridge header:");
        // Both texts go into one arg() call, which fills the places in a single pass. With two
        // chained calls, a "%2" inside a field's name would be taken for the place of its value.
        for (const auto &f : r.header)
            l << QStringLiteral("  %1: %2").arg(f.first, f.second);
    }
    registerLines(r, l);
    l << QString() << QStringLiteral("Checksums:");
    // Only the CRC-32 is a number to format. The other digests are printed byte for byte, so they
    // have to arrive as hexadecimal text, not as raw digest bytes.
    l << QStringLiteral("  CRC-32:  %1").arg(hex8(r.crc32));
    l << QStringLiteral("  MD5:     %1").arg(QString::fromLatin1(r.md5));
    l << QStringLiteral("  SHA-1:   %1").arg(QString::fromLatin1(r.sha1));
    l << QStringLiteral("  SHA-256: %1").arg(QString::fromLatin1(r.sha256));
    l << QString() << QStringLiteral("Verification:");
    l << QStringLiteral("  Reference list:   %1").arg(r.referenceVerdict);
    datLines(r.dat, l);
    l << QStringLiteral("  Header checksums: %1").arg(r.checksumVerdict);
    // The line appears for every dump read twice, even when no chunk needed more: it then says 0
    // chunks and leaves out the brackets. Two such chunks end it with "(at 0x8000, 0x10000)".
    if (r.readTwice)
        l << QStringLiteral("  Read twice:       %1 chunks read again until two reads agreed%2")
                 .arg(r.rereadChunks.size())
                 .arg(r.rereadChunks.isEmpty() ? QString() : QStringLiteral(" (at ") + offsets(r.rereadChunks) + ')');
    if (!r.secondRead.isEmpty())
        l << QStringLiteral("  Second read:      %1").arg(r.secondRead);
    l << QStringLiteral("  Verdict:          %1").arg(r.verdict);
    // join() puts line ends only between the lines, so the last line gets its own here.
    return (l.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Holds the same facts as report_text under fixed keys. Apart from "dat", each top-level key is
// written even when its value is empty, so a program reading the report finds it there.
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
    // A std::uint64_t converts to QJsonValue in more than one way and would not compile as it is;
    // a double holds whole numbers exactly up to 2^53.
    o[QStringLiteral("size")] = double(r.size);
    QJsonArray settings;
    for (const DumpReport::Setting &s : r.settings)
        settings.append(QJsonObject{{QStringLiteral("name"), s.name},
                                    {QStringLiteral("value"), s.value},
                                    {QStringLiteral("origin"), s.origin}});
    o[QStringLiteral("settings")] = settings;
    // An object keeps one value per key and not the order of the fields: of two header fields with
    // the same name the later one stays, where the text report lists both.
    QJsonObject header;
    for (const auto &f : r.header)
        header[f.first] = f.second;
    o[QStringLiteral("header")] = header;
    // One entry for each place, with offset and length as numbers; the text report instead groups
    // the places of a register set on one line.
    QJsonArray registers;
    for (const DumpReport::Registers &g : r.registers)
        registers.append(QJsonObject{{QStringLiteral("offset"), double(g.offset)},
                                     {QStringLiteral("length"), double(g.length)},
                                     {QStringLiteral("what"), g.what}});
    o[QStringLiteral("registers")] = registers;
    o[QStringLiteral("hashes")] = QJsonObject{{QStringLiteral("crc32"), hex8(r.crc32)},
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
    // A missing "dat" key means that no DAT was looked in. A search without a match leaves the key
    // with only the result and the number of DATs checked.
    if (r.dat.datsChecked > 0) {
        QJsonObject dat{{QStringLiteral("result"), QString::fromLatin1(dat_result_name(r.dat.result))},
                        {QStringLiteral("datsChecked"), r.dat.datsChecked}};
        if (r.dat.result != DatMatch::Result::None) {
            dat[QStringLiteral("file")] = r.dat.file;
            dat[QStringLiteral("name")] = r.dat.name;
            dat[QStringLiteral("version")] = r.dat.version;
            dat[QStringLiteral("game")] = r.dat.game;
            dat[QStringLiteral("rom")] = r.dat.rom;
            dat[QStringLiteral("status")] = r.dat.status;
            dat[QStringLiteral("matched")] = QJsonArray::fromStringList(r.dat.matched);
            dat[QStringLiteral("differing")] = QJsonArray::fromStringList(r.dat.differing);
        }
        o[QStringLiteral("dat")] = dat;
    }
    // "decidedBy" carries the evidence word unchanged, so "nothing" stays "nothing" here, where
    // the text report spells it out.
    o[QStringLiteral("romSize")] = QJsonObject{{QStringLiteral("read"), double(r.sizeRead)},
                                               {QStringLiteral("saved"), double(r.size)},
                                               {QStringLiteral("claims"), QJsonArray::fromStringList(r.sizeClaims)},
                                               {QStringLiteral("identified"), QJsonArray::fromStringList(r.sizeCandidates)},
                                               {QStringLiteral("decidedBy"), r.sizeEvidence},
                                               {QStringLiteral("pastTheEnd"), r.sizeTail},
                                               {QStringLiteral("inDoubt"), r.sizeDoubt}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Every format but Json gets ".txt", None included, so a caller that wants no report has to check
// for that itself.
QByteArray report_path(const QByteArray &imagePath, ReportFormat format)
{
    // After the whole name: "game.md" gets "game.md.txt", so that the report can never take
    // the name of another file of the user's ("game.txt" beside "game.md").
    return imagePath + (format == ReportFormat::Json ? ".json" : ".txt");
}
