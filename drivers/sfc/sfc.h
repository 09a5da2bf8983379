// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Super Famicom / SNES: the two workers.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "mappers.h"

class sfcThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit sfcThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleSfc, parent) {}
};

class sfcThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit sfcThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleSfc, parent) {}
};
