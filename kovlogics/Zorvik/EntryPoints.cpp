// The two functions a host looks up in libZorvik.so: the framework version the
// library is built against, and a new factory of Zorvik logics, whose creator
// makes one zorvik::Logic per instance definition.
#include "kovbase/kovlogic/LogicDefinition.hpp"

#include "Zorvik/Logic.hpp"

KOV_DEFINE_LOGIC_ENTRY_POINTS(zorvik::Logic);
