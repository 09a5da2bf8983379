#pragma once
// Mega Drive / Genesis: the two workers and the driver's pure parts.

#include "drivers/consoles.h"
#include "drivers/worker.h"

class mdThreadInfo : public InfoThread {
    Q_OBJECT
public:
    explicit mdThreadInfo(QObject *parent = nullptr) : InfoThread(kConsoleMd, parent) {}
};

class mdThreadDump : public DumpThread {
    Q_OBJECT
public:
    explicit mdThreadDump(QObject *parent = nullptr) : DumpThread(kConsoleMd, parent) {}
};

// The chunk at image offset a: 128 KiB read straight from the linear window.
ChunkPlan md_plan(const DumpSettings &settings, std::uint32_t a);
