// QTExporter: writes the bitmap through a graphics exporter of the media engine (the save operation's
// writer for the formats it has no writer of its own for: Targa, SGI, BMP, JPEG 2000 ...). The exporter is
// found by the type (MIME list, description, then default extension), else by the path's extension. With
// memory output (QTMemoryOP, default 1), or without a path, the engine writes into a block the module keeps
// (GetData, valid while the module lives) and the module writes a file from it; without, the engine writes
// the file itself. Either way a file replaces its target whole or not at all. A 32-bit bitmap written
// without "alpha" is asked for at depth 24.
//
// Errors as QTComponent (an exporter that is not found: -2003). Life as Exporter; one thread.
#pragma once

#include "ImportExport/Exporter.h"
#include "ImportExport/quicktime/QTComponent.h"

class QTExporter final : public QTComponent, public Exporter {
public:
    QTExporter();
    ~QTExporter() override;

    // 0 when written, else 1 with the codes set.
    int32_t Write() override;

private:
    // The options, each ignored where the exporter does not serve it; false at another error.
    bool SetOptions(qt::Instance inExporter);
    bool Took(qt::ComponentResult inResult, bool inOptional);

    const bool mMemoryOutput;
    qt::Handle mDataHand = nullptr;
};
