#include "Threshold/Logic.hpp"

#include <limits>

#include "Threshold/Keys.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"
#include "kovbase/Variant.hpp"
#include "kovhelpers/TimeUnits.hpp"

namespace threshold {

const std::string Logic::TYPE = LOGIC_TYPE;
const std::string Logic::VERSION = LOGIC_VERSION;

namespace {

using kovhelpers::MS_PER_TENTH;

// Tenths of a second still to wait, rounded up: 0 only when nothing is left.
long long tenthsLeft(long long remainingMs) noexcept
{
    if (remainingMs <= 0) {
        return 0;
    }
    return remainingMs / MS_PER_TENTH + (remainingMs % MS_PER_TENTH != 0 ? 1 : 0);
}

kovbase::Variant asVariant(long long number) { return kovbase::Variant(number); }

} // namespace

Logic::Logic(const kovbase::kovlogic::LogicConfig::ConfigSection& globalSection,
             const kovbase::kovlogic::LogicConfig::InstanceDefinition& instanceDefinition,
             kovbase::IKovManager& hostManager, const kovbase::kovlogic::LogicConfig::HeaderInfo& headerInfo)
    : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo),
      inputValue(getInstanceVariable(keys::INPUT_VALUE)),
      outputValue(getInstanceVariable(keys::OUTPUT_VALUE)),
      settingOnThreshold(getInstanceVariable(keys::SETTING_ON_THRESHOLD)),
      settingOffThreshold(getInstanceVariable(keys::SETTING_OFF_THRESHOLD)),
      settingMinOnTime(getInstanceVariable(keys::SETTING_MIN_ON_TIME)),
      settingMinOffTime(getInstanceVariable(keys::SETTING_MIN_OFF_TIME)),
      settingMode(getInstanceVariable(keys::SETTING_MODE)),
      settingManualValue(getInstanceVariable(keys::SETTING_MANUAL_VALUE)),
      counterDemand(getInstanceVariable(keys::COUNTER_DEMAND)),
      counterHoldTime(getInstanceVariable(keys::COUNTER_HOLD_TIME)),
      counterSwitchCount(getInstanceVariable(keys::COUNTER_SWITCH_COUNT)),
      on(false),
      demand(false),
      held(0)
{
    // A configuration that cannot work fails at once, not at its first cycle.
    held.updatePeriod(readSettings().minOffMs);
}

Logic::~Logic() = default;

Logic::Settings Logic::readSettings() const
{
    Settings settings{};
    settings.onThreshold = settingOnThreshold.getAsDigit();
    settings.offThreshold = settingOffThreshold.getAsDigit();
    if (settings.offThreshold >= settings.onThreshold) {
        KOV_RAISE(kovbase::LogicException, "Logic " << header.name << "." << instance.name << ": "
                                                    << keys::SETTING_OFF_THRESHOLD << " " << settings.offThreshold
                                                    << " is not below " << keys::SETTING_ON_THRESHOLD << " "
                                                    << settings.onThreshold);
    }

    const long long minOn = settingMinOnTime.getAsDigit();
    const long long minOff = settingMinOffTime.getAsDigit();
    for (const auto& [key, tenths] : {std::make_pair(keys::SETTING_MIN_ON_TIME, minOn),
                                      std::make_pair(keys::SETTING_MIN_OFF_TIME, minOff)}) {
        if (tenths < 0) {
            KOV_RAISE(kovbase::LogicException,
                      "Logic " << header.name << "." << instance.name << ": " << key << " " << tenths << " is negative");
        }
    }
    // Tenths of a second to milliseconds, saturated: no setting overflows.
    settings.minOnMs = kovhelpers::millisecondsOfTenths(minOn);
    settings.minOffMs = kovhelpers::millisecondsOfTenths(minOff);

    const long long mode = settingMode.getAsDigit();
    if (mode != 0 && mode != 1) {
        KOV_RAISE(kovbase::LogicException,
                  "Logic " << header.name << "." << instance.name << ": not known Auto/Manual mode: " << mode);
    }
    settings.manual = mode == 1;

    const long long manualValue = settingManualValue.getAsDigit();
    if (manualValue != 0 && manualValue != 1) {
        KOV_RAISE(kovbase::LogicException, "Logic " << header.name << "." << instance.name << ": "
                                                    << keys::SETTING_MANUAL_VALUE << " " << manualValue
                                                    << " is neither 0 (off) nor 1 (on)");
    }
    settings.manualOn = manualValue == 1;
    return settings;
}

void Logic::onLogicCall(bool /*firstCall*/)
{
    const Settings settings = readSettings();
    const long long input = inputValue.getAsDigit();

    // The demand: the manual value, or the thresholds with the band between
    // them keeping the last decision.
    bool nextDemand = demand;
    if (settings.manual) {
        nextDemand = settings.manualOn;
    } else if (input >= settings.onThreshold) {
        nextDemand = true;
    } else if (input <= settings.offThreshold) {
        nextDemand = false;
    }

    // The minimum time of the present state, as set now, measured from the
    // last switch: the output may change once it is over.
    held.updatePeriod(on ? settings.minOnMs : settings.minOffMs);
    const bool switching = nextDemand != on && held.getRemainingTime() <= 0;
    const bool nextOn = switching ? nextDemand : on;
    const long long remaining =
        switching ? (nextOn ? settings.minOnMs : settings.minOffMs) : held.getRemainingTime();

    // Everything is read first and written before the logic's own state moves
    // on: a read or write that throws leaves the switch as it was, and the next
    // cycle decides again.
    const long long switchCount = counterSwitchCount.getAsDigit();
    outputValue.set(asVariant(nextOn ? 1 : 0));
    counterDemand.set(asVariant(nextDemand ? 1 : 0));
    counterHoldTime.set(asVariant(tenthsLeft(remaining)));
    if (switching) {
        // The count stops at the largest number rather than overflow.
        counterSwitchCount.set(
            asVariant(switchCount == std::numeric_limits<long long>::max() ? switchCount : switchCount + 1));
    }

    demand = nextDemand;
    if (switching) {
        on = nextOn;
        held.reset();
        held.updatePeriod(on ? settings.minOnMs : settings.minOffMs);
    }
}

} // namespace threshold
