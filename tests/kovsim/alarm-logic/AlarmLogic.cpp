// libAlarm.so: a logic built for kovsim's tests of alerts, loaded with
// --plugin. Keys: "input.value" (read), "setting.limit" (read at every
// cycle). Alerts, each used only where the configuration has it: the
// instance's "high" is scheduled at every cycle while the input is at or
// above the limit and cancelled at every other; the global "any" is
// scheduled or cancelled the same way by every instance, so that with two
// instances on either side of their limits the later one undoes within the
// cycle what the earlier one did.
#include <string>

#include "kovbase/kovlogic/ControlLogicBase.hpp"
#include "kovbase/kovlogic/LogicDefinition.hpp"
#include "kovbase/kovlogic/LogicDescription.hpp"

namespace alarmlogic {

class Logic : public kovbase::kovlogic::ControlLogicBase {
public:
    static inline const std::string TYPE = "Alarm";
    static inline const std::string VERSION = "1.0.0.0";

    Logic(const ConfigSection& globalSection, const InstanceDefinition& instanceDefinition,
          kovbase::IKovManager& hostManager, const HeaderInfo& headerInfo)
        : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo),
          input(getInstanceVariable("input.value")),
          limit(getInstanceVariable("setting.limit")),
          high(getInstanceAlerts().count("high") > 0),
          any(getGlobalAlerts().count("any") > 0)
    {
    }

protected:
    void onLogicCall(bool /*firstCall*/) override
    {
        const bool reached = input.getAsDigit() >= limit.getAsDigit();
        if (high) {
            if (reached) {
                scheduleInstanceAlert("high");
            } else {
                cancelInstanceAlert("high");
            }
        }
        if (any) {
            if (reached) {
                scheduleGlobalAlert("any");
            } else {
                cancelGlobalAlert("any");
            }
        }
    }

private:
    kovbase::Variable& input;
    kovbase::Variable& limit;
    const bool high;
    const bool any;
};

} // namespace alarmlogic

namespace alarmlogic {
namespace {

constexpr kovbase::kovlogic::LogicKeyDescription KEYS[] = {
    {"input.value", "the level watched", 0},
    {"setting.limit", "the level at and above which the alerts are raised", 0},
};
constexpr kovbase::kovlogic::LogicAlertDescription ALERTS[] = {
    {"high", "the instance's level at or above its limit", 0},
    {"any", "any instance's level at or above its limit", kovbase::kovlogic::LOGIC_ALERT_GLOBAL},
};
constexpr kovbase::kovlogic::LogicDescription DESCRIPTION =
    kovbase::kovlogic::describeLogic("Alarm", "1.0.0.0", KEYS, ALERTS);

} // namespace
} // namespace alarmlogic

KOV_DEFINE_LOGIC_ENTRY_POINTS(alarmlogic::Logic);
KOV_DEFINE_LOGIC_DESCRIPTION(alarmlogic::DESCRIPTION);
