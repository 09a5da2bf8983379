#pragma once
// What start-up does before the window is built: style, icon, optional Japanese texts.

#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;

// Registers the icons of the resource bundle (once).
void initCarvexResources();

// The optional translation: "carvex_jpn.qm" in the application's directory.
QString translationPath();
// When a file exists at `path`, loads it (the result is not checked) and installs the
// translator on the application. Returns whether it was installed.
bool installTranslation(QCoreApplication &app, QTranslator &translator, const QString &path);

// The "Fusion" style, the application icon and the translation at translationPath().
void prepareApplication(QApplication &app, QTranslator &translator);
