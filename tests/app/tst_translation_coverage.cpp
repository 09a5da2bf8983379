// SPDX-License-Identifier: GPL-3.0-or-later
// Every fixed text the window and the workers show has a Japanese translation, in the context
// it is looked up in: a new log line without one would show in English in a Japanese window.

#include "drivers/consoles.h"
#include "drivers/worker.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {
// The C string literal(s) of one call, joined, with their escapes undone.
QString unquote(const QString &literals)
{
    QString out;
    static const QRegularExpression part(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    for (auto m = part.globalMatch(literals); m.hasNext();) {
        const QString s = m.next().captured(1);
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] != '\\' || i + 1 == s.size()) {
                out += s[i];
                continue;
            }
            const QChar e = s[++i];
            out += e == 'n' ? QChar('\n') : e == 'r' ? QChar('\r') : e == 't' ? QChar('\t') : e;
        }
    }
    return out;
}

struct Found {
    QString file, text;
};

QVector<Found> translatableTexts(const QString &dir)
{
    QVector<Found> found;
    static const QRegularExpression call(QStringLiteral("\\b(?:t|say|tr|evidence)\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)[,)]"));
    QDirIterator it(dir, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(source); m.hasNext();)
            found.append({it.filePath(), unquote(m.next().captured(1))});
    }
    return found;
}

// The worker frame's sources: the workers' shared code, and the verdict on a dumped image,
// which a dump worker's log shows in that worker's context.
bool frameFile(const QString &path)
{
    return path.endsWith(QLatin1String("drivers/worker.cpp")) || path.endsWith(QLatin1String("drivers/verify.cpp"));
}

QStringList classesDefinedIn(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QStringList classes;
    static const QRegularExpression def(QStringLiteral("^[\\w:<>*& ]*?\\b(\\w+)::~?\\w+\\("),
                                         QRegularExpression::MultilineOption);
    for (auto m = def.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
        classes << m.next().captured(1);
    classes.removeDuplicates();
    return classes;
}

// The class-name prefix of each console's workers ("gbc" for the Game Boy), by the folder of its
// driver unit, which carries the console's short name.
QMap<QString, QString> workerPrefixes()
{
    QMap<QString, QString> prefixes;
    for (const ConsoleDescriptor &c : consoles()) {
        std::unique_ptr<InfoThread> worker(c.makeInfo());
        prefixes[QString::fromLatin1(c.name())] =
            QString::fromLatin1(worker->metaObject()->className()).remove(QStringLiteral("ThreadInfo"));
    }
    return prefixes;
}
} // namespace

class TestTranslationCoverage : public QObject {
    Q_OBJECT
    QTranslator japanese;

    bool translated(const QString &context, const QString &text) const
    {
        return !japanese.translate(context.toUtf8().constData(), text.toUtf8().constData()).isEmpty();
    }

private slots:
    void initTestCase() { QVERIFY(japanese.load(QStringLiteral(CARVEX_QM_FILE))); }

    // A console's texts are looked up in the contexts its descriptor names: its workers' names,
    // which the translations carry.
    void contextsAreTheWorkersNames()
    {
        for (const ConsoleDescriptor &c : consoles()) {
            std::unique_ptr<InfoThread> info(c.makeInfo());
            std::unique_ptr<DumpThread> dump(c.makeDump());
            QCOMPARE(QString::fromLatin1(c.infoContext), QString::fromLatin1(info->metaObject()->className()));
            QCOMPARE(QString::fromLatin1(c.dumpContext), QString::fromLatin1(dump->metaObject()->className()));
        }
    }

    // The worker frame's texts serve all twelve workers: each of the six identify workers, or
    // each of the six dump workers, must find them under its own class name.
    void frameTextsForEveryWorker()
    {
        const QStringList kConsoles = workerPrefixes().values();
        QStringList missing;
        for (const Found &f : translatableTexts(QStringLiteral(CARVEX_SOURCE_DIR "/drivers"))) {
            if (!frameFile(f.file))
                continue;
            for (const char *kind : {"ThreadInfo", "ThreadDump"}) {
                int hits = 0;
                for (const QString &c : kConsoles)
                    hits += translated(c + kind, f.text);
                if (hits > 0 && hits < kConsoles.size())
                    missing << QString("%1 (only %2 of the %3 contexts)").arg(f.text, QString::number(hits), kind);
            }
            bool any = false;
            for (const QString &c : kConsoles)
                any = any || translated(c + "ThreadInfo", f.text) || translated(c + "ThreadDump", f.text);
            if (!any)
                missing << f.text;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    void consoleAndWindowTexts()
    {
        QStringList missing;
        for (const Found &f : translatableTexts(QStringLiteral(CARVEX_SOURCE_DIR "/drivers")) +
                                  translatableTexts(QStringLiteral(CARVEX_SOURCE_DIR "/app"))) {
            if (frameFile(f.file))
                continue;
            QStringList contexts;
            const QString prefix = workerPrefixes().value(f.file.section('/', -2, -2));
            if (!prefix.isEmpty())
                contexts << prefix + "ThreadInfo" << prefix + "ThreadDump";
            else
                contexts = classesDefinedIn(f.file);
            bool any = false;
            for (const QString &c : contexts)
                any = any || translated(c, f.text);
            if (!any)
                missing << QString("%1: %2").arg(f.file.section('/', -2), f.text);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestTranslationCoverage)
#include "tst_translation_coverage.moc"
