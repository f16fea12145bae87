#pragma once

#include <nlohmann/json.hpp>

#include "kovsim/Comparison.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/MappingTable.hpp"

namespace kovsim {

// The pieces of kovsim's JSON output (--format=json), documented in
// tools/kovsim/README.md. Members keep the documented order. The format's
// version grows when a member changes its meaning or goes; new members may be
// added within a version.
using OrderedJson = nlohmann::ordered_json;

constexpr int JSON_FORMAT_VERSION = 1;

// The head every document starts with: {"kovsim": COMMAND, "formatVersion": 1}.
OrderedJson jsonDocumentHead(const std::string& command);

// The diagnostics in the order of their places, each
// {"severity", "file", "line", "column", "field", "message", "exception"}.
OrderedJson diagnosticsJson(const Diagnostics& diagnostics);

// {"instance", "segments": [{"key", "lower", "upper", "value"}, ...]}: the
// segments the table maps, in ascending order.
OrderedJson mappingTableJson(const MappingTable& table);

// {"instance", "cycles", "failed", "rows": [...]}: the cycles a table shows
// (all of them with `allRows`), each {"timeMs", a member per traced column by
// its name ("input", "filtered", "remaining", "intermediate", "output" for
// Zorvik), "error"}.
OrderedJson traceJson(const InstanceTrace& trace, bool allRows);

// The comparison's members of a compare document, added to `document`:
// "instances" (each {"instance", "cycles", "differing", "firstMs", "lastMs",
// "columns", "differingColumns", "rows"}, a row per differing cycle
// {"timeMs", "old": {COLUMN..., "error"}, "new": {...}}), "onlyOld",
// "onlyNew", and over all instances "differing", "firstMs", "lastMs".
void comparisonJson(const Comparison& comparison, OrderedJson& document);

} // namespace kovsim
