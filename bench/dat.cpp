// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-dat: how long a DAT file of 5,000 rows takes to load (XML, the text format, and
// XML in a .zip), and how long one look-up of an image's hashes takes against a walk through
// every row (what a look-up would cost without the index). The DATs are made here, with hashes
// of no real image, as big as the lists of the larger consoles.
//
//   carvex-bench-dat RUNS
//
// Prints one line per pass: "dat - VARIANT RUN COUNT SECONDS CPU-SECONDS", VARIANT one of
// load-xml, load-text, load-zip (COUNT: rows), lookup and scan (COUNT: look-ups); the wall time,
// then this thread's processor time (the same on a quiet machine, less on a busy one).

#include "drivers/dat.h"
#include "drivers/digest.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kRows = 5000;
constexpr int kLookups = 20000;

double secondsOf(clockid_t which)
{
    timespec t{};
    ::clock_gettime(which, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double now() { return secondsOf(CLOCK_MONOTONIC); }
// The processor time of this thread alone: what the pass costs whatever else the machine runs.
double cpu() { return secondsOf(CLOCK_THREAD_CPUTIME_ID); }

struct Fake {
    QByteArray game, crc, md5, sha1, sha256;
    std::uint64_t size;
};

QByteArray hexDigits(QRandomGenerator &random, int n)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray s(n, '0');
    for (char &c : s)
        c = digits[random.bounded(16)];
    return s;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool writeZip(const QString &path, const QString &member, const QByteArray &bytes)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    zip_source_t *s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!s || zip_file_add(z, member.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(s);
        zip_discard(z);
        return false;
    }
    return zip_close(z) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "Usage: carvex-bench-dat RUNS\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    QRandomGenerator random(37);
    std::vector<Fake> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({"Game " + QByteArray::number(i) + " (World) (Rev 1)", hexDigits(random, 8), hexDigits(random, 32),
                        hexDigits(random, 40), hexDigits(random, 64), std::uint64_t(0x8000) << random.bounded(10)});

    QByteArray xml = "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Nintendo - Game Boy</name>\n"
                     "\t\t<version>20240101-000000</version>\n\t</header>\n";
    QByteArray text = "clrmamepro (\n\tname \"Nintendo - Game Boy\"\n\tversion 20240101-000000\n)\n\n";
    for (const Fake &r : rows) {
        const QByteArray size = QByteArray::number(qulonglong(r.size));
        xml += "\t<game name=\"" + r.game + "\">\n\t\t<description>" + r.game + "</description>\n\t\t<rom name=\"" + r.game +
               ".gb\" size=\"" + size + "\" crc=\"" + r.crc + "\" md5=\"" + r.md5 + "\" sha1=\"" + r.sha1 +
               "\" sha256=\"" + r.sha256 + "\" status=\"verified\"/>\n\t</game>\n";
        text += "game (\n\tname \"" + r.game + "\"\n\tdescription \"" + r.game + "\"\n\trom ( name \"" + r.game +
                ".gb\" size " + size + " crc " + r.crc + " md5 " + r.md5 + " sha1 " + r.sha1 + " sha256 " + r.sha256 +
                " )\n)\n\n";
    }
    xml += "</datafile>\n";

    QTemporaryDir dir;
    const QString xmlPath = dir.filePath("gb.xml"), textPath = dir.filePath("gb.dat"), zipPath = dir.filePath("gb.zip");
    if (!dir.isValid() || !writeFile(xmlPath, xml) || !writeFile(textPath, text) ||
        !writeZip(zipPath, QStringLiteral("Nintendo - Game Boy.dat"), xml)) {
        std::fprintf(stderr, "carvex-bench-dat: cannot write the DATs\n");
        return 1;
    }

    // Half the look-ups find a row, half find none (the usual case: a DAT of another region's
    // dumps, or an image no list knows).
    std::vector<std::pair<std::uint64_t, ImageHashes>> images;
    for (int i = 0; i < kLookups; ++i) {
        const Fake &r = rows[std::size_t(random.bounded(kRows))];
        ImageHashes h;
        h.crc32 = std::uint32_t(r.crc.toULong(nullptr, 16)) ^ (i % 2 ? 0u : 0x01000000u);
        h.md5 = r.md5;
        h.sha1 = r.sha1;
        h.sha256 = r.sha256;
        images.push_back({r.size, h});
    }

    const int gb = 0x02;
    for (int run = 1; run <= runs; ++run) {
        DatSet loaded;
        for (const auto &v : {std::make_pair("load-xml", xmlPath), std::make_pair("load-text", textPath),
                              std::make_pair("load-zip", zipPath)}) {
            const double start = now(), startCpu = cpu();
            DatSet set = read_dat_file(v.second);
            const double took = now() - start, tookCpu = cpu() - startCpu;
            if (set.dats.size() != 1 || set.dats[0]->rows.size() != std::size_t(kRows) || set.dats[0]->console != gb) {
                std::fprintf(stderr, "carvex-bench-dat: %s did not load whole: %s\n", v.first,
                             qPrintable(set.problems.join(QLatin1Char('\n'))));
                return 1;
            }
            std::printf("dat - %s %d %d %.9f %.9f\n", v.first, run, kRows, took, tookCpu);
            loaded = std::move(set);
        }

        int found = 0;
        double start = now(), startCpu = cpu();
        for (const auto &image : images)
            found += match_dats(loaded.dats, gb, image.first, image.second).verified();
        std::printf("dat - lookup %d %d %.9f %.9f\n", run, kLookups, now() - start, cpu() - startCpu);

        // The same questions answered by walking every row.
        int scanned = 0;
        const Dat &dat = *loaded.dats[0];
        start = now();
        startCpu = cpu();
        for (const auto &image : images)
            for (const DatRow &row : dat.rows)
                if (row.size == image.first && row.crc == image.second.crc32 && row.sha1 == image.second.sha1) {
                    ++scanned;
                    break;
                }
        std::printf("dat - scan %d %d %.9f %.9f\n", run, kLookups, now() - start, cpu() - startCpu);
        if (found != kLookups / 2 || scanned != found) {
            std::fprintf(stderr, "carvex-bench-dat: %d look-ups found a row, %d by the walk; %d should\n", found, scanned,
                         kLookups / 2);
            return 1;
        }
    }
    return 0;
}
