// Start-up: the application, its style and optional translation, then the one window.

#include "startup.h"
#include "tabdialog.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTranslator translator; // outlives the event loop
    prepareApplication(app, translator);

    TabDialog dialog(nullptr);
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    return app.exec();
}
