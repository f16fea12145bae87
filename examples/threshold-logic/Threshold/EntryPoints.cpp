// The functions a host looks up in libThreshold.so: the framework version the
// library is built against (and carries), a new factory of Threshold logics,
// whose creator makes one threshold::Logic per instance definition, and what
// the library says of its logic for tools such as kovsim: its type and
// version, the keys it looks up and the alerts it raises (none).
#include "kovbase/kovlogic/LogicDefinition.hpp"
#include "kovbase/kovlogic/LogicDescription.hpp"

#include "Threshold/Keys.hpp"
#include "Threshold/Logic.hpp"

KOV_DEFINE_LOGIC_ENTRY_POINTS(threshold::Logic);

namespace {

using kovbase::kovlogic::LogicKeyDescription;
namespace keys = threshold::keys;

// Every key is looked up in the instance's section with getInstanceVariable,
// which throws when nothing is bound: none is global, none optional.
constexpr LogicKeyDescription KEYS[] = {
    {keys::INPUT_VALUE, "the measured value (read as an integer)", 0},
    {keys::OUTPUT_VALUE, "the switch: 1 on, 0 off", 0},
    {keys::SETTING_ON_THRESHOLD, "switch on when the input reaches this value", 0},
    {keys::SETTING_OFF_THRESHOLD, "switch off when the input falls to this value; below the on threshold", 0},
    {keys::SETTING_MIN_ON_TIME, "minimum time on once switched on, in tenths of a second", 0},
    {keys::SETTING_MIN_OFF_TIME, "minimum time off once switched off (and from the start), in tenths of a second", 0},
    {keys::SETTING_MODE, "0 automatic (the thresholds decide), 1 manual (setting.manual.value decides)", 0},
    {keys::SETTING_MANUAL_VALUE, "the demand in manual mode: 0 off, 1 on", 0},
    {keys::COUNTER_DEMAND, "the demand before the minimum times", 0},
    {keys::COUNTER_HOLD_TIME, "tenths of a second, rounded up, until the output may change", 0},
    {keys::COUNTER_SWITCH_COUNT, "number of output changes", 0},
};
static_assert(sizeof KEYS / sizeof KEYS[0] == sizeof threshold::ALL_KEYS / sizeof threshold::ALL_KEYS[0],
              "every key of Threshold/Keys.hpp is described");

constexpr kovbase::kovlogic::LogicDescription DESCRIPTION = kovbase::kovlogic::describeLogic(
    threshold::LOGIC_TYPE, threshold::LOGIC_VERSION, KEYS, kovbase::kovlogic::NO_ALERTS);

} // namespace

KOV_DEFINE_LOGIC_DESCRIPTION(DESCRIPTION);
