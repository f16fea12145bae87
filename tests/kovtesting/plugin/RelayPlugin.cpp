// libRelay.so: the Relay logic of the kov::testing tests as a plug-in.
#include "kovbase/kovlogic/LogicDefinition.hpp"

#include "RelayLogic.hpp"

KOV_DEFINE_LOGIC_ENTRY_POINTS(relay::Logic);
