#pragma once

#include <string>

#include "kovbase/kovlogic/ControlLogicBase.hpp"

namespace echo {

// Output = input, every cycle. Variables (instance section): "input.value" and
// "output.value", of any integer type. Setting "limit" (optional): an input
// above it fails the cycle with kovbase::ArgumentException.
class Logic : public kovbase::kovlogic::ControlLogicBase {
public:
    static const std::string TYPE;
    static const std::string VERSION;

    Logic(const ConfigSection& globalSection, const InstanceDefinition& instanceDefinition,
          kovbase::IKovManager& hostManager, const HeaderInfo& headerInfo);

protected:
    void onLogicCall(bool first) override;

private:
    kovbase::Variable& input;
    kovbase::Variable& output;
    bool limited;
    long long limit;
};

} // namespace echo
