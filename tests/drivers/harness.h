#pragma once
// Runs a worker to its end on its own thread and keeps everything it said, in order.

#include "drivers/worker.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QVector>

#include <functional>

struct WorkerRun {
    QStringList log;
    QVector<QPair<int, int>> progress;
    QVector<int> errors;
    QStringList presets; // "rom 1048576", "mmc 2", "ramtype 1", "ramsize 8192" in the order emitted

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
    c << QObject::connect(&worker, &WorkerThread::preset_rom_size, [&](int v) { add([&] { run.presets << QString("rom %1").arg(v); }); });
    c << QObject::connect(&worker, &WorkerThread::preset_mmc_type, [&](int v) { add([&] { run.presets << QString("mmc %1").arg(v); }); });
    c << QObject::connect(&worker, &WorkerThread::preset_ram_type, [&](int v) { add([&] { run.presets << QString("ramtype %1").arg(v); }); });
    c << QObject::connect(&worker, &WorkerThread::preset_ram_size, [&](int v) { add([&] { run.presets << QString("ramsize %1").arg(v); }); });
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

