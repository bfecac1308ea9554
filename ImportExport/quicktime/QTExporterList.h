// QTExporterList: the names of the media engine's graphics exporters, in the engine's order, for the
// automation collection of exporters. Empty when QuickTime is not available. One thread.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> QTExporterList();
