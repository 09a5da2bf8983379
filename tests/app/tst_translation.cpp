// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the "Fusion" style, and the Japanese texts when carvex_jpn.qm lies beside the
// program, or for a Japanese user from the build tree (English otherwise, and with a file that
// is not a translation), with Qt's own texts in Japanese along with them. The installed data
// folder is tried by tests/install, on a real installation.

#include "app/console.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/tababout.h"
#include "app/tabdialog.h"
#include "app/tabgui.h"

#include "carvex_version.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

namespace {
struct Texts {
    QString title, info, settings, firstLine, aboutTab, cancel;
    QString notice, infoTip; // the About page's notice, the Info button's tool tip
};
Texts textsOfANewWindow()
{
    TabDialog dialog;
    auto *gui = dialog.findChild<TabGui *>();
    // Qt's own standard buttons, as its dialogs show them.
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QString notice;
    for (const QLabel *label : dialog.findChild<TabAbout *>()->findChildren<QLabel *>())
        if (label->text().startsWith(QLatin1String("Copyright (C) ")))
            notice = label->text();
    auto *info = gui->findChild<QPushButton *>(QStringLiteral("infoButton"));
    return {dialog.windowTitle(), info->text(),
            gui->findChild<Settings *>()->title(),
            gui->findChild<Console *>()->toPlainText().section(QLatin1Char('\n'), 0, 0),
            dialog.findChild<QTabWidget *>()->tabText(dialog.findChild<QTabWidget *>()->indexOf(dialog.findChild<TabAbout *>())),
            buttons.button(QDialogButtonBox::Cancel)->text(),
            notice, info->toolTip()};
}
bool qtJapaneseInstalled()
{
    return QFileInfo::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm"));
}
const char *const workers[] = {"mdThreadInfo",  "mdThreadDump",  "smsThreadInfo", "smsThreadDump",
                               "msxThreadInfo", "msxThreadDump", "sfcThreadInfo", "sfcThreadDump",
                               "gbcThreadInfo", "gbcThreadDump", "gbaThreadInfo", "gbaThreadDump"};
} // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    // An English-speaking user, unless a test says otherwise.
    void init()
    {
        QFile::remove(translationPath());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void cleanup() { init(); }
    void englishWithoutTheFile();
    void japaneseWhenTheFileIsBesideTheProgram();
    void japaneseUserFindsTheBuildTreeTranslation();
    void englishWhenTheFileIsNotATranslation();
    void japaneseWhenTheUserAsksForIt_data();
    void japaneseWhenTheUserAsksForIt();
};

void TestTranslation::englishWithoutTheFile()
{
    QTranslator translator, qtTranslator;
    prepareApplication(*qApp, translator, qtTranslator);
    QCOMPARE(QApplication::style()->objectName(), QStringLiteral("fusion"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(CARVEX_VERSION));
    QVERIFY(translator.isEmpty());
    QVERIFY(qtTranslator.isEmpty());

    const Texts texts = textsOfANewWindow();
    QVERIFY(texts.title.startsWith(QLatin1String("Velko Carvex client build - ")));
    QCOMPARE(texts.info, QStringLiteral("&Info"));
    QCOMPARE(texts.firstLine, QStringLiteral("Please select a console"));
    QCOMPARE(texts.cancel, QStringLiteral("Cancel"));
    QCOMPARE(texts.notice, QStringLiteral("Copyright (C) 2026 Velko\n"
                                          "This program comes with ABSOLUTELY NO WARRANTY."));
    QVERIFY(texts.infoTip.startsWith(QLatin1String("Reads the reader's details")));
}

// Whatever the user's language: a file put beside the program is meant to be used.
void TestTranslation::japaneseWhenTheFileIsBesideTheProgram()
{
    QVERIFY2(QFile::copy(QStringLiteral(CARVEX_QM_FILE), translationPath()), CARVEX_QM_FILE);
    QCOMPARE(chooseTranslation(QLocale()), translationPath());
    QTranslator translator, qtTranslator;
    prepareApplication(*qApp, translator, qtTranslator);
    QVERIFY(!translator.isEmpty());

    const Texts texts = textsOfANewWindow();
    QCOMPARE(texts.title, QStringLiteral("Velko Carvex クライアント ビルド - ") + TabDialog::buildDate()
                              + QStringLiteral("（バージョン " CARVEX_VERSION "）"));
    QVERIFY2(TabAbout::credits().startsWith(QStringLiteral("Velko Carvex クライアント " CARVEX_VERSION "、ビルド ")
                                            + TabDialog::buildDate() + QStringLiteral("\n\n* Qt ")),
             qPrintable(TabAbout::credits()));
    QCOMPARE(texts.info, QStringLiteral("情報(&I)"));
    QCOMPARE(texts.settings, QStringLiteral("設定"));
    QCOMPARE(texts.firstLine, QStringLiteral("ゲーム機を選択してください"));
    QCOMPARE(texts.aboutTab, QStringLiteral("このソフトについて"));
    // The About page is Japanese, the notice too; its copyright line stays as it is written.
    QCOMPARE(texts.notice, QStringLiteral("Copyright (C) 2026 Velko\n"
                                          "このプログラムは全くの無保証です。"));
    QVERIFY2(texts.infoTip.startsWith(QStringLiteral("リーダーの情報")), qPrintable(texts.infoTip));
    // The worker frame's lines, in every worker's context.
    for (const char *worker : workers)
        QCOMPARE(QCoreApplication::translate(worker, "Can not open dump device."),
                 QStringLiteral("ダンプ装置を開けません。"));
    QCOMPARE(QCoreApplication::translate("gbaThreadInfo", "Driver label: "), QStringLiteral("ドライバーラベル: "));
    QCOMPARE(QCoreApplication::translate("sfcThreadDump", "File CRC: 0x"), QStringLiteral("ファイル CRC: 0x"));
    QCOMPARE(QCoreApplication::translate("mdThreadDump", "Not in the reference list: the dump can't be verified."),
             QStringLiteral("参照リストにありません。ダンプを照合できません。"));
    if (!qtJapaneseInstalled())
        QSKIP("Qt's Japanese texts are missing: install qttranslations5-l10n (scripts/deps does)");
    QVERIFY(!qtTranslator.isEmpty());
    QCOMPARE(texts.cancel, QStringLiteral("キャンセル"));
}

// No file beside the program: a Japanese user gets the texts the build compiled.
void TestTranslation::japaneseUserFindsTheBuildTreeTranslation()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QCOMPARE(chooseTranslation(QLocale()), QFileInfo(QStringLiteral(CARVEX_QM_FILE)).absoluteFilePath());
    QTranslator translator, qtTranslator;
    prepareApplication(*qApp, translator, qtTranslator);
    QVERIFY(!translator.isEmpty());
    const Texts texts = textsOfANewWindow();
    QCOMPARE(texts.info, QStringLiteral("情報(&I)"));
    QVERIFY(!QFileInfo::exists(translationPath())); // nothing was copied
    if (qtJapaneseInstalled())
        QCOMPARE(texts.cancel, QStringLiteral("キャンセル"));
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

    // Nor are Qt's own texts Japanese then, even for a Japanese user.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator again, qtTranslator;
    prepareApplication(*qApp, again, qtTranslator);
    QVERIFY(again.isEmpty());
    QVERIFY(qtTranslator.isEmpty());
    QCOMPARE(textsOfANewWindow().cancel, QStringLiteral("Cancel"));
}

// The user's languages, most wanted first, as LANGUAGE or LANG give them.
void TestTranslation::japaneseWhenTheUserAsksForIt_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("ja-JP") << QStringList{"ja-JP"} << true;
    QTest::newRow("ja") << QStringList{"ja"} << true;
    QTest::newRow("en-US") << QStringList{"en-US"} << false;
    QTest::newRow("C") << QStringList{"C"} << false;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("de-DE, then ja") << QStringList{"de-DE", "ja"} << true;
    QTest::newRow("en-GB, then ja") << QStringList{"en-GB", "ja"} << false;
    QTest::newRow("fr-FR only") << QStringList{"fr-FR"} << false;
}

void TestTranslation::japaneseWhenTheUserAsksForIt()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, japanese);
    QCOMPARE(prefersJapanese(languages), japanese);
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
