// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a worker to its end on its own thread and keeps everything it said, in order.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "sim/reader.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

struct WorkerRun {
    QStringList log;
    QVector<QPair<int, int>> progress;
    QVector<int> errors;
    QVector<DumpResult> results; // a dump run's result, once per run
    QStringList presets; // "rom 1048576", "mmc 2", "ramtype 1", "ramsize 8192" in the order proposed
    Identification identification; // an identify run's result
    int identifiedCount = 0;        // how many times it was emitted (once per run)

    int lastError() const { return errors.isEmpty() ? -1 : errors.last(); }
    bool logged(const QString &line) const { return log.contains(line); }
};

// `onProgress` runs on the worker's thread right after each set_progress (e.g. to press Cancel).
inline WorkerRun runWorker(WorkerThread &worker, std::function<void(int, int)> onProgress = {})
{
    WorkerRun run;
    QMutex mutex;
    auto add = [&](auto fn) {
        QMutexLocker lock(&mutex);
        fn();
    };
    QList<QMetaObject::Connection> c;
    c << QObject::connect(&worker, &WorkerThread::log, [&](const QString &s) { add([&] { run.log << s; }); });
    c << QObject::connect(&worker, &WorkerThread::set_progress, [&](int ile, int max) {
        add([&] { run.progress.append({ile, max}); });
        if (onProgress)
            onProgress(ile, max);
    });
    c << QObject::connect(&worker, &WorkerThread::error, [&](int e) { add([&] { run.errors << e; }); });
    if (auto *dump = qobject_cast<DumpThread *>(&worker))
        c << QObject::connect(dump, &DumpThread::dumped, [&](const DumpResult &r) { add([&] { run.results << r; }); });
    if (auto *info = qobject_cast<InfoThread *>(&worker))
        c << QObject::connect(info, &InfoThread::identified, [&](const Identification &result) {
            add([&] {
                static const char *const words[FieldCount] = {"mmc", "rom", "ramtype", "ramsize"};
                run.identification = result;
                ++run.identifiedCount;
                // What a stopped run proposed is not to be used: none are shown.
                if (result.usable())
                    for (const SettingProposal &p : result.proposals)
                        run.presets << QString("%1 %2").arg(QLatin1String(words[p.field])).arg(p.value);
            });
        });
    worker.start();
    worker.wait();
    for (const auto &conn : c)
        QObject::disconnect(conn);
    return run;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// Info, then Dump with what Info proposed and nothing set by hand, as a user presses the two
// buttons (or runs carvex-cli dump without settings): the ROM size and mapper type of the last
// proposals, the first mapper of the console's list when none was proposed.
struct InfoThenDump {
    WorkerRun info, dump;
    int romSize = 0, mmcType = 0;
    QByteArray file;
};

inline int lastPreset(const QStringList &presets, const QString &field, int otherwise)
{
    for (int i = presets.size() - 1; i >= 0; --i)
        if (presets[i].section(' ', 0, 0) == field)
            return presets[i].section(' ', 1).toInt();
    return otherwise;
}

// Dirty contacts during identify: one identify run (a fresh `Worker`, set up by `setUp`) for each
// seed from 1 to `seeds`, on a fresh simulated reader of `cart` whose reads come back flipped at
// `readRate` (`byteRate` of a flaky read's bytes). Every run proposes `size` or no size, and
// `mmc` or no mapper where `mmc` is not -1 (`wrong` says the first run that did not); `right`
// and `unknown` count the runs that proposed the size and those that proposed none.
struct FlakyTally {
    QString wrong;
    int right = 0, unknown = 0;
    // Nothing wrong, and the flaky reads hit the probes in some runs but not in all.
    QString fault() const
    {
        if (!wrong.isEmpty())
            return wrong;
        if (right == 0 || unknown == 0)
            return QString("%1 right, %2 unknown: the flaky reads should give both").arg(right).arg(unknown);
        return {};
    }
};
template <typename Worker>
FlakyTally flakyIdentify(const sim::Cartridge &cart, int seeds, double readRate, double byteRate, int size,
                           int mmc = -1, std::function<void(Worker &)> setUp = {})
{
    FlakyTally t;
    for (std::uint64_t seed = 1; seed <= std::uint64_t(seeds); ++seed) {
        sim::ScopedSimReader s(cart);
        sim::Faults f;
        f.flakySeed = seed;
        f.flakyReadRate = readRate;
        f.flakyByteRate = byteRate;
        s.reader().setFaults(f);
        Worker worker;
        if (setUp)
            setUp(worker);
        const WorkerRun run = runWorker(worker);
        const int proposed = lastPreset(run.presets, "rom", 0);
        const int mapper = lastPreset(run.presets, "mmc", -1);
        if ((proposed != 0 && proposed != size) || (mmc != -1 && mapper != -1 && mapper != mmc)) {
            t.wrong = QString("seed %1: %2 bytes, mapper %3 proposed\n").arg(seed).arg(proposed).arg(mapper) +
                      run.log.join('\n');
            return t;
        }
        (proposed ? t.right : t.unknown)++;
    }
    return t;
}

inline InfoThenDump infoThenDump(const ConsoleDescriptor &console, const QString &path,
                                 std::function<void(InfoThread &)> setUp = {},
                                 std::function<void(DumpThread &)> setUpDump = {})
{
    InfoThenDump r;
    std::unique_ptr<InfoThread> info(console.makeInfo());
    if (setUp)
        setUp(*info);
    r.info = runWorker(*info);
    r.romSize = lastPreset(r.info.presets, "rom", 0);
    r.mmcType = lastPreset(r.info.presets, "mmc", console.options(MmcField).empty() ? 0 : console.options(MmcField)[0].value);
    if (r.romSize <= 0)
        return r;
    std::unique_ptr<DumpThread> dump(console.makeDump());
    dump->fileName = path;
    dump->romSize = r.romSize;
    // Where identify found each setting, and every size it proposed, as the window and the
    // command line hand them over.
    for (const SettingProposal &p : r.info.identification.proposals)
        dump->origin[p.field] = p.source;
    dump->claimSizes(r.info.identification);
    if (auto *mapped = qobject_cast<MappedDumpThread *>(dump.get()))
        mapped->mapper = mapper_from_option(console.code, r.mmcType);
    if (setUpDump)
        setUpDump(*dump);
    r.dump = runWorker(*dump);
    r.file = fileBytes(path);
    return r;
}
