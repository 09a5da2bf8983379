// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-sim as the program meets it: a mounted drive, found through CARVEX_DEVICE and read
// through the real device link with direct I/O, stopped by an unmount or Ctrl-C.
#include "simtest.h"

#include "device/platform.h"
#include "sim/recording.h"

#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

using namespace simtest;

namespace {

const QString kSim = QStringLiteral(CARVEX_SIM_BINARY);

bool mounted(const QString &dir)
{
    QFile table("/proc/self/mountinfo");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = " " + QFileInfo(dir).canonicalFilePath().toUtf8() + " ";
    return !needle.trimmed().isEmpty() && table.readAll().contains(needle);
}

// One carvex-sim in the foreground on a mount point of its own, unmounted at the end.
class Mount {
public:
    Mount(const QString &mountPoint, const QStringList &args) : dir_(mountPoint)
    {
        QDir().mkpath(dir_);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(kSim, QStringList(args) << "-f" << dir_);
        proc_.waitForStarted(60000);
        // Ready once its files show in the directory (an unmounted directory is empty).
        for (int i = 0; i < 600 && proc_.state() != QProcess::NotRunning; ++i) {
            if (QFileInfo::exists(dir_ + "/V-DRIVER.DMP"))
                return;
            QThread::msleep(50);
        }
    }
    ~Mount()
    {
        unmount();
        if (dead_)
            QProcess::execute("fusermount3", {"-u", "-z", "-q", dir_});
    }

    bool ready() const { return proc_.state() == QProcess::Running && mounted(dir_); }
    // Unmounts as a user would; true when carvex-sim then ended by itself, with status 0.
    bool unmount()
    {
        if (proc_.state() == QProcess::NotRunning)
            return proc_.exitStatus() == QProcess::NormalExit && proc_.exitCode() == 0;
        QProcess::execute("fusermount3", {"-u", "-q", dir_});
        return finish();
    }
    bool interrupt()
    {
        ::kill(pid_t(proc_.processId()), SIGINT);
        return finish();
    }
    // Ends carvex-sim at once, as a crash would: its mount stays, dead, until unmounted.
    void killNow()
    {
        proc_.kill();
        proc_.waitForFinished(10000);
        dead_ = true;
    }

private:
    bool finish()
    {
        if (!proc_.waitForFinished(60000)) {
            proc_.kill();
            proc_.waitForFinished(10000);
            QProcess::execute("fusermount3", {"-u", "-z", "-q", dir_});
            return false;
        }
        return proc_.exitStatus() == QProcess::NormalExit && proc_.exitCode() == 0;
    }

    QString dir_;
    QProcess proc_;
    bool dead_ = false;
};

bool send(CommandSector s) { return default_device_link().sendCommands(s.data(), s.bytes.size()).bytes == s.bytes.size(); }

QByteArray readWindow(std::uint32_t offset, std::size_t length)
{
    QByteArray out(int(length), '\0');
    out.resize(int(default_device_link().readWindow(offset, out.data(), length).bytes));
    return out;
}

void writeFile(const QString &path, const std::vector<std::uint8_t> &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(reinterpret_cast<const char *>(data.data()), qint64(data.size())), qint64(data.size()));
}

} // namespace

class TestMount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void dumpThroughTheMountedDrive();
    void pulledOutThenStoppedWithCtrlC();
    void aReaderWhoseFileSystemDiedIsPulledOut();
    void aWindowThatChangesIsReadAnew_data();
    void aWindowThatChangesIsReadAnew();
    void commandLine_data();
    void commandLine();
    void makeDemoWritesTheDemoCartridge();

private:
    bool canMount() const;
    QTemporaryDir tmp;
};

void TestMount::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY2(QFileInfo(kSim).isExecutable(), qPrintable(kSim));
}

void TestMount::cleanup()
{
    qunsetenv("CARVEX_DEVICE");
    default_device_link().reset();
}

bool TestMount::canMount() const
{
    return QFileInfo::exists("/dev/fuse") && !QStandardPaths::findExecutable("fusermount3").isEmpty();
}

void TestMount::dumpThroughTheMountedDrive()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");

    const std::vector<std::uint8_t> rom = sim::testrom::gb_image(sim::Board::GbMbc1, 0x100000, "MOUNT TEST");
    const QString romPath = tmp.filePath("mbc1.gb");
    writeFile(romPath, rom);
    const QString mnt = tmp.filePath("dump/CARVEX");
    const QString record = tmp.filePath("dump.rec");
    Mount m(mnt, {"--console", "gb", "--rom", romPath, "--identity", "GEN_PCB02_FW311", "--record", record});
    QVERIFY2(m.ready(), "carvex-sim did not mount");

    // The device link finds it by CARVEX_DEVICE and reads its identity.
    qputenv("CARVEX_DEVICE", mnt.toUtf8());
    platform::install(nullptr);
    default_device_link().reset();
    QVERIFY(default_device_link().find());
    QCOMPARE(QString::fromStdString(default_device_link().info().identityText()), QString("GEN_PCB02_FW311"));
    QCOMPARE(QString::fromStdString(default_device_link().info().label), QString("CARVEX"));

    // A whole dump, banks 0x20 and up included (through banking mode 1 where MBC1 needs it).
    int commands = 0, reads = 0;
    QVERIFY(send(CommandSector(cmd::handheldSelect(kConsoleGb))));
    QVERIFY(send(CommandSector(cmd::start(kConsoleGb))));
    commands += 2;
    QByteArray dump = readWindow(0, 0x4000);
    ++reads;
    for (std::uint32_t bank = 1; bank < 64; ++bank) {
        if ((bank & 0x1F) == 0) {
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x6000, 1)));
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x4000, std::uint8_t(bank >> 5))));
            dump += readWindow(0x0000, 0x4000);
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x6000, 0)));
            commands += 3;
        } else {
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x2000, std::uint8_t(bank & 0x1F))));
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x4000, std::uint8_t(bank >> 5))));
            dump += readWindow(0x4000, 0x4000);
            commands += 2;
        }
        ++reads;
    }
    QVERIFY(dump == bytes(rom));

    // O_DIRECT opens work, and what they read comes from the reader, not a cache.
    const int fd = ::open(QFile::encodeName(mnt + "/DUMP.ROM").constData(), O_RDONLY | O_DIRECT);
    QVERIFY2(fd >= 0, std::strerror(errno));
    void *aligned = nullptr;
    QCOMPARE(::posix_memalign(&aligned, 4096, 0x4000), 0);
    std::unique_ptr<void, decltype(&std::free)> keep(aligned, &std::free);
    QCOMPARE(::pread(fd, aligned, 0x4000, 0x4000), ssize_t(0x4000));
    ::close(fd);
    ++reads;
    QCOMPARE(QByteArray(static_cast<const char *>(aligned), 0x4000), bytes(rom).mid(63 * 0x4000, 0x4000));

    // Its root holds the three files and takes no others.
    QCOMPARE(QDir(mnt).entryList(QDir::Files, QDir::Name), (QStringList{"CMD.CMD", "DUMP.ROM", "V-DRIVER.DMP"}));
    QFile other(mnt + "/OTHER.BIN");
    QVERIFY(!other.open(QIODevice::WriteOnly));
    QFile identity(mnt + "/V-DRIVER.DMP");
    QVERIFY(!identity.open(QIODevice::WriteOnly));

    // An ordinary unmount stops it; the recording holds every command and read, in order.
    QVERIFY(m.unmount());
    QVERIFY(!mounted(mnt));
    std::ifstream in(record.toStdString());
    std::string line, last;
    int recordedCommands = 0, recordedReads = 0;
    std::vector<sim::Event> events;
    while (std::getline(in, line)) {
        sim::Event e;
        if (sim::parse_event(line, e))
            events.push_back(e);
        last = line;
    }
    for (const sim::Event &e : events)
        (e.kind == sim::Event::Command ? recordedCommands : recordedReads)++;
    QCOMPARE(recordedCommands, commands);
    QCOMPARE(recordedReads, reads);
    QCOMPARE(events.front().word(), cmd::handheldSelect(kConsoleGb));
    QCOMPARE(events[2].offset, 0u);
    QCOMPARE(events[2].length, 0x4000u);
    QCOMPARE(QString::fromStdString(last), QString("# end"));
}

void TestMount::pulledOutThenStoppedWithCtrlC()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");

    const QString romPath = tmp.filePath("linear.md");
    writeFile(romPath, image(0x20000, 5));
    const QString mnt = tmp.filePath("pull/CARVEX");
    Mount m(mnt, {"--console", "md", "--rom", romPath, "--pull-out-after", "2"});
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    qputenv("CARVEX_DEVICE", mnt.toUtf8());
    platform::install(nullptr);
    default_device_link().reset();
    QVERIFY(default_device_link().find());

    QVERIFY(send(CommandSector(cmd::start(kConsoleMd))));
    QCOMPARE(readWindow(0x8000, 0x8000), bytes(image(0x20000, 5)).mid(0x8000, 0x8000));
    // Gone: its files vanish and nothing more goes through.
    QVERIFY(readWindow(0, 0x8000).isEmpty());
    QVERIFY(!send(CommandSector(cmd::start(kConsoleMd))));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(mnt + "/DUMP.ROM").constData(), &st), -1);
    QCOMPARE(errno, ENOENT);
    QVERIFY(!default_device_link().find());

    QVERIFY(m.interrupt());
    QVERIFY(!mounted(mnt));
}

// The window shows another bank after every bank switch, at the same offset of the same file.
// Where the file system refuses direct reads the device link reads through the page cache,
// which keeps what it read across opens as a disk's file system does: a read must still reach
// the reader, never return the bank shown before. Where another program keeps pages of the
// window mapped, so that they can not be dropped, the read fails instead.
// The file system behind the drive ends (carvex-sim killed): the read in flight and every
// later one say that the reader is gone, not that a read went wrong.
void TestMount::aReaderWhoseFileSystemDiedIsPulledOut()
{
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const QString romPath = tmp.filePath("dies.md");
    writeFile(romPath, image(0x20000, 5));
    const QString mnt = tmp.filePath("dies/CARVEX");
    Mount m(mnt, {"--console", "md", "--rom", romPath, "--read-delay-us", "5000000"});
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    qputenv("CARVEX_DEVICE", mnt.toUtf8());
    platform::install(nullptr);
    default_device_link().reset();
    QVERIFY(default_device_link().find());
    QVERIFY(send(CommandSector(cmd::start(kConsoleMd))));

    QByteArray buffer(0x8000, '\0');
    LinkResult inFlight;
    std::thread reading([&] { inFlight = default_device_link().readWindow(0, buffer.data(), 0x8000); });
    while (!default_device_link().waitingOnReader())
        QThread::msleep(10);
    QThread::msleep(200); // the read is with carvex-sim now
    m.killNow();
    reading.join();
    CommandSector start(cmd::start(kConsoleMd));
    const LinkResult results[] = {inFlight, default_device_link().readWindow(0, buffer.data(), 0x8000),
                                  default_device_link().sendCommands(start.data(), kSectorSize),
                                  default_device_link().find()};
    for (const LinkResult &r : results)
        QVERIFY2(r.kind == LinkError::Absent, r.text().c_str());
}

void TestMount::aWindowThatChangesIsReadAnew_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("mappedElsewhere");
    QTest::newRow("direct reads") << false << false;
    QTest::newRow("a file system that refuses direct reads") << true << false;
    QTest::newRow("the same, the window mapped by another program") << true << true;
}

void TestMount::aWindowThatChangesIsReadAnew()
{
    QFETCH(bool, cached);
    QFETCH(bool, mappedElsewhere);
    if (!canMount())
        QSKIP("No /dev/fuse or no fusermount3 here: carvex-sim cannot be mounted.");
    const std::vector<std::uint8_t> rom = sim::testrom::gb_image(sim::Board::GbMbc5, 0x40000, "CACHE TEST");
    const QString romPath = tmp.filePath("cache.gb");
    writeFile(romPath, rom);
    const QString mnt = tmp.filePath(QString("cache-%1/CARVEX").arg(QTest::currentDataTag()).replace(' ', '_'));
    Mount m(mnt, QStringList{"--console", "gb", "--rom", romPath} + (cached ? QStringList{"--no-direct-io"} : QStringList{}));
    QVERIFY2(m.ready(), "carvex-sim did not mount");
    const QByteArray window = QFile::encodeName(mnt + "/DUMP.ROM");
    const int direct = ::open(window.constData(), O_RDONLY | O_DIRECT);
    QCOMPARE(direct < 0 ? errno : 0, cached ? EINVAL : 0);
    if (direct >= 0)
        ::close(direct);
    qputenv("CARVEX_DEVICE", mnt.toUtf8());
    platform::install(nullptr);
    default_device_link().reset();
    QVERIFY(default_device_link().find());
    QVERIFY(send(CommandSector(cmd::handheldSelect(kConsoleGb))));
    QVERIFY(send(CommandSector(cmd::start(kConsoleGb))));
    const auto bank = [&](int b, int from, int length) { return bytes(rom).mid(b * 0x4000 + from, length); };

    if (mappedElsewhere) {
        // Bank 1 in view, mapped and read by someone else; then bank 2.
        const int fd = ::open(window.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        void *view = ::mmap(nullptr, 0x4000, PROT_READ, MAP_SHARED, fd, 0x4000);
        ::close(fd);
        QVERIFY(view != MAP_FAILED);
        QCOMPARE(QByteArray(static_cast<const char *>(view), 0x4000), bank(1, 0, 0x4000));
        QVERIFY(send(writeByte(sim::Console::GameBoy, 0x2000, 2)));
        QCOMPARE(readWindow(0x4000, 0x4000), QByteArray()); // a failed read, not bank 1
        ::munmap(view, 0x4000);
        QCOMPARE(readWindow(0x4000, 0x4000), bank(2, 0, 0x4000));
        return;
    }
    // Twice round the banks, each read whole and in a piece that starts and ends inside a page.
    for (int round = 0; round < 2; ++round)
        for (int b = 1; b < 16; ++b) {
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x2000, std::uint8_t(b))));
            QVERIFY2(readWindow(0x4000, 0x4000) == bank(b, 0, 0x4000), qPrintable(QString::number(b)));
            QVERIFY(send(writeByte(sim::Console::GameBoy, 0x2000, std::uint8_t(b ^ 1))));
            QVERIFY2(readWindow(0x4400, 0x1234) == bank(b ^ 1, 0x400, 0x1234), qPrintable(QString::number(b)));
        }
}

void TestMount::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Example:";
    QTest::newRow("nothing") << QStringList{} << 2 << "--console";
    QTest::newRow("unknown console") << QStringList{"--console", "nes", "--rom", "x", "m"} << 2 << "--console";
    QTest::newRow("no mount point") << QStringList{"--console", "gb", "--rom", "x"} << 2 << "MOUNTPOINT";
    QTest::newRow("missing image") << QStringList{"--console", "gb", "--rom", "/nonexistent/x.gb", "m"} << 1 << "cannot open";
    QTest::newRow("board of another console") << QStringList{"--console", "gb", "--rom", "@rom", "--board", "lorom", "m"} << 2 << "no board";
    QTest::newRow("board nobody makes") << QStringList{"--console", "gb", "--rom", "@rom", "--board", "mbc9", "m"} << 2 << "no board";
    QTest::newRow("negative pull-out count") << QStringList{"--pull-out-after", "-1"} << 2 << "--pull-out-after";
    QTest::newRow("count with junk") << QStringList{"--pull-out-after", "3x"} << 2 << "--pull-out-after";
    QTest::newRow("identity too long") << QStringList{"--console", "gb", "--rom", "@rom", "--identity", "GEN_PCB02_FW31000", "m"} << 2 << "16";
    QTest::newRow("option without value") << QStringList{"--console", "gb", "--rom"} << 2 << "needs a value";
    QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << "unknown option";
    QTest::newRow("mount point not a directory") << QStringList{"--console", "gb", "--rom", "@rom", "@rom"} << 1 << "not a directory";
}

void TestMount::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, says);
    const QString romPath = tmp.filePath("cli.gb");
    if (!QFileInfo::exists(romPath))
        writeFile(romPath, sim::testrom::gb_image(sim::Board::GbMbc1, 0x8000));
    args.replaceInStrings("@rom", romPath);

    QProcess p;
    p.start(kSim, args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    const QString out = QString::fromUtf8(status == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
    QVERIFY2(out.contains(says), qPrintable(out));
}

void TestMount::makeDemoWritesTheDemoCartridge()
{
    const QString path = tmp.filePath("demo.gb");
    QCOMPARE(QProcess::execute(kSim, {"--make-demo", path}), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == bytes(sim::testrom::demo_cartridge()));

    // Where it cannot be written, nothing is left behind.
    const QString bad = tmp.filePath("no-such-dir/demo.gb");
    QCOMPARE(QProcess::execute(kSim, {"--make-demo", bad}), 1);
    QVERIFY(!QFileInfo::exists(bad));
    QVERIFY(!QFileInfo::exists(bad + ".part"));
}

QTEST_GUILESS_MAIN(TestMount)
#include "tst_mount.moc"
