// SPDX-License-Identifier: GPL-3.0-or-later
// The device link against real files: folders in a temporary directory stand in for the
// reader's volume and are found through CARVEX_DEVICE or given to the link, the Linux backend
// does the I/O.
#include "device/command.h"
#include "device/link.h"
#include "device/platform_linux.h"
#include "device/temporary.h"
#include "smalldisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every byte depends on its whole offset, so a read from the wrong place shows up.
std::uint8_t pattern(std::uint64_t i)
{
    // The multipliers 3, 5 and 11 fold the higher offset bytes into the result, so a dropped byte
    // shows. At 0x123 the sum ends in 0x26 (0x23 + 3); at 0x1000123 it ends in 0x31, the same plus
    // 11. A read that lost the bits above 24 would deliver 0x26 where 0x31 is expected.
    return std::uint8_t(i + (i >> 8) * 3 + (i >> 16) * 5 + (i >> 24) * 11);
}

// Serves both to fill a file from offset 0 and to work out what a read at `from` must deliver, so
// no test has to read the file back to know the right answer. The length is narrowed to int for
// QByteArray.
QByteArray patternBytes(std::uint64_t from, std::size_t length)
{
    QByteArray bytes(int(length), '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[int(i)] = char(pattern(from + i));
    return bytes;
}

// Truncates first, so a shorter content leaves no tail of an earlier one. A failed open and a
// short write both give false. The file is closed on return, before the link under test opens it.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both come back as an empty array, so only a
// comparison with non-empty bytes proves that the file is there.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An identity file: `record` (padded with NUL to 16 bytes) at 0x8000, followed by `tail` bytes
// that are not NUL, so that a text running past 16 bytes would show.
QByteArray identityFile(const QByteArray &record, int tail = 0x100, int cut = 0)
{
    // The filler before the record is 0xFF, neither NUL nor text, so a record taken from too low
    // an offset would not pass for a valid one.
    QByteArray bytes(int(kIdentityOffset), '\xFF');
    // The last argument makes leftJustified cut as well as pad: a record longer than 16 bytes is
    // trimmed, so the record field keeps its width. "GEN_PCB02_FW310" has 15 characters and gets
    // one NUL.
    bytes += record.leftJustified(16, '\0', true);
    bytes += QByteArray(tail, 'Q');
    // The cut comes off the very end, after the tail. With a tail of 0 and a cut of 1 the file
    // holds only 15 of the record's 16 bytes, which is the case of a file too short to identify a
    // reader.
    if (cut)
        bytes.chop(cut);
    return bytes;
}

// Points CARVEX_DEVICE at a value for the length of a scope. The destructor removes the variable
// and does not put back an earlier value, so two of these must not overlap: the end of the inner
// one would leave the outer one without its setting.
class ScopedEnv {
public:
    explicit ScopedEnv(const QByteArray &value) { ::setenv("CARVEX_DEVICE", value.constData(), 1); }
    ~ScopedEnv() { ::unsetenv("CARVEX_DEVICE"); }
};

std::string str(const QString &s) { return s.toStdString(); }

// A backend with scripted volumes over real folders: what CARVEX_DEVICE cannot express
// (fixed volumes, unreadable labels).
class ScriptedVolumes : public platform::LinuxPlatform {
public:
    // The test fills this before it searches; the order here is the order in which the link gets
    // the volumes.
    std::vector<platform::Volume> list;
    std::vector<platform::Volume> volumes() override { return list; }
    bool describe(const std::string &root, platform::Volume &out) override
    {
        // Roots are compared as exact strings, so a root spelled differently, with a slash at its
        // end for instance, is not described. On false, `out` is left as the caller had it.
        for (const auto &v : list)
            if (v.root == root) {
                out = v;
                return true;
            }
        return false;
    }
};

// A FIFO at `path`, held open at both ends by the test for as long as it lives, so that opening
// it never waits: what the link makes of it shows, not whether it hangs.
class HeldFifo {
public:
    explicit HeldFifo(const QString &path)
    {
        // Linux opens a FIFO for reading and writing at once without waiting for a partner. With
        // both ends held here, a later open by the link finds its partner present. If mkfifo
        // fails, for instance because the name exists, fd_ stays -1 and ok() tells the test.
        const QByteArray p = QFile::encodeName(path);
        if (::mkfifo(p.constData(), 0600) == 0)
            fd_ = ::open(p.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~HeldFifo()
    {
        // Only the descriptor is given up; the FIFO's name stays in the folder and goes when the
        // temporary folder is removed.
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A backend whose volume list waits at a gate until the test opens it: a reader that does not
// answer. Two volumes lie behind the gate; neither holds a reader.
class GatedVolumes : public platform::LinuxPlatform {
public:
    std::vector<platform::Volume> volumes() override
    {
        // Announces the arrival before it waits. The wait gives up the mutex while it sleeps,
        // which is what lets letThrough() take it and open the gate. The predicate also covers a
        // gate opened earlier and a wake-up meant for waitUntilEntered().
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        return {platform::Volume{"/gated/a", "A", true, true}, platform::Volume{"/gated/b", "B", true, true}};
    }
    bool describe(const std::string &, platform::Volume &) override { return false; }
    void waitUntilEntered()
    {
        // Returns at once if the search has already arrived, since `entered` is kept as a flag; a
        // bare notification sent before this call would be lost.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void letThrough()
    {
        // The gate stays open from here on, so later calls of volumes() pass without waiting.
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    // Guards both flags. One condition variable carries both messages, "entered" to the test and
    // "open" to the search, so each side notifies all waiters and each waiter checks its own flag.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
};

} // namespace

// Lets LinkError travel through QtTest's data tables (addColumn and QFETCH), which store their
// values as meta types. The macro has to stand outside any namespace, hence its place after the
// unnamed one.
Q_DECLARE_METATYPE(LinkError)

// The Linux backend with its two flushes watched: each call is recorded with what the target
// held at that moment, and either may be made to fail.
class WatchedPlatform : public platform::LinuxPlatform {
public:
    using LinuxPlatform::LinuxPlatform;
    QString target;          // the file whose content each flush notes
    QStringList calls;       // "file:CONTENT" / "folder:CONTENT", in order
    int failFile = 0, failFolder = 0; // errno values to fail with, 0: flush for real
    std::function<void()> duringFileSync; // runs inside the file's flush

protected:
    int syncFile(int fd) override
    {
        // Noted before the hook and before the real flush, so the record shows what the target
        // name held when the flush was asked for, even if the flush then fails or never returns.
        calls << "file:" + QString::fromLatin1(readBytes(target));
        if (duringFileSync)
            duringFileSync();
        // A value other than 0 is returned in place of the flush, so the caller sees a failure
        // while the disk is left alone.
        return failFile ? failFile : LinuxPlatform::syncFile(fd);
    }
    int syncFolder(int fd) override
    {
        // By this time a save must have given the new file its name, so the note is expected to
        // show the new content where the file's flush still showed the old.
        calls << "folder:" + QString::fromLatin1(readBytes(target));
        return failFolder ? failFolder : LinuxPlatform::syncFolder(fd);
    }
};

// Tests share one temporary folder, the reader volume made in initTestCase() and the process-wide
// default link. init() and cleanup() keep them apart by dropping the installed backend, and init()
// also resets the link and the environment; a test that wants a private state makes its own
// DeviceLink instead.
class LinkTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString reader;     // a reader's volume with a data window
    QString windowPath; // its DUMP.ROM

    // Only forms the path and creates nothing, which is why tests also use it to name files and
    // folders that must not exist.
    QString dir(const QString &name) const { return tmp.path() + "/" + name; }
    QString makeDir(const QString &name)
    {
        QDir().mkpath(dir(name));
        return dir(name);
    }

private slots:
    void initTestCase()
    {
        // Without a valid temporary folder the paths below would be built on an empty string and
        // lead to the file system's root, so this check comes first.
        QVERIFY(tmp.isValid());
        // The folder, window and identity file serve many tests. A test that needs to damage or
        // remove a reader's files builds a volume of its own.
        reader = makeDir("reader");
        windowPath = reader + "/DUMP.ROM";
        // Past 16 MiB, so that a small read above the 24-bit range has data to find.
        QVERIFY(writeBytes(windowPath, patternBytes(0, 0x1002000)));
        // No CMD.CMD is laid down beside it, so the tests that read that file back depend on the
        // link having created it.
        QVERIFY(writeBytes(reader + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
    }

    void init()
    {
        // Starts each test without a backend left by another, with no volume remembered and no
        // cancellation in force. Tests such as nothingGoesOutWithoutARememberedVolume() rely on
        // this reset and do no clearing of their own.
        platform::install(nullptr);
        default_device_link().reset();
        ::unsetenv("CARVEX_DEVICE");
    }

    // Tests install backends that live on their own stack, so the pointer has to be dropped once
    // the test function is over. QtTest calls this after a failed check too, where the function
    // returned early and could not have done it itself.
    void cleanup() { platform::install(nullptr); }

    // --- command sectors ---

    void crcMatchesTheXmodemCheckValue()
    {
        // "123456789" with the result 0x31C3 is the published check for this CRC variant. The
        // length is given as 9 because the array also holds the closing NUL, which must not be
        // counted.
        const char check[] = "123456789";
        QCOMPARE(crc16_xmodem(reinterpret_cast<const std::uint8_t *>(check), 9), std::uint16_t(0x31C3));
    }

    void commandSectorIsStampedAndWritten_data()
    {
        QTest::addColumn<int>("word");
        // The value expected in the sector's last two bytes, high byte first: 0x1AB6 stands for
        // 0x1A at 510 and 0xB6 at 511.
        QTest::addColumn<int>("crc");
        QTest::newRow("Mega Drive start 0x0113") << 0x0113 << 0x1AB6;
        QTest::newRow("Master System start 0x0112") << 0x0112 << 0x7DF1;
    }
    void commandSectorIsStampedAndWritten()
    {
        QFETCH(int, word);
        QFETCH(int, crc);
        ScopedEnv env(reader.toUtf8());
        QVERIFY(default_device_link().find());

        // The word comes from the table as an int, and the braces refuse a silent narrowing, hence
        // the cast.
        CommandSector sector{std::uint16_t(word)};
        // The link stamps the caller's own buffer and then writes it, so the checks below look at
        // `sector` itself for the marker and the CRC.
        QCOMPARE(default_device_link().sendCommands(sector.data(), kSectorSize).bytes, kSectorSize);
        QCOMPARE(sector.bytes[0], std::uint8_t('Z'));
        QCOMPARE(sector.word(), std::uint16_t(word));
        // Bytes 1 and 2 are left out because they carry the word. From 3 to 509 the sector must
        // stay zero; the CRC follows in the last two bytes.
        for (std::size_t i = 3; i < 510; ++i)
            QCOMPARE(sector.bytes[i], std::uint8_t(0));
        QCOMPARE(sector.bytes[510], std::uint8_t(crc >> 8));
        QCOMPARE(sector.bytes[511], std::uint8_t(crc & 0xFF));
        // Compared with the buffer after the send, so the file must hold the stamped sector and
        // not the one the test built, and must be exactly one sector long.
        QCOMPARE(readBytes(reader + "/CMD.CMD"),
                 QByteArray(reinterpret_cast<const char *>(sector.data()), int(kSectorSize)));
    }

    void everySectorGetsItsOwnCrcAndOneSectorReplacesAll()
    {
        ScopedEnv env(reader.toUtf8());
        QVERIFY(default_device_link().find());

        std::vector<std::uint8_t> three(3 * kSectorSize, 0);
        const std::uint16_t words[3] = {0x0113, 0x0112, 0x0113};
        // The sectors are copied in as built, before any stamp. The temporary CommandSector lives
        // until the end of the statement, long enough for memcpy to read it.
        for (int i = 0; i < 3; ++i)
            std::memcpy(&three[i * kSectorSize], CommandSector(words[i]).data(), kSectorSize);
        QCOMPARE(default_device_link().sendCommands(three.data(), three.size()).bytes, three.size());
        const int expected[3] = {0x1AB6, 0x7DF1, 0x1AB6}; // a running CRC would differ in the last
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t *s = &three[i * kSectorSize];
            QCOMPARE(s[0], std::uint8_t('Z'));
            // Puts the CRC together from its high byte at 510 and its low byte at 511, so 0x1A and
            // 0xB6 give 0x1AB6.
            QCOMPARE((s[510] << 8) | s[511], expected[i]);
        }
        QCOMPARE(QFileInfo(reader + "/CMD.CMD").size(), qint64(3 * kSectorSize));

        // Sent over a file of three sectors. If the link wrote without shortening the file, 1536
        // bytes would remain with two old commands behind the new one; the comparison demands
        // exactly 512.
        CommandSector one{0x0112};
        QCOMPARE(default_device_link().sendCommands(one.data(), kSectorSize).bytes, kSectorSize);
        QCOMPARE(readBytes(reader + "/CMD.CMD"), QByteArray(reinterpret_cast<const char *>(one.data()), 512));
    }

    void nothingGoesOutWithoutARememberedVolume()
    {
        // No find() comes before this, and init() has reset the link, so there is no root to build
        // a path from. Both calls must fail instead of falling back on a search or on some default
        // place.
        CommandSector sector{0x0113};
        QCOMPARE(default_device_link().sendCommands(sector.data(), kSectorSize).bytes, std::size_t(0));
        std::uint8_t buffer[16];
        // The 0xEE filler tells "not touched" apart from "filled with zeros", which a cleared
        // buffer could not do.
        std::memset(buffer, 0xEE, sizeof buffer);
        QCOMPARE(default_device_link().readWindow(0x8000, buffer, sizeof buffer).bytes, std::size_t(0));
        QCOMPARE(buffer[0], std::uint8_t(0xEE));
        // An empty root must give an empty path. Simply joined with the file name, it would name a
        // file that lies on no reader at all.
        QCOMPARE(device_path("", kCommandFile), std::string());
    }

    // --- reads ---

    void windowReadsDeliverTheRange_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<int>("length");
        // Lengths 1023 and 1024 stand on either side of 1 KiB. Offset 0x3FF is the last byte of
        // its block, so 1023 bytes from there end 2046 bytes after the block's start: the read
        // needs two blocks to deliver less than one.
        QTest::addColumn<int>("shift"); // misalignment of the caller's buffer
        struct Row {
            const char *name;
            qulonglong offset;
            int length, shift;
        };
        const Row rows[] = {
            {"16 at 0x8000", 0x8000, 16, 0},
            {"1 at 0x7FDA", 0x7FDA, 1, 0},
            {"1023 at 0x3FF, the far end of the bounce block", 0x3FF, 1023, 0},
            {"1024 at 0x400", 0x400, 1024, 0},
            {"0x20000 at 0x20000", 0x20000, 0x20000, 0},
            {"0x20000 at 0x20000 into an unaligned buffer", 0x20000, 0x20000, 1},
            {"0x1000 at 0x10, off a 1 KiB boundary", 0x10, 0x1000, 0},
            {"5 at 0x1000123, above 24 bits", 0x1000123, 5, 0},
        };
        // Each row runs once with direct I/O and once through the page cache, 16 tests in all, and
        // both ways must deliver the same bytes.
        for (bool direct : {true, false})
            for (const Row &r : rows)
                QTest::addRow("%s, %s", r.name, direct ? "direct" : "cached")
                    << direct << r.offset << r.length << r.shift;
    }
    void windowReadsDeliverTheRange()
    {
        QFETCH(bool, direct);
        QFETCH(qulonglong, offset);
        QFETCH(int, length);
        QFETCH(int, shift);
        // The backend is chosen through its configuration and must be installed before find(), so
        // that the search and the read both go through it.
        platform::LinuxConfig config;
        config.directIo = direct;
        platform::LinuxPlatform backend(config);
        platform::install(&backend);

        ScopedEnv env(reader.toUtf8());
        QVERIFY(default_device_link().find());
        // 64 guard bytes follow the range and `shift` bytes lie before it, all 0xEE. An
        // implementation that reads whole blocks straight into the caller's memory would overwrite
        // them.
        QByteArray buffer(length + shift + 64, '\xEE');
        // A shift of 1 moves the destination off the alignment that direct I/O asks for, so the
        // backend has to deal with a buffer it cannot simply hand to the kernel.
        auto *dst = reinterpret_cast<std::uint8_t *>(buffer.data()) + shift;
        QCOMPARE(default_device_link().readWindow(std::uint32_t(offset), dst, std::size_t(length)).bytes, std::size_t(length));
        // The range itself first, then the bytes before it and after it: right content alone would
        // not show a read that delivers more than it was asked for.
        QCOMPARE(buffer.mid(shift, length), patternBytes(offset, std::size_t(length)));
        QCOMPARE(buffer.left(shift), QByteArray(shift, '\xEE'));
        QCOMPARE(buffer.mid(shift + length), QByteArray(64, '\xEE'));
    }

    // Small reads give all or nothing, large ones give what exists. With 0x9000 bytes in the file,
    // 16 bytes from 0x8FF8 would end at 0x9008, so none are delivered although 8 exist; 0x2000
    // from 0x8000 delivers the 0x1000 that are left.
    void readsAtTheEndOfAFile_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("delivered"); // 0: failure, buffer untouched
        struct Row {
            const char *name;
            qulonglong offset;
            int length, delivered;
        };
        // The file is 0x9000 bytes long.
        const Row rows[] = {
            {"small read inside the last KiB", 0x8C00, 16, 16},
            {"small read across the end", 0x8FF8, 16, 0},
            {"small read past the end", 0x9000, 16, 0},
            {"large read across the end delivers what there is", 0x8000, 0x2000, 0x1000},
            {"large read past the end", 0xA000, 0x1000, 0},
        };
        for (bool direct : {true, false})
            for (const Row &r : rows)
                QTest::addRow("%s, %s", r.name, direct ? "direct" : "cached")
                    << direct << r.offset << r.length << r.delivered;
    }
    void readsAtTheEndOfAFile()
    {
        QFETCH(bool, direct);
        QFETCH(qulonglong, offset);
        QFETCH(int, length);
        QFETCH(int, delivered);
        platform::LinuxConfig config;
        config.directIo = direct;
        platform::LinuxPlatform backend(config);
        platform::install(&backend);

        const QString path = dir("short.bin");
        // Written anew for each row, so the file's length does not depend on which rows ran
        // before.
        QVERIFY(writeBytes(path, patternBytes(0, 0x9000)));
        QByteArray buffer(length, '\xEE');
        QCOMPARE(default_device_link().readUnbuffered(str(path), buffer.data(), std::size_t(length), offset).bytes, std::size_t(delivered));
        // With nothing delivered both sides are empty and this proves nothing; the check after it,
        // that the whole buffer is unchanged, carries those rows.
        QCOMPARE(buffer.left(delivered), patternBytes(offset, std::size_t(delivered)));
        if (delivered == 0)
            QCOMPARE(buffer, QByteArray(length, '\xEE'));
    }

    void failedReadsReturnZero()
    {
        QByteArray buffer(0x1000, '\xEE');
        // Tried at 16 bytes and at 0x1000, because small and large reads follow different rules at
        // the end of a file and both must report a missing file the same way.
        QCOMPARE(default_device_link().readUnbuffered(str(dir("no-such-file")), buffer.data(), 16, 0).bytes, std::size_t(0));
        QCOMPARE(default_device_link().readUnbuffered(str(dir("no-such-file")), buffer.data(), 0x1000, 0).bytes, std::size_t(0));
        // Linux lets a folder be opened for reading, so a successful open is not enough to tell
        // that there is a file to read.
        QCOMPARE(default_device_link().readUnbuffered(str(tmp.path()), buffer.data(), 0x1000, 0).bytes, std::size_t(0)); // a folder
        QCOMPARE(buffer, QByteArray(0x1000, '\xEE'));
        // The file exists and the ranges lie inside it, so the missing destination is the only
        // reason left for these two reads to fail.
        QCOMPARE(default_device_link().readUnbuffered(str(windowPath), nullptr, 16, 0x8000).bytes, std::size_t(0));
        QCOMPARE(default_device_link().readUnbuffered(str(windowPath), nullptr, 0x1000, 0).bytes, std::size_t(0));
    }

    // --- discovery ---

    // Each candidate is "name kind[:text]": absent (no folder), empty (folder, no identity file),
    // id:TEXT (identity file with more bytes after the record), exact:TEXT (the file ends right
    // after the record), short:TEXT (one byte short of it).
    void discoveryTakesTheFirstReadableReader_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("of two readers the first wins")
            << QStringList{"a id:GEN_PCB02_FW310", "b id:GEN_PCB02_FW200"} << true << "a" << "a"
            << "GEN_PCB02_FW310";
        QTest::newRow("absent, empty and short candidates are skipped")
            << QStringList{"a absent", "b empty", "c short:BAD", "d exact:GOOD"} << true << "d" << "d"
            << "GOOD";
        QTest::newRow("a record of 16 bytes without NUL is 16 characters")
            << QStringList{"a id:ABCDEFGHIJKLMNOP"} << true << "a" << "a" << "ABCDEFGHIJKLMNOP";
        // With no reader found, the root and label still name the last candidate while the
        // identity stays empty: a remembered root does not mean that a reader was found.
        QTest::newRow("no reader: the last volume examined is remembered")
            << QStringList{"a empty", "b empty"} << false << "b" << "b" << "";
    }
    void discoveryTakesTheFirstReadableReader()
    {
        QFETCH(QStringList, candidates);
        QFETCH(bool, found);
        QFETCH(QString, root);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QTemporaryDir volumes;
        QStringList roots;
        for (const QString &c : candidates) {
            // "c short:BAD" splits into the name "c", the kind "short" and the record "BAD". An
            // entry without a colon, such as "a absent", gets an empty record.
            const QString name = c.section(' ', 0, 0), kind = c.section(' ', 1).section(':', 0, 0);
            const QByteArray record = c.section(':', 1).toUtf8();
            const QString path = volumes.path() + "/" + name;
            // Added before the check for "absent", so a folder that does not exist is still among
            // the candidates and the search has to get past it.
            roots << path;
            if (kind == "absent")
                continue;
            QDir().mkpath(path);
            // Only "id" has bytes behind the record. "exact" ends at 0x8010, right after its 16
            // bytes, and must be accepted; "short" ends at 0x800F and must not be.
            if (kind != "empty")
                QVERIFY(writeBytes(path + "/V-DRIVER.DMP", identityFile(record, kind == "id" ? 0x100 : 0,
                                                                        kind == "short" ? 1 : 0)));
        }
        // The variable takes several folders separated by colons and they are tried in that order,
        // which is what makes "the first wins" a fair expectation.
        ScopedEnv env(roots.join(':').toUtf8());
        QCOMPARE(bool(default_device_link().find()), found);
        const DeviceInfo info = default_device_link().info();
        QCOMPARE(QString::fromStdString(info.root), volumes.path() + "/" + root);
        QCOMPARE(QString::fromStdString(info.label), label);
        QCOMPARE(QString::fromStdString(info.identityText()), text);
    }

    // Whatever the last search found or missed, the next one looks at every candidate again: a
    // reader that appears later, on any of them, or moves to another, is found at once.
    void aReaderThatAppearsLaterIsFound_data()
    {
        QTest::addColumn<QString>("before"); // where the reader is for the first search; "" nowhere
        QTest::addColumn<QString>("after");  // where it is for the second
        QTest::newRow("nowhere, then on the first candidate") << "" << "a";
        QTest::newRow("nowhere, then on the last candidate") << "" << "b";
        QTest::newRow("on the first, then at a new place") << "a" << "b";
        QTest::newRow("on the last, then at a new place") << "b" << "a";
    }
    void aReaderThatAppearsLaterIsFound()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTemporaryDir volumes;
        const QString a = volumes.path() + "/a", b = volumes.path() + "/b";
        QDir().mkpath(a);
        QDir().mkpath(b);
        const QString identity = "/V-DRIVER.DMP";
        if (!before.isEmpty())
            QVERIFY(writeBytes(volumes.path() + "/" + before + identity, identityFile("GEN_PCB02_FW310")));
        ScopedEnv env((a + ":" + b).toUtf8());
        QCOMPARE(bool(default_device_link().find()), !before.isEmpty());

        // Takes the first identity away, so that the second search can succeed only at the new
        // place. A link that trusted its remembered root would stay with a folder that is no
        // longer a reader.
        if (!before.isEmpty())
            QVERIFY(QFile::remove(volumes.path() + "/" + before + identity));
        // The second record ends in 311 instead of 310, so an identity kept from the first search
        // shows even where the root is right.
        QVERIFY(writeBytes(volumes.path() + "/" + after + identity, identityFile("GEN_PCB02_FW311")));
        QVERIFY(default_device_link().find());
        QCOMPARE(QString::fromStdString(default_device_link().info().root), volumes.path() + "/" + after);
        QCOMPARE(default_device_link().info().identityText(), std::string("GEN_PCB02_FW311"));
    }

    // A folder given to the link is one path, whatever it holds, and the only candidate.
    void aGivenFolderIsTheOnlyCandidate()
    {
        // In CARVEX_DEVICE this name would fall apart at the colon into two paths. Given through
        // useFolders() it has to stay whole.
        const QString colon = makeDir("reader:one");
        QVERIFY(writeBytes(colon + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW312")));
        ScopedEnv env(reader.toUtf8()); // another reader, where the environment points
        DeviceLink link;
        link.useFolders({str(colon)});
        QVERIFY(link.find());
        QCOMPARE(QString::fromStdString(link.info().root), colon);
        QCOMPARE(link.info().label, std::string("reader:one"));
        QCOMPARE(link.info().identityText(), std::string("GEN_PCB02_FW312"));

        // The new list replaces the old one, so neither the folder found before nor the reader in
        // the environment may be used, and the failure carries the system's reason.
        link.useFolders({str(dir("not-there"))});
        const LinkResult missing = link.find();
        QCOMPARE(missing.kind, LinkError::Absent);
        QCOMPARE(missing.error, ENOENT);

        // Goes back from given folders to the ordinary search, which reads CARVEX_DEVICE and so
        // finds the shared reader.
        link.useVolumes();
        QVERIFY(link.find());
        QCOMPARE(QString::fromStdString(link.info().root), reader);
    }

    void withoutCandidatesEveryCallScansAgain()
    {
        {
            // A lone colon separates two empty entries, and empty entries are no candidates. The
            // block ends this setting before the next one begins, because the destructor unsets
            // the variable whoever set it.
            ScopedEnv env(":");
            QVERIFY(!default_device_link().find());
            QCOMPARE(default_device_link().info().root, std::string());
        }
        ScopedEnv env(reader.toUtf8());
        QVERIFY(default_device_link().find());
        QCOMPARE(QString::fromStdString(default_device_link().info().root), reader);
    }

    void aVolumeThatGoesAwayIsNotFoundAndTakesNoCommands()
    {
        QTemporaryDir volumes;
        const QString a = volumes.path() + "/a";
        QDir().mkpath(a);
        QVERIFY(writeBytes(a + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
        ScopedEnv env(a.toUtf8());
        QVERIFY(default_device_link().find());

        // Takes away the folder itself and not just the identity file, as when a volume
        // disappears.
        QVERIFY(QDir(a).removeRecursively());
        QVERIFY(!default_device_link().find());
        CommandSector sector{0x0113};
        // The root is still remembered at this point, so the failure has to come from the write.
        // The check after it makes sure that the link did not create the folder again to have a
        // place for the file.
        QCOMPARE(default_device_link().sendCommands(sector.data(), kSectorSize).bytes, std::size_t(0));
        QVERIFY(!QFileInfo::exists(a));
        const DeviceInfo info = default_device_link().info();
        QCOMPARE(QString::fromStdString(info.root), a);
        QCOMPARE(info.identityText(), std::string("GEN_PCB02_FW310")); // the last record read stays
    }

    void fixedVolumesAreSkippedAndAnUnreadableLabelKeepsTheLastOne()
    {
        ScriptedVolumes backend;
        const QString fixed = makeDir("fixed"), first = makeDir("first");
        QVERIFY(writeBytes(fixed + "/V-DRIVER.DMP", identityFile("FIXED")));
        // The third value tells whether the label could be read, the fourth whether the volume is
        // removable. `f` carries a valid identity and comes first, so only its being fixed can
        // make the search pass over it.
        platform::Volume f{str(fixed), "FIXED", true, false};
        platform::Volume r1{str(first), "FIRST", true, true};
        platform::Volume r2{str(reader), "", false, true};
        backend.list = {f, r1, r2};
        platform::install(&backend);

        QVERIFY(default_device_link().find());
        DeviceInfo info = default_device_link().info();
        QCOMPARE(QString::fromStdString(info.root), reader);
        // FIRST has a label but no reader; the reader's own label could not be read. The root
        // therefore moves on to the reader while the label stays from the volume before: the two
        // need not belong together.
        QCOMPARE(info.label, std::string("FIRST"));
        QCOMPARE(info.identityText(), std::string("GEN_PCB02_FW310"));

        default_device_link().reset();
        backend.list = {f};
        QVERIFY(!default_device_link().find());
        // Naming the fixed volume outright does not get round the rule. Its root is remembered
        // afterwards, but the label and the identity stay empty even though both could have been
        // read.
        QVERIFY(!default_device_link().probe(str(fixed)));
        info = default_device_link().info();
        QCOMPARE(QString::fromStdString(info.root), fixed);
        QCOMPARE(info.label, std::string());
        QCOMPARE(info.identityText(), std::string());
    }

    void threadsSeeWholeValues()
    {
        const QString empty = makeDir("empty");
        ScopedEnv env((empty + ":" + reader).toUtf8());
        // Made before the threads start and only read by them, so these strings need no lock.
        const std::string e = str(empty), r = str(reader);
        std::atomic<int> torn{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    default_device_link().find();
                    const DeviceInfo d = default_device_link().info();
                    const std::string text = d.identityText();
                    // Each field may be empty, since a reset can come at any moment, or hold one
                    // of the known values; anything else is a half-written string. The fields are
                    // judged one by one, so a root of one volume with the label of the other is
                    // accepted here.
                    if ((d.root != "" && d.root != e && d.root != r) || (d.label != "" && d.label != "empty" && d.label != "reader") ||
                        (text != "" && text != "GEN_PCB02_FW310"))
                        ++torn;
                }
            });
        // Clears the link while the others search and copy, so that info() has to cope with
        // strings being emptied and not only replaced.
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                default_device_link().reset();
        });
        for (auto &t : threads)
            t.join();
        // The threads only count, and the verdict is given here after all of them have been
        // joined, because a QtTest check inside a thread would return from the lambda and not from
        // the test.
        QCOMPARE(torn.load(), 0);
        QVERIFY(default_device_link().find());
        QCOMPARE(default_device_link().info().root, r);
    }

    // --- how operations fail ---

    void failuresSayWhatWentWrong_data()
    {
        QTest::addColumn<QString>("operation"); // read or send
        QTest::addColumn<QString>("setup");
        QTest::addColumn<LinkError>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("bytes");
        QTest::newRow("read: the window is not there") << "read" << "no window" << LinkError::Absent << ENOENT << 0;
        QTest::newRow("read: the window is a folder") << "read" << "window folder" << LinkError::NotAFile << 0 << 0;
        QTest::newRow("read: the window is a FIFO") << "read" << "window fifo" << LinkError::NotAFile << 0 << 0;
        // The window ends at 0x8400, so 0x1000 bytes from 0x8000 bring 0x400. The result is a
        // failure that still reports the bytes it delivered, so a caller must look at ok() and not
        // at the count alone.
        QTest::newRow("read: a large read across the end") << "read" << "short window" << LinkError::ShortRead << 0 << 0x400;
        QTest::newRow("read: a small read past the end") << "small read" << "short window" << LinkError::ShortRead << 0 << 0;
        QTest::newRow("send: no reader found, its folder is not there")
            << "send" << "nothing found" << LinkError::Absent << ENOENT << 0;
        QTest::newRow("send: the volume is gone") << "send" << "gone" << LinkError::Absent << ENOENT << 0;
        QTest::newRow("send: the command file is a folder") << "send" << "command folder" << LinkError::NotAFile << 0 << 0;
        QTest::newRow("send: the command file is a FIFO") << "send" << "command fifo" << LinkError::NotAFile << 0 << 0;
    }
    void failuresSayWhatWentWrong()
    {
        QFETCH(QString, operation);
        QFETCH(QString, setup);
        QFETCH(LinkError, kind);
        QFETCH(int, error);
        QFETCH(int, bytes);
        QTemporaryDir volume;
        const QString root = volume.path();
        QVERIFY(writeBytes(root + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
        // Declared at this level so that the FIFO stays held until the test ends; released
        // earlier, the link's open could wait for a partner.
        std::unique_ptr<HeldFifo> fifo;
        if (setup == "window folder")
            QVERIFY(QDir().mkpath(root + "/DUMP.ROM"));
        if (setup == "command folder")
            QVERIFY(QDir().mkpath(root + "/CMD.CMD"));
        if (setup == "short window")
            QVERIFY(writeBytes(root + "/DUMP.ROM", patternBytes(0, 0x8400)));
        if (setup.endsWith("fifo")) {
            fifo = std::make_unique<HeldFifo>(root + (setup == "window fifo" ? "/DUMP.ROM" : "/CMD.CMD"));
            QVERIFY(fifo->ok());
        }
        DeviceLink link;
        link.useFolders({str(setup == "nothing found" ? dir("no-such-volume") : root)});
        QCOMPARE(bool(link.find()), setup != "nothing found");
        // Removed only after the successful search, so the link still has a root and the failure
        // comes from the send itself.
        if (setup == "gone")
            QVERIFY(volume.remove());

        // Used both as the destination of reads and as the sector to send. Its 0x1000 bytes are
        // more than a sector, and since a send may stamp it, the check for untouched bytes at the
        // end leaves sends out.
        QByteArray buffer(0x1000, '\xEE');
        LinkResult r;
        if (operation == "read")
            r = link.readWindow(0x8000, buffer.data(), std::size_t(buffer.size()));
        else if (operation == "small read")
            r = link.readWindow(0x8400, buffer.data(), 16);
        else
            r = link.sendCommands(reinterpret_cast<std::uint8_t *>(buffer.data()), kSectorSize);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.error, error);
        QCOMPARE(r.bytes, std::size_t(bytes));
        QVERIFY(!r.ok());
        QVERIFY(!r.text().empty());
        // The part that did arrive must be the right part: the first 0x400 bytes of the range,
        // with the rest of the buffer still 0xEE.
        if (bytes)
            QCOMPARE(buffer.left(bytes), patternBytes(0x8000, std::size_t(bytes)));
        if (operation != "send")
            QCOMPARE(buffer.mid(bytes), QByteArray(0x1000 - bytes, '\xEE'));
    }

    // What a backend's result means to the link, for a read and for a write alike; a result that
    // names no failure, handed over as one all the same, is an I/O error, never a success.
    void backendFailuresBecomeLinkErrors_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("errnoValue"); // -1: not a regular file; 0: a result without failure
        QTest::addColumn<LinkError>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("read: not a regular file") << false << -1 << LinkError::NotAFile << 0;
        QTest::newRow("write: not a regular file") << true << -1 << LinkError::NotAFile << 0;
        QTest::newRow("read: not there") << false << ENOENT << LinkError::Absent << ENOENT;
        QTest::newRow("read: the mount went away") << false << ENOTCONN << LinkError::Absent << ENOTCONN;
        QTest::newRow("write: read-only") << true << EROFS << LinkError::NotPermitted << EROFS;
        QTest::newRow("write: the disk is full") << true << ENOSPC << LinkError::NoSpace << ENOSPC;
        QTest::newRow("read: a folder by errno") << false << EISDIR << LinkError::NotAFile << EISDIR;
        QTest::newRow("read: an I/O error") << false << EIO << LinkError::ReadError << EIO;
        QTest::newRow("write: an I/O error") << true << EIO << LinkError::WriteError << EIO;
        QTest::newRow("read: no failure named") << false << 0 << LinkError::ReadError << EIO;
        QTest::newRow("write: no failure named") << true << 0 << LinkError::WriteError << EIO;
    }
    void backendFailuresBecomeLinkErrors()
    {
        QFETCH(bool, write);
        QFETCH(int, errnoValue);
        QFETCH(LinkError, kind);
        QFETCH(int, error);
        // 0 becomes a result that succeeded with 3 bytes. Handed to the failure functions it must
        // come out as EIO with a count of 0, so the 3 may not leak through.
        const platform::IoResult result = errnoValue < 0    ? platform::IoResult::notRegular()
                                          : errnoValue == 0 ? platform::IoResult::done(3)
                                                            : platform::IoResult::failed(errnoValue);
        const LinkResult r = write ? write_failure(result) : read_failure(result);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.error, error);
        QCOMPARE(r.bytes, std::size_t(0));
        QVERIFY(!r.ok());
    }

    // While a search waits on a reader that does not answer, the link says so; canceled, it
    // examines nothing more once the wait ends, and every later call fails at once until reset.
    void aSearchThatHangsIsSeenAndCanBeCanceled()
    {
        GatedVolumes gated;
        DeviceLink link(&gated);
        QVERIFY(!link.waitingOnReader());
        // Written by the search thread and read here only after join(), which is what makes the
        // plain variable sufficient.
        LinkResult found;
        std::thread search([&] { found = link.find(); });
        // Without this wait the next check could run before the search has reached the backend,
        // and waitingOnReader() would rightly be false.
        gated.waitUntilEntered();
        QVERIFY(link.waitingOnReader());
        // Canceled while the search is still held at the gate, and only then let through. In the
        // other order the search could finish before the cancellation arrived.
        link.cancel();
        gated.letThrough();
        search.join();
        QVERIFY(!link.waitingOnReader());
        QCOMPARE(found.kind, LinkError::Canceled);
        QCOMPARE(link.info().root, std::string()); // no volume was examined

        CommandSector sector{0x0113};
        QCOMPARE(link.sendCommands(sector.data(), kSectorSize).kind, LinkError::Canceled);
        // The check for cancellation has to come before the stamping: byte 0 would otherwise hold
        // 'Z'.
        QCOMPARE(sector.bytes[0], std::uint8_t(0)); // not even stamped
        std::uint8_t byte = 0;
        // The file exists and holds the byte, so the cancellation is the only thing that can stop
        // this read.
        QCOMPARE(link.readUnbuffered(str(windowPath), &byte, 1, 0).kind, LinkError::Canceled);
        QCOMPARE(link.find().kind, LinkError::Canceled);

        // Only reset() ends the canceled state. The folder is given outright because the backend's
        // own list names two volumes that it does not describe as readers.
        link.reset();
        link.useFolders({str(reader)});
        QVERIFY(link.find());
    }

    // --- one operation at a time ---

    // A reader is held by one operation at a time, however its folder is named and whatever the
    // environment says; other readers are not held by it, and the hold ends when it is released.
    // The lock lies on the reader's own identity file: no file is made for it anywhere.
    void oneOperationAtATimePerReader()
    {
        platform::LinuxPlatform backend;
        // A second name for the same folder, used below with a slash at its end as well. A hold
        // that compared path strings would take the two for different readers.
        const QString alias = dir("alias");
        QVERIFY(QFile::link(reader, alias));
        const QString other = makeDir("other-reader");
        QVERIFY(writeBytes(other + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
        QTemporaryDir runtimeA, runtimeB;
        // Kept so that it can be restored. A null array means that the variable was not set, which
        // differs from being set to nothing.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QStringList readerBefore = QDir(reader).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        DeviceLink first(&backend), second(&backend), third(&backend);
        first.useFolders({str(reader)});
        second.useFolders({str(alias + "/")});
        third.useFolders({str(other)});
        QVERIFY(first.find() && second.find() && third.find());

        // Each hold is asked for under another runtime folder. A lock file kept there would be a
        // different file for each link, and both would get their hold.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeA.path()));
        ReaderHold held = first.reserve();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeB.path()));
        ReaderHold refused = second.reserve();
        // Put back before the first check, since a failing check leaves the function at once and
        // later tests would run with a folder that is gone.
        runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(held.held());
        QVERIFY(!held.busy());
        QVERIFY(refused.busy());
        QVERIFY(!refused.held());
        // A refusal has its own kind, so a caller can tell "someone else is using the reader" from
        // a reader that cannot be held at all.
        QCOMPARE(refused.result().kind, LinkError::Busy);
        // The hold is a temporary here and ends with the statement, so the third reader is free
        // again right away.
        QVERIFY(third.reserve().held());

        held.release();
        QVERIFY(second.reserve().held());
        // Hidden entries are listed too, because a lock file would probably start with a dot.
        for (const QTemporaryDir *d : {&runtimeA, &runtimeB})
            QCOMPARE(QDir(d->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(reader).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), readerBefore);
    }

    // A hold that cannot be taken for another reason than "busy" is no hold: the operation must
    // not run, and the reason says why. Never through a symbolic link, never waiting on a FIFO.
    void aHoldThatCannotBeTakenSaysWhy_data()
    {
        QTest::addColumn<QString>("identity"); // what V-DRIVER.DMP is when the hold is asked for
        QTest::addColumn<LinkError>("kind");
        QTest::newRow("a symbolic link to an identity file") << "link" << LinkError::NotAFile;
        QTest::newRow("a FIFO") << "fifo" << LinkError::NotAFile;
        QTest::newRow("a folder") << "folder" << LinkError::NotAFile;
        QTest::newRow("gone (the reader was pulled out)") << "gone" << LinkError::Absent;
        QTest::newRow("closed to this user") << "closed" << LinkError::NotPermitted;
    }
    void aHoldThatCannotBeTakenSaysWhy()
    {
        QFETCH(QString, identity);
        QFETCH(LinkError, kind);
        // Mode 0 does not stop root, so the "closed" row could not produce its failure there.
        if (identity == "closed" && ::geteuid() == 0)
            QSKIP("root opens a file whatever its mode.");
        QTemporaryDir top;
        const QString folder = top.path() + "/reader";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/V-DRIVER.DMP";
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(writeBytes(path, identityFile("GEN_PCB02_FW310")));
        platform::LinuxPlatform backend;
        DeviceLink link(&backend);
        link.useFolders({str(folder)});
        // The search must succeed on a proper identity file first; only then is it swapped, so
        // reserve() meets a file that changed since the link last saw it.
        QVERIFY(link.find());

        std::unique_ptr<HeldFifo> fifo;
        // Common to all rows. "gone" does nothing more, the others put something else under the
        // same name.
        QVERIFY(QFile::remove(path));
        if (identity == "link") {
            QVERIFY(writeBytes(top.path() + "/elsewhere", identityFile("GEN_PCB02_FW310")));
            QVERIFY(QFile::link(top.path() + "/elsewhere", path));
        } else if (identity == "fifo") {
            fifo = std::make_unique<HeldFifo>(path);
            QVERIFY(fifo->ok());
        } else if (identity == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (identity == "closed") {
            QVERIFY(writeBytes(path, identityFile("GEN_PCB02_FW310")));
            QVERIFY(::chmod(name.constData(), 0) == 0);
        }
        const ReaderHold hold = link.reserve();
        QVERIFY(!hold.held());
        QVERIFY(!hold.busy());
        QCOMPARE(hold.result().kind, kind);
        // QDir::System makes the listing include the FIFO, which Qt does not count as an ordinary
        // file. The hold may neither add a file of its own nor remove or replace what lies under
        // the name.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 identity == "gone" ? QStringList() : QStringList{"V-DRIVER.DMP"});
    }

    // --- saved files ---

    void savedFileReplacesTheOldOneCompletely()
    {
        const QString path = dir("image.bin");
        // The old file is 0x30000 bytes and the new one 0x20000, so writing over it in place
        // without shortening would leave 0x10000 old bytes behind.
        QVERIFY(writeBytes(path, QByteArray(0x30000, 'O')));
        // The mode is set to something particular because a file that takes over the name brings
        // its own; the save has to carry the old mode across.
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0640) == 0);
        const QByteArray image = patternBytes(0, 0x20000);
        QCOMPARE(save_file(str(path), image.constData(), std::size_t(image.size())).bytes, std::size_t(image.size()));
        QCOMPARE(readBytes(path), image);
        struct stat st;
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));

        const QString fresh = dir("fresh.bin");
        QCOMPARE(save_file(str(fresh), image.constData(), 100).bytes, std::size_t(100));
        QCOMPARE(readBytes(fresh), image.left(100));
    }

    void failedSaveLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<LinkError>("kind");
        QTest::addColumn<int>("error");
        QTest::newRow("the disk is full") << "full" << LinkError::NoSpace << ENOSPC;
        QTest::newRow("the file may not grow that large") << "limit" << LinkError::NoSpace << EFBIG;
        QTest::newRow("the target is a folder") << "folder" << LinkError::NotAFile << 0;
        QTest::newRow("the target is a FIFO") << "fifo" << LinkError::NotAFile << 0;
        QTest::newRow("the folder does not exist") << "missing" << LinkError::Absent << ENOENT;
    }
    void failedSaveLeavesTheOldFile()
    {
        QFETCH(QString, how);
        QFETCH(LinkError, kind);
        QFETCH(int, error);
        QTemporaryDir folder;
        QString place = folder.path();
        // Declared after `folder`, so it is destroyed first and the disk is unmounted before the
        // temporary folder is removed.
        std::unique_ptr<SmallDisk> disk;
        if (how == "full") {
            // Room for the old image, not for the new one beside it.
            place = folder.path() + "/small";
            disk = std::make_unique<SmallDisk>(place, 256);
            if (!disk->mounted())
                QSKIP("A small tmpfs cannot be mounted here: no full disk to save to.");
        }
        QString path = place + "/image.bin";
        // 0x20000 bytes are 128 KiB, half of the 256 KiB disk; the new image below is 1 MiB and
        // fits neither there nor under the 64 KiB limit.
        const QByteArray old(0x20000, 'O');
        QVERIFY(writeBytes(path, old));
        std::unique_ptr<HeldFifo> fifo;
        if (how == "folder") {
            path = place + "/sub";
            QDir().mkpath(path);
        } else if (how == "fifo") {
            path = place + "/fifo";
            fifo = std::make_unique<HeldFifo>(path);
            QVERIFY(fifo->ok());
        } else if (how == "missing") {
            path = place + "/none/image.bin";
        }
        // Taken after the odd target is in place and before the save, so any difference at the end
        // is something the failed save left.
        const QStringList before = QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray image = patternBytes(0, 0x100000);

        // Files may not grow past 64 KiB for the moment: the new image cannot be written whole.
        struct rlimit saved;
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Growing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write return EFBIG instead, and that is the error the row expects.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (how == "limit") {
            struct rlimit small = saved;
            // Only the soft limit goes down. The hard one stays, so an ordinary user can raise the
            // limit again afterwards.
            small.rlim_cur = 0x10000;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const LinkResult result = save_file(str(path), image.constData(), std::size_t(image.size()));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result.kind, kind);
        QCOMPARE(result.error, error);
        // In the folder, FIFO and missing rows this file was not the target, but it must not have
        // been touched either.
        QCOMPARE(readBytes(place + "/image.bin"), old);
        QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // A save flushes the new file before it takes the target's name, and the folder after: a
    // save that lost either flush could leave an empty or an old file after a power cut. A flush
    // that fails fails the save, and the old file stays when it is the file's.
    void savesFlushTheFileThenTheFolder_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<int>("failFile");
        QTest::addColumn<int>("failFolder");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QByteArray>("after");
        // At the file's flush the target still reads "old"; at the folder's flush it reads "new".
        // The change of name therefore lies between the two.
        const QStringList both = {"file:old", "folder:new"};
        QTest::newRow("unnamed temporary") << true << 0 << 0 << both << QByteArray("new");
        QTest::newRow("named temporary") << false << 0 << 0 << both << QByteArray("new");
        // A failed file flush ends the save: no folder flush follows and the name is not taken
        // over.
        QTest::newRow("the file's flush fails") << true << EIO << 0 << QStringList{"file:old"} << QByteArray("old");
        // Here the new file already has its name when the failure comes, so the save reports an
        // error although the new content is in place. A failed save does not always mean that the
        // old file is still there.
        QTest::newRow("the folder's flush fails") << false << 0 << EIO << both << QByteArray("new");
    }
    void savesFlushTheFileThenTheFolder()
    {
        QFETCH(bool, unnamed);
        QFETCH(int, failFile);
        QFETCH(int, failFolder);
        QFETCH(QStringList, calls);
        QFETCH(QByteArray, after);
        QTemporaryDir folder;
        const QString path = folder.path() + "/image.bin";
        QVERIFY(writeBytes(path, "old"));
        platform::LinuxConfig config;
        config.unnamedTemporaries = unnamed;
        WatchedPlatform backend(config);
        backend.target = path;
        backend.failFile = failFile;
        backend.failFolder = failFolder;
        const LinkResult r = save_file(backend, str(path), "new", 3);
        QCOMPARE(backend.calls, calls);
        QCOMPARE(r.ok(), !failFile && !failFolder);
        if (!r.ok())
            QCOMPARE(r.error, EIO);
        QCOMPARE(readBytes(path), after);
        // Holds for the failing rows too: a save that gives up removes its temporary.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"image.bin"});

        // A command, too, counts as sent only once it is flushed.
        backend.calls.clear();
        // failFolder keeps the row's value. The send still succeeds in the row where the folder's
        // flush fails, and the single call recorded is the file's.
        backend.failFile = 0;
        backend.target = reader + "/CMD.CMD";
        DeviceLink link(&backend);
        link.useFolders({str(reader)});
        QVERIFY(link.find());
        CommandSector sector(0x0113);
        QVERIFY(link.sendCommands(sector.data(), kSectorSize));
        QCOMPARE(backend.calls.size(), 1);
        QVERIFY(backend.calls[0].startsWith("file:"));
    }

    // A save killed in the middle (here inside its flush) leaves no file the next save into the
    // folder does not remove; the next save leaves alone what is not a stale temporary of ours.
    void aKilledSaveLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("unnamed temporary: nothing to leave") << true;
        QTest::newRow("named temporary: removed by the next save") << false;
    }
    void aKilledSaveLeavesNothingBehind()
    {
        QFETCH(bool, unnamed);
        QTemporaryDir folder;
        const QString path = folder.path() + "/image.bin";
        QVERIFY(writeBytes(path, "old"));
        // Tells the parent when the child is inside its flush. Killing it after a guessed delay
        // could hit it before or after that moment.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        // The child must not return into QtTest, where it would go on with the tests and remove
        // the parent's temporary folders. It pauses in the hook until it is killed, and _exit()
        // ends it without running destructors if the save should ever return.
        if (child == 0) {
            platform::LinuxConfig config;
            config.unnamedTemporaries = unnamed;
            WatchedPlatform backend(config);
            backend.target = path;
            backend.duringFileSync = [&] {
                (void)!::write(ready[1], "x", 1);
                for (;;)
                    ::pause();
            };
            const QByteArray image(0x10000, 'N');
            save_file(backend, str(path), image.constData(), std::size_t(image.size()));
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // Waits until the child has reached its flush. The parent has closed its own writing end,
        // so a child that died earlier gives end of file and a failed check here, not an endless
        // wait.
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const auto entries = [&] {
            return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QCOMPARE(readBytes(path), QByteArray("old"));
        // The old image, and with a named temporary also the file the killed save was writing.
        // This makes sure that there is something for the next save to remove.
        QCOMPARE(entries().size(), unnamed ? 1 : 2);

        // Beside it: our name held by a save that still runs, our name on a symbolic link, and
        // names that only look like ours (a user's own file of our very pattern among them).
        // They all stay.
        const QString live = folder.path() + "/.carvex-00000000000000aa.part";
        QVERIFY(writeBytes(live, "live"));
        // A flock belongs to the open file and not to the process, so a save in this same process
        // that opens the name anew finds it locked, just as it would if another program held it.
        const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        QVERIFY(QFile::link(path, folder.path() + "/.carvex-00000000000000bb.part"));
        QVERIFY(writeBytes(folder.path() + "/.carvex-probe.part", "mine"));
        QVERIFY(writeBytes(folder.path() + "/carvex-00000000000000cc.part", "mine"));
        QVERIFY(writeBytes(folder.path() + "/.carvex-0123456789abcdef.part", "mine"));
        // And what a killed save left in another folder, which the user kept and moved here.
        const QByteArray elsewhere = QFile::encodeName(QFileInfo(folder.path()).canonicalFilePath() + "/sub");
        // The name is worked out from a folder's path and a number. Made for "/sub" but lying one
        // level up, it has the right form yet does not belong to this folder, and so it must be
        // kept.
        const QString moved = QString::fromStdString(platform::temporary_name(elsewhere.constData(), std::size_t(elsewhere.size()), 7));
        QVERIFY(writeBytes(folder.path() + "/" + moved, "kept"));

        // Saves under another name than the killed save did, so the clearing has to cover the
        // folder and not only leftovers of the same target.
        QVERIFY(save_file(str(folder.path() + "/other.bin"), "x", 1));
        ::close(held);
        QStringList kept{".carvex-00000000000000aa.part", ".carvex-00000000000000bb.part", ".carvex-0123456789abcdef.part",
                         ".carvex-probe.part", "carvex-00000000000000cc.part", "image.bin", "other.bin", moved};
        // Where `moved` falls in the order is not known beforehand, so the expected list is sorted
        // to match the folder's listing. The killed save's temporary is missing from it on
        // purpose.
        kept.sort();
        QCOMPARE(entries(), kept);
    }

    // A report (saved without following links) refuses a symbolic link where it goes, and the
    // file the link names stays as it was; an image follows the link, as it always has.
    void aLinkIsFollowedOnlyWhenAsked()
    {
        QTemporaryDir folder;
        const QString user = folder.path() + "/notes.md";
        QVERIFY(writeBytes(user, "the user's notes"));
        const QString link = folder.path() + "/game.gb.txt";
        QVERIFY(QFile::link(user, link));
        // The last argument says whether a link is followed. Here it is false, and the refusal
        // must come before anything reaches the user's file.
        const LinkResult refused = save_file(str(link), "report", 6, false);
        QCOMPARE(refused.kind, LinkError::NotAFile);
        QCOMPARE(readBytes(user), QByteArray("the user's notes"));
        QVERIFY(QFileInfo(link).isSymLink());
        // Followed, the save replaces the file behind the link. The link must still be a link
        // afterwards, not a regular file that has taken its name.
        QVERIFY(save_file(str(link), "image", 5, true));
        QCOMPARE(readBytes(user), QByteArray("image"));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // Before anything is read, a name the folder's file system cannot take, and a folder that
    // takes no files, say so in the system's words; nothing is left behind.
    void aFolderIsTriedBeforeTheFirstRead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("error");
        QTest::newRow("a name that fits") << "" << 200 << 0;
        QTest::newRow("a name too long") << "" << 256 << ENAMETOOLONG;
        QTest::newRow("the kernel's process table") << "/proc" << 10 << EOPNOTSUPP;
        QTest::newRow("no such folder") << "/nonexistent-folder" << 10 << ENOENT;
    }
    void aFolderIsTriedBeforeTheFirstRead()
    {
        QFETCH(QString, folder);
        QFETCH(int, nameLength);
        QFETCH(int, error);
        QTemporaryDir tmpFolder;
        // An empty folder in the table stands for a fresh temporary one, whose path cannot be
        // known when the rows are made.
        if (folder.isEmpty())
            folder = tmpFolder.path();
        // The first name fits in each row and the second has the length under test, so a check
        // that stopped after the first name would miss the 256 characters, one more than Linux
        // file systems commonly take.
        const LinkResult r = try_save_in(str(folder), {"game.gb", std::string(std::size_t(nameLength), 'n')});
        QCOMPARE(r.error, error);
        QCOMPARE(QDir(tmpFolder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A folder made to look like a reader, whose CMD.CMD is a user's file (a symbolic link to it,
    // a second name of it, or the file mounted over the name): no command sector is written into
    // that file.
    void aCommandFileThatIsNotTheReadersOwnIsNotWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a symbolic link") << "link";
        QTest::newRow("a hard link") << "hard";
        QTest::newRow("a file mounted over the name") << "bind";
    }
    void aCommandFileThatIsNotTheReadersOwnIsNotWritten()
    {
        QFETCH(QString, how);
        QTemporaryDir top;
        const QString fake = top.path() + "/fake";
        QVERIFY(QDir().mkpath(fake));
        // The identity and the window make the folder pass as a reader, so that find() succeeds
        // and the refusal can come only from the command file.
        QVERIFY(writeBytes(fake + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
        QVERIFY(writeBytes(fake + "/DUMP.ROM", patternBytes(0, 0x8000)));
        const QString user = top.path() + "/thesis.tex";
        QVERIFY(writeBytes(user, "a user's own words"));
        bool mounted = false;
        if (how == "link") {
            QVERIFY(QFile::link(user, fake + "/CMD.CMD"));
        } else if (how == "hard") {
            // A hard link cannot cross file systems, which is why the user's file lies in the same
            // temporary folder. Unlike a symbolic link it looks like a regular file.
            QVERIFY(::link(QFile::encodeName(user).constData(), QFile::encodeName(fake + "/CMD.CMD").constData()) == 0);
        } else {
            // A bind mount needs an existing file to cover, so a plain command file is laid down
            // first.
            QVERIFY(writeBytes(fake + "/CMD.CMD", QByteArray(512, '\0')));
            // The user is checked first, so mount is not started without root. It can fail for
            // root as well, in a container for instance, and then the row is skipped.
            mounted = ::geteuid() == 0 && QProcess::execute("mount", {"--bind", user, fake + "/CMD.CMD"}) == 0;
            if (!mounted)
                QSKIP("Cannot mount a file over another here (needs root).");
        }
        platform::LinuxPlatform backend;
        DeviceLink link(&backend);
        link.useFolders({str(fake)});
        QVERIFY(link.find());
        CommandSector sector(0x0113);
        const LinkResult sent = link.sendCommands(sector.data(), kSectorSize);
        // Unmounted before the checks: a failing one would return with the mount still there, and
        // the temporary folder could not be removed.
        if (mounted)
            QProcess::execute("umount", {fake + "/CMD.CMD"});
        QVERIFY(!sent);
        QCOMPARE(sent.kind, LinkError::NotAFile);
        QCOMPARE(readBytes(user), QByteArray("a user's own words"));
    }
};

// Supplies a main() with a QCoreApplication and no GUI, so the tests need no display. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
