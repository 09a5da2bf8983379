// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the application, its style and the Japanese texts when wanted, then the one window.

#include "startup.h"
#include "tabdialog.h"

#include "carvex_version.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {
const char kUsage[] = R"(Usage: carvex [Qt options]
Opens the window of the Carvex client, the desktop client of the Carvex USB cartridge reader.
Set CARVEX_DEVICE=/path/to/mount to name a reader on an unusual mount.

  --help      show this text
  --version   show the version
)";
} // namespace

int main(int argc, char **argv)
{
    // Answered before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("carvex %s\n", CARVEX_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QTranslator translator;   // outlives the event loop
    QTranslator qtTranslator; // Qt's own texts, along with the program's
    prepareApplication(app, translator, qtTranslator);

    TabDialog dialog(nullptr);
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    qCInfo(lcStartup).noquote() << "window:" << dialog.windowTitle();
    return app.exec();
}
