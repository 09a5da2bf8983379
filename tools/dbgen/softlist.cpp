// SPDX-License-Identifier: GPL-3.0-or-later
#include "softlist.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace dbgen {

// Turns the bytes of a software list into nested Software, Part, DataArea and RomFile values and
// provides the lookups over them. read_software_list() loads the file, parse_software_list()
// checks its encoding, and ListReader then descends the XML, one method for each kind of element.
// Damage to the document itself rejects the whole list with an error. A bad number or checksum
// only draws a warning, and the row or area is marked malformed unless just the SHA-1 is bad. The
// lookups give the first match, or an empty string or null when there is none.
QString Part::feature(const QString &name) const
{
    for (const auto &f : features)
        if (f.first == name)
            return f.second;
    return {};
}

// The result points into `areas` and is good only while this Part lives and its areas are not
// changed.
const DataArea *Part::area(const QString &name) const
{
    for (const DataArea &a : areas)
        if (a.name == name)
            return &a;
    return nullptr;
}

QString Software::infoValue(const QString &name) const
{
    for (const auto &i : info)
        if (i.first == name)
            return i.second;
    return {};
}

// A part returned here is certain to have a "rom" area, so callers may use area("rom") on it
// without a null test. The pointer is into `parts` and shares its lifetime.
const Part *Software::romPart() const
{
    for (const Part &p : parts)
        if (p.area(QStringLiteral("rom")))
            return &p;
    return nullptr;
}

// "0x80000" gives 524288, "2097152" gives itself and "010" gives 8. Empty text, a minus sign,
// trailing letters or "09", where 9 is no octal digit, give nullopt.
std::optional<std::uint64_t> parse_number(const QString &text)
{
    bool ok = false;
    // Base 0 as the lists' own reader takes it: "0x" hexadecimal, a leading 0 octal.
    const qulonglong v = text.trimmed().toULongLong(&ok, 0);
    if (!ok)
        return std::nullopt;
    return std::uint64_t(v);
}

namespace {

// Every line is decoded on its own, so the message can name it; a multi-byte character never
// spans a line break.
bool check_utf8(const QByteArray &bytes, const QString &file, Report &report)
{
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    bool ok = true;
    qint64 line = 1;
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        // A new state for each line, so a character cut off at the end of one line shows up as
        // remaining bytes there and does not spoil the next line.
        QTextCodec::ConverterState state;
        codec->toUnicode(bytes.constData() + start, end - start, &state);
        // The loop goes on after a bad line, so one run names all of them.
        if (state.invalidChars > 0 || state.remainingChars > 0) {
            report.error({file, line}, QStringLiteral("bytes that are not UTF-8"));
            ok = false;
        }
        start = end + 1;
        ++line;
    }
    return ok;
}

// Reads one document by recursive descent and is good for a single read(). Each element method
// starts with the reader on its start tag and must leave it on the matching end tag, rom()
// excepted; otherwise the caller's readNextStartElement() loop would take children for siblings or
// end too early.
class ListReader {
public:
    ListReader(const QByteArray &bytes, const QString &file, Report &report)
        : xml_(bytes), file_(file), report_(report)
    {
    }

    std::optional<SoftwareList> read()
    {
        SoftwareList list;
        list.file = file_;
        if (!xml_.readNextStartElement() || xml_.name() != QLatin1String("softwarelist")) {
            // An error the parser has already raised, such as for an empty file, keeps its own
            // text.
            if (!xml_.hasError())
                xml_.raiseError(QStringLiteral("the document is not a software list"));
        } else {
            // readNextStartElement() returns false at the closing tag and also on an error, so
            // these loops end quietly on damaged XML; the hasError() test further down tells the
            // two apart.
            while (xml_.readNextStartElement()) {
                if (xml_.name() == QLatin1String("software"))
                    list.entries.append(software());
                else
                    xml_.skipCurrentElement();
            }
        }
        if (!xml_.hasError()) {
            // Anything after the closing tag is an error too; reading on makes the reader say so.
            while (!xml_.atEnd())
                xml_.readNext();
        }
        // Entries read before the error are dropped with the list.
        if (xml_.hasError()) {
            report_.error({file_, xml_.lineNumber()}, xml_.errorString());
            return std::nullopt;
        }
        return list;
    }

private:
    Where here() const { return {file_, xml_.lineNumber()}; }
    // Attributes belong to the start tag the reader is on, so they must be taken before it moves
    // on. A missing attribute and an empty one both give an empty string.
    QString attr(const char *name) const { return xml_.attributes().value(QLatin1String(name)).toString(); }

    // An optional attribute that is missing counts as 0 without a message. A missing required one
    // goes to parse_number() as empty text, which fails and is warned about.
    std::optional<std::uint64_t> number(const char *name, bool required)
    {
        const QString text = attr(name);
        if (text.isEmpty() && !required)
            return std::uint64_t(0);
        auto v = parse_number(text);
        if (!v)
            report_.warning(here(), QStringLiteral("%1=\"%2\" is not a number").arg(QLatin1String(name), text));
        return v;
    }

    Software software()
    {
        Software s;
        s.list = file_;
        // Taken before the children are read, since reading them moves the line number on.
        s.line = xml_.lineNumber();
        s.name = attr("name");
        while (xml_.readNextStartElement()) {
            const auto tag = xml_.name();
            if (tag == QLatin1String("description"))
                s.description = xml_.readElementText();
            else if (tag == QLatin1String("year"))
                s.year = xml_.readElementText();
            else if (tag == QLatin1String("publisher"))
                s.publisher = xml_.readElementText();
            else if (tag == QLatin1String("info")) {
                s.info.append({attr("name"), attr("value")});
                // Moves to the end tag of the element, as the loop expects; its data was all in
                // the attributes.
                xml_.skipCurrentElement();
            } else if (tag == QLatin1String("part"))
                s.parts.append(part());
            else
                xml_.skipCurrentElement();
        }
        return s;
    }

    Part part()
    {
        Part p;
        p.name = attr("name");
        while (xml_.readNextStartElement()) {
            const auto tag = xml_.name();
            if (tag == QLatin1String("feature")) {
                p.features.append({attr("name"), attr("value")});
                xml_.skipCurrentElement();
            } else if (tag == QLatin1String("dataarea"))
                p.areas.append(dataArea());
            else
                xml_.skipCurrentElement();
        }
        return p;
    }

    DataArea dataArea()
    {
        DataArea a;
        a.name = attr("name");
        a.line = xml_.lineNumber();
        if (auto size = number("size", true))
            a.size = *size;
        else
            a.malformed = true;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("rom"))
                a.roms.append(rom());
            // Serves both cases: it closes the <rom> that rom() has just read and passes over any
            // other element.
            xml_.skipCurrentElement();
        }
        return a;
    }

    // Leaves the reader on the <rom> element; the caller skips to its end.
    RomFile rom()
    {
        RomFile r;
        r.line = xml_.lineNumber();
        r.name = attr("name");
        r.loadflag = attr("loadflag");
        r.status = attr("status");
        // A row without an offset sits at 0, but one without a size is malformed. Both values are
        // read before the test, so each bad one gets its own warning.
        const auto size = number("size", true);
        const auto offset = number("offset", false);
        if (size && offset) {
            r.size = *size;
            r.offset = *offset;
        } else {
            r.malformed = true;
        }
        const QString crc = attr("crc");
        if (!crc.isEmpty()) {
            bool ok = false;
            const uint v = crc.toUInt(&ok, 16);
            // The length is tested too, because toUInt() alone would accept a short value such as
            // "1234". A row with no CRC-32 at all is not malformed here; whole_image() decides
            // whether it needs one.
            if (ok && crc.size() == 8)
                r.crc = std::uint32_t(v);
            else {
                report_.warning(here(), QStringLiteral("crc=\"%1\" is not a CRC-32").arg(crc));
                r.malformed = true;
            }
        }
        const QString sha1 = attr("sha1").toLower();
        if (!sha1.isEmpty()) {
            // Starts as the length test and stays true only while each character is a hex digit. A
            // bad SHA-1 leaves the field empty without marking the row malformed.
            bool hex = sha1.size() == 40;
            for (QChar c : sha1)
                hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
            if (hex)
                r.sha1 = sha1;
            else
                report_.warning(here(), QStringLiteral("sha1=\"%1\" is not a SHA-1: the entry is checked by its CRC-32 alone").arg(sha1));
        }
        return r;
    }

    QXmlStreamReader xml_;
    QString file_;
    Report &report_;
};

} // namespace

std::optional<SoftwareList> parse_software_list(const QByteArray &bytes, const QString &file, Report &report)
{
    // Done before the XML is parsed, so that each badly encoded line is named, not just the place
    // where the parser stops.
    if (!check_utf8(bytes, file, report))
        return std::nullopt;
    return ListReader(bytes, file, report).read();
}

std::optional<SoftwareList> read_software_list(const QString &path, Report &report)
{
    // Messages and Software::list carry the bare file name, so they do not depend on the folder;
    // the full path appears only when the file cannot be opened.
    const QString file = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        report.error({file, 0}, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return std::nullopt;
    }
    return parse_software_list(f.readAll(), file, report);
}

} // namespace dbgen
