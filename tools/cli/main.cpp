// SPDX-License-Identifier: GPL-3.0-or-later
// carvex-cli: identifies a cartridge in the reader and dumps its ROM from the command line,
// through the same workers and device link as the window.

#include "arguments.h"
#include "collection.h"
#include "datcommands.h"
#include "interrupt.h"
#include "session.h"
#include "values.h"

#include "carvex_version.h"
#include "device/link.h"
#include "drivers/frame.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <string>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A raw string, printed with its line breaks as typed; the one right after the opening delimiter
// sets it off from Qt's list of options. The exit statuses told here are a promise to scripts and
// must change together with the values the commands return.
const char kExamples[] = R"(
Examples:
  carvex-cli info --console gb
  carvex-cli dump --console sfc --output game.sfc
  carvex-cli dump --console gb --output game.gb --rom-size 512KB --mmc MBC5
  carvex-cli dump --console md --output game.md --rom-size 2M --no-identify
  carvex-cli info --console gba --device /media/CARVEX
  carvex-cli dump --console gb --output game.gb --name-from-dat --dat "Nintendo - Game Boy.zip"
  carvex-cli verify old-dump.gba --console gba
  carvex-cli dats
  carvex-cli collection
  carvex-cli collection --export-dat have.dat

DAT files (reference lists of known dumps, XML or text, plain or zipped) in
~/.local/share/carvex/dats/ ($XDG_DATA_HOME/carvex/dats/) are used by every dump and verify.

Exit status: 0 success, 1 the operation failed (the reason is on standard error; also when the
image was saved but its report could not be, or its ROM size is in doubt), 2 usage error, 130
canceled with Ctrl-C (143 with SIGTERM). verify: 0 verified, 1 not. dats: 0 every DAT read, 1
some skipped.
)";

// The options live as members so that the parser, the checks for misplaced options and the reading
// of values all use the same objects. An option with a value name as its last argument takes a
// value; one without is a plain switch.
struct Cli {
    // Needed by info, dump and verify. The size and the mapper are parsed against this console, so
    // it is resolved before either of them.
    QCommandLineOption console{QStringLiteral("console"),
                               QStringLiteral("The cartridge's console: md, sms, msx, sfc, gb or gba (e.g. --console gb)."),
                               QStringLiteral("name")};
    // The long name must stay last: usage errors take names().constLast(), which gives "--output"
    // here and not "--o".
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")},
                              QStringLiteral("dump: the file to save the ROM image to; an existing file is replaced "
                                             "only by a complete dump (e.g. --output game.gb)."),
                              QStringLiteral("file")};
    // Given to parseRomSize() together with the console's code, since the accepted texts depend on
    // that console's list. A size with a space in it needs quotes in the shell.
    QCommandLineOption romSize{QStringLiteral("rom-size"),
                               QStringLiteral("dump: the ROM size, instead of the one identify proposes: a size of "
                                              "the console's list as its text or with a K or M unit, or any byte "
                                              "count (e.g. --rom-size \"16 Mbit\", --rom-size 512K, --rom-size "
                                              "2M, --rom-size 1572864)."),
                               QStringLiteral("size")};
    // Refused, not ignored, for a console whose dumpTakesMmcType is false.
    QCommandLineOption mmc{QStringLiteral("mmc"),
                           QStringLiteral("dump (msx, sfc, gb): the mapper (MMC type), instead of the one identify "
                                          "proposes, as its number, its text or another of its names, in any case (e.g. --mmc "
                                          "MBC5, --mmc lorom, --mmc Ascii/8kb, --mmc r-type, --mmc 4)."),
                           QStringLiteral("type")};
    // Reaches the request turned around: request.identify is true unless this is given.
    QCommandLineOption noIdentify{QStringLiteral("no-identify"),
                                  QStringLiteral("dump: do not identify first; --rom-size is then needed (e.g. "
                                                 "--no-identify --rom-size 256K).")};
    QCommandLineOption verifyRead{QStringLiteral("verify-read"),
                                  QStringLiteral("dump: read every chunk twice and compare; a chunk that differs is "
                                                 "read again until two reads agree (dirty contacts).")};
    QCommandLineOption singleRead{QStringLiteral("single-read"),
                                  QStringLiteral("dump: read the cartridge once: no second read where the reference "
                                                 "list does not confirm the image (one still follows a checksum or "
                                                 "list that disagrees).")};
    QCommandLineOption keepBlank{QStringLiteral("keep-blank"),
                                 QStringLiteral("dump: save the image even when every byte is the same 0xFF or 0x00 "
                                                "(an erased flash cartridge is really blank).")};
    // Compared in lower case, so "JSON" works as well. When it is not given, main() leaves the
    // request's own default alone.
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("dump: the report beside the image: text (NAME.txt, the default), json "
                                             "(NAME.json) or none."),
                              QStringLiteral("format")};
    // Can not be combined with --export-dat: one lists, the other saves.
    QCommandLineOption json{QStringLiteral("json"),
                            QStringLiteral("collection: list the dumps on record as JSON.")};
    QCommandLineOption exportDat{QStringLiteral("export-dat"),
                                 QStringLiteral("collection: save every verified dump as a Logiqx XML have-list "
                                                "that ROM managers read (e.g. --export-dat have.dat)."),
                                 QStringLiteral("file")};
    // Read with values(), which returns each use in the order given; value() would keep only the
    // last.
    QCommandLineOption dat{QStringLiteral("dat"),
                           QStringLiteral("dump, verify, dats: a DAT file (XML or text, plain or in a .zip) to verify "
                                          "against besides those of the DAT folder; may be given more than once "
                                          "(e.g. --dat \"Nintendo - Game Boy.zip\")."),
                           QStringLiteral("file")};
    QCommandLineOption nameFromDat{QStringLiteral("name-from-dat"),
                                   QStringLiteral("dump: when a DAT verifies the image, rename it (and its report) "
                                                  "to the DAT's name in the output's folder; a file of that name is "
                                                  "never replaced.")};
    // Turned into an absolute path before it goes to the device link, so a relative folder is
    // taken from where the command was started.
    QCommandLineOption device{QStringLiteral("device"),
                              QStringLiteral("The folder the reader is mounted on, instead of looking for it "
                                             "among the removable drives (e.g. --device /media/CARVEX)."),
                              QStringLiteral("folder")};
};

// Prints the reason and a short usage on standard error and nothing more; the caller still has to
// return ExitUsage. The reason often quotes the command line, so shownText() first turns each
// escaped byte into U+FFFD, since a lone surrogate has no UTF-8 form.
void usageError(const QString &why)
{
    std::fprintf(stderr, "carvex-cli: %s\n", shownText(why).toUtf8().constData());
    std::fprintf(stderr, "Usage: carvex-cli info|dump --console NAME [options], verify FILE --console NAME, dats, "
                         "or collection [options] "
                         "(see carvex-cli --help)\n");
}

// Takes bytes and hands them to stat() unchanged, so a name that is not UTF-8 is looked up as
// typed. A link to a folder counts as a folder. A path that stat() can not read gives false, which
// is the usual case for an output file that does not exist yet.
bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `path` from the working folder, byte for byte.
std::string absolutePath(const QByteArray &path)
{
    const std::string p(path.constData(), std::size_t(path.size()));
    // An empty or already absolute path comes back unchanged. Nothing here resolves "." or "..",
    // and nothing checks that the path exists.
    if (p.empty() || p[0] == '/')
        return p;
#ifdef _WIN32
    // A drive ("E:", which the device layer takes for the drive's root), a path on a drive, a
    // share ("\\server\share") or a path from the current drive's root stands as typed.
    if ((p.size() >= 2 && p[1] == ':') || p[0] == '\\')
        return p;
#endif
    char cwd[PATH_MAX];
    // When the working folder can not be told, the relative path is still usable as it was typed.
    if (!::getcwd(cwd, sizeof cwd))
        return p;
    const std::string dir = cwd;
    // The root already ends in a slash: from "/" the path "media/X" becomes "/media/X" and not
    // "//media/X"; from "/home/u" it becomes "/home/u/media/X".
    return dir == "/" ? "/" + p : dir + "/" + p;
}

} // namespace

// Parses the command line, sorts out help, version and the command, then checks the options in the
// order the commands need them. collection, dats and verify return from the middle, as they work
// on files alone; only info and dump get as far as the signal handlers and the Session. The usage
// mistakes found here are answered before the reader is touched.
int main(int argc, char **argv)
{
#ifdef SIGPIPE
    // Output piped into a program that stops reading (`| head`) must not end a dump: a write
    // there fails instead, and the session goes on without it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Must exist before the interrupt notifier and the session below, which rely on its event
    // loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("carvex-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CARVEX_VERSION));

    Cli cli;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Identifies the cartridge in the Carvex reader and dumps its ROM to a file.\n\n"
                       "  info  identify the cartridge: the reader's and the cartridge's lines, then the\n"
                       "        settings a dump would take (ROM size, MMC type, RAM type and size).\n"
                       "  dump  identify, then read the whole ROM and save it with --output; --rom-size\n"
                       "        and --mmc override what identify proposed.\n"
                       "  verify FILE  check an image already on disk against the reference list and the\n"
                       "        DAT files, as a dump checks its image.\n"
                       "  dats  list the DAT files found: name, version, console, rows, and problems.\n"
                       "  collection  list every dump on record in your collection, newest first\n"
                       "        (--json), or save the verified ones as a have-list (--export-dat)."));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("info, dump, verify FILE, dats or collection "
                                                                           "(e.g. carvex-cli info --console gb)."),
                                 QStringLiteral("info|dump|verify|dats|collection"));
    // addHelpOption() also registers --help-all as an option of its own. The returned object does
    // not cover it, so it is asked for by name below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // An option must be registered here to be recognized: a new member of Cli that is left out
    // would be refused as unknown by parse().
    parser.addOptions({cli.console, cli.output, cli.romSize, cli.mmc, cli.noIdentify, cli.verifyRead, cli.singleRead,
                       cli.keepBlank, cli.report, cli.dat, cli.nameFromDat, cli.json, cli.exportDat, cli.device});

    // File and folder names keep their bytes, UTF-8 or not.
    if (!parser.parse(argumentList(argc, argv))) {
        // parse() only reports a mistake, where process() would print its own message and end the
        // program with status 1. That is also why help and version are handled by hand below.
        usageError(parser.errorText());
        return ExitUsage;
    }
    // Comes before the check of the command, so --help works with no command at all. An unknown
    // option has already ended the run above.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // The first line names the program as it is called, not by the path it was started from.
        QString text = parser.helpText();
        // The text is replaced up to the line break but not including it, so the rest of Qt's help
        // still starts on its own line.
        const int end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end, QStringLiteral("Usage: carvex-cli [options] info|dump|verify FILE|dats|collection"));
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputs(kExamples, stdout);
        return ExitSuccess;
    }
    if (parser.isSet(version)) {
        std::printf("carvex-cli %s\n", CARVEX_VERSION);
        return ExitSuccess;
    }

    const QStringList words = parser.positionalArguments();
    // value(0) gives an empty string when there are no words. That matches no command, so the
    // check below handles it like an unknown one.
    const QString command = words.value(0);
    const bool verifying = command == QLatin1String("verify");
    // verify takes two words, the others one. "verify" alone has one word where two are needed and
    // gets the message about FILE; "dump game.gb" has two where one is needed and is quoted whole
    // as an unknown command.
    if (words.size() != (verifying ? 2 : 1) ||
        (command != QLatin1String("info") && command != QLatin1String("dump") && !verifying &&
         command != QLatin1String("dats") && command != QLatin1String("collection"))) {
        usageError(words.isEmpty() ? QStringLiteral("say info, dump or collection (or verify FILE, or dats)")
                   : verifying     ? QStringLiteral("verify takes one FILE, the image to check")
                                   : QStringLiteral("unknown command \"%1\": say info, dump or collection (or verify "
                                                    "FILE, or dats)")
                                         .arg(words.join(QLatin1Char(' '))));
        return ExitUsage;
    }
    // Handled before anything that asks for a console, because the catalog holds dumps of all of
    // them.
    if (command == QLatin1String("collection")) {
        // The loop goes over pointers, so an option can be told apart by its address when the
        // message says which commands it belongs to.
        for (const QCommandLineOption *o : {&cli.console, &cli.output, &cli.romSize, &cli.mmc, &cli.noIdentify,
                                            &cli.verifyRead, &cli.singleRead, &cli.keepBlank, &cli.report, &cli.device, &cli.dat,
                                            &cli.nameFromDat})
            if (parser.isSet(*o)) {
                usageError(QStringLiteral("--%1 belongs to %2, not collection")
                               .arg(o->names().constLast(),
                                    o == &cli.dat           ? QStringLiteral("dump, verify and dats")
                                    : o == &cli.nameFromDat ? QStringLiteral("dump")
                                                            : QStringLiteral("info or dump")));
                return ExitUsage;
            }
        // Plain listing is the default; --json only changes its form.
        if (!parser.isSet(cli.exportDat))
            return list_collection(stdout, stderr, parser.isSet(cli.json));
        if (parser.isSet(cli.json)) {
            usageError(QStringLiteral("--json lists the collection; --export-dat saves a have-list: say one"));
            return ExitUsage;
        }
        const QByteArray file = argumentBytes(parser.value(cli.exportDat));
        // The option was given, but with an empty value, as in --export-dat "".
        if (file.isEmpty()) {
            usageError(QStringLiteral("--export-dat needs a file"));
            return ExitUsage;
        }
        // Found here, before the catalog is read, so the mistake counts as a usage error and not
        // as a failed save.
        if (isFolder(file)) {
            usageError(QStringLiteral("--export-dat %1 is a folder: name the file").arg(shownText(parser.value(cli.exportDat))));
            return ExitUsage;
        }
        return export_have_list(stdout, stderr, QFile::decodeName(file));
    }
    // The reverse of the check above: from here on the command is not collection, so its two
    // options are out of place.
    for (const QCommandLineOption *o : {&cli.json, &cli.exportDat})
        if (parser.isSet(*o)) {
            usageError(QStringLiteral("--%1 belongs to collection, not %2").arg(o->names().constLast(), command));
            return ExitUsage;
        }
    const bool dumping = command == QLatin1String("dump");
    // DAT files named for this run; one that is not there is a mistake of the command line, one
    // that cannot be read is said and skipped when it is loaded.
    QStringList datFiles;
    for (const QString &value : parser.values(cli.dat)) {
        const QString file = QFile::decodeName(argumentBytes(value));
        // Tested before the file is looked up, so "info --dat missing.zip" is told that the option
        // is misplaced and not that the file is missing.
        if (command == QLatin1String("info")) {
            usageError(QStringLiteral("--dat belongs to dump, verify and dats, not info"));
            return ExitUsage;
        }
        if (!QFileInfo::exists(file)) {
            usageError(QStringLiteral("--dat %1: no such file").arg(visible_text(shownText(value))));
            return ExitUsage;
        }
        // Made absolute, so later steps do not depend on the working folder.
        datFiles << QFileInfo(file).absoluteFilePath();
    }
    // The options of a dump alone, given to another command: a mistake, never ignored.
    auto dumpOptionElsewhere = [&] {
        // Stops at the first misplaced option, prints the error and returns true; the caller then
        // returns ExitUsage. For dump itself it finds nothing. --console, --device and --dat are
        // not in the list because other commands take them too.
        for (const QCommandLineOption *o : {&cli.output, &cli.romSize, &cli.mmc, &cli.noIdentify, &cli.verifyRead,
                                            &cli.singleRead, &cli.keepBlank, &cli.report, &cli.nameFromDat})
            if (!dumping && parser.isSet(*o)) {
                usageError(QStringLiteral("--%1 belongs to dump, not %2").arg(o->names().constLast(), command));
                return true;
            }
        return false;
    };
    // Placed before the console check, since dats lists files of all consoles. The cast gives both
    // branches the type int.
    if (command == QLatin1String("dats"))
        return dumpOptionElsewhere() ? int(ExitUsage) : listDats(datFiles, stdout, stderr);
    // From here on the command is info, dump or verify, and each needs to know the console.
    if (!parser.isSet(cli.console)) {
        usageError(QStringLiteral("--console is needed: one of %1").arg(console_names()));
        return ExitUsage;
    }
    const ConsoleDescriptor *console = console_by_name(parser.value(cli.console));
    // A null pointer means the name is unknown; the code below reads through `console` without
    // testing it again.
    if (!console) {
        usageError(QStringLiteral("unknown console \"%1\": one of %2")
                               .arg(parser.value(cli.console), console_names()));
        return ExitUsage;
    }
    // For info and verify. It comes after the console checks, so a missing console is reported
    // before a misplaced option.
    if (dumpOptionElsewhere())
        return ExitUsage;
    // The file goes in twice: as the bytes to open it by, and as text fit for printing.
    if (verifying)
        return verifyImageFile(console->code, argumentBytes(words[1]), visible_text(shownText(words[1])), datFiles,
                               stdout, stderr);

    // Only a dump fills in more than the code. Options that are not given leave the request's own
    // defaults in place.
    DumpCommand request;
    request.code = console->code;
    if (dumping) {
        // Shown as every name is: line breaks, escapes and direction marks made visible.
        request.run.fileName = visible_text(shownText(parser.value(cli.output)));
        // The bytes are what names the file. fileName was altered for display, so a name with an
        // escaped byte or a line break would no longer lead to the same file.
        request.run.fileNameBytes = argumentBytes(parser.value(cli.output));
        // value() is empty both when --output is absent and when its value is empty, so one test
        // covers both.
        if (request.run.fileName.isEmpty()) {
            usageError(QStringLiteral("dump needs --output FILE"));
            return ExitUsage;
        }
        // Refused now, before the cartridge is read, so the user does not wait for a dump that has
        // nowhere to go.
        if (isFolder(request.run.fileNameBytes)) {
            usageError(QStringLiteral("--output %1 is a folder: name the file").arg(request.run.fileName));
            return ExitUsage;
        }
        if (parser.isSet(cli.romSize)) {
            // The result carries either a value or a message. `size.ok` must be tested first, so
            // that a size that was not understood never reaches the request.
            const ParsedValue size = parseRomSize(console->code, parser.value(cli.romSize));
            if (!size.ok) {
                usageError(size.error);
                return ExitUsage;
            }
            request.romSize = size.value;
        }
        if (parser.isSet(cli.mmc)) {
            // Tested before the text is parsed, so the message names the real mistake even when
            // the type itself is well written.
            if (!console->dumpTakesMmcType) {
                usageError(QStringLiteral("the %1 dump takes no MMC type").arg(consoleTitle(console->code)));
                return ExitUsage;
            }
            const ParsedMapper type = parseMmcType(console->code, parser.value(cli.mmc));
            if (!type.ok) {
                usageError(type.error);
                return ExitUsage;
            }
            request.mapper = type.mapper;
        }
        request.identify = !parser.isSet(cli.noIdentify);
        // This switch and the two after it are passed on independently of each other; main() does
        // not weigh one against another.
        request.run.verifyReads = parser.isSet(cli.verifyRead);
        request.run.singleRead = parser.isSet(cli.singleRead);
        request.run.keepBlank = parser.isSet(cli.keepBlank);
        request.run.datFiles = datFiles;
        request.nameFromDat = parser.isSet(cli.nameFromDat);
        if (parser.isSet(cli.report)) {
            // Lowered for the comparison only; the error below quotes the value as it was typed.
            const QString format = parser.value(cli.report).toLower();
            if (format == QLatin1String("text"))
                request.run.report = ReportFormat::Text;
            else if (format == QLatin1String("json"))
                request.run.report = ReportFormat::Json;
            else if (format == QLatin1String("none"))
                request.run.report = ReportFormat::None;
            else {
                usageError(QStringLiteral("--report takes text, json or none, not \"%1\"").arg(parser.value(cli.report)));
                return ExitUsage;
            }
        }
    }
    // Reached by info and dump only. The folder is set on the shared device link before the
    // session is built, so the first search for the reader already uses it.
    if (parser.isSet(cli.device)) {
        const QByteArray folder = argumentBytes(parser.value(cli.device));
        // absolutePath() returns an empty path unchanged, so it has to be caught here.
        if (folder.isEmpty()) {
            usageError(QStringLiteral("--device needs the reader's folder"));
            return ExitUsage;
        }
        // The reader is looked for in this one folder, whatever its name holds (':' included).
        default_device_link().useFolders({absolutePath(folder)});
    }

    // The handlers go in only now: until this point, and for the commands that returned earlier,
    // Ctrl-C ends the process in the usual way. Declared before the session, so it is destroyed
    // after it and the handlers stay in place while the session is torn down.
    InterruptNotifier interrupts;
    // Only standard error is tested for being a terminal, so sending standard output to a file
    // does not change that answer.
    Session session(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    // Connected before either command starts. The signal arrives through the event loop and not
    // inside the handler, so Session::interrupt may do ordinary work.
    QObject::connect(&interrupts, &InterruptNotifier::interrupted, &session, &Session::interrupt);
    // What the session returns becomes the exit status of the process.
    return dumping ? session.dump(request) : session.info(console->code);
}
