#include "kovsim/ZorvikKeys.hpp"

#include "Zorvik/Logic.hpp"

namespace kovsim {

const std::vector<std::string>& zorvikKeys()
{
    static const std::vector<std::string> KEYS = {
        "input.value",          "output.value",         "setting.mode",          "setting.manual.mode",
        "setting.manual.value", "setting.flutter.mode", "setting.flutter.time",  "counter.flutter.value",
        "counter.flutter.time", "counter.intermediate.value",
    };
    return KEYS;
}

const std::string& zorvikType()
{
    return zorvik::Logic::TYPE;
}

} // namespace kovsim
