// The two functions a host looks up in libThreshold.so: the framework version
// the library is built against (and carries), and a new factory of Threshold
// logics, whose creator makes one threshold::Logic per instance definition.
#include "kovbase/kovlogic/LogicDefinition.hpp"

#include "Threshold/Logic.hpp"

KOV_DEFINE_LOGIC_ENTRY_POINTS(threshold::Logic);
