#pragma once

#include <string>
#include <vector>

namespace kovsim {

// The ten variable keys a Zorvik instance fetches when it is made: its input
// and output, its five settings, its three counters (the order of the
// documentation). kovsim spells them here only, for its checks of a
// configuration and for the logics it makes to read mapping tables.
const std::vector<std::string>& zorvikKeys();

// The type name of the Zorvik logic; keys are checked only for configurations
// of this type.
const std::string& zorvikType();

} // namespace kovsim
