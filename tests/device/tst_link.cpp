// The device link against real files: folders in a temporary directory stand in for the
// reader's volume and are found through CARVEX_DEVICE, the Linux backend does the I/O.
#include "device/command.h"
#include "device/link.h"
#include "device/platform_linux.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every byte depends on its whole offset, so a read from the wrong place shows up.
std::uint8_t pattern(std::uint64_t i)
{
    return std::uint8_t(i + (i >> 8) * 3 + (i >> 16) * 5 + (i >> 24) * 11);
}

QByteArray patternBytes(std::uint64_t from, std::size_t length)
{
    QByteArray bytes(int(length), '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[int(i)] = char(pattern(from + i));
    return bytes;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An identity file: `record` (padded with NUL to 16 bytes) at 0x8000, followed by `tail` bytes
// that are not NUL, so that a text running past 16 bytes would show.
QByteArray identityFile(const QByteArray &record, int tail = 0x100, int cut = 0)
{
    QByteArray bytes(int(kIdentityOffset), '\xFF');
    bytes += record.leftJustified(16, '\0', true);
    bytes += QByteArray(tail, 'Q');
    if (cut)
        bytes.chop(cut);
    return bytes;
}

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
    std::vector<platform::Volume> list;
    std::vector<platform::Volume> volumes() override { return list; }
    bool describe(const std::string &root, platform::Volume &out) override
    {
        for (const auto &v : list)
            if (v.root == root) {
                out = v;
                return true;
            }
        return false;
    }
};

} // namespace

class LinkTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString reader;     // a reader's volume with a data window
    QString windowPath; // its DUMP.ROM

    QString dir(const QString &name) const { return tmp.path() + "/" + name; }
    QString makeDir(const QString &name)
    {
        QDir().mkpath(dir(name));
        return dir(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        reader = makeDir("reader");
        windowPath = reader + "/DUMP.ROM";
        // Past 16 MiB, so that a small read above the 24-bit range has data to find.
        QVERIFY(writeBytes(windowPath, patternBytes(0, 0x1002000)));
        QVERIFY(writeBytes(reader + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
    }

    void init()
    {
        platform::install(nullptr);
        reset_device();
        ::unsetenv("CARVEX_DEVICE");
    }

    void cleanup() { platform::install(nullptr); }

    // --- command sectors ---

    void crcMatchesTheXmodemCheckValue()
    {
        const char check[] = "123456789";
        QCOMPARE(crc16_xmodem(reinterpret_cast<const std::uint8_t *>(check), 9), std::uint16_t(0x31C3));
    }

    void commandSectorIsStampedAndWritten_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("crc");
        QTest::newRow("Mega Drive start 0x0113") << 0x0113 << 0x1AB6;
        QTest::newRow("Master System start 0x0112") << 0x0112 << 0x7DF1;
    }
    void commandSectorIsStampedAndWritten()
    {
        QFETCH(int, word);
        QFETCH(int, crc);
        ScopedEnv env(reader.toUtf8());
        QVERIFY(find_device());

        CommandSector sector{std::uint16_t(word)};
        QCOMPARE(send_commands(sector.data(), kSectorSize), kSectorSize);
        QCOMPARE(sector.bytes[0], std::uint8_t('Z'));
        QCOMPARE(sector.word(), std::uint16_t(word));
        for (std::size_t i = 3; i < 510; ++i)
            QCOMPARE(sector.bytes[i], std::uint8_t(0));
        QCOMPARE(sector.bytes[510], std::uint8_t(crc >> 8));
        QCOMPARE(sector.bytes[511], std::uint8_t(crc & 0xFF));
        QCOMPARE(readBytes(reader + "/CMD.CMD"),
                 QByteArray(reinterpret_cast<const char *>(sector.data()), int(kSectorSize)));
    }

    void everySectorGetsItsOwnCrcAndOneSectorReplacesAll()
    {
        ScopedEnv env(reader.toUtf8());
        QVERIFY(find_device());

        std::vector<std::uint8_t> three(3 * kSectorSize, 0);
        const std::uint16_t words[3] = {0x0113, 0x0112, 0x0113};
        for (int i = 0; i < 3; ++i)
            std::memcpy(&three[i * kSectorSize], CommandSector(words[i]).data(), kSectorSize);
        QCOMPARE(send_commands(three.data(), three.size()), three.size());
        const int expected[3] = {0x1AB6, 0x7DF1, 0x1AB6}; // a running CRC would differ in the last
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t *s = &three[i * kSectorSize];
            QCOMPARE(s[0], std::uint8_t('Z'));
            QCOMPARE((s[510] << 8) | s[511], expected[i]);
        }
        QCOMPARE(QFileInfo(reader + "/CMD.CMD").size(), qint64(3 * kSectorSize));

        CommandSector one{0x0112};
        QCOMPARE(send_commands(one.data(), kSectorSize), kSectorSize);
        QCOMPARE(readBytes(reader + "/CMD.CMD"), QByteArray(reinterpret_cast<const char *>(one.data()), 512));
    }

    void nothingGoesOutWithoutARememberedVolume()
    {
        CommandSector sector{0x0113};
        QCOMPARE(send_commands(sector.data(), kSectorSize), std::size_t(0));
        std::uint8_t buffer[16];
        std::memset(buffer, 0xEE, sizeof buffer);
        QCOMPARE(read_window(0x8000, buffer, sizeof buffer), std::size_t(0));
        QCOMPARE(buffer[0], std::uint8_t(0xEE));
        QCOMPARE(device_path("", kCommandFile), std::string());
    }

    // --- reads ---

    void windowReadsDeliverTheRange_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<int>("length");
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
        platform::LinuxConfig config;
        config.directIo = direct;
        platform::LinuxPlatform backend(config);
        platform::install(&backend);

        ScopedEnv env(reader.toUtf8());
        QVERIFY(find_device());
        QByteArray buffer(length + shift + 64, '\xEE');
        auto *dst = reinterpret_cast<std::uint8_t *>(buffer.data()) + shift;
        QCOMPARE(read_window(std::uint32_t(offset), dst, std::size_t(length)), std::size_t(length));
        QCOMPARE(buffer.mid(shift, length), patternBytes(offset, std::size_t(length)));
        QCOMPARE(buffer.left(shift), QByteArray(shift, '\xEE'));
        QCOMPARE(buffer.mid(shift + length), QByteArray(64, '\xEE'));
    }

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
        QVERIFY(writeBytes(path, patternBytes(0, 0x9000)));
        QByteArray buffer(length, '\xEE');
        QCOMPARE(read_unbuffered(str(path), buffer.data(), std::size_t(length), offset), std::size_t(delivered));
        QCOMPARE(buffer.left(delivered), patternBytes(offset, std::size_t(delivered)));
        if (delivered == 0)
            QCOMPARE(buffer, QByteArray(length, '\xEE'));
    }

    void failedReadsReturnZero()
    {
        QByteArray buffer(0x1000, '\xEE');
        QCOMPARE(read_unbuffered(str(dir("no-such-file")), buffer.data(), 16, 0), std::size_t(0));
        QCOMPARE(read_unbuffered(str(dir("no-such-file")), buffer.data(), 0x1000, 0), std::size_t(0));
        QCOMPARE(read_unbuffered(str(tmp.path()), buffer.data(), 0x1000, 0), std::size_t(0)); // a folder
        QCOMPARE(buffer, QByteArray(0x1000, '\xEE'));
        QCOMPARE(read_unbuffered(str(windowPath), nullptr, 16, 0x8000), std::size_t(0));
        QCOMPARE(read_unbuffered(str(windowPath), nullptr, 0x1000, 0), std::size_t(0));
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
            const QString name = c.section(' ', 0, 0), kind = c.section(' ', 1).section(':', 0, 0);
            const QByteArray record = c.section(':', 1).toUtf8();
            const QString path = volumes.path() + "/" + name;
            roots << path;
            if (kind == "absent")
                continue;
            QDir().mkpath(path);
            if (kind != "empty")
                QVERIFY(writeBytes(path + "/V-DRIVER.DMP", identityFile(record, kind == "id" ? 0x100 : 0,
                                                                        kind == "short" ? 1 : 0)));
        }
        ScopedEnv env(roots.join(':').toUtf8());
        QCOMPARE(find_device(), found);
        const DeviceInfo info = device_info();
        QCOMPARE(QString::fromStdString(info.root), volumes.path() + "/" + root);
        QCOMPARE(QString::fromStdString(info.label), label);
        QCOMPARE(QString::fromStdString(info.identityText()), text);
    }

    void failedScanThenProbesOnlyTheRememberedVolume()
    {
        QTemporaryDir volumes;
        const QString a = volumes.path() + "/a", b = volumes.path() + "/b";
        QDir().mkpath(a);
        QDir().mkpath(b);
        ScopedEnv env((a + ":" + b).toUtf8());
        QVERIFY(!find_device());
        QCOMPARE(QString::fromStdString(device_info().root), b);

        // The reader appears on the first volume: not found, only b is probed.
        QVERIFY(writeBytes(a + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
        QVERIFY(!find_device());
        QCOMPARE(QString::fromStdString(device_info().root), b);

        reset_device();
        QVERIFY(find_device());
        QCOMPARE(QString::fromStdString(device_info().root), a);
    }

    void withoutCandidatesEveryCallScansAgain()
    {
        {
            ScopedEnv env(":");
            QVERIFY(!find_device());
            QCOMPARE(device_info().root, std::string());
        }
        ScopedEnv env(reader.toUtf8());
        QVERIFY(find_device());
        QCOMPARE(QString::fromStdString(device_info().root), reader);
    }

    void aVolumeThatGoesAwayIsNotFoundAndTakesNoCommands()
    {
        QTemporaryDir volumes;
        const QString a = volumes.path() + "/a";
        QDir().mkpath(a);
        QVERIFY(writeBytes(a + "/V-DRIVER.DMP", identityFile("GEN_PCB02_FW310")));
        ScopedEnv env(a.toUtf8());
        QVERIFY(find_device());

        QVERIFY(QDir(a).removeRecursively());
        QVERIFY(!find_device());
        CommandSector sector{0x0113};
        QCOMPARE(send_commands(sector.data(), kSectorSize), std::size_t(0));
        QVERIFY(!QFileInfo::exists(a));
        const DeviceInfo info = device_info();
        QCOMPARE(QString::fromStdString(info.root), a);
        QCOMPARE(info.identityText(), std::string("GEN_PCB02_FW310")); // the last record read stays
    }

    void fixedVolumesAreSkippedAndAnUnreadableLabelKeepsTheLastOne()
    {
        ScriptedVolumes backend;
        const QString fixed = makeDir("fixed"), first = makeDir("first");
        QVERIFY(writeBytes(fixed + "/V-DRIVER.DMP", identityFile("FIXED")));
        platform::Volume f{str(fixed), "FIXED", true, false};
        platform::Volume r1{str(first), "FIRST", true, true};
        platform::Volume r2{str(reader), "", false, true};
        backend.list = {f, r1, r2};
        platform::install(&backend);

        QVERIFY(find_device());
        DeviceInfo info = device_info();
        QCOMPARE(QString::fromStdString(info.root), reader);
        QCOMPARE(info.label, std::string("FIRST"));
        QCOMPARE(info.identityText(), std::string("GEN_PCB02_FW310"));

        reset_device();
        backend.list = {f};
        QVERIFY(!find_device());
        QVERIFY(!probe_drive(str(fixed)));
        info = device_info();
        QCOMPARE(QString::fromStdString(info.root), fixed);
        QCOMPARE(info.label, std::string());
        QCOMPARE(info.identityText(), std::string());
    }

    void threadsSeeWholeValues()
    {
        const QString empty = makeDir("empty");
        ScopedEnv env((empty + ":" + reader).toUtf8());
        const std::string e = str(empty), r = str(reader);
        std::atomic<int> torn{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 100; ++i) {
                    find_device();
                    const DeviceInfo d = device_info();
                    const std::string text = d.identityText();
                    if ((d.root != "" && d.root != e && d.root != r) || (d.label != "" && d.label != "empty" && d.label != "reader") ||
                        (text != "" && text != "GEN_PCB02_FW310"))
                        ++torn;
                }
            });
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                reset_device();
        });
        for (auto &t : threads)
            t.join();
        QCOMPARE(torn.load(), 0);
        QVERIFY(find_device());
        QCOMPARE(device_info().root, r);
    }

    // --- saved files ---

    void savedFileReplacesTheOldOneCompletely()
    {
        const QString path = dir("image.bin");
        QVERIFY(writeBytes(path, QByteArray(0x30000, 'O')));
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0640) == 0);
        const QByteArray image = patternBytes(0, 0x20000);
        QCOMPARE(write_whole_file(str(path), image.constData(), std::size_t(image.size())), std::size_t(image.size()));
        QCOMPARE(readBytes(path), image);
        struct stat st;
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));

        const QString fresh = dir("fresh.bin");
        QCOMPARE(write_whole_file(str(fresh), image.constData(), 100), std::size_t(100));
        QCOMPARE(readBytes(fresh), image.left(100));
    }

    void failedSaveLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the write is cut short") << "limit";
        QTest::newRow("the target is a folder") << "folder";
        QTest::newRow("the folder does not exist") << "missing";
    }
    void failedSaveLeavesTheOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir folder;
        QString path = folder.path() + "/image.bin";
        const QByteArray old(0x20000, 'O');
        QVERIFY(writeBytes(path, old));
        if (how == "folder") {
            path = folder.path() + "/sub";
            QDir().mkpath(path);
        } else if (how == "missing") {
            path = folder.path() + "/none/image.bin";
        }
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QByteArray image = patternBytes(0, 0x100000);

        // Files may not grow past 64 KiB for the moment: the new image cannot be written whole.
        struct rlimit saved;
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (how == "limit") {
            struct rlimit small = saved;
            small.rlim_cur = 0x10000;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const std::size_t written = write_whole_file(str(path), image.constData(), std::size_t(image.size()));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(written, std::size_t(0));
        QCOMPARE(readBytes(folder.path() + "/image.bin"), old);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
};

QTEST_GUILESS_MAIN(LinkTest)
#include "tst_link.moc"
