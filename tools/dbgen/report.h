// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages of one generator run: each names the list file and line (or the image) it is about.
// Warnings are things the run went past (an entry left out, an image that matches nothing);
// errors are things that make the output wrong, after which nothing is written.

#include <QString>
#include <QStringList>

#include <cstdio>

namespace dbgen {

struct Where {
    QString file;
    qint64 line = 0; // 0 when the message is about a whole file
};

class Report {
public:
    // Messages go to `out` as they come (nullptr keeps them only in the lists below).
    explicit Report(std::FILE *out = stderr) : out_(out) {}

    void warning(const Where &where, const QString &text) { add(warnings_, "warning", where, text); }
    void error(const Where &where, const QString &text) { add(errors_, "error", where, text); }
    void note(const QString &text);

    bool failed() const { return !errors_.isEmpty(); }
    const QStringList &warnings() const { return warnings_; }
    const QStringList &errors() const { return errors_; }

private:
    void add(QStringList &to, const char *kind, const Where &where, const QString &text);

    std::FILE *out_;
    QStringList warnings_, errors_;
};

} // namespace dbgen
