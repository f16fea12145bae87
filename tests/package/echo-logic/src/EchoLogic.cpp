/*
 * Copies the input variable to the output on each logic call, and fails the call when the input
 * exceeds an optional limit read once at construction.
 */
#include "EchoLogic.hpp"

#include <boost/lexical_cast.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace echo {

const std::string Logic::TYPE = "Echo";
const std::string Logic::VERSION = "1.0.0";

Logic::Logic(const ConfigSection& globalSection, const InstanceDefinition& instanceDefinition,
             kovbase::IKovManager& hostManager, const HeaderInfo& headerInfo)
    : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo),
      input(getInstanceVariable("input.value")), output(getInstanceVariable("output.value")), limited(false),
      limit(0)
{
    const auto setting = instanceDefinition.section.settings.find("limit");
    if (setting != instanceDefinition.section.settings.end()) {
        limited = true;
        // The cast takes the whole text or throws, so "10x" fails the construction instead of
        // giving 10.
        limit = boost::lexical_cast<long long>(setting->second);
    }
}

void Logic::onLogicCall(bool)
{
    const long long value = input.getAsDigit();
    // An input equal to the limit passes. Above it, the throw comes before output.set, so that
    // call leaves the output unwritten.
    if (limited && value > limit) {
        KOV_RAISE(kovbase::ArgumentException, "Echo input above its limit: " << value);
    }
    output.set(kovbase::Variant(value));
}

} // namespace echo
