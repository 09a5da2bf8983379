// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "carvex_version.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

// Sets up the application object and decides which language its texts appear in.
// prepareApplication runs the steps in order: resources, style and icon, then the program's
// translation, and Qt's own texts only if that translation holds any. The path helpers merely name
// candidates; chooseTranslation checks which exist. A missing translation does not stop start-up:
// the texts stay English and the log says so, at info level, which is hidden by default. Both
// translators belong to the caller and must outlive their use by the application.
Q_LOGGING_CATEGORY(lcStartup, "carvex.startup", QtWarningMsg)

namespace {
const QString kTranslationFile = QStringLiteral("carvex_jpn.qm");
} // namespace

// Outside any namespace, as the resource initialiser must be.
static void registerResources() { Q_INIT_RESOURCE(carvex); }

void initCarvexResources()
{
    // A static local is initialised on the first call only, so prepareApplication and the
    // TabDialog constructor can both call this. The comma expression supplies the value to store.
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
}

QString translationPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + kTranslationFile;
}

QStringList sharedTranslationPaths()
{
    const QString dir = QCoreApplication::applicationDirPath();
    QStringList paths{QDir::cleanPath(dir + QStringLiteral("/" CARVEX_DATA_FROM_BINDIR "/") + kTranslationFile)};
    // A program of a build tree (the window, or a test) sits a few folders below the tree's top,
    // which CMake marks with its CMakeCache.txt; an installed program has no such folder above.
    QDir up(dir);
    // Looks in the program's own folder and up to three above it; cdUp fails at the root and ends
    // the search early.
    for (int level = 0; level < 4; ++level) {
        if (up.exists(QStringLiteral("CMakeCache.txt"))) {
            paths << up.filePath(QStringLiteral(CARVEX_BUILD_QM_FROM_TOP "/") + kTranslationFile);
            break;
        }
        if (!up.cdUp())
            break;
    }
    return paths;
}

// Languages without texts are passed over: French, Japanese, English gives true, while English,
// Japanese gives false. An empty list gives false.
bool prefersJapanese(const QStringList &uiLanguages)
{
    for (const QString &name : uiLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Japanese)
            return true;
        if (language == QLocale::English)
            return false;
    }
    return false;
}

QString chooseTranslation(const QLocale &locale)
{
    if (QFileInfo(translationPath()).isFile())
        return translationPath();
    if (!prefersJapanese(locale.uiLanguages()))
        return QString();
    for (const QString &path : sharedTranslationPaths())
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

// True means installed, not loaded: prepareApplication tells the two apart with
// translator.isEmpty().
bool installTranslation(QCoreApplication &app, QTranslator &translator, const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // A file that does not load leaves the translator empty: the texts stay in English.
    (void)translator.load(path);
    app.installTranslator(&translator);
    return true;
}

bool installQtTranslation(QCoreApplication &app, QTranslator &translator)
{
    const QString path = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    // Loaded before installing, so a failure leaves the application without this translator.
    if (!translator.load(path)) {
        qCInfo(lcStartup).noquote() << "Qt's texts: English," << path << "is missing or unreadable";
        return false;
    }
    app.installTranslator(&translator);
    qCInfo(lcStartup).noquote() << "Qt's texts:" << path;
    return true;
}

void prepareApplication(QApplication &app, QTranslator &translator, QTranslator &qtTranslator)
{
    initCarvexResources();
    QCoreApplication::setApplicationVersion(QStringLiteral(CARVEX_VERSION));
    // Ties the windows to the menu entry (the application id on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.carvex"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The ":/" path is read from the resources, so they must be registered first.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/carvex.png")));

    const QString path = chooseTranslation(QLocale());
    if (!installTranslation(app, translator, path)) {
        // Only a user who wanted Japanese is told where the file was looked for.
        if (prefersJapanese(QLocale().uiLanguages()))
            qCInfo(lcStartup).noquote() << "texts: English, no" << kTranslationFile << "in"
                                        << (QStringList(translationPath()) + sharedTranslationPaths()).join(QStringLiteral(", "));
        else
            qCInfo(lcStartup).noquote() << "texts: English";
        return;
    }
    // Returning here keeps Qt's dialogs in English too, rather than mixing Japanese buttons with
    // English texts.
    if (translator.isEmpty()) {
        qCInfo(lcStartup).noquote() << "texts: English," << path << "holds no translation";
        return;
    }
    qCInfo(lcStartup).noquote() << "texts:" << path;
    installQtTranslation(app, qtTranslator);
}
