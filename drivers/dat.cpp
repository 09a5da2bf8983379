// SPDX-License-Identifier: GPL-3.0-or-later
#include "dat.h"

#include "consoles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <zip.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <map>
#include <mutex>

namespace {

// Turns DAT files, whether XML, parenthesised text or either of them in a zip, into indexed lists
// of known images, and finds a dumped image in them by its size and hashes. load_dats goes through
// a cache to read_dat_file, which passes the bytes to read_dat_bytes; from there they reach
// parse_dat and one of two parsers, which both fill rows through setField and end in finish.
// match_dats relies on the indexes that finish builds. Failures travel as text in
// DatSet::problems, so one unreadable file leaves the others usable.
struct NamedConsole {
    const char *phrase; // lower case
    const char *console;
};

// The consoles' names as DAT headers write them ("Nintendo - Game Boy Advance", "Sega - Mega
// Drive - Genesis"): a phrase found as whole words in the header's name, the first row that
// matches wins (so the longer of two overlapping phrases comes first).
const NamedConsole kHeaderNames[] = {
    {"game boy advance", "gba"}, {"gameboy advance", "gba"},
    {"game boy", "gb"},          {"gameboy", "gb"},
    {"super nintendo", "sfc"},   {"super famicom", "sfc"},
    {"snes", "sfc"},             {"mega drive", "md"},
    {"megadrive", "md"},         {"genesis", "md"},
    {"master system", "sms"},    {"mark iii", "sms"},
    {"msx", "msx"},              {"msx2", "msx"},
};

// File extensions of one console's images alone (".bin" and ".rom" are everybody's).
const NamedConsole kExtensions[] = {
    {"gba", "gba"}, {"gb", "gb"},   {"gbc", "gb"},  {"sfc", "sfc"}, {"smc", "sfc"},
    {"md", "md"},   {"gen", "md"},  {"sms", "sms"}, {"mx1", "msx"}, {"mx2", "msx"},
};

// The tables name consoles by short name, and this turns one into its code. 0 stands for no
// console, here and in Dat::console.
int codeOf(const char *shortName)
{
    const ConsoleDescriptor *c = console_by_name(QLatin1String(shortName));
    return c ? c->code : 0;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// `phrase` in `text` (lower case) as whole words.
bool hasWords(const QString &text, const QString &phrase)
{
    // A hit inside a longer word does not end the search, since the phrase may stand alone further
    // on. With the phrase "msx", the text "msx2 and msx" fails at 0, where a 2 follows, and
    // matches at 9.
    for (int at = text.indexOf(phrase); at >= 0; at = text.indexOf(phrase, at + 1)) {
        const int end = at + phrase.size();
        if ((at == 0 || !isWordChar(text[at - 1])) && (end == text.size() || !isWordChar(text[end])))
            return true;
    }
    return false;
}

// The order of kHeaderNames decides between phrases that both fit: "Nintendo - Game Boy Advance"
// also contains "game boy" as whole words, and gives gba because that row is tried first.
int consoleByName(const QString &name)
{
    const QString lower = name.toLower();
    for (const NamedConsole &n : kHeaderNames)
        if (hasWords(lower, QLatin1String(n.phrase)))
            return codeOf(n.console);
    return 0;
}

// The console whose extensions every row with a telling extension has; 0 when none has one or
// they disagree.
int consoleByExtensions(const std::vector<DatRow> &rows)
{
    // Rows named a.gb, b.bin and c.gbc give gb, since .bin is not in kExtensions and does not
    // count. One more row named d.gba contradicts that and ends the search with 0.
    int found = 0;
    for (const DatRow &row : rows) {
        const int dot = row.name.lastIndexOf('.');
        if (dot < 0)
            continue;
        const QByteArray ext = row.name.mid(dot + 1).toLower();
        for (const NamedConsole &n : kExtensions)
            if (ext == n.phrase) {
                const int code = codeOf(n.console);
                if (found && found != code)
                    return 0;
                found = code;
            }
    }
    return found;
}

// A value as a problem shows it: short, on one line.
QString shown(const QByteArray &value)
{
    // The cut is made in bytes before decoding, so a character of several bytes may be split at
    // the end; fromUtf8 then puts a replacement character there.
    QString s = QString::fromUtf8(value.left(48));
    if (value.size() > 48)
        s += QStringLiteral("...");
    return visible_text(s);
}

// An empty value passes, so the caller has to settle the length: setField returns early for an
// empty value and checks the number of digits before it calls this.
bool isHex(const QByteArray &v)
{
    // Some 150 digits a row, so a table rather than three comparisons a digit.
    static const auto table = [] {
        // Indexed by the byte as an unsigned value; without the casts a byte above 0x7F could
        // become a negative index where char is signed.
        std::array<bool, 256> t{};
        for (const char *d = "0123456789abcdefABCDEF"; *d; ++d)
            t[static_cast<unsigned char>(*d)] = true;
        return t;
    }();
    const char *p = v.constData();
    for (int i = 0, n = v.size(); i < n; ++i)
        if (!table[static_cast<unsigned char>(p[i])])
            return false;
    return true;
}

// What a row says, by the name of its attribute (XML) or its key (text).
enum class Field : std::uint8_t { Other, Name, Size, Crc, Md5, Sha1, Sha256, Status };

// The parsers hold their keys in different types, a QStringRef from the XML reader and a
// QLatin1String over the text parser's bytes; both offer this compare, so one template serves
// them. An unknown key gives Field::Other, which setField accepts and drops.
template <typename Text>
Field fieldNamed(const Text &key)
{
    static const struct {
        const char *key;
        Field field;
    } kFields[] = {{"name", Field::Name}, {"size", Field::Size},     {"crc", Field::Crc},       {"md5", Field::Md5},
                   {"sha1", Field::Sha1}, {"sha256", Field::Sha256}, {"status", Field::Status}, {"flags", Field::Status}};
    for (const auto &f : kFields)
        if (key.compare(QLatin1String(f.key), Qt::CaseInsensitive) == 0)
            return f.field;
    return Field::Other;
}

// One value of a row. False, with the reason in `problem`, for a value that no DAT writes.
bool setField(DatRow &row, Field field, const QByteArray &rawValue, QString &problem)
{
    if (field == Field::Other)
        return true; // anything else a row may say (a date, a merge name, ...) is not needed here
    if (field == Field::Name) {
        row.name = rawValue;
        return true;
    }
    // The test for an empty value has to come first, because front() and back() need at least one
    // byte. trimmed() runs only when there is a blank to remove.
    const bool blanks = !rawValue.isEmpty() && (std::isspace(static_cast<unsigned char>(rawValue.front())) ||
                                                 std::isspace(static_cast<unsigned char>(rawValue.back())));
    const QByteArray value = blanks ? rawValue.trimmed() : rawValue;
    if (field == Field::Status) {
        row.status = value.toLower();
        return true;
    }
    if (value.isEmpty())
        return true; // an attribute left empty says nothing
    if (field == Field::Size) {
        // Nineteen digits are at most 9999999999999999999, below the 18446744073709551615 that 64
        // bits hold, so the conversion can not overflow. The digit check leaves no room for a sign
        // or a 0x prefix.
        bool ok = value.size() <= 19 && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        row.size = ok ? value.toULongLong(&ok) : 0;
        if (!ok) {
            problem = QStringLiteral("the size \"%1\" is not a byte count").arg(shown(value));
            return false;
        }
        row.hasSize = true;
        return true;
    }
    if (field == Field::Crc) {
        // Fewer than 8 digits are accepted and read as a number without its leading zeros: "1A2B"
        // gives 0x00001A2B. More than 8 are refused.
        if (value.size() > 8 || !isHex(value)) {
            problem = QStringLiteral("the CRC-32 \"%1\" is not 8 hexadecimal digits").arg(shown(value));
            return false;
        }
        row.crc = std::uint32_t(value.toULong(nullptr, 16));
        row.hasCrc = true;
        return true;
    }
    const char *label = field == Field::Md5 ? "MD5" : field == Field::Sha1 ? "SHA-1" : "SHA-256";
    // Unlike the CRC-32 these hashes stay text, so the length must be exact: two digits a byte,
    // for 16, 20 or 32 bytes.
    const int digits = field == Field::Md5 ? 32 : field == Field::Sha1 ? 40 : 64;
    if (value.size() != digits || !isHex(value)) {
        problem = QStringLiteral("the %1 \"%2\" is not %3 hexadecimal digits").arg(QLatin1String(label), shown(value)).arg(digits);
        return false;
    }
    // match_dats compares hashes byte by byte with the image's lower-case ones, so the stored form
    // must be lower case too. A value without capitals is stored as it is.
    QByteArray &to = field == Field::Md5 ? row.md5 : field == Field::Sha1 ? row.sha1 : row.sha256;
    to = std::any_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'F'; }) ? value.toLower() : value;
    return true;
}

// The index, and the console, once every row is in.
DatPtr finish(std::shared_ptr<Dat> dat)
{
    // The rows must be complete here: the indexes hold positions in rows, and a row inserted or
    // moved later would make them point to another one.
    dat->rows.shrink_to_fit();
    dat->byCrc.reserve(dat->rows.size());
    for (std::size_t i = 0; i < dat->rows.size(); ++i) {
        const DatRow &row = dat->rows[i];
        if (row.noDump() || !row.hasSize)
            continue; // nothing to find it by
        // A row goes into one index at most, by its CRC-32 if it has one and by its SHA-1
        // otherwise. match_dats depends on this, because a row found through bySha1 is then known
        // to have no CRC-32. A row with neither is in no index.
        if (row.hasCrc)
            dat->byCrc.emplace(row.crc, std::uint32_t(i));
        else if (!row.sha1.isEmpty())
            dat->bySha1.emplace(row.sha1.toStdString(), std::uint32_t(i));
    }
    // Each condition assigns and tests at once, and 0 falls through to the next source: the
    // header's name, its description, then the extensions. When none of them tells, Dat::console
    // ends as 0.
    if ((dat->console = consoleByName(dat->name)) || (dat->console = consoleByName(dat->description)))
        dat->consoleFrom = DatConsoleFrom::Header;
    else if ((dat->console = consoleByExtensions(dat->rows)))
        dat->consoleFrom = DatConsoleFrom::Extensions;
    return dat;
}

// --- XML ---

DatPtr parseXml(const QByteArray &text, const QString &file, QString &problem)
{
    auto dat = std::make_shared<Dat>();
    dat->file = file;
    QXmlStreamReader x(text);
    // Takes the line from the reader as it stands, so it has to be called before the reader moves
    // on. The null DatPtr it returns is the sign of failure that parse_dat passes to its caller.
    auto fail = [&](const QString &why) {
        problem = QStringLiteral("line %1: %2").arg(x.lineNumber()).arg(why);
        return DatPtr();
    };
    // The number of open elements: 1 at the root, 2 for a header, game or machine, 3 for a rom or
    // a header field. A rom element nested deeper is passed over.
    int depth = 0;
    bool inGame = false, inHeader = false, root = false;
    QByteArray game;
    while (!x.atEnd()) {
        const QXmlStreamReader::TokenType token = x.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Tested before depth is lowered: an end at depth 2 closes the header or the game
            // itself, while the end of a rom at depth 3 leaves inGame set for the next one.
            if (depth == 2)
                inGame = inHeader = false;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringRef name = x.name();
        if (depth == 1) {
            if (name != QLatin1String("datafile"))
                return fail(QStringLiteral("this XML is no DAT: it begins with <%1>, not <datafile>").arg(visible_text(name.toString())));
            root = true;
        } else if (depth == 2) {
            inHeader = name == QLatin1String("header");
            inGame = name == QLatin1String("game") || name == QLatin1String("machine");
            // Kept outside the row because a game may have several rom elements, and each row gets
            // its name from here.
            if (inGame)
                game = x.attributes().value(QLatin1String("name")).toUtf8();
        } else if (depth == 3 && inHeader) {
            QString *field = name == QLatin1String("name")          ? &dat->name
                             : name == QLatin1String("version")     ? &dat->version
                             : name == QLatin1String("description") ? &dat->description
                                                                    : nullptr;
            // Without the decrease below, each header field would leave depth one too high, and
            // the games after the header would no longer be met at depth 2.
            if (field) {
                *field = x.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth; // the element's end was read with its text
            }
        } else if (depth == 3 && inGame && name == QLatin1String("rom")) {
            DatRow row;
            row.game = game;
            row.line = int(x.lineNumber());
            QString why;
            const QXmlStreamAttributes attributes = x.attributes();
            for (const QXmlStreamAttribute &a : attributes) {
                // One bad value rejects the whole DAT and not just its row, so a caller gets
                // either a DAT whose values passed these checks or none.
                const Field field = fieldNamed(a.name());
                // Names are text; the rest are digits, which Latin-1 holds (anything else fails their check).
                if (field != Field::Other &&
                    !setField(row, field, field == Field::Name ? a.value().toUtf8() : a.value().toLatin1(), why))
                    return fail(why);
            }
            dat->rows.push_back(std::move(row));
        }
    }
    // atEnd() also turns true on a parse error, so the loop ends the same way for a broken
    // document as for a complete one. This test keeps the rows read before the error from being
    // used as a whole DAT.
    if (x.hasError())
        return fail(x.errorString());
    if (!root)
        return fail(QStringLiteral("no <datafile> element"));
    return finish(std::move(dat));
}

// --- the text format ---

struct Node {
    // The tree's users tell a pair from a block by children.empty(), so an empty block, "rom ( )",
    // reads like a pair with an empty value.
    QByteArray key, value; // a value, or children
    std::vector<Node> children;
    int line = 0;
    bool flag = false; // a word alone, last in its block ("baddump")
};

// Reads the text format by recursion: next() cuts the bytes into tokens, items() builds the
// children of one block and calls itself for a nested one, and parse() collects the top-level
// blocks. The parser keeps pointers into the QByteArray it was given, which must outlive it and
// stay unchanged; the Nodes hold copies of their words.
class TextParser {
public:
    TextParser(const QByteArray &text) : p_(text.constData()), end_(text.constData() + text.size()) {}

    // The top-level blocks ("clrmamepro ( ... )", "game ( ... )", ...), or false with problem().
    bool parse(std::vector<Node> &blocks)
    {
        for (;;) {
            QByteArray word;
            const Token t = next(word);
            // The end of the input is a success only here, between blocks. Inside items() the same
            // token means that a block was left open.
            if (t == Token::End)
                return true;
            if (t != Token::Word)
                return failed(t == Token::Error ? error_ : QStringLiteral("a block name is missing before \"%1\"").arg(t == Token::Open ? "(" : ")"));
            Node block;
            block.key = word;
            block.line = line_;
            QByteArray none;
            if (next(none) != Token::Open)
                return failed(QStringLiteral("\"%1\" is not followed by \"(\"").arg(shown(word)));
            if (!items(block, 1))
                return false;
            blocks.push_back(std::move(block));
        }
    }
    QString problem() const { return QStringLiteral("line %1: %2").arg(line_).arg(error_); }

private:
    enum class Token { End, Open, Close, Word, Error };
    static constexpr int kMaxDepth = 16; // real DATs nest three deep

    bool failed(const QString &why)
    {
        error_ = why;
        return false;
    }

    // The key-value pairs and blocks up to the ")" that closes `block`.
    bool items(Node &block, int depth)
    {
        // Each nested block is one more call of items(), so the limit also bounds the stack a file
        // can make the parser use. parse() starts at 1, which allows 16 levels and fails at the
        // 17th.
        if (depth > kMaxDepth)
            return failed(QStringLiteral("blocks nested more than %1 deep").arg(kMaxDepth));
        // Saved before line_ moves on, so that a missing ")" can be reported with the line where
        // the block began as well as the line where the text ends.
        const int opened = line_;
        for (;;) {
            QByteArray key;
            Token t = next(key);
            if (t == Token::Close)
                return true;
            if (t == Token::Error)
                return false;
            if (t == Token::End)
                return failed(QStringLiteral("the block \"%1\" opened on line %2 is not closed").arg(shown(block.key)).arg(opened));
            if (t == Token::Open)
                return failed(QStringLiteral("\"(\" where a name was expected"));
            Node item;
            item.key = key;
            item.line = line_;
            // The token after a key decides what the key is: a word makes a pair, "(" a block and
            // ")" a flag. In "( size 512 baddump )" the last word meets the ")", which closes the
            // block too, so the flag case returns at once. A lone word in the middle would take
            // the next word as its value.
            t = next(item.value);
            if (t == Token::Open) {
                if (!items(item, depth + 1))
                    return false;
            } else if (t == Token::Close) {
                item.flag = true;
                block.children.push_back(std::move(item));
                return true;
            } else if (t == Token::End) {
                return failed(QStringLiteral("the block \"%1\" opened on line %2 is not closed").arg(shown(block.key)).arg(opened));
            } else if (t == Token::Error) {
                return false;
            }
            block.children.push_back(std::move(item));
        }
    }

    // Gives the next token and, for a Word, its bytes in `word`, which other tokens leave as it
    // was. Quoted text may hold blanks and parentheses, but no quote of its own, since a backslash
    // has no special meaning here.
    Token next(QByteArray &word)
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n' || *p_ == '\f' || *p_ == '\v')) {
            if (*p_ == '\n')
                ++line_;
            ++p_;
        }
        if (p_ == end_) {
            line_ = tokenLine_; // a file that ends too soon ends on its last word, not past it
            return Token::End;
        }
        tokenLine_ = line_;
        if (*p_ == '(' || *p_ == ')')
            return *p_++ == '(' ? Token::Open : Token::Close;
        if (*p_ == '"') {
            const char *from = ++p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\n')
                ++p_;
            // Stopping at the end of the line keeps a forgotten quote from swallowing the rest of
            // the file, and line_ still names the line where the quote opened.
            if (p_ == end_ || *p_ == '\n') {
                error_ = QStringLiteral("a quoted text is not closed on its line");
                return Token::Error;
            }
            word = QByteArray(from, int(p_ - from));
            ++p_;
            return Token::Word;
        }
        const char *from = p_;
        while (p_ < end_ && !std::isspace(static_cast<unsigned char>(*p_)) && *p_ != '(' && *p_ != ')')
            ++p_;
        word = QByteArray(from, int(p_ - from));
        return Token::Word;
    }

    const char *p_, *end_;
    int line_ = 1, tokenLine_ = 1;
    QString error_;
};

DatPtr parseText(const QByteArray &text, const QString &file, QString &problem)
{
    TextParser parser(text);
    std::vector<Node> blocks;
    if (!parser.parse(blocks)) {
        problem = parser.problem();
        return nullptr;
    }
    auto dat = std::make_shared<Dat>();
    dat->file = file;
    // Blocks of unknown kinds are parsed and then ignored, so a text can be well formed and still
    // be no DAT; this records that at least one known block came up.
    bool any = false;
    for (const Node &block : blocks) {
        const QByteArray kind = block.key.toLower();
        if (kind == "clrmamepro" || kind == "header") {
            any = true;
            for (const Node &item : block.children) {
                const QByteArray key = item.key.toLower();
                QString *field = key == "name" ? &dat->name : key == "version" ? &dat->version
                               : key == "description"      ? &dat->description
                                                           : nullptr;
                if (field && item.children.empty())
                    *field = QString::fromUtf8(item.value).trimmed();
            }
        } else if (kind == "game" || kind == "machine" || kind == "resource") {
            any = true;
            QByteArray game;
            // The game's name is collected in a pass of its own, because the file may give it
            // after the rom blocks and their rows need it. If it stands there twice, the last one
            // counts.
            for (const Node &item : block.children)
                if (item.key.toLower() == "name" && item.children.empty())
                    game = item.value;
            for (const Node &item : block.children) {
                if (item.key.toLower() != "rom" || item.children.empty())
                    continue;
                DatRow row;
                row.game = game;
                row.line = item.line;
                for (const Node &field : item.children) {
                    QString why;
                    // A flag alone ("baddump") is the row's status.
                    if (!setField(row, field.flag ? Field::Status : fieldNamed(QLatin1String(field.key)),
                                  field.flag ? field.key : field.value, why)) {
                        problem = QStringLiteral("line %1: %2").arg(field.line).arg(why);
                        return nullptr;
                    }
                }
                dat->rows.push_back(std::move(row));
            }
        }
    }
    if (!any) {
        problem = QStringLiteral("line 1: this is no DAT: it has no header and no game");
        return nullptr;
    }
    return finish(std::move(dat));
}

// --- files and archives ---

QString sizeInMiB(std::uint64_t bytes)
{
    // Whole mebibytes are shown without decimals and others with one: 1048576 gives "1" and
    // 1572864 gives "1.5".
    return bytes % (1 << 20) == 0 ? QString::number(bytes >> 20) : QString::number(double(bytes) / (1 << 20), 'f', 1);
}

// The second signature is that of an archive without entries. Recognising it lets readZip say that
// the archive holds no DAT, where the text parser would complain about its bytes.
bool isZip(const QByteArray &bytes) { return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"); }

struct ZipMember {
    zip_uint64_t index;
    QString name;
    zip_uint64_t size; // as the archive says
};

// The members named *.dat or *.xml, and what they say they unpack to, all together in `total`.
std::vector<ZipMember> datMembers(zip_t *archive, zip_uint64_t &total)
{
    std::vector<ZipMember> members;
    total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString name = QString::fromUtf8(st.name);
        const QString lower = name.toLower();
        if (name.endsWith(QLatin1Char('/')) || lower.startsWith(QLatin1String("__macosx/")) ||
            !(lower.endsWith(QLatin1String(".dat")) || lower.endsWith(QLatin1String(".xml"))))
            continue;
        // A member whose size the archive does not give counts as 0, and unpackMember then refuses
        // it at its first byte. The sum stops at the largest value and does not wrap, so enormous
        // sizes can not add up to a small total that passes the limit in readZip.
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        total = size > std::numeric_limits<zip_uint64_t>::max() - total ? std::numeric_limits<zip_uint64_t>::max() : total + size;
        members.push_back({zip_uint64_t(i), name, size});
    }
    return members;
}

// Unpacks one member into `text`, never past what it said it holds nor past kDatMaxBytes of
// `unpacked` in all: past either, `refused` says so. `why`: the archive's words for a read that
// failed. True when the member was read whole.
bool unpackMember(zip_t *archive, const ZipMember &m, std::uint64_t &unpacked, QByteArray &text, QString &refused,
                  QString &why)
{
    zip_file_t *f = zip_fopen_index(archive, m.index, 0);
    if (!f) {
        why = QString::fromLocal8Bit(zip_strerror(archive));
        return false;
    }
    // The reservation follows the archive's claim only up to what is left of the limit, so a false
    // size can not ask for more memory than that. The subtraction can not go below zero: once
    // unpacked passes the limit, refused is set and readZip stops its loop.
    text.reserve(int(std::min<zip_uint64_t>(m.size, kDatMaxBytes - unpacked)));
    char buffer[1 << 16];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
        // Counted and checked before the bytes are kept: for a member said to hold 100 bytes, a
        // first read of 150 refuses the archive and appends nothing.
        unpacked += std::uint64_t(n);
        if (unpacked > kDatMaxBytes || std::uint64_t(text.size()) + std::uint64_t(n) > m.size) {
            refused = QStringLiteral("refused: its DATs unpack to more than %1 MiB, or to more than the archive says")
                          .arg(sizeInMiB(kDatMaxBytes));
            break;
        }
        text.append(buffer, int(n));
    }
    // n is still positive after the break above, so a refusal leaves `why` alone; the normal end
    // of the member leaves n at 0.
    if (n < 0)
        why = QString::fromLocal8Bit(zip_file_strerror(f));
    zip_fclose(f);
    return refused.isEmpty() && n >= 0;
}

// Every member named *.dat or *.xml, each a DAT of its own, never more than kDatMaxBytes
// unpacked all together (what the archive says of its sizes is checked while reading too).
void readZip(const QByteArray &bytes, const QString &path, DatSet &set)
{
    zip_error_t error;
    zip_error_init(&error);
    // The early returns go through this because error has to be released by zip_error_fini. The
    // reason is a QString of its own by then and does not depend on error.
    auto failed = [&](const QString &why) {
        set.problems << QStringLiteral("%1: %2").arg(path, why);
        zip_error_fini(&error);
    };
    // The 0 tells libzip not to take over the buffer, so bytes must stay alive and unchanged until
    // the archive is discarded.
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        return failed(QStringLiteral("the archive can not be read (%1)").arg(QString::fromLocal8Bit(zip_error_strerror(&error))));
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with its caller, while a successful one hands it to the
        // archive, so it is freed by hand just here.
        zip_source_free(source);
        return failed(QStringLiteral("the archive can not be read (%1)").arg(QString::fromLocal8Bit(zip_error_strerror(&error))));
    }
    zip_uint64_t total = 0;
    const std::vector<ZipMember> members = datMembers(archive, total);
    QString refused;
    if (total > kDatMaxBytes)
        refused = QStringLiteral("refused: its DATs would unpack to %1 MiB, more than the %2 MiB a DAT may hold")
                      .arg(sizeInMiB(total), sizeInMiB(kDatMaxBytes));
    else if (members.empty())
        refused = QStringLiteral("the archive holds no DAT (no member named *.dat or *.xml)");
    // Runs over the members together, which makes the limit one for the whole archive. A member
    // that can not be unpacked or parsed adds a problem and the loop goes on; a refusal ends it.
    std::uint64_t unpacked = 0;
    for (auto m = members.begin(); m != members.end() && refused.isEmpty(); ++m) {
        const QString file = path + QLatin1Char('/') + m->name;
        QByteArray text;
        QString why, problem;
        if (unpackMember(archive, *m, unpacked, text, refused, why)) {
            if (DatPtr dat = parse_dat(text, file, problem))
                set.dats.push_back(std::move(dat));
            else
                set.problems << QStringLiteral("%1, %2").arg(visible_text(file), problem);
        } else if (refused.isEmpty()) {
            set.problems << QStringLiteral("%1: can not be unpacked (%2)").arg(visible_text(file), why);
        }
    }
    zip_discard(archive); // frees the source too
    zip_error_fini(&error);
    // A refusal concerns the whole archive: DATs parsed before the member that caused it are
    // dropped too, so an archive is not used in part.
    if (!refused.isEmpty()) {
        set.dats.clear();
        set.problems << QStringLiteral("%1: %2").arg(path, refused);
    }
}

} // namespace

QString Dat::title() const
{
    // Without a name in the header, the file's name stands in. The name "Example" with version "2"
    // gives "Example (2)".
    const QString shownName = name.isEmpty() ? QFileInfo(file).fileName() : name;
    return version.isEmpty() ? shownName : shownName + QStringLiteral(" (") + version + QLatin1Char(')');
}

DatPtr parse_dat(const QByteArray &text, const QString &file, QString &problem)
{
    // XML begins with "<" (after a byte-order mark and blanks); anything else is the text format.
    int at = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == text.size()) {
        problem = QStringLiteral("line 1: the file is empty");
        return nullptr;
    }
    // The XML reader gets the text with its byte-order mark, which it handles itself. The text
    // parser would take the mark for part of the first word, so it is cut off there; leading
    // blanks stay, which keeps the line numbers right.
    if (text[at] == '<')
        return parseXml(text, file, problem);
    return parseText(text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text, file, problem);
}

DatSet read_dat_file(const QString &path)
{
    DatSet set;
    const QString name = visible_text(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        set.problems << QStringLiteral("%1: no such file").arg(name);
        return set;
    }
    if (!info.isFile()) { // a folder, or a pipe that would never end
        set.problems << QStringLiteral("%1: not a regular file").arg(name);
        return set;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        set.problems << QStringLiteral("%1: can not be read (%2)").arg(name, f.errorString());
        return set;
    }
    // One byte more than allowed is enough to recognise a file that is too large, without reading
    // the rest of it.
    const QByteArray bytes = f.read(qint64(kDatMaxBytes) + 1);
    if (f.error() != QFileDevice::NoError) {
        set.problems << QStringLiteral("%1: can not be read (%2)").arg(name, f.errorString());
        return set;
    }
    if (std::uint64_t(bytes.size()) > kDatMaxBytes) {
        set.problems << QStringLiteral("%1: refused: it holds more than the %2 MiB a DAT may hold").arg(name, sizeInMiB(kDatMaxBytes));
        return set;
    }
    return read_dat_bytes(bytes, path);
}

DatSet read_dat_bytes(const QByteArray &bytes, const QString &file)
{
    DatSet set;
    const QString name = visible_text(file);
    // Checked here as well, because a caller can bring bytes that did not come through
    // read_dat_file.
    if (std::uint64_t(bytes.size()) > kDatMaxBytes) {
        set.problems << QStringLiteral("%1: refused: it holds more than the %2 MiB a DAT may hold").arg(name, sizeInMiB(kDatMaxBytes));
        return set;
    }
    if (isZip(bytes)) {
        readZip(bytes, name, set);
        return set;
    }
    QString problem;
    if (DatPtr dat = parse_dat(bytes, file, problem))
        set.dats.push_back(std::move(dat));
    else
        set.problems << QStringLiteral("%1, %2").arg(name, problem);
    return set;
}

namespace {
// What tells a file apart from the one read before under its name: a file written anew gets
// another inode or another time of change, even at the same size.
struct FileStamp {
    // Stays false for a path that is missing or no plain file, and load_dats caches nothing under
    // such a stamp.
    bool regular = false;
    qint64 size = 0, inode = 0, modified = 0, changed = 0;
    bool operator==(const FileStamp &o) const
    {
        return regular == o.regular && size == o.size && inode == o.inode && modified == o.modified && changed == o.changed;
    }
};

FileStamp stampOf(const QString &path)
{
    FileStamp s;
#ifdef _WIN32
    // The inode is not filled in on this platform and stays 0, so it makes no difference in a
    // comparison; the size and the two times, in milliseconds, decide.
    const QFileInfo info(path);
    s.regular = info.isFile();
    s.size = info.size();
    s.modified = info.lastModified().toMSecsSinceEpoch();
    s.changed = info.metadataChangeTime().toMSecsSinceEpoch();
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.regular = S_ISREG(st.st_mode);
    s.size = qint64(st.st_size);
    s.inode = qint64(st.st_ino);
    // Kept in nanoseconds, so that two writes within one second differ where the file system
    // records times that finely.
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    return s;
}
} // namespace

DatSet load_dats(const QStringList &paths)
{
    struct Cached {
        FileStamp stamp;
        DatSet set;
    };
    // Guards the cache, which is shared by the callers on all threads. An entry keeps the problems
    // as well as the DATs, so an unchanged broken file reports the same problem again without
    // being parsed again.
    static std::mutex mutex;
    static std::map<QString, Cached> cache;

    DatSet all;
    for (const QString &path : paths) {
        // Taken before the read, to be compared with a second stamp after it. If the file is
        // rewritten in between, what was read is handed out this once but not cached, and an older
        // entry for the path is erased.
        const FileStamp stamp = stampOf(path);
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto known = cache.find(path);
            if (known != cache.end() && stamp.regular && known->second.stamp == stamp) {
                all.dats.insert(all.dats.end(), known->second.set.dats.begin(), known->second.set.dats.end());
                all.problems << known->second.set.problems;
                continue;
            }
        }
        DatSet read = read_dat_file(path); // outside the lock: another thread may read another file
        all.dats.insert(all.dats.end(), read.dats.begin(), read.dats.end());
        all.problems << read.problems;
        std::lock_guard<std::mutex> lock(mutex);
        if (stamp.regular && stampOf(path) == stamp) // not changed while it was read
            cache[path] = Cached{stamp, std::move(read)};
        else
            cache.erase(path);
    }
    return all;
}

QString dat_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/carvex/dats");
}

QStringList dat_folder_files()
{
    QStringList files;
    const QDir folder(dat_folder());
    // Sorted by name, so the order does not depend on the file system. match_dats keeps the first
    // of equal matches, so the order of the files can decide which DAT it names. A folder that
    // does not exist gives an empty list.
    for (const QFileInfo &f : folder.entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.xml"), QStringLiteral("*.zip")},
                                                   QDir::Files, QDir::Name))
        files << f.filePath();
    return files;
}

DatMatch match_dats(const std::vector<DatPtr> &dats, int console, std::uint64_t size, const ImageHashes &hashes)
{
    DatMatch best;
    auto rank = [](DatMatch::Result r) {
        return r == DatMatch::Result::Verified ? 3 : r == DatMatch::Result::BadDump ? 2 : r == DatMatch::Result::HashDiffers ? 1 : 0;
    };
    // Counted apart from best, since `best = m` replaces the whole struct and would lose the
    // count.
    int checked = 0;
    for (const DatPtr &dat : dats) {
        if (!dat->forConsole(console))
            continue;
        ++checked;
        auto consider = [&](const DatRow &row) {
            if (!row.hasSize || row.size != size || row.noDump())
                return;
            DatMatch m;
            // No comparison is needed: finish() puts a row with a CRC-32 into byCrc alone, so such
            // a row was reached through an equal value. Any new way to reach rows would have to
            // compare it here.
            if (row.hasCrc)
                m.matched << QStringLiteral("CRC-32");
            const struct {
                const char *label;
                const QByteArray &row, &image;
            } others[] = {{"MD5", row.md5, hashes.md5}, {"SHA-1", row.sha1, hashes.sha1}, {"SHA-256", row.sha256, hashes.sha256}};
            // Each hash the row gives is compared, and one that differs outweighs those that
            // agree. A row whose CRC-32 and MD5 match but whose SHA-1 does not becomes
            // HashDiffers, even when its status says bad dump.
            for (const auto &h : others) // the image's hashes are lower-case, as the rows' are kept
                if (!h.row.isEmpty())
                    (h.row == h.image ? m.matched : m.differing) << QLatin1String(h.label);
            if (m.matched.isEmpty())
                return;
            m.result = !m.differing.isEmpty() ? DatMatch::Result::HashDiffers
                       : row.badDump()        ? DatMatch::Result::BadDump
                                              : DatMatch::Result::Verified;
            // Equal ranks return too, so the first of two equal results stays, while a Verified
            // row replaces a BadDump found earlier, even one from another DAT.
            if (rank(m.result) <= rank(best.result))
                return;
            m.file = dat->file;
            m.name = dat->name.isEmpty() ? QFileInfo(dat->file).fileName() : dat->name;
            m.version = dat->version;
            m.game = QString::fromUtf8(row.game);
            m.rom = QString::fromUtf8(row.name);
            m.status = row.status.isEmpty() ? QStringLiteral("good") : QString::fromUtf8(row.status);
            best = m;
        };
        // Several rows may share a CRC-32, so the whole range is tried; the size check in
        // consider() drops those of another length.
        const auto byCrc = dat->byCrc.equal_range(hashes.crc32);
        for (auto it = byCrc.first; it != byCrc.second; ++it)
            consider(dat->rows[it->second]);
        // Reaches the rows that have no CRC-32. Both tests avoid building the std::string key when
        // there is nothing to look up.
        if (!dat->bySha1.empty() && !hashes.sha1.isEmpty()) {
            const auto bySha1 = dat->bySha1.equal_range(hashes.sha1.toStdString());
            for (auto it = bySha1.first; it != bySha1.second; ++it)
                consider(dat->rows[it->second]);
        }
    }
    best.datsChecked = checked;
    return best;
}

QString dat_console_title(int console)
{
    // Code 0 and a code without a descriptor both give "every console".
    const ConsoleDescriptor *c = console ? console_by_code(console) : nullptr;
    return c ? QString::fromUtf8(c->title) : QStringLiteral("every console");
}
