// SPDX-License-Identifier: GPL-3.0-or-later
#include "datrename.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool dropped(uint c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ||  // control characters
           c == 0x2028 || c == 0x2029 ||           // line and paragraph separators
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || // direction marks
           c == 0xFEFF;
}

QString trimmed(const QString &s)
{
    int from = 0, to = s.size();
    while (from < to && (s[from] == QLatin1Char('.') || s[from].isSpace()))
        ++from;
    while (to > from && (s[to - 1] == QLatin1Char('.') || s[to - 1].isSpace()))
        --to;
    return s.mid(from, to - from);
}

bool taken(const QByteArray &path)
{
#ifdef _WIN32
    return QFileInfo::exists(QFile::decodeName(path));
#else
    struct stat st;
    return ::lstat(path.constData(), &st) == 0; // a link that leads nowhere takes the name too
#endif
}

// Renames `from` to `to` unless `to` exists; 0, or the reason's errno (EEXIST: the name is taken).
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef _WIN32
    if (taken(to))
        return EEXIST;
    return QFile::rename(QFile::decodeName(from), QFile::decodeName(to)) ? 0 : EIO; // never replaces there
#else
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system that cannot say "no replace" (FAT on a memory card): a hard link where it
    // has them, which fails on a name that is taken ...
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return 0;
        const int e = errno;
        ::unlink(to.constData());
        return e;
    }
    if (errno == EEXIST)
        return EEXIST;
    // ... else the name taken first by an empty file of our own, which the rename then replaces.
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::rename(from.constData(), to.constData()) == 0)
        return 0;
    const int e = errno;
    ::unlink(to.constData());
    return e;
#endif
}

QString reason(int error, const QByteArray &path)
{
    if (error == EEXIST)
        return QStringLiteral("a file named '%1' is there already").arg(QFileInfo(QFile::decodeName(path)).fileName());
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString safe_file_name(const QString &name)
{
    static const QString separators = QStringLiteral("/\\:*?\"<>|");
    QString out;
    for (const uint c : name.toUcs4()) {
        if (dropped(c))
            continue;
        if (c < 0x80 && separators.contains(QChar(c)))
            out += QLatin1Char('_');
        else
            out += QString::fromUcs4(&c, 1);
    }
    out = trimmed(out);
    if (out.toUtf8().size() > kDatNameBytes) {
        // Shortened before the extension, a whole character at a time.
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
        QVector<uint> stem = out.left(out.size() - extension.size()).toUcs4();
        const int room = kDatNameBytes - extension.toUtf8().size();
        while (!stem.isEmpty() && QString::fromUcs4(stem.constData(), stem.size()).toUtf8().size() > room)
            stem.resize(stem.size() - 1);
        out = trimmed(QString::fromUcs4(stem.constData(), stem.size())) + extension;
        if (out == extension)
            return QString();
    }
    return out;
}

QString dat_file_name(const DatMatch &match, const QString &imageName)
{
    QString name = match.rom;
    if (!name.contains(QLatin1Char('.'))) {
        const QString base = name.isEmpty() ? match.game : name;
        const QString extension = QFileInfo(imageName).suffix();
        name = base.isEmpty() || extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
    }
    return safe_file_name(name);
}

DumpRename rename_dump(const QByteArray &image, ReportFormat format, const QString &newName)
{
    DumpRename r;
    const QString name = safe_file_name(newName);
    if (name.isEmpty() || name != newName) {
        r.why = QStringLiteral("the name is not one a file can take");
        return r;
    }
    const int slash = image.lastIndexOf('/');
    const QByteArray target = image.left(slash + 1) + QFile::encodeName(name);
    if (target == image) {
        r.why = QStringLiteral("the image has that name already");
        return r;
    }
    if (!taken(image)) {
        r.why = QStringLiteral("the image is no longer there");
        return r;
    }
    const QByteArray report = format == ReportFormat::None ? QByteArray() : report_path(image, format);
    const bool withReport = !report.isEmpty() && taken(report);
    const QByteArray reportTarget = withReport ? report_path(target, format) : QByteArray();
    // Both names free before either file moves (the image's is checked again as it moves).
    for (const QByteArray &path : {target, reportTarget})
        if (!path.isEmpty() && taken(path)) {
            r.why = reason(EEXIST, path);
            return r;
        }
    if (const int e = renameNoReplace(image, target)) {
        r.why = reason(e, target);
        return r;
    }
    if (withReport)
        if (const int e = renameNoReplace(report, reportTarget)) {
            renameNoReplace(target, image); // both, or neither
            r.why = reason(e, reportTarget);
            return r;
        }
    r.ok = true;
    r.image = target;
    r.report = reportTarget;
    return r;
}
