#include "startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStyleFactory>
#include <QTranslator>

// Outside any namespace, as the resource initialiser must be.
static void registerResources() { Q_INIT_RESOURCE(carvex); }

void initCarvexResources()
{
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
}

QString translationPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/carvex_jpn.qm");
}

bool installTranslation(QCoreApplication &app, QTranslator &translator, const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    // A file that does not load leaves the translator empty: the texts stay in English.
    (void)translator.load(path);
    app.installTranslator(&translator);
    return true;
}

void prepareApplication(QApplication &app, QTranslator &translator)
{
    initCarvexResources();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/carvex.png")));
    installTranslation(app, translator, translationPath());
}
