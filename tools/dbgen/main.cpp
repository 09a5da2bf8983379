// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-dbgen: makes the built-in cartridge databases and the reference list from the
// software lists of Debian's mame-data and, for the keyed consoles, from cartridge images.
//
//   carvex-dbgen --lists /usr/share/games/mame/hash --out drivers/db
//                --source "Debian mame-data 0.251+dfsg.1-1" [--roms DIR...]
//
// scripts/regen-db runs it with the project's settings.

#include "generate.h"

#include "carvex_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>

// Turns the command line into Options and runs generate() once. The exit status is 0 on success, 1
// when generate() fails and 2 when the checks here refuse the arguments. process() ends the
// program itself for --help, --version and options it cannot parse, so the code after it deals
// only with a parsed command line.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("carvex-dbgen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARVEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Makes the cartridge databases and the reference list."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption lists(QStringLiteral("lists"), QStringLiteral("Folder of the software lists."), QStringLiteral("dir"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder the tables are written to."), QStringLiteral("dir"));
    const QCommandLineOption source(QStringLiteral("source"), QStringLiteral("Where the lists came from, for the headers."),
                                    QStringLiteral("text"));
    // The parser gives an option one value each time it is used: in "--roms a b c", a is the value
    // and b and c arrive as positional arguments.
    const QCommandLineOption roms(QStringLiteral("roms"),
                                  QStringLiteral("Folders searched for cartridge images (this one and the folders after it)."),
                                  QStringLiteral("dir"));
    parser.addOptions({lists, out, source, roms});
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("More folders of images, after --roms."), QStringLiteral("[dir...]"));
    parser.process(app);

    if (!parser.isSet(lists) || !parser.isSet(out) || !parser.isSet(source)) {
        std::fprintf(stderr, "carvex-dbgen: --lists, --out and --source are required (see --help)\n");
        return 2;
    }
    // Without this check a stray word on the command line would silently become an image folder.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(roms)) {
        std::fprintf(stderr, "carvex-dbgen: image folders follow --roms\n");
        return 2;
    }

    dbgen::Options options;
    options.listDir = parser.value(lists);
    options.outDir = parser.value(out);
    options.source = parser.value(source);
    // Values of --roms come first, then the positional folders: "--roms a b --roms c" gives a, c,
    // b. The order counts, because the first image found for an entry is the one used.
    options.romDirs = parser.values(roms) + parser.positionalArguments();
    dbgen::Report report;
    return dbgen::generate(options, report) ? 0 : 1;
}
