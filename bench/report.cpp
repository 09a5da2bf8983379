// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-bench-report: turns the samples that bench/run collected into the table of ratios.
//
//   carvex-bench-report SAMPLES
//
// SAMPLES holds one sample per line, fields separated by blanks:
//   meta KEY TEXT...                                 date, cpu, load, runs, output folder type
//   case NAME BYTES LABEL...                         a cartridge of the run, in table order
//   dump|info CASE VARIANT RUN WALL USER SYS RSS STATUS   one timed program run (carvex-bench-time)
//   start - VARIANT RUN WALL USER SYS RSS STATUS     a program that only starts and ends
//   sweep CASE CHUNK RUN BYTES SECONDS               window throughput
//   crc - VARIANT RUN BYTES SECONDS                  a pass over memory: crc32, read, md5, sha1, sha256,
//                                                    hashes (the four of a dump), stage (the same on the dump's
//                                                    stage), qt-hashes (the four as before)
//   gui gba - RUN LONGEST P99 TICKS                  event-loop gaps during a dump
//   dat - VARIANT RUN COUNT SECONDS CPU              a DAT of COUNT rows loaded (load-xml, load-text,
//                                                    load-zip), or COUNT look-ups (lookup, scan): wall and
//                                                    the thread's processor time
// Every figure is the median of its runs with the smallest and largest beside it; a ratio is the
// median of the ratios of runs made one after the other (client, floor, client, floor, ...).
// Exit status 1 when a section has no samples or a timed run failed.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads a text file of timed samples into maps keyed by run number, reduces them to medians and
// prints a Markdown report on standard output. read() fills one Samples object, which main hands
// to the section functions in turn. They reduce its series through statOf, pairedRatio or beyond
// and turn the results into table cells with fmt. Comparisons between two programs join their
// series on the run number, so both must be numbered alike. The bool results of the sections and
// Samples::failed together decide the exit status.
struct Run {
    double wall = 0, user = 0, sys = 0;
    double rssKiB = 0;
    // Anything but 0 sets Samples::failed, though the run still takes part in the medians.
    int status = 0;
};

// The name ties a case to its dump and info samples; table rows follow the order in which the case
// lines were read.
struct Case {
    std::string name;
    double bytes = 0;
    std::string label;
};

// The goals, in one place.
constexpr double kDumpGoal = 1.05;     // client / floor
constexpr double kMemoryGoal = 1.1;    // (peak RSS of a dump - idle) / image
// The gap must stay strictly below this, whereas the two ratio goals also accept an exact hit.
constexpr double kPauseGoalMs = 20;    // longest event-loop gap
constexpr double kWindowGoalMiBs = 200; // "several hundred MiB/s"
constexpr double kDatLoadGoalMs = 100;  // a DAT of 5,000 rows loads "well under" this

// Passed by non-const reference because operator[] on a map adds an empty entry for an absent key,
// which then reads as a series without samples.
struct Samples {
    std::map<std::string, std::string> meta;
    std::vector<Case> cases;
    // [kind][case][variant][run]
    std::map<std::string, std::map<std::string, std::map<std::string, std::map<int, Run>>>> runs;
    std::map<std::string, std::map<int, double>> sweepMiBs;  // [chunk][run]
    std::map<std::string, std::map<int, double>> crcMiBs;    // [crc32|read][run]
    std::map<int, double> guiLongest, guiP99;
    // [variant][run]: seconds to load, or per look-up; wall time and processor time
    std::map<std::string, std::map<int, double>> datSeconds, datCpu;
    double datRows = 0;
    bool failed = false;
};

// Returns false only when the file cannot be opened. A line of unknown kind, or a measurement with
// an unreadable field, adds nothing and reading goes on with the next line.
bool read(const char *path, Samples &s)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "meta") {
            std::string key, rest;
            f >> key;
            // std::ws drops the blanks after the key, then getline takes the rest, so the text
            // keeps the blanks inside it.
            std::getline(f >> std::ws, rest);
            s.meta[key] = rest;
        } else if (kind == "case") {
            Case c;
            f >> c.name >> c.bytes;
            std::getline(f >> std::ws, c.label);
            s.cases.push_back(c);
        } else if (kind == "dump" || kind == "info" || kind == "start") {
            std::string name, variant;
            int run = 0;
            Run r;
            // All eight fields must parse before the run counts, so a line cut off halfway does
            // not enter the medians as zeros.
            if (!(f >> name >> variant >> run >> r.wall >> r.user >> r.sys >> r.rssKiB >> r.status))
                continue;
            if (r.status != 0) {
                std::fprintf(stderr, "carvex-bench-report: %s %s %s run %d ended with status %d\n", kind.c_str(),
                             name.c_str(), variant.c_str(), run, r.status);
                s.failed = true;
            }
            // Keyed by run number so that pairs can be matched later; a repeated number replaces
            // the earlier sample.
            s.runs[kind][name][variant][run] = r;
        } else if (kind == "sweep") {
            std::string name, chunk;
            int run = 0;
            double bytes = 0, seconds = 0;
            // The seconds test guards the division below. 104857600 bytes in 0.5 s are 100 MiB /
            // 0.5 = 200 MiB/s.
            if (f >> name >> chunk >> run >> bytes >> seconds && seconds > 0)
                s.sweepMiBs[chunk][run] = bytes / (1 << 20) / seconds;
        } else if (kind == "crc") {
            std::string dash, variant;
            int run = 0;
            double bytes = 0, seconds = 0;
            if (f >> dash >> variant >> run >> bytes >> seconds && seconds > 0)
                s.crcMiBs[variant][run] = bytes / (1 << 20) / seconds;
        } else if (kind == "dat") {
            std::string dash, variant;
            int run = 0;
            double count = 0, seconds = 0, cpuSeconds = 0;
            if (f >> dash >> variant >> run >> count >> seconds >> cpuSeconds && count > 0) {
                // A load is timed as a whole, anything else per look-up: 100,000 look-ups in 0.05
                // s are stored as 0.0000005 s, which datSection prints as 0.500 µs. The count test
                // above keeps this divisor from being zero.
                const double per = variant.rfind("load", 0) == 0 ? 1 : count;
                s.datSeconds[variant][run] = seconds / per;
                s.datCpu[variant][run] = cpuSeconds / per;
                if (variant.rfind("load", 0) == 0)
                    s.datRows = count;
            }
        } else if (kind == "gui") {
            std::string name, dash;
            int run = 0;
            double longest = 0, p99 = 0;
            // The run number alone is the key; the tick count at the end of the line is left
            // unread.
            if (f >> name >> dash >> run >> longest >> p99) {
                s.guiLongest[run] = longest;
                s.guiP99[run] = p99;
            }
        }
    }
    return true;
}

struct Stat {
    double median = 0, min = 0, max = 0;
    // Zero means no samples; the three figures are then plain zeros, and fmt shows a dash.
    std::size_t n = 0;
};

// Takes the values by copy because it sorts them.
Stat stat(std::vector<double> v)
{
    Stat st;
    st.n = v.size();
    if (v.empty())
        return st;
    std::sort(v.begin(), v.end());
    st.min = v.front();
    st.max = v.back();
    // An odd count has one middle value; with an even one the two middle values are averaged. For
    // 30, 10, 12, 11 the sorted order is 10, 11, 12, 30, m is 2 and the median is (11 + 12) / 2 =
    // 11.5.
    const std::size_t m = v.size() / 2;
    st.median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    return st;
}

template <typename F>
Stat statOf(const std::map<int, Run> &runs, F value)
{
    std::vector<double> v;
    for (const auto &r : runs)
        v.push_back(value(r.second));
    return stat(v);
}

Stat statOf(const std::map<int, double> &runs)
{
    std::vector<double> v;
    for (const auto &r : runs)
        v.push_back(r.second);
    return stat(v);
}

// Ratios a / b of the runs with the same number: runs made next to each other.
template <typename F>
Stat pairedRatio(const std::map<int, Run> &a, const std::map<int, Run> &b, F value)
{
    // Each pair gives one ratio and the median is taken of those. Client times of 0.21 and 0.22 s
    // against 0.20 and 0.20 s for the floor give 1.05 and 1.10, hence 1.075.
    std::vector<double> v;
    for (const auto &r : a) {
        // A run without a partner drops out, as does a pair whose divisor is zero, so n may be
        // smaller than either series.
        auto other = b.find(r.first);
        if (other != b.end() && value(other->second) > 0)
            v.push_back(value(r.second) / value(other->second));
    }
    return stat(v);
}

// Makes one table cell; `scale` converts the unit. A median of 0.0123 s between 0.012 and 0.013 s,
// with one decimal and a scale of 1e3, becomes 12.3 (12.0–13.0).
std::string fmt(const Stat &st, int decimals, double scale = 1)
{
    // Lets a row stand when an optional series, such as keep, has no samples.
    if (st.n == 0)
        return "-";
    char buf[96];
    if (st.n == 1)
        std::snprintf(buf, sizeof buf, "%.*f", decimals, st.median * scale);
    else
        std::snprintf(buf, sizeof buf, "%.*f (%.*f–%.*f)", decimals, st.median * scale, decimals, st.min * scale,
                      decimals, st.max * scale);
    return buf;
}

std::string mib(double bytes)
{
    char buf[32];
    if (bytes >= (1 << 20))
        std::snprintf(buf, sizeof buf, "%g MiB", bytes / (1 << 20));
    else
        std::snprintf(buf, sizeof buf, "%g KiB", bytes / 1024);
    return buf;
}

const char *verdict(bool met) { return met ? "met" : "**missed**"; }

double wall(const Run &r) { return r.wall; }
double cpu(const Run &r) { return r.user + r.sys; }

// An absent combination comes back as an empty map. The reference stays valid while later calls
// add entries, because std::map does not move its elements; dumpSection holds three at once.
const std::map<int, Run> &runsOf(Samples &s, const std::string &kind, const std::string &name,
                                 const std::string &variant)
{
    return s.runs[kind][name][variant];
}

// How much longer the client takes than the floor just to start and end (loading Qt and the
// drivers): the median of `carvex-cli --help` less the median of the floor's --help.
double startGap(Samples &s)
{
    const Stat client = statOf(s.runs["start"]["-"]["client"], wall);
    const Stat floor = statOf(s.runs["start"]["-"]["floor"], wall);
    // Without samples from both programs the gap is 0, and beyond() then takes nothing off for
    // start-up.
    return client.n && floor.n ? client.median - floor.median : 0;
}

// Per pair of runs: a − b − the start-up gap, in seconds.
Stat beyond(const std::map<int, Run> &a, const std::map<int, Run> &b, double gap)
{
    // A client run of 0.500 s, its partner of 0.450 s and a gap of 0.030 s leave 0.020 s. Results
    // may be negative.
    std::vector<double> v;
    for (const auto &r : a)
        if (b.count(r.first))
            v.push_back(r.second.wall - b.at(r.first).wall - gap);
    return stat(v);
}

// Returns true when at least one case had both client and floor samples; a case without them gets
// no row.
bool dumpSection(Samples &s)
{
    std::printf("### 1. Dump time: client against floor\n\n");
    std::printf("| cartridge | image | floor ms | client ms | client / floor | goal ≤ %.2f | floor + keep ms "
                "| client / (floor + keep) | client − (floor + keep) − start-up gap, ms |\n",
                kDumpGoal);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    const double gap = startGap(s);
    bool any = false;
    for (const Case &c : s.cases) {
        const auto &client = runsOf(s, "dump", c.name, "client");
        const auto &floor = runsOf(s, "dump", c.name, "floor");
        const auto &keep = runsOf(s, "dump", c.name, "keep");
        if (client.empty() || floor.empty())
            continue;
        any = true;
        // The goal is judged on the median of the paired ratios, not on the ratio of the two
        // medians printed beside it.
        const Stat ratio = pairedRatio(client, floor, wall);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", c.label.c_str(), mib(c.bytes).c_str(),
                    fmt(statOf(floor, wall), 1, 1e3).c_str(), fmt(statOf(client, wall), 1, 1e3).c_str(),
                    fmt(ratio, 2).c_str(), verdict(ratio.median <= kDumpGoal), fmt(statOf(keep, wall), 1, 1e3).c_str(),
                    fmt(pairedRatio(client, keep, wall), 2).c_str(), fmt(beyond(client, keep, gap), 1, 1e3).c_str());
    }
    std::printf("\n");
    return any;
}

// Pairs the info samples as dumpSection pairs the dumps, but sets no goal and has no keep column.
bool identifySection(Samples &s)
{
    std::printf("### 2. Identify time: client against floor\n\n");
    std::printf("| cartridge | floor ms | client ms | client / floor | client − floor − start-up gap, ms |\n");
    std::printf("|---|---|---|---|---|\n");
    const double gap = startGap(s);
    bool any = false;
    for (const Case &c : s.cases) {
        const auto &client = runsOf(s, "info", c.name, "client");
        const auto &floor = runsOf(s, "info", c.name, "floor");
        if (client.empty() || floor.empty())
            continue;
        any = true;
        std::printf("| %s | %s | %s | %s | %s |\n", c.label.c_str(), fmt(statOf(floor, wall), 1, 1e3).c_str(),
                    fmt(statOf(client, wall), 1, 1e3).c_str(), fmt(pairedRatio(client, floor, wall), 2).c_str(),
                    fmt(beyond(client, floor, gap), 1, 1e3).c_str());
    }
    std::printf("\n");
    return any;
}

void startLine(Samples &s)
{
    const auto &startClient = runsOf(s, "start", "-", "client");
    const auto &startFloor = runsOf(s, "start", "-", "floor");
    std::printf("- start and exit alone, no reader touched: client (`carvex-cli --help`) %s ms, floor (`--help`) %s ms; "
                "the start-up gap of %.1f ms is inside every client / floor ratio of sections 1 and 2\n\n",
                fmt(statOf(startClient, wall), 1, 1e3).c_str(), fmt(statOf(startFloor, wall), 1, 1e3).c_str(),
                startGap(s) * 1e3);
}

// `gba` may be null; otherwise it points into s.cases, so that vector must not change while the
// sections run.
bool memorySection(Samples &s, const Case *gba)
{
    std::printf("### 3. Memory: peak resident set of a Game Boy Advance dump\n\n");
    if (!gba) {
        std::printf("No Game Boy Advance case in this run.\n\n");
        return false;
    }
    // Converts to bytes, the unit of Case::bytes.
    auto rss = [](const Run &r) { return r.rssKiB * 1024; };
    const Stat dump = statOf(runsOf(s, "dump", gba->name, "client"), rss);
    // Identify serves as the baseline: subtracting it from the dump leaves the memory that the
    // image adds.
    const Stat idle = statOf(runsOf(s, "info", gba->name, "client"), rss);
    const Stat keep = statOf(runsOf(s, "dump", gba->name, "keep"), rss);
    const Stat floor = statOf(runsOf(s, "dump", gba->name, "floor"), rss);
    if (dump.n == 0 || idle.n == 0)
        return false;
    // Built from the two medians, without pairing by run. For a 32 MiB image, 80 MiB for the dump
    // and 48 MiB for identify give 32 / 32 = 1.000.
    const double ratio = (dump.median - idle.median) / gba->bytes;
    std::printf("| program | peak RSS MiB |\n|---|---|\n");
    std::printf("| client, dump of %s | %s |\n", mib(gba->bytes).c_str(), fmt(dump, 1, 1.0 / (1 << 20)).c_str());
    std::printf("| client, identify (idle: everything but the image) | %s |\n", fmt(idle, 1, 1.0 / (1 << 20)).c_str());
    std::printf("| floor + keep, dump | %s |\n", fmt(keep, 1, 1.0 / (1 << 20)).c_str());
    std::printf("| floor, dump | %s |\n\n", fmt(floor, 1, 1.0 / (1 << 20)).c_str());
    std::printf("(client dump − client identify) / image = **%.3f** (goal ≤ %.1f: %s)\n\n", ratio, kMemoryGoal,
                verdict(ratio <= kMemoryGoal));
    return true;
}

bool responsivenessSection(Samples &s, const Case *gba)
{
    std::printf("### 4. Responsiveness: longest pause of the window's event loop during a dump\n\n");
    // The false result leads to exit status 1, so a run without the window measurement does not
    // count as complete.
    if (s.guiLongest.empty()) {
        std::printf("Not measured.\n\n");
        return false;
    }
    const Stat longest = statOf(s.guiLongest);
    std::printf("| dump | longest gap ms | 99th percentile gap ms | goal < %.0f ms |\n|---|---|---|---|\n", kPauseGoalMs);
    std::printf("| %s, window | %s | %s | %s |\n\n", gba ? gba->label.c_str() : "gba", fmt(longest, 1).c_str(),
                fmt(statOf(s.guiP99), 1).c_str(), verdict(longest.median < kPauseGoalMs));
    return true;
}

bool cpuSection(Samples &s)
{
    std::printf("### 5. CPU\n\n");
    std::printf("| cartridge | client user+sys ms per MiB | floor user+sys ms per MiB | floor + keep user+sys ms per MiB |\n");
    std::printf("|---|---|---|---|\n");
    bool any = false;
    for (const Case &c : s.cases) {
        const auto &client = runsOf(s, "dump", c.name, "client");
        if (client.empty())
            continue;
        any = true;
        // Scales seconds to milliseconds per MiB: for an 8 MiB image it is 125, so 0.04 s of
        // processor time prints as 5.00.
        const double perMiB = 1e3 / (c.bytes / (1 << 20));
        std::printf("| %s | %s | %s | %s |\n", c.label.c_str(), fmt(statOf(client, cpu), 2, perMiB).c_str(),
                    fmt(statOf(runsOf(s, "dump", c.name, "floor"), cpu), 2, perMiB).c_str(),
                    fmt(statOf(runsOf(s, "dump", c.name, "keep"), cpu), 2, perMiB).c_str());
    }
    const Stat crc = statOf(s.crcMiBs["crc32"]);
    const Stat plain = statOf(s.crcMiBs["read"]);
    // CRC throughput over plain-read throughput, paired by run; below 1 it is the share of the
    // read speed that the CRC pass reaches.
    std::vector<double> ratio;
    for (const auto &r : s.crcMiBs["crc32"])
        if (s.crcMiBs["read"].count(r.first))
            ratio.push_back(r.second / s.crcMiBs["read"][r.first]);
    std::printf("\n| pass over %s | MiB/s |\n|---|---|\n", s.meta.count("crc-size") ? s.meta["crc-size"].c_str() : "the buffer");
    std::printf("| `crc32` (zlib) | %s |\n| plain read (64-bit sum) | %s |\n| CRC / read | %s |\n",
                fmt(crc, 0).c_str(), fmt(plain, 0).c_str(), fmt(stat(ratio), 3).c_str());
    const struct {
        const char *variant, *label;
    } rows[] = {{"md5", "MD5 (libcrypto), 32 KiB at a time"},
                {"sha1", "SHA-1 (libcrypto), 32 KiB at a time"},
                {"sha256", "SHA-256 (libcrypto), 32 KiB at a time"},
                {"hashes", "the four of a dump: CRC-32 (zlib) + MD5 + SHA-1 + SHA-256 (libcrypto), 32 KiB at a time"},
                {"stage", "the same four handed to the dump's stage (another thread), until its result"},
                {"qt-hashes", "the same four through `QCryptographicHash` (as before)"}};
    for (const auto &row : rows)
        if (s.crcMiBs.count(row.variant))
            std::printf("| %s | %s |\n", row.label, fmt(statOf(s.crcMiBs[row.variant]), 0).c_str());
    std::printf("\n");
    // Needs both a client dump row and at least one crc32 pass; the other hash variants are
    // optional.
    return any && crc.n > 0;
}

bool windowSection(Samples &s)
{
    std::printf("### Simulated reader: window throughput through the mount\n\n");
    std::printf("| read size | MiB/s | goal several hundred MiB/s |\n|---|---|---|\n");
    // The map orders chunk sizes as text, which puts 16384 before 4096. Pairing the number with
    // its key sorts by size and keeps the exact key for the look-up below. The field must start
    // with a number, or std::stol throws.
    std::vector<std::pair<long, std::string>> chunks;
    for (const auto &c : s.sweepMiBs)
        chunks.push_back({std::stol(c.first), c.first});
    std::sort(chunks.begin(), chunks.end());
    for (const auto &c : chunks) {
        const Stat st = statOf(s.sweepMiBs[c.second]);
        std::printf("| %s | %s | %s |\n", mib(double(c.first)).c_str(), fmt(st, 0).c_str(),
                    verdict(st.median >= kWindowGoalMiBs));
    }
    std::printf("\n");
    return !chunks.empty();
}

bool datSection(Samples &s)
{
    std::printf("### 6. DAT files: loading one of %.0f rows, and a look-up\n\n", s.datRows);
    // Tested before the operator[] calls below add entries to the map.
    if (s.datSeconds.empty()) {
        std::printf("Not measured.\n\n");
        return false;
    }
    std::printf("| DAT | load ms | its processor time ms | goal well under %.0f ms |\n|---|---|---|---|\n", kDatLoadGoalMs);
    const struct {
        const char *variant, *label;
    } loads[] = {{"load-xml", "XML"}, {"load-text", "text"}, {"load-zip", "XML in a .zip"}};
    bool any = false;
    for (const auto &l : loads) {
        const Stat st = statOf(s.datSeconds[l.variant]);
        // One kind of DAT with samples is enough for the section to count as measured; look-up
        // samples do not enter into it.
        any = any || st.n > 0;
        // "Well under" is taken as less than half the goal, so 40 ms passes and 50 ms does not.
        // st.n is tested first because an empty series has a median of 0, which would pass.
        std::printf("| %s | %s | %s | %s |\n", l.label, fmt(st, 1, 1e3).c_str(), fmt(statOf(s.datCpu[l.variant]), 1, 1e3).c_str(),
                    verdict(st.n && st.median * 1e3 < kDatLoadGoalMs / 2));
    }
    // How many times longer the walk takes than the index, run by run; runs without a partner or
    // with a look-up time of 0 are left out.
    std::vector<double> ratio;
    for (const auto &r : s.datSeconds["scan"])
        if (s.datSeconds["lookup"].count(r.first) && s.datSeconds["lookup"][r.first] > 0)
            ratio.push_back(r.second / s.datSeconds["lookup"][r.first]);
    std::printf("\n| look-up of an image's hashes (half of them in the DAT) | µs | processor time µs |\n|---|---|---|\n");
    std::printf("| by the index (size and CRC-32, then every hash the row carries) | %s | %s |\n",
                fmt(statOf(s.datSeconds["lookup"]), 3, 1e6).c_str(), fmt(statOf(s.datCpu["lookup"]), 3, 1e6).c_str());
    std::printf("| by a walk through every row (for comparison) | %s | %s |\n", fmt(statOf(s.datSeconds["scan"]), 3, 1e6).c_str(),
                fmt(statOf(s.datCpu["scan"]), 3, 1e6).c_str());
    std::printf("| walk / index | %s | |\n\n", fmt(stat(ratio), 0).c_str());
    return any;
}

} // namespace

int main(int argc, char **argv)
{
    // Status 2 is for a wrong call; 1 stands for an unreadable file, missing samples or a failed
    // run.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: carvex-bench-report SAMPLES\n");
        return 2;
    }
    Samples s;
    if (!read(argv[1], s)) {
        std::fprintf(stderr, "carvex-bench-report: cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("## Carvex benchmark, %s\n\n", s.meta["date"].c_str());
    std::printf("- machine: %s; %s, %s\n", s.meta["cpu"].c_str(), s.meta["load"].c_str(), s.meta["load-end"].c_str());
    std::printf("- %s; saved images go to %s\n", s.meta["runs"].c_str(), s.meta["output"].c_str());
    startLine(s);

    const Case *gba = nullptr;
    for (const Case &c : s.cases)
        if (c.name == "gba")
            gba = &c;
    bool ok = dumpSection(s);
    // The call stands before && so that the section prints even after an earlier one came back
    // false; with ok first, it would be skipped.
    ok = identifySection(s) && ok;
    ok = memorySection(s, gba) && ok;
    ok = responsivenessSection(s, gba) && ok;
    ok = cpuSection(s) && ok;
    ok = windowSection(s) && ok;
    ok = datSection(s) && ok;
    if (!ok)
        std::fprintf(stderr, "carvex-bench-report: a section of the table has no samples\n");
    // Groups as (ok && !s.failed) ? 0 : 1, so a failed command gives 1 even when the tables are
    // complete.
    return ok && !s.failed ? 0 : 1;
}
