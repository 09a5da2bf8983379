// SPDX-License-Identifier: GPL-3.0-or-later
// The installation: `cmake --install` of this build into a staging folder (DESTDIR), the
// installed programs run from there, and the menu entry, the metainfo and the manual pages as
// Debian's validators see them. A missing validator skips its check with the package to install.
// The Debian package's sources agree with the tree: its version, and its build dependencies,
// which scripts/deps installs.

#include "carvex_version.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Run {
    int status = -1;
    QString out, err;
};

// Runs a program to its end (two minutes at most, against a hang).
Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not finish: %2").arg(program, p.errorString());
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString tool(const char *name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// The width and height of a PNG image, from its header.
QSize pngSize(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    auto be32 = [&](int at) {
        return int((uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) | uchar(head[at + 3]));
    };
    return QSize(be32(16), be32(20));
}

// The value of `key` in the [Desktop Entry] group of a desktop file.
QString desktopValue(const QString &path, const QString &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    return {};
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value of a field of a Debian control file's first paragraph, its continuation lines joined.
QString controlField(const QString &path, const QString &field)
{
    QString value;
    bool in = false;
    for (const QString &line : QString::fromUtf8(fileBytes(path)).split('\n')) {
        if (line.isEmpty() && !value.isEmpty())
            break;
        if (line.startsWith('#'))
            continue;
        if (in && (line.startsWith(' ') || line.startsWith('\t'))) {
            value += ' ' + line.trimmed();
            continue;
        }
        in = line.startsWith(field + ':');
        if (in)
            value = line.mid(field.size() + 1).trimmed();
    }
    return value;
}

// The date of debian/changelog's newest entry (its trailer line), as YYYY-MM-DD.
QString changelogDate()
{
    static const QRegularExpression trailer(QStringLiteral("^ -- .*>  (.+)$"), QRegularExpression::MultilineOption);
    const auto m = trailer.match(QString::fromUtf8(fileBytes(CARVEX_SOURCE_DIR "/debian/changelog")));
    const QDateTime when = QDateTime::fromString(m.captured(1), Qt::RFC2822Date);
    return when.isValid() ? when.toUTC().date().toString(Qt::ISODate) : QString();
}

const QStringList kPrograms = {"carvex", "carvex-cli", "carvex-sim"};
const QStringList kIconSizes = {"16", "22", "24", "32", "48", "64", "128", "256"};

} // namespace

class TestInstall : public QObject {
    Q_OBJECT
    QTemporaryDir staging;
    QString usr; // the installed /usr inside the staging folder

private slots:
    void initTestCase();
    void installsTheProgramsAndTheirDataOnly();
    void menuIconsHaveTheirSizes();
    void programsShowTheVersion_data();
    void programsShowTheVersion();
    void simulatorHelpRunsFromTheStagingFolder();
    void windowFindsTheInstalledTranslation_data();
    void windowFindsTheInstalledTranslation();
    void desktopEntryIsValid();
    void metainfoIsValid();
    void metainfoNewestReleaseIsTheVersion();
    void manualPages_data();
    void manualPages();
    void installedProgramsHoldNoPathOfTheBuild();
    void debianChangelogVersionIsTheVersion();
    void debianBuildDependenciesAreInstalledByDeps();
};

void TestInstall::initTestCase()
{
    QVERIFY(staging.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESTDIR"), staging.path());
    const Run r = run(QStringLiteral(CARVEX_CMAKE),
                      {"--install", CARVEX_BUILD_DIR, "--prefix", "/usr"}, env);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    usr = staging.path() + QStringLiteral("/usr");
}

// Exactly these files: no test program, no generator, no translation copied beside a program.
void TestInstall::installsTheProgramsAndTheirDataOnly()
{
    QStringList expected = {"bin/carvex",
                            "bin/carvex-cli",
                            "bin/carvex-sim",
                            "share/carvex/carvex_jpn.qm",
                            "share/applications/org.example.carvex.desktop",
                            "share/metainfo/org.example.carvex.metainfo.xml",
                            "share/icons/hicolor/scalable/apps/org.example.carvex.svg",
                            "share/man/man1/carvex.1.gz",
                            "share/man/man1/carvex-cli.1.gz",
                            "share/man/man1/carvex-sim.1.gz",
                            "share/doc/carvex/copyright"};
    for (const QString &size : kIconSizes)
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/org.example.carvex.png").arg(size);
    QStringList found;
    QDirIterator it(staging.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(usr.size() + 1);
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
    for (const QString &program : kPrograms)
        QVERIFY2(QFileInfo(usr + "/bin/" + program).isExecutable(), qPrintable(program));
}

void TestInstall::menuIconsHaveTheirSizes()
{
    for (const QString &size : kIconSizes) {
        const QString path = QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/org.example.carvex.png").arg(usr, size);
        QCOMPARE(pngSize(path), QSize(size.toInt(), size.toInt()));
    }
}

void TestInstall::programsShowTheVersion_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : kPrograms)
        QTest::newRow(qPrintable(program)) << program;
}

// The window answers --version without a display, as the others do.
void TestInstall::programsShowTheVersion()
{
    QFETCH(QString, program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const Run r = run(usr + "/bin/" + program, {"--version"}, env);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, program + QStringLiteral(" " CARVEX_VERSION "\n"));
}

void TestInstall::simulatorHelpRunsFromTheStagingFolder()
{
    const Run r = run(usr + "/bin/carvex-sim", {"--help"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith(QLatin1String("Usage: carvex-sim ")), qPrintable(r.out));
    QVERIFY(r.out.contains(QLatin1String("--version")));
}

void TestInstall::windowFindsTheInstalledTranslation_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("LANG=ja_JP.UTF-8") << "ja_JP.UTF-8" << "" << true;
    QTest::newRow("LANGUAGE=ja, LANG=en_US.UTF-8") << "en_US.UTF-8" << "ja" << true;
    QTest::newRow("LANG=en_US.UTF-8") << "en_US.UTF-8" << "" << false;
    QTest::newRow("LANGUAGE=en:ja, LANG=ja_JP.UTF-8") << "ja_JP.UTF-8" << "en:ja" << false;
}

// The installed window, started headless, reports what start-up loaded and the title it shows;
// it is stopped once it has shown the window.
void TestInstall::windowFindsTheInstalledTranslation()
{
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(bool, japanese);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    if (!language.isEmpty())
        env.insert(QStringLiteral("LANGUAGE"), language);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("carvex.startup.info=true"));

    QProcess window;
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(usr + "/bin/carvex", QStringList());
    QVERIFY2(window.waitForStarted(), qPrintable(window.errorString()));
    QString err;
    while (!err.contains(QLatin1String("carvex.startup: window: ")) && window.state() == QProcess::Running) {
        if (!window.waitForReadyRead(60000))
            break;
        err += QString::fromUtf8(window.readAll());
    }
    window.kill();
    window.waitForFinished();
    err += QString::fromUtf8(window.readAll());
    const auto report = [&](const QString &what) {
        static const QRegularExpression line(QStringLiteral("^carvex\\.startup: ([^:]+): (.*)$"),
                                             QRegularExpression::MultilineOption);
        for (auto m = line.globalMatch(err); m.hasNext();) {
            const auto match = m.next();
            if (match.captured(1) == what)
                return match.captured(2);
        }
        return QString();
    };
    QVERIFY2(!report("window").isEmpty(), qPrintable(err));

    if (japanese) {
        QCOMPARE(report("texts"), QFileInfo(usr + "/share/carvex/carvex_jpn.qm").absoluteFilePath());
        QVERIFY2(report("window").startsWith(QStringLiteral("Velko Carvex クライアント ビルド - ")), qPrintable(err));
        QVERIFY2(report("window").endsWith(QStringLiteral("（バージョン " CARVEX_VERSION "）")), qPrintable(err));
        const QString qtTexts = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
        if (QFileInfo::exists(qtTexts))
            QCOMPARE(report("Qt's texts"), qtTexts);
        else
            QVERIFY2(report("Qt's texts").startsWith(QLatin1String("English")), qPrintable(err));
    } else {
        QCOMPARE(report("texts"), QStringLiteral("English"));
        QVERIFY2(report("window").startsWith(QLatin1String("Velko Carvex client build - ")), qPrintable(err));
        QVERIFY2(report("window").endsWith(QLatin1String(" (version " CARVEX_VERSION ")")), qPrintable(err));
        QCOMPARE(report("Qt's texts"), QString());
    }
}

void TestInstall::desktopEntryIsValid()
{
    const QString entry = usr + "/share/applications/org.example.carvex.desktop";
    // What it names is installed: the program and the menu icon.
    QVERIFY(QFileInfo(usr + "/bin/" + desktopValue(entry, "Exec")).isExecutable());
    QVERIFY(QFileInfo::exists(usr + "/share/icons/hicolor/scalable/apps/" + desktopValue(entry, "Icon") + ".svg"));
    QVERIFY(!desktopValue(entry, "Name[ja]").isEmpty());
    QVERIFY(!desktopValue(entry, "Comment[ja]").isEmpty());

    const QString validator = tool("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is missing: install desktop-file-utils (scripts/deps does)");
    const Run r = run(validator, {entry});
    QVERIFY2(r.status == 0 && r.out.isEmpty() && r.err.isEmpty(), qPrintable(r.out + r.err));
}

// The metainfo alone, then as the installed tree shows it (with its menu entry).
void TestInstall::metainfoIsValid()
{
    const QString validator = tool("appstreamcli");
    if (validator.isEmpty())
        QSKIP("appstreamcli is missing: install appstream (scripts/deps does)");
    const QString metainfo = usr + "/share/metainfo/org.example.carvex.metainfo.xml";
    Run r = run(validator, {"validate", "--no-net", "--pedantic", metainfo});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    r = run(validator, {"validate-tree", "--no-net", staging.path()});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
}

void TestInstall::metainfoNewestReleaseIsTheVersion()
{
    QFile f(usr + "/share/metainfo/org.example.carvex.metainfo.xml");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QString newest; // releases are listed newest first
    while (newest.isEmpty() && !xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("release"))
            newest = xml.attributes().value(QLatin1String("version")).toString();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(newest, QStringLiteral(CARVEX_VERSION));
}

void TestInstall::manualPages_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : kPrograms)
        QTest::newRow(qPrintable(program)) << program;
}

// Each page formats without a warning, has the sections a user looks for, carries the version,
// and describes every option the program's --help lists.
void TestInstall::manualPages()
{
    QFETCH(QString, program);
    const QString man = tool("man");
    if (man.isEmpty())
        QSKIP("man is missing: install man-db (scripts/deps does)");
    const QString page = usr + "/share/man/man1/" + program + ".1.gz";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    env.insert(QStringLiteral("MANROFFSEQ"), QString());

    Run r = run(man, {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page}, env);
    QVERIFY2(r.status == 0 && r.err.isEmpty(), qPrintable(r.err));

    r = run(man, {"-l", page}, env);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString text = r.out;
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"})
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(section)),
                                                  QRegularExpression::MultilineOption)),
                 section);
    QVERIFY2(text.contains(QStringLiteral("carvex " CARVEX_VERSION)), qPrintable(text.section('\n', -3)));
    // The footer's date is the release's: the same in every build of this version.
    const QString date = changelogDate();
    QVERIFY2(!date.isEmpty(), "no date in debian/changelog's newest entry");
    QVERIFY2(text.section('\n', -3).contains(date), qPrintable(date + " not in: " + text.section('\n', -3)));

    const Run help = run(usr + "/bin/" + program, {"--help"});
    QVERIFY2(help.status == 0, qPrintable(help.err));
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    QStringList missing;
    for (auto m = option.globalMatch(help.out); m.hasNext();) {
        const QString o = m.next().captured();
        if (!text.contains(QRegularExpression(QRegularExpression::escape(o) + QStringLiteral("(?![\\w-])"))))
            missing << o;
    }
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
}

// No folder of the build machine in what a program holds (its debug information aside, which
// is stripped here as the package strips it): two builds in two folders must give the same bytes.
void TestInstall::installedProgramsHoldNoPathOfTheBuild()
{
    const QString objcopy = tool("objcopy");
    if (objcopy.isEmpty())
        QSKIP("objcopy is missing: install binutils (g++ brings it)");
    const QByteArray source = QFileInfo(QStringLiteral(CARVEX_SOURCE_DIR)).canonicalFilePath().toUtf8();
    const QByteArray build = QFileInfo(QStringLiteral(CARVEX_BUILD_DIR)).canonicalFilePath().toUtf8();
    for (const QString &program : kPrograms) {
        const QString stripped = staging.filePath(program + ".stripped");
        const Run r = run(objcopy, {"--strip-debug", usr + "/bin/" + program, stripped});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QByteArray bytes = fileBytes(stripped);
        QFile::remove(stripped);
        QVERIFY(!bytes.isEmpty());
        // As 8-bit text, and as the UTF-16 of a QStringLiteral.
        for (const QByteArray &path : {build, source}) {
            const QString text = QString::fromUtf8(path);
            const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            QVERIFY2(!bytes.contains(path) && !bytes.contains(utf16), qPrintable(program + " holds " + text));
        }
    }
}

// The package's version is the program's: debian/changelog's newest entry names it.
void TestInstall::debianChangelogVersionIsTheVersion()
{
    const QString first = QString::fromUtf8(fileBytes(CARVEX_SOURCE_DIR "/debian/changelog")).section('\n', 0, 0);
    static const QRegularExpression entry(QStringLiteral("^carvex \\(([^)]+)\\) \\S+; urgency=\\w+$"));
    const auto m = entry.match(first);
    QVERIFY2(m.hasMatch(), qPrintable(first));
    QCOMPARE(m.captured(1), QStringLiteral(CARVEX_VERSION));
}

// What the package is built with, the set-up installs: a build dependency added to
// debian/control alone would leave ./scripts/run failing on a fresh machine, and one added to
// the build alone would fail the package build.
void TestInstall::debianBuildDependenciesAreInstalledByDeps()
{
    const QString deps = QString::fromUtf8(fileBytes(CARVEX_SOURCE_DIR "/scripts/deps"));
    static const QRegularExpression list(QStringLiteral("PKGS=\"([^\"]*)\""));
    const QStringList installed = list.match(deps).captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QVERIFY2(!installed.isEmpty(), "no PKGS=\"...\" in scripts/deps");
    const QString field = controlField(CARVEX_SOURCE_DIR "/debian/control", "Build-Depends");
    QVERIFY2(!field.isEmpty(), "no Build-Depends in debian/control");
    QStringList missing;
    for (const QString &relation : field.split(',', Qt::SkipEmptyParts)) {
        // The first alternative, without its version or architecture ("foo (>= 1) [amd64]").
        QString name = relation.section('|', 0, 0).trimmed().section(' ', 0, 0).section('(', 0, 0).trimmed();
        if (name.isEmpty())
            continue;
        if (name == QLatin1String("debhelper-compat"))
            name = QStringLiteral("debhelper"); // the package that provides it
        if (!installed.contains(name))
            missing << name;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
