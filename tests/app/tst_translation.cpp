// Start-up: the "Fusion" style, and the Japanese texts when carvex_jpn.qm lies beside the
// program (English without it, and with a file that is not a translation).

#include "app/console.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

namespace {
struct Texts {
    QString title, info, settings, firstLine, aboutTab;
};
Texts textsOfANewWindow()
{
    TabDialog dialog;
    auto *gui = dialog.findChild<TabGui *>();
    return {dialog.windowTitle(), gui->findChild<QPushButton *>(QStringLiteral("infoButton"))->text(),
            gui->findChild<Settings *>()->title(),
            gui->findChild<Console *>()->toPlainText().section(QLatin1Char('\n'), 0, 0),
            dialog.findChild<QTabWidget *>()->tabText(1)};
}
const char *const workers[] = {"mdThreadInfo",  "mdThreadDump",  "smsThreadInfo", "smsThreadDump",
                               "msxThreadInfo", "msxThreadDump", "sfcThreadInfo", "sfcThreadDump",
                               "gbcThreadInfo", "gbcThreadDump", "gbaThreadInfo", "gbaThreadDump"};
} // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void init() { QFile::remove(translationPath()); }
    void cleanup() { QFile::remove(translationPath()); }
    void englishWithoutTheFile();
    void japaneseWhenTheFileIsBesideTheProgram();
    void englishWhenTheFileIsNotATranslation();
};

void TestTranslation::englishWithoutTheFile()
{
    QTranslator translator;
    prepareApplication(*qApp, translator);
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("fusion"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(translator.isEmpty());

    const Texts texts = textsOfANewWindow();
    QVERIFY(texts.title.startsWith(QLatin1String("Velko Carvex client build - ")));
    QCOMPARE(texts.info, QStringLiteral("&Info"));
    QCOMPARE(texts.firstLine, QStringLiteral("Please select a console"));
}

void TestTranslation::japaneseWhenTheFileIsBesideTheProgram()
{
    QVERIFY2(QFile::copy(QStringLiteral(CARVEX_QM_FILE), translationPath()), CARVEX_QM_FILE);
    QTranslator translator;
    prepareApplication(*qApp, translator);
    QVERIFY(!translator.isEmpty());

    const Texts texts = textsOfANewWindow();
    QCOMPARE(texts.title, QStringLiteral("Velko Carvex クライアント ビルド - ") + TabDialog::buildDate());
    QCOMPARE(texts.info, QStringLiteral("情報(&I)"));
    QCOMPARE(texts.settings, QStringLiteral("設定"));
    QCOMPARE(texts.firstLine, QStringLiteral("ゲーム機を選択してください"));
    QCOMPARE(texts.aboutTab, QStringLiteral("このソフトについて"));
    // The worker frame's lines, in every worker's context.
    for (const char *worker : workers)
        QCOMPARE(QCoreApplication::translate(worker, "Can not open dump device."),
                 QStringLiteral("ダンプ装置を開けません。"));
    QCOMPARE(QCoreApplication::translate("gbaThreadInfo", "Driver label: "), QStringLiteral("ドライバーラベル: "));
    QCOMPARE(QCoreApplication::translate("sfcThreadDump", "File CRC: 0x"), QStringLiteral("ファイル CRC: 0x"));
    QCOMPARE(QCoreApplication::translate("mdThreadDump", "Not in the reference list: the dump can't be verified."),
             QStringLiteral("参照リストにありません。ダンプを照合できません。"));
    QCoreApplication::removeTranslator(&translator);
}

void TestTranslation::englishWhenTheFileIsNotATranslation()
{
    QFile junk(translationPath());
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a translation");
    junk.close();
    QTranslator translator;
    QVERIFY(installTranslation(*qApp, translator, translationPath())); // installed, but empty
    QCOMPARE(textsOfANewWindow().info, QStringLiteral("&Info"));
    QCoreApplication::removeTranslator(&translator);
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
