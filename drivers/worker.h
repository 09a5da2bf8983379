// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The common shape of the twelve workers: one identify worker and one dump worker per console.
// A worker is a thread with a few fields set by whoever starts it (the window, the command
// line, a test); it reports only through its signals, so it knows nothing of the window.
//
//   log(text)              one line for the log
//   set_progress(ile, max) progress of a dump
//   error(err)             end of a dump: 1 success, 0 failure, 2 the image was saved but its
//                          ROM size is in doubt (the log says between which sizes); the dump
//                          worker's dumped(DumpResult) says, just before, how it ended in full
//   identified(result)     end of an identify run: everything it found, once (identification.h)
//   canceled()             raises the cancel flag; a dump stops at its next chunk, an identify
//                          run before its next read
//
// A run works through the device link it was given (useLink; the process's own by default) and
// holds the reader for itself: a second operation on the same reader, of this program or another
// of any user, says that the reader is busy and does nothing; a hold that cannot be taken for
// another reason stops the run with that reason. A run catches every exception and reports its
// text as a failure.
//
// The twelve classes (mdThreadInfo ... gbaThreadDump) are shells over these two: what differs
// between consoles is their descriptor's driver (consoles.h), which the run calls.

#include "device/command.h"
#include "drivers/db/records.h"
#include "datmatch.h"
#include "digest.h"
#include "dumpjob.h"
#include "dumprequest.h"
#include "dumpresult.h"
#include "identification.h"
#include "options.h"
#include "report.h"
#include "sizes.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

#include <atomic>

struct ConsoleDescriptor;
class DatCheck;

class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(ConsoleCode console, QObject *parent = nullptr);
    ~WorkerThread() override;

    // Starts a run unless one is running. A new run starts with the cancel flag cleared, so
    // that a Cancel meant for an earlier run never stops it; a Cancel pressed from here on does.
    void start(Priority priority = InheritPriority);
    // Raises the cancel flag and waits for the run to end. The frame classes call it in their
    // own destructors: by the time this base's destructor runs, their fields are gone.
    void stop();

    bool cancelRequested() const { return cancelFlag.load() != 0; }
    const ConsoleDescriptor &console() const;

    // The device link the runs use; set it while no run is running.
    void useLink(DeviceLink &link) { link_ = &link; }
    DeviceLink &link() const { return *link_; }
    // Why the reader could not be found, held or used, as the log says it: "pulled out",
    // "permission denied" and "no reader" apart, with the system's own words for the cause.
    QString readerProblem(const LinkResult &result) const;
    // Why a file could not be written, as the log says it: a full disk, a refusal, with the
    // system's own words for the cause.
    QString fileProblem(const LinkResult &result) const;

    // For the console drivers: a fixed text translated in the console's context for this kind
    // of run (its descriptor's), a line for the log, a proposal for one settings field.
    QString t(const char *text) const;
    virtual const char *trContext() const = 0;
    void say(const char *text) { emit log(lastSaid_ = t(text)); }
    // A line that may hold text from the cartridge or the reader: shown on one line, its
    // control characters visible (visible_text). The line "\r\n" alone stays the empty line.
    void line(const QString &text);

signals:
    void log(QString text);
    void set_progress(int ile, int max);
    void error(int err);

public slots:
    void canceled();

protected:
    std::atomic<int> cancelFlag{0};
    QString lastSaid_; // the last line a console driver logged through say() or line()

private:
    ConsoleCode console_;
    DeviceLink *link_;
};

// Identify: find the reader, log the device lines, then the console driver's part. The run
// collects what the driver finds in one Identification and emits it once, at its end. Cancel
// stops it before its next command or read (the one under way finishes).
class InfoThread : public WorkerThread {
    Q_OBJECT
public:
    explicit InfoThread(ConsoleCode console, QObject *parent = nullptr);
    ~InfoThread() override;

    QObject *owner = nullptr; // who started the run; informative only
    Databases databases;      // tests bring their own rows

    // For the console drivers: a proposal for one settings field. `source` says where the
    // value comes from: the database, the cartridge's header or a probe of what it shows.
    void preset(Field field, int value, SettingSource source = SettingSource::Header);
    // The cartridge's name (and the file extension its header asks for, empty for the
    // console's usual one), and whether a list knows it.
    void named(const QString &name, const QString &extension = QString(), bool listed = false);
    // "Can not auto detect cartridge information", "Please set ROM SIZE by yourself...", "\r\n".
    void notDetected();
    // An identification read failed (or Cancel stopped it): says so; nothing is preset.
    void readFailed(const DeviceFault &fault);
    // Two reads of the same place differed: says so; no size is proposed.
    void readsDisagree();
    // What supports the ROM size proposed last: a fixed text whose %1, %2, %3 are `args`, kept
    // with that size candidate translated (for the log) and as it stands (for the report). A
    // second call adds to the first.
    void evidence(const char *text, const QStringList &args = {});
    // What the run has found so far; the drivers may add size candidates and notes.
    Identification &identification() { return found; }
    // Logs `text` (translated) as the reason no cartridge was identified.
    void unidentified(const char *text);
    // The bytes that identify the cartridge (its header, or its identification block), as read:
    // their digest becomes the identification's fingerprint.
    void identifiedBy(const std::uint8_t *bytes, std::size_t length);

    const char *trContext() const final;

signals:
    // The run's result, emitted once as its last signal (after its last log line).
    void identified(Identification result);

protected:
    void run() final;

private:
    void deviceFailed(IdentifyFailure kind, const QString &line);
    void identify();
    Identification found;
    int lastSizeCandidate_ = -1; // the candidate of the ROM size proposed last
};

// Dump: find the reader, read the image through the console's chunk plan, assess it, save it
// atomically. The run ends with one DumpResult (dumped), then set_progress(1, 1) and error(code).
class DumpThread : public WorkerThread {
    Q_OBJECT
public:
    explicit DumpThread(ConsoleCode console, QObject *parent = nullptr);
    ~DumpThread() override;

    QString fileName; // output path exactly as chosen
    // The same path as the file system's bytes, where the name is not text (a command line may
    // give any bytes); empty: fileName as the system encodes file names.
    QByteArray fileNameBytes;
    int romSize = 0;  // bytes to read and save
    Table<ReferenceRecord> references; // whole-image checksums to verify against: the console's rows
    // DAT files to verify against for this run, besides those of the user's DAT folder.
    QStringList datFiles;
    bool verifyReads = false; // read every chunk twice (dirty contacts)
    // Never read a second time just because nothing confirms the first read (no list entry, no
    // checksum of the cartridge's own over the whole image); a checksum or the list that
    // disagrees still has the cartridge read again.
    bool singleRead = false;
    bool keepBlank = false;   // save an image that is one repeated byte (an erased flash cartridge)
    ReportFormat report = ReportFormat::Text; // the dump report beside the image
    // How each setting was found, for the report and the verdict. Hand unless told otherwise.
    SettingSource origin[FieldCount] = {SettingSource::Hand, SettingSource::Hand, SettingSource::Hand,
                                        SettingSource::Hand};
    // Identify found the cartridge in a list: a dump that matches no reference entry is suspect.
    bool listedCartridge = false;
    // Every size a source proposed for the cartridge (identify's header, database, probe). The
    // image read is checked against them, the reference list, the cartridge's own checksum and
    // what it shows past its end; romSize itself is claimed by origin[RomSizeField].
    std::vector<SizeClaim> sizeClaims;
    // Sets sizeClaims to every ROM size an identify run proposed, each with its source (and
    // keeps what the run found for each, for the report).
    void claimSizes(const Identification &found);
    // Takes every field of a request (dumprequest.h): the one way the window and the command
    // line set up a dump.
    void take(const DumpRequest &request);

    // The report's file beside the image: the image's whole name with ".txt" or ".json" added.
    QByteArray reportPath() const;

    // What the dump reads now, as read_phase tells it.
    enum ReadPhase { FirstRead = 0, SecondRead = 1 };

    const char *trContext() const final;

signals:
    // The dump starts reading the cartridge again (`phase`, a ReadPhase): set_progress counts
    // that read from its start.
    void read_phase(int phase);
    // The run's result, emitted once after its last log line, before set_progress(1, 1) and
    // error(result.code()).
    void dumped(DumpResult result);

protected:
    void run() final;
    // The mapper the chunk plan is chosen by; none for the consoles whose dump takes none.
    virtual MapperId mapperType() const { return MapperId(); }
    virtual void useMapper(MapperId) {}

private:
    // The run's steps, in order; each that can end the run fills `result` and returns false.
    struct Reading;
    DumpResult dump();
    bool holdReader(ReaderHold &hold, DumpResult &result);
    bool settingsHold(DumpResult &result);
    bool readImage(Reading &reading, const DumpSettings &settings, DumpResult &result);
    bool cartridgeAnswered(const Reading &reading, DumpResult &result);
    void assess(Reading &reading);
    bool secondReadIfNeeded(Reading &reading, const DumpSettings &settings, DumpResult &result);
    DumpReport reportOf(const Reading &reading) const;
    bool save(const Reading &reading, DumpResult &result);
    void keep(const Reading &reading, DumpReport &report, DumpResult &result);
    // Logs `line` as the reason the run ends, as `end`.
    // `why` stands for the reason where the line was logged before (by the console's driver).
    bool fail(DumpResult &result, DumpEnd end, const QString &line, const QString &why = QString());
    // The lines after a read that did not end in an image; the result says how it ended.
    bool readFault(const DumpJob &job, DumpResult &result);
    // Before the first read: can the image and its report be saved where they go? Logs why not.
    bool targetWritable(DumpResult &result);
    bool reportWritable(bool imageReplaces, DumpResult &result);
    QByteArray imagePath() const;
    // Where the size read came from, as origin[RomSizeField] says.
    SizeSource romSizeSource() const;
    // What the evidence says of the size of the image read.
    SizeConclusion concludeSize(const std::uint8_t *image,
                                std::function<bool(std::size_t, std::uint32_t &)> prefixCrc = {}) const;
    // The lines that say what the size check found (a cut, a warning, a shortfall).
    QStringList sizeLines(const SizeConclusion &sizes) const;
    QStringList secondReadLines(const Reading &reading) const;
    bool writeReport(const DumpReport &r, QString &why); // false: not saved (the log says why)
    // Whether the size and the mapper come from what identify found, and the size is not in
    // doubt: only then can a checksum that differs be the cartridge's own doing.
    bool sizeAndMapperDecided(const SizeConclusion &sizes) const;
    // A source claims more than was read and nothing looked past the size read (size 0: none).
    SizeClaim longerClaim(const SizeConclusion &sizes) const;
    QStringList sizeCandidates_;   // the report's lines of what identify found for each size
    std::shared_ptr<DatCheck> dats_; // the DATs of the running dump
};

Q_DECLARE_METATYPE(SizeClaim)

// Dump workers of the consoles whose chunk plan depends on the mapper.
class MappedDumpThread : public DumpThread {
    Q_OBJECT
public:
    using DumpThread::DumpThread;
    ~MappedDumpThread() override;
    MapperId mapper;

protected:
    MapperId mapperType() const override { return mapper; }
    void useMapper(MapperId m) override { mapper = m; }
};
