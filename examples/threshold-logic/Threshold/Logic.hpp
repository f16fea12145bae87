#pragma once

#include <string>

#include "kovbase/IKovManager.hpp"
#include "kovbase/Variable.hpp"
#include "kovbase/kovlogic/ControlLogicBase.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhelpers/SimpleClock.hpp"

namespace threshold {

// A threshold switch with hysteresis and minimum on and off times, the kind
// that runs a pump, a fan or a compressor from a measured value.
//
// Each cycle it reads its settings and its input and decides the demand: in
// automatic mode on once the input reaches the on threshold, off once it falls
// to the off threshold, unchanged in between (the hysteresis band); in manual
// mode the manual value. The output follows the demand, but only once it has
// kept its present state for the minimum time of that state (on or off); the
// switch starts off, and its minimum off time counts from construction. The
// minimum times apply in manual mode too: they protect the equipment.
//
// Settings are variables of the instance (see Threshold/Keys.hpp), so the host
// may change them at any cycle; they are checked at construction and at every
// cycle. A cycle with a faulty setting throws kovbase::LogicException and
// writes nothing.
class Logic : public kovbase::kovlogic::ControlLogicBase {
public:
    static const std::string TYPE;    // "Threshold"
    static const std::string VERSION; // "1.0.0.0"

    // The settings of one cycle, checked.
    struct Settings {
        long long onThreshold;
        long long offThreshold;
        long long minOnMs;
        long long minOffMs;
        bool manual;
        bool manualOn;
    };

    // Binds the logic's variables, fetches its eleven variables by key and
    // checks the settings. Throws kovbase::VariableNotFoundException for the
    // first missing key and kovbase::LogicException for a faulty setting.
    Logic(const kovbase::kovlogic::LogicConfig::ConfigSection& globalSection,
          const kovbase::kovlogic::LogicConfig::InstanceDefinition& instanceDefinition,
          kovbase::IKovManager& hostManager, const kovbase::kovlogic::LogicConfig::HeaderInfo& headerInfo);
    ~Logic() override;

    // The present state of the switch.
    bool isOn() const noexcept { return on; }

protected:
    void onLogicCall(bool firstCall) override;

private:
    // Reads and checks the settings; kovbase::LogicException for the first faulty one.
    Settings readSettings() const;

    kovbase::Variable& inputValue;
    kovbase::Variable& outputValue;
    kovbase::Variable& settingOnThreshold;
    kovbase::Variable& settingOffThreshold;
    kovbase::Variable& settingMinOnTime;
    kovbase::Variable& settingMinOffTime;
    kovbase::Variable& settingMode;
    kovbase::Variable& settingManualValue;
    kovbase::Variable& counterDemand;
    kovbase::Variable& counterHoldTime;
    kovbase::Variable& counterSwitchCount;
    bool on;     // the output
    bool demand; // what the output becomes once the minimum time of its state is over
    // Time in the present state, against the minimum time of that state.
    kovhelpers::SimpleClock held;
};

} // namespace threshold
