// SPDX-License-Identifier: GPL-3.0-or-later
#include "datcommands.h"

#include "output.h"

#include "drivers/datcheck.h"
#include "drivers/datrename.h"
#include "drivers/digest.h"
#include "drivers/frame.h"
#include "drivers/verify.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Each line passes through plainLogLine(), whatever its source. Nothing is flushed here, so a
// caller that writes to both streams must flush the first one itself to keep their order.
void print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = plainLogLine(text).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fputc('\n', to);
}

// Names the console a DAT is for and what that rests on, so a user can see why a DAT was or was
// not used for a cartridge.
QString toldBy(const Dat &dat)
{
    switch (dat.consoleFrom) {
    case DatConsoleFrom::Header: return QStringLiteral("%1 (by its header)").arg(dat_console_title(dat.console));
    case DatConsoleFrom::Extensions:
        return QStringLiteral("%1 (by its rows' file extensions)").arg(dat_console_title(dat.console));
    case DatConsoleFrom::None: break;
    }
    // Reached for DatConsoleFrom::None, and for a value that has no case above.
    return QStringLiteral("every console (neither its header nor its rows say which)");
}

// The most an image to verify may hold: more than any cartridge of any console.
constexpr qint64 kLargestImage = qint64(256) << 20;

} // namespace

int listDats(const QStringList &extra, std::FILE *out, std::FILE *err)
{
    const QString folder = dat_folder();
    const QStringList files = dat_folder_files();
    // The hint appears only when there is nothing at all to load. With an empty folder and one
    // --dat file the listing goes on below.
    if (files.isEmpty() && extra.isEmpty()) {
        print(out, QStringLiteral("No DATs in %1: put DAT files (.dat, .xml or .zip) there, or name one with --dat.")
                       .arg(visible_text(folder)));
        return 0;
    }
    print(out, QStringLiteral("DAT folder: %1").arg(visible_text(folder)));
    // The folder's files come first, then the named ones. A file that can not be used ends up in
    // set.problems and does not stop the others.
    const DatSet set = load_dats(files + extra);
    const QDir dir(folder);
    for (const DatPtr &dat : set.dats) {
        // The slash is part of the test, so a neighbour whose name merely starts alike does not
        // match: with the folder /a/dats, /a/dats/x.dat shows as x.dat, while /a/dats2/x.dat keeps
        // its whole path.
        const QString file = dat->file.startsWith(folder + QLatin1Char('/')) ? dir.relativeFilePath(dat->file) : dat->file;
        print(out, QStringLiteral("%1: %2; %3; %4 %5")
                       .arg(visible_text(file), visible_text(dat->title()), toldBy(*dat))
                       .arg(dat->rows.size())
                       .arg(dat->rows.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows")));
    }
    for (const QString &problem : set.problems)
        print(out, QStringLiteral("Skipped: ") + problem);
    // The line on standard error says "above", so the skipped files must have left the buffer
    // first.
    std::fflush(out);
    if (!set.problems.isEmpty())
        print(err, QStringLiteral("carvex-cli: %1 of the DAT files could not be used (\"Skipped:\" above)").arg(set.problems.size()));
    // One unusable file is enough for 1, even though the other DATs were listed.
    return set.problems.isEmpty() ? 0 : 1;
}

int verifyImageFile(int code, const QByteArray &path, const QString &shown, const QStringList &extra,
                    std::FILE *out, std::FILE *err)
{
    // Prints the reason and gives the exit status, so each check below is a single return. It uses
    // `shown`, the printable form, never the raw path.
    auto failed = [&](const QString &why) {
        print(err, QStringLiteral("carvex-cli: %1: %2").arg(shown, why));
        return 1;
    };
    const QFileInfo info(QFile::decodeName(path));
    if (!info.exists())
        return failed(QStringLiteral("no such file"));
    // Refuses folders, devices and pipes before open(): opening a pipe that nobody writes to would
    // block.
    if (!info.isFile())
        return failed(QStringLiteral("not a regular file"));
    // The limit is 256 << 20 = 268435456 bytes; a file of exactly that size still passes.
    if (info.size() > kLargestImage)
        return failed(QStringLiteral("%1 bytes, more than any cartridge holds").arg(info.size()));
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return failed(f.errorString());
    // Reads at most one byte past the limit, so memory stays bounded even when the file grows
    // after the size check.
    const QByteArray image = f.read(kLargestImage + 1);
    // This form of read() returns only the bytes, so the error has to be asked for. It must come
    // before the test for an empty image, or a failed read would be reported as an empty file.
    if (f.error() != QFileDevice::NoError)
        return failed(f.errorString());
    if (image.isEmpty())
        return failed(QStringLiteral("the file is empty"));

    // One pass over the image gives all four hashes, which are printed and then used for both
    // comparisons below.
    ImageDigest digest;
    digest.add(reinterpret_cast<const std::uint8_t *>(image.constData()), std::size_t(image.size()));
    const ImageHashes hashes = digest.result();
    print(out, QStringLiteral("Image: %1 (%2 bytes)").arg(shown).arg(image.size()));
    print(out, QStringLiteral("File CRC: 0x") + hex(hashes.crc32));
    print(out, QStringLiteral("MD5: ") + QString::fromLatin1(hashes.md5));
    print(out, QStringLiteral("SHA-1: ") + QString::fromLatin1(hashes.sha1));
    print(out, QStringLiteral("SHA-256: ") + QString::fromLatin1(hashes.sha256));

    const Table<ReferenceRecord> builtIn = reference_table(code);
    const DatCheck dats(code, extra, builtIn);
    // A DAT that could not be used is told but does not end the check; the other DATs and the
    // built-in list still count.
    for (const QString &problem : dats.problemLines())
        print(out, problem);
    // Two independent answers: the built-in list goes by size, CRC-32 and SHA-1, the DATs by size
    // and the whole set of hashes. Either one is enough to verify.
    const Verification v = verify_image(builtIn, code, std::size_t(image.size()), hashes.crc32, hashes.sha1);
    const DatMatch m = dats.match(std::uint64_t(image.size()), hashes);
    // Reads through v.entry, so it is called only for the verdicts that come with a list entry;
    // the Unknown case must not use it.
    auto entry = [&v] {
        return QString::fromUtf8(v.entry->description) + ", " + QString::fromUtf8(v.entry->year) + ", " +
               QString::fromUtf8(v.entry->publisher);
    };
    // Collects why the built-in list does not confirm the image. It is printed only when no DAT
    // does either.
    QStringList missing;
    switch (v.verdict) {
    case Verdict::Verified: print(out, QStringLiteral("Verified: ") + entry()); break;
    case Verdict::VerifiedCrc:
        print(out, QStringLiteral("Verified by CRC-32 alone (the reference list gives no SHA-1 for this ROM): ") + entry());
        break;
    case Verdict::ShaMismatch:
        print(out, QStringLiteral("The CRC-32 matches %1 in the reference list, but the SHA-1 does not: the dump is not "
                                  "that ROM.").arg(entry()));
        missing << QStringLiteral("the reference list's entry of this CRC-32 has another SHA-1");
        break;
    case Verdict::Unknown:
        // The words "can't be verified" would be wrong when a DAT does verify the image, so the
        // line depends on both answers.
        print(out, m.verified() ? DatCheck::notInBuiltInList() : QStringLiteral("Not in the reference list: the dump can't be verified."));
        missing << QStringLiteral("not in the reference list");
        break;
    }
    for (const QString &line : DatCheck::lines(m))
        print(out, line);
    const bool listed = v.verdict == Verdict::Verified || v.verdict == Verdict::VerifiedCrc;
    // A DAT's verdict goes before the list's. An image whose SHA-1 disagrees with the built-in
    // list is still verified, with status 0, when a DAT matches it.
    if (m.verified())
        print(out, DatCheck::verdictLine(m));
    else if (listed)
        print(out, QStringLiteral("Verdict: verified against the reference list."));
    else
        print(out, QStringLiteral("Verdict: not verified (%1).").arg((missing + DatCheck::missing(m)).join(QStringLiteral("; "))));
    std::fflush(out);
    return m.verified() || listed ? 0 : 1;
}

void nameFromDat(const DatMatch &match, const QByteArray &image, ReportFormat format, bool rename,
                 const std::function<void(const QString &)> &line, const std::function<void(const QString &)> &complain)
{
    // Empty when no DAT verifies the image, and also when dat_file_name() yields no name; both are
    // treated alike below.
    const QString name = match.verified() ? dat_file_name(match, QFile::decodeName(image)) : QString();
    // Without `rename` no file is touched, and with no name to offer nothing is printed.
    if (!rename) {
        if (!name.isEmpty())
            line(QStringLiteral("The DAT names this image '%1': dump with --name-from-dat to save it under that name.")
                     .arg(visible_text(name)));
        return;
    }
    if (name.isEmpty()) {
        // The function returns no status: a rename that does not happen is told through `complain`
        // alone, and the saved image stays where it is.
        complain(QStringLiteral("--name-from-dat: no DAT verifies the image, so it keeps its name"));
        return;
    }
    // The format tells which report stands beside the image, so that both can change their names
    // together.
    const DumpRename done = rename_dump(image, format, name);
    if (!done.ok) {
        complain(QStringLiteral("--name-from-dat: the image keeps its name, it was not renamed to '%1': %2")
                     .arg(visible_text(name), done.why));
        return;
    }
    line(QStringLiteral("Renamed to the DAT's name: %1").arg(visible_text(QFile::decodeName(done.image))));
    // An empty path means that no report was renamed, so there is no line for it.
    if (!done.report.isEmpty())
        line(QStringLiteral("Dump report renamed: %1").arg(visible_text(QFile::decodeName(done.report))));
}
