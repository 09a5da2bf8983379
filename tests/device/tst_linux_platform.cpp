// SPDX-License-Identifier: GPL-3.0-or-later
// Finding candidate volumes on Linux, on a fake system tree: sysfs with its dev/block links,
// a mount table and udev's label links, all in a temporary directory.
#include "device/platform_linux.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

namespace {

// Builds a small copy of the Linux device tree in a temporary directory, hands its paths to
// LinuxPlatform through LinuxConfig, and checks the volumes that come back. initTestCase lays out
// disks, mount table and label links once, and the volume tests depend on it. In the data rows "@"
// stands for the temporary directory, which each test puts in before use. CARVEX_DEVICE is
// process-wide state, so cleanup clears it between runs. The read test needs only a patterned file
// and a configuration of its own.
bool writeText(const QString &path, const QByteArray &text)
{
    // QFile does not create folders, so the parent is made first and callers can name deep paths
    // in one go.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QString describe(const platform::Volume &v)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a "%2" inside a root is not taken for
    // the label's place.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(QString::fromStdString(v.root), QString::fromStdString(v.label))
        .arg(v.labelKnown ? "known" : "unknown", v.removable ? "removable" : "fixed");
}

} // namespace

class LinuxPlatformTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString top; // canonical path of tmp
    platform::LinuxConfig config;

    // A disk in the fake sysfs at `devicePath` (below sys/devices), with optional partition 1.
    void addDisk(const QString &devicePath, const QString &name, int major, int minor, bool removable,
                 bool partition)
    {
        // Only the disk's directory gets a `removable` file; a partition's directory sits inside
        // it and has none of its own.
        const QString disk = top + "/sys/devices/" + devicePath + "/block/" + name;
        QVERIFY(writeText(disk + "/removable", removable ? "1\n" : "0\n"));
        QDir().mkpath(top + "/sys/dev/block");
        // The link's name is the device number as the mount table writes it, "8:16" for sdb. A
        // link can not replace an existing one, so each number may be used once.
        QVERIFY(QFile::link(disk, QStringLiteral("%1/sys/dev/block/%2:%3").arg(top).arg(major).arg(minor)));
        if (partition) {
            QVERIFY(writeText(disk + "/" + name + "1/partition", "1\n"));
            // Partition 1 takes the next minor number: sdb is 8:16, so sdb1 is 8:17, the number
            // its mount rows carry.
            QVERIFY(QFile::link(disk + "/" + name + "1",
                                QStringLiteral("%1/sys/dev/block/%2:%3").arg(top).arg(major).arg(minor + 1)));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Symbolic links in the temporary path are resolved here, so a root compares equal even if
        // a path has been resolved on the way.
        top = QDir(tmp.path()).canonicalPath();
        // sda: the system disk. sdb: a card slot that flags its medium removable. sdc: a USB disk
        // that reports a fixed medium, file system on the whole disk. sdd: a USB stick, not
        // mounted. loop0: a loop device.
        addDisk("pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "sda", 8, 0, false, true);
        addDisk("pci0000:00/0000:00:1c.0/0000:02:00.0/host3/target3:0:0/3:0:0:0", "sdb", 8, 16, true, true);
        // The "usb2" in the path is all that marks this disk as USB, since its `removable` file
        // says 0. It has no partition, so its mount row names 8:32 itself.
        addDisk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "sdc", 8, 32, false, false);
        addDisk("pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0", "sdd", 8, 48, true, true);
        addDisk("virtual", "loop0", 7, 0, false, false);

        for (const char *d : {"media/card", "media/card again", "media/photos", "media/usb stick", "media/ram",
                              "media/loop", "media/reader", "other"})
            QDir().mkpath(top + "/" + d);
        const QByteArray m = QDir(top + "/media").path().toUtf8();
        // The fields are mount id, parent, device number, root inside the file system, mount point
        // and options. Then come optional fields such as shared:1, ended by "-", and file system
        // type and source. Some rows have no optional field, so the "-" does not stand at a fixed
        // place. "\040" is an octal-escaped space. 8:17 is mounted three times, once with only its
        // /DCIM folder, and major 0 means no block device.
        const QByteArray table = "20 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "30 20 8:32 / " + m + "/usb\\040stick rw shared:2 - vfat /dev/sdc rw\n"
                                 "31 20 8:17 / " + m + "/card rw - vfat /dev/sdb1 rw\n"
                                 "32 20 8:17 /DCIM " + m + "/photos rw - vfat /dev/sdb1 rw\n"
                                 "33 20 8:17 / " + m + "/card\\040again rw - vfat /dev/sdb1 rw\n"
                                 "34 20 0:45 / " + m + "/ram rw - tmpfs tmpfs rw\n"
                                 "35 20 7:0 / " + m + "/loop rw - ext4 /dev/loop0 rw\n"
                                 "36 20 0:52 / " + m + "/reader rw,nosuid - fuse.carvex-sim CARVEX rw\n";
        QVERIFY(writeText(top + "/mountinfo", table));
        QDir().mkpath(top + "/by-label");
        // udev writes a space in a label as "\x20". The link's target does not exist here, only
        // its last part, sdb1, tells the device. sdc gets no link, so its label stays unknown.
        QVERIFY(QFile::link("../../sdb1", top + "/by-label/CARD\\x20ONE"));
        QVERIFY(QFile::link("../../sda1", top + "/by-label/SYSTEM"));

        config.sysfs = (top + "/sys").toStdString();
        config.mountInfo = (top + "/mountinfo").toStdString();
        config.byLabel = (top + "/by-label").toStdString();
    }

    // Runs after every data row. Without it the last row's value would reach the next test, whose
    // lookups expect the variable unset.
    void cleanup() { ::unsetenv("CARVEX_DEVICE"); }

    void candidatesAreTheRemovableVolumes_data()
    {
        QTest::addColumn<QString>("environment"); // "-" leaves CARVEX_DEVICE unset
        QTest::addColumn<QStringList>("expected");
        // sdb's three mounts give one candidate, /media/card. It comes before sdc's although the
        // table lists sdc first.
        QTest::newRow("removable and USB disks by device name, once each")
            << "-"
            << QStringList{"@/media/card|CARD ONE|known|removable", "@/media/usb stick||unknown|removable"};
        // /other is no mount point and takes its folder name as label. The empty entry between the
        // two colons adds no candidate.
        QTest::newRow("CARVEX_DEVICE names the candidates in its order")
            << "@/other::@/media/card"
            << QStringList{"@/other|other|known|removable", "@/media/card|CARD ONE|known|removable"};
        QTest::newRow("CARVEX_DEVICE set but empty: no candidates") << "" << QStringList{};
        QTest::newRow("CARVEX_DEVICE on a FUSE mount: the name it mounts under")
            << "@/media/reader" << QStringList{"@/media/reader|CARVEX|known|removable"};
    }
    void candidatesAreTheRemovableVolumes()
    {
        QFETCH(QString, environment);
        QFETCH(QStringList, expected);
        // The variable is set before the backend is built, so it counts whether it is read at
        // construction or at the lookup.
        if (environment != "-")
            ::setenv("CARVEX_DEVICE", environment.replace('@', top).toUtf8().constData(), 1);
        platform::LinuxPlatform backend(config);
        QStringList got;
        for (const platform::Volume &v : backend.volumes())
            got << describe(v);
        QCOMPARE(got, expected.replaceInStrings("@", top));
    }

    void describeLooksOneVolumeUpAgain_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("expected"); // empty: gone
        // The root comes back as it was asked for, slash included, although the table has it
        // without one.
        QTest::newRow("USB disk, trailing slash") << "@/media/usb stick/" << "@/media/usb stick/||unknown|removable";
        QTest::newRow("card slot") << "@/media/card" << "@/media/card|CARD ONE|known|removable";
        QTest::newRow("system disk") << "/" << "/|SYSTEM|known|fixed";
        QTest::newRow("loop device") << "@/media/loop" << "@/media/loop||unknown|fixed";
        QTest::newRow("tmpfs") << "@/media/ram" << "@/media/ram||unknown|fixed";
        QTest::newRow("not a mount point") << "@/other" << "";
    }
    void describeLooksOneVolumeUpAgain()
    {
        QFETCH(QString, root);
        QFETCH(QString, expected);
        platform::LinuxPlatform backend(config);
        platform::Volume v;
        const bool found = backend.describe(root.replace('@', top).toStdString(), v);
        // A lookup that fails becomes an empty string. A found volume can not look like that, as
        // its text holds three "|" at least.
        QCOMPARE(found ? describe(v) : QString(), expected.replace('@', top));
    }

    void describeFollowsCarvexDevice()
    {
        // Listed in the variable but not created, so being listed does not suffice. /other exists
        // and is found, though it is no mount point.
        const QString gone = top + "/gone";
        ::setenv("CARVEX_DEVICE", (top + "/other:" + gone).toUtf8().constData(), 1);
        platform::LinuxPlatform backend(config);
        platform::Volume v;
        QVERIFY(backend.describe((top + "/other").toStdString(), v));
        QCOMPARE(describe(v), top + "/other|other|known|removable");
        QVERIFY(!backend.describe(gone.toStdString(), v));
    }

    // The link asks for 1 KiB-aligned offsets; the backend meets the file system's own
    // alignment for any offset, length and buffer, and stops at the end of the file.
    void readDirectDeliversAnyRange_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<qulonglong>("offset");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shift");     // misalignment of the caller's buffer
        QTest::addColumn<int>("delivered"); // -1: all of it
        struct Row {
            const char *name;
            qulonglong offset;
            int length, shift, delivered;
        };
        // The file is 0x180005 bytes long; a bounce buffer holds 1 MiB.
        const Row rows[] = {
            {"aligned chunk", 0x10000, 0x8000, 0, -1},
            {"odd offset, odd length, odd buffer", 0x10011, 0x1235, 3, -1},
            {"larger than one bounce buffer", 0x1, 0x17FFFF, 1, -1},
            {"across the end of the file", 0x180000, 0x1000, 0, 5},
            {"at the end of the file", 0x180005, 0x1000, 0, 0},
        };
        // Five ranges, each with and without direct I/O. The third runs from 0x1 to 0x180000,
        // about 1.5 MiB, so one 1 MiB buffer can not hold it. The fourth starts at 0x180000 and
        // finds 0x180005 - 0x180000 = 5 bytes.
        for (bool direct : {true, false})
            for (const Row &r : rows)
                QTest::addRow("%s, %s", r.name, direct ? "direct" : "cached")
                    << direct << r.offset << r.length << r.shift << r.delivered;
    }
    void readDirectDeliversAnyRange()
    {
        QFETCH(bool, direct);
        QFETCH(qulonglong, offset);
        QFETCH(int, length);
        QFETCH(int, shift);
        QFETCH(int, delivered);
        if (delivered < 0)
            delivered = length;
        QByteArray file(0x180005, '\0');
        // Mixing in the higher bits makes data from a wrong block show: offsets 0, 0x100 and
        // 0x10000 hold 0, 1 and 7.
        for (int i = 0; i < file.size(); ++i)
            file[i] = char(i ^ (i >> 8) ^ (i >> 16) * 7);
        const QString path = top + "/data.bin";
        QVERIFY(writeText(path, file));

        platform::LinuxConfig c;
        c.directIo = direct;
        platform::LinuxPlatform backend(c);
        QByteArray buffer(shift + length + 16, '\xEE');
        const platform::IoResult got =
            backend.readDirect(path.toStdString(), buffer.data() + shift, std::size_t(length), offset);
        QVERIFY(got.ok());
        QCOMPARE(got.bytes, std::size_t(delivered));
        QCOMPARE(buffer.mid(shift, delivered), file.mid(int(offset), delivered));
        // Nothing past the delivered bytes may be touched. In the row that gets 5 of 0x1000 bytes,
        // 4091 + 16 = 4107 bytes must still be 0xEE.
        QCOMPARE(buffer.mid(shift + delivered), QByteArray(length - delivered + 16, '\xEE'));
    }
};

QTEST_GUILESS_MAIN(LinuxPlatformTest)
#include "tst_linux_platform.moc"
