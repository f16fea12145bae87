#pragma once

// A small logic linked into the kov::testing tests, which uses what a harness
// must show: it copies its input, times its first cycle, raises an alert and
// writes the log. Keys: "input.value" (read), "output.value" (input x gain),
// "setting.limit" (read at every cycle; also kept as read by the constructor),
// "counter.elapsed" (optional: milliseconds since construction), key/value
// setting "gain" (default 1). Alerts: the instance's "high" while the input is
// above the limit, the global "started" at the first cycle. A negative input
// fails the cycle.

#include <exception>
#include <string>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/ControlLogicBase.hpp"
#include "kovhelpers/SimpleClock.hpp"

namespace relay {

class Logic : public kovbase::kovlogic::ControlLogicBase {
public:
    static inline const std::string TYPE = "Relay";
    static inline const std::string VERSION = "1.2.0.0";

    Logic(const ConfigSection& globalSection, const InstanceDefinition& instanceDefinition,
          kovbase::IKovManager& hostManager, const HeaderInfo& headerInfo)
        : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo),
          input(getInstanceVariable("input.value")),
          output(getInstanceVariable("output.value")),
          limit(getInstanceVariable("setting.limit")),
          elapsed(getInstanceVariablePtr("counter.elapsed")),
          limitAtConstruction(limit.getAsDigit()),
          gain(1),
          sinceConstruction(0)
    {
        const auto found = instance.section.settings.find("gain");
        if (found != instance.section.settings.end()) {
            try {
                gain = std::stoll(found->second);
            } catch (const std::exception&) {
                KOV_RAISE(kovbase::LogicException, "gain " << found->second << " is not a number");
            }
        }
    }

    // setting.limit as the constructor read it.
    long long initialLimit() const { return limitAtConstruction; }

protected:
    void onLogicCall(bool firstCall) override
    {
        const long long value = input.getAsDigit();
        if (value < 0) {
            KOV_RAISE(kovbase::LogicException, "Logic " << header.name << "." << instance.name << ": negative input "
                                                        << value);
        }
        output.set(kovbase::Variant(value * gain));
        if (elapsed != nullptr) {
            elapsed->set(kovbase::Variant(-sinceConstruction.getRemainingTime()));
        }
        if (value > limit.getAsDigit()) {
            scheduleInstanceAlert("high");
            log(kovbase::LL_WARNING, "input " + std::to_string(value) + " above the limit");
        } else {
            cancelInstanceAlert("high");
        }
        if (firstCall) {
            scheduleGlobalAlert("started");
        }
    }

private:
    kovbase::Variable& input;
    kovbase::Variable& output;
    kovbase::Variable& limit;
    kovbase::Variable* elapsed;
    long long limitAtConstruction;
    long long gain;
    kovhelpers::SimpleClock sinceConstruction;
};

} // namespace relay
