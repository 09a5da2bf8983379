// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What start-up does before the window is built: style, icon, the Japanese texts when wanted.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

class QApplication;
class QCoreApplication;
class QLocale;
class QTranslator;

// Start-up's report of what it loaded (QT_LOGGING_RULES="carvex.startup.info=true").
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// Registers the icons of the resource bundle (once).
void initCarvexResources();

// The translation beside the program: "carvex_jpn.qm" in the application's directory. When it
// is there it is always used, whatever the user's language.
QString translationPath();
// Where the Japanese texts are looked for otherwise, in order: the installed data folder
// (share/carvex, found from the program's own folder, so that an installation in a staging
// folder or moved elsewhere finds its own copy), then, for a program of a build tree, that tree's
// (found above the program by CMake's CMakeCache.txt: no path of the build machine is compiled in).
QStringList sharedTranslationPaths();
// Whether the user's languages, most wanted first (QLocale::uiLanguages()), ask for Japanese:
// the first of them that the program has texts for, English or Japanese, decides.
bool prefersJapanese(const QStringList &uiLanguages);
// The translation for a user of `locale`: translationPath() when that file exists; otherwise,
// for a Japanese user, the first of sharedTranslationPaths() that exists; otherwise none ("").
QString chooseTranslation(const QLocale &locale);
// When a file exists at `path`, loads it (the result is not checked) and installs the
// translator on the application. Returns whether it was installed.
bool installTranslation(QCoreApplication &app, QTranslator &translator, const QString &path);
// Qt's own Japanese texts (its dialogs and standard buttons) from the Qt installation, when
// there (Debian's qttranslations5-l10n). Returns whether they were installed.
bool installQtTranslation(QCoreApplication &app, QTranslator &translator);

// The "Fusion" style, the application icon and version, the translation chooseTranslation()
// picks for the default locale and, when that translation holds texts, Qt's own Japanese texts.
void prepareApplication(QApplication &app, QTranslator &translator, QTranslator &qtTranslator);
