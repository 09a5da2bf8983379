// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/catalog.h"

#include "device/command.h"


namespace sim {
namespace {

// The modelled console of each family the reader knows; the names are the program's own.
struct ConsoleRow {
    Console console;
    // Also the key to the console's text name: console_name and parse_console pass it to
    // console_short_name, so this table holds no strings of its own.
    ConsoleCode code;
};
constexpr ConsoleRow kConsoles[] = {
    {Console::MegaDrive, kConsoleMd},   {Console::MasterSystem, kConsoleSms}, {Console::Msx, kConsoleMsx},
    {Console::SuperFamicom, kConsoleSfc}, {Console::GameBoy, kConsoleGb},   {Console::GameBoyAdvance, kConsoleGba},
};

// Ties a board to its console and its text name. Lookups take the first row that matches, so a
// name used twice would parse only to the earlier board.
struct BoardRow {
    Board board;
    // Holds one console only, so a Linear cartridge made for the Game Boy Advance still maps to
    // MegaDrive here; the cartridge's own console field tells the two apart.
    Console console;
    const char *name;
};
// Linear serves two consoles; it is listed under the first.
constexpr BoardRow kBoards[] = {
    {Board::Linear, Console::MegaDrive, "linear"},
    {Board::MdMirrored, Console::MegaDrive, "mirrored"},
    {Board::SegaMapper, Console::MasterSystem, "sega"},
    {Board::MsxPlain, Console::Msx, "plain"},
    {Board::MsxDos2, Console::Msx, "msx-dos2"},
    {Board::MsxKonamiScc, Console::Msx, "konami-scc"},
    {Board::MsxKonami, Console::Msx, "konami"},
    {Board::MsxAscii8, Console::Msx, "ascii8"},
    {Board::MsxAscii16, Console::Msx, "ascii16"},
    {Board::MsxGameMaster2, Console::Msx, "game-master2"},
    {Board::MsxAscii8Sram, Console::Msx, "ascii8-sram"},
    {Board::MsxAscii16Sram, Console::Msx, "ascii16-sram"},
    {Board::MsxRType, Console::Msx, "r-type"},
    {Board::MsxKonamiMahjong2, Console::Msx, "konami-mahjong2"},
    {Board::MsxFmPac, Console::Msx, "fm-pac"},
    {Board::MsxSuperLoadRunner, Console::Msx, "super-load-runner"},
    {Board::MsxSynthesizer, Console::Msx, "synthesizer"},
    {Board::MsxCrossBlaim, Console::Msx, "cross-blaim"},
    {Board::MsxDiskRom, Console::Msx, "disk-rom"},
    {Board::MsxKorean80in1, Console::Msx, "korean-80in1"},
    {Board::MsxKorean126in1, Console::Msx, "korean-126in1"},
    {Board::SfcLoRom, Console::SuperFamicom, "lorom"},
    {Board::SfcHiRom, Console::SuperFamicom, "hirom"},
    {Board::SfcExHiRom, Console::SuperFamicom, "exhirom"},
    {Board::SfcLoRom48Banked, Console::SuperFamicom, "lorom-48m"},
    {Board::GbRomOnly, Console::GameBoy, "rom-only"},
    {Board::GbMbc1, Console::GameBoy, "mbc1"},
    {Board::GbMbc2, Console::GameBoy, "mbc2"},
    {Board::GbMbc3, Console::GameBoy, "mbc3"},
    {Board::GbMbc5, Console::GameBoy, "mbc5"},
    {Board::GbMbc1Multicart, Console::GameBoy, "mbc1-multicart"},
    {Board::GbMmm01, Console::GameBoy, "mmm01"},
};

struct PastEndRow {
    PastEnd past;
    const char *name;
};
// Read in both directions, by past_end_name and parse_past_end, so one new row serves printing and
// parsing alike.
constexpr PastEndRow kPastEnds[] = {
    {PastEnd::Board, "board"}, {PastEnd::TopRepeat, "top-repeat"}, {PastEnd::Mirror, "mirror"},
    {PastEnd::OpenFF, "ff"},   {PastEnd::Open00, "00"},             {PastEnd::AddressPattern, "pattern"},
};

} // namespace

const char *past_end_name(PastEnd past)
{
    for (const PastEndRow &row : kPastEnds)
        if (row.past == past)
            return row.name;
    // The placeholder is no row's name, so parse_past_end rejects it if it is fed back.
    return "?";
}

// Matches the whole name, case included: "ff" gives PastEnd::OpenFF, while "FF" fails.
bool parse_past_end(const std::string &name, PastEnd &out)
{
    for (const PastEndRow &row : kPastEnds)
        if (name == row.name) {
            out = row.past;
            return true;
        }
    // out has not been written on this path, so a default set by the caller survives a failed
    // parse.
    return false;
}

std::uint8_t console_code(Console console)
{
    for (const ConsoleRow &row : kConsoles)
        if (row.console == console)
            return row.code;
    return 0;
}

// Goes from console to code to name: GameBoyAdvance finds kConsoleGba, whose short name is "gba".
const char *console_name(Console console)
{
    for (const ConsoleRow &row : kConsoles)
        if (row.console == console)
            return console_short_name(row.code);
    return "?";
}

// Runs console_name's path backwards, comparing the short name of each row's code until one equals
// the input; out changes only on a match.
bool parse_console(const std::string &name, Console &out)
{
    for (const ConsoleRow &row : kConsoles)
        if (name == console_short_name(row.code)) {
            out = row.console;
            return true;
        }
    return false;
}

Console board_console(Board board)
{
    for (const BoardRow &row : kBoards)
        if (row.board == board)
            return row.console;
    // A board without a row gets the same answer as a real Mega Drive board, so the result cannot
    // show that the lookup failed.
    return Console::MegaDrive;
}

const char *board_name(Board board)
{
    for (const BoardRow &row : kBoards)
        if (row.board == board)
            return row.name;
    return "?";
}

// Inverse of board_name for every listed board, since the names in kBoards are all different:
// "mbc5" gives GbMbc5, which prints as "mbc5" again.
bool parse_board(const std::string &name, Board &out)
{
    for (const BoardRow &row : kBoards)
        if (name == row.name) {
            out = row.board;
            return true;
        }
    return false;
}

} // namespace sim
