#pragma once

// The tank of a controller, as the plug-in tests and the benchmarks run it: a
// level sensor (T_INT) feeding Zorvik instance "tank1" and an alarm level
// (T_UINT) receiving its output. The table maps levels from 80 up to 2, 60 to
// 79 to 1 and every other level to 0; the input is debounced for the given
// flutter time (tenths of a second).

#include <string>

#include <boost/none.hpp>

#include "Zorvik/Keys.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovhost/Manager.hpp"

namespace zorviktest {

// The host variables the tank is wired to: "sensor.level" and "alarm.level", both 0.
inline void addTankVariables(kovhost::Manager& manager)
{
    manager.registry().add(kovbase::makeVariableInfo("sensor.level", "T_INT", true, true, true, true,
                                                     std::string("0"), boost::none, boost::none, "", false, 0));
    manager.registry().add(kovbase::makeVariableInfo("alarm.level", "T_UINT", true, true, true, true,
                                                     std::string("0"), boost::none, boost::none, "", false, 0));
}

// The configuration with the one instance "tank1".
inline LogicConfig tankConfig(const std::string& flutterTime = "10")
{
    LogicConfig config = makeZorvikHeaderOnly();
    auto tank = makeZorvikInstance("tank1", {{"default", "0"}, {"[80..]", "2"}, {"[60..79]", "1"}},
                                   {{zorvik::keys::SETTING_FLUTTER_TIME, flutterTime}});
    tank.section.variables.at(zorvik::keys::INPUT_VALUE).input = std::string("sensor.level");
    tank.section.variables.at(zorvik::keys::OUTPUT_VALUE).output = std::string("alarm.level");
    config.instances.push_back(tank);
    return config;
}

} // namespace zorviktest
