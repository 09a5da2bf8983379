// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's data folder of a test program (freshdata.cpp): one of its own, never ~/.local/share.

// Points the program at a new, empty data folder for what follows: no dump is on record there,
// so that a test that pins what Info or a dump says finds no earlier dump of its cartridge.
void fresh_data_home();
