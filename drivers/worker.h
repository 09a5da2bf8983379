#pragma once
// The common shape of the twelve workers: one identify worker and one dump worker per console.
// A worker is a thread with a few fields set by whoever starts it (the window, the command
// line, a test); it reports only through its signals, so it knows nothing of the window.
//
//   log(text)              one line for the log
//   set_progress(ile, max) progress of a dump
//   error(err)             end of a dump: 1 success, 0 failure
//   preset_*(value)        an identify run's proposal for the cartridge settings, in order
//   canceled()             raises the cancel flag; a dump stops at its next chunk
//   device_failed(line)    an identify run stopped for a reason of the reader (logged as `line`)
//
// A run holds the reader for itself (reserve_device): a second operation on the same reader, of
// this program or another, says that the reader is busy and does nothing.

#include "drivers/db/records.h"
#include "dumpjob.h"

#include <QString>
#include <QThread>

#include <atomic>

class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(QObject *parent = nullptr);
    ~WorkerThread() override;

    // Starts a run unless one is running. A new run starts with the cancel flag cleared, so
    // that a Cancel meant for an earlier run never stops it; a Cancel pressed from here on does.
    void start(Priority priority = InheritPriority);
    // Raises the cancel flag and waits for the run to end. Every concrete worker calls it in its
    // own destructor: by the time this base's destructor runs, the console's part of the object
    // (the run the thread may still be in) is gone.
    void stop();

    bool cancelRequested() const { return cancelFlag.load() != 0; }

signals:
    void log(QString text);
    void set_progress(int ile, int max);
    void error(int err);
    void preset_mmc_type(int value);
    void preset_rom_size(int value);
    void preset_ram_type(int value);
    void preset_ram_size(int value);

public slots:
    void canceled();

protected:
    // Translates a fixed text with this worker's class name as context.
    QString t(const char *text) const;
    void say(const char *text) { emit log(t(text)); }
    std::atomic<int> cancelFlag{0};
};

// Identify: find the reader, log the device lines, then the console's own part.
class InfoThread : public WorkerThread {
    Q_OBJECT
public:
    using WorkerThread::WorkerThread;
    QObject *owner = nullptr; // who started the run; informative only

signals:
    // The run stopped because the reader failed it (not found, busy, a refused command, a failed
    // read): `line` is the log line that said why. Nothing is preset after it.
    void device_failed(QString line);

protected:
    void run() final;
    // Everything after the device information lines.
    virtual void identify() = 0;
    // "Can not auto detect cartridge information", "Please set ROM SIZE by yourself...", "\r\n".
    void notDetected();
    // An identification read failed: says so; nothing is preset.
    void readFailed(const DeviceFault &fault);

private:
    void deviceFailed(const QString &line);
};

// Dump: find the reader, read the image through the console's chunk reader, save it atomically.
class DumpThread : public WorkerThread {
    Q_OBJECT
public:
    using WorkerThread::WorkerThread;
    QString fileName; // output path exactly as chosen
    // The same path as the file system's bytes, where the name is not text (a command line may
    // give any bytes); empty: fileName as the system encodes file names.
    QByteArray fileNameBytes;
    int romSize = 0;  // bytes to read and save
    Table<ReferenceRecord> references = reference_table(); // whole-image checksums to verify against

protected:
    void run() final;
    // Reads the image into job.image (romSize bytes at least). Returns false when the run must
    // stop; job.fault() then says why (a console that refuses logs its own line first).
    virtual bool dump(DumpJob &job) = 0;
    // Console code of this worker's console, for the verification of the saved image.
    virtual int consoleCode() const = 0;

private:
    void dumpAndSave();
    // After a save: is the image known to the reference list, and does it repeat itself?
    void reportVerification(const std::uint8_t *image, std::uint32_t crc);
};

// Dump workers of the consoles whose chunk reader depends on the mapper.
class MappedDumpThread : public DumpThread {
    Q_OBJECT
public:
    using DumpThread::DumpThread;
    int mmcType = 0;
};
