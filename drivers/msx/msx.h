#pragma once
// MSX / MSX2: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"
#include "mappers.h"

class msxThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit msxThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleMsx, parent) {}
};

class msxThreadDump : public MappedDumpThread {
    Q_OBJECT
public:
    explicit msxThreadDump(QObject *parent = nullptr) : MappedDumpThread(kConsoleMsx, parent) {}
};

// The chunk at image offset a, for the settings' ROM size and mapper type (a known one: the
// dump refuses the others before its first chunk).
ChunkPlan msx_plan(const DumpSettings &settings, std::uint32_t a);
