#pragma once

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"

namespace kovsim {

// How the sections of a configuration meet the host's variables, where a run
// would otherwise differ quietly from what the configuration means. Each
// fault is reported at its place, with what will happen and how to fix it.
//
// For every logic:
// - error: a host variable that two bindings write (the later copy of a cycle
//   overwrites the earlier one).
// For a Zorvik configuration also:
// - error: an input on a variable the logic writes (an output or a counter):
//   the host's value would be copied over it before every cycle, and a trace
//   column of that host variable would drive it instead of being checked;
// - warning: an input whose definition's default differs from the host
//   variable's start value, for the variables the logic reads when the
//   instance is made (before the first cycle copies the host's value in);
// - warning: a mapping table in the global section, which the logic ignores;
// - warning: a mode or manual mode whose start value is neither 0 nor 1, so
//   that every cycle fails until it is changed.
void checkWiring(const ConfigFile& config, Diagnostics& diagnostics);

} // namespace kovsim
