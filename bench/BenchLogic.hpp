#pragma once

// Zorvik logics on the reference host for the benchmarks.

#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Logic.hpp"
#include "TankFixture.hpp"
#include "ZorvikConfig.hpp"
#include "kovhost/Manager.hpp"

namespace kovbench {

using kovbase::kovlogic::LogicConfig;

// A mapping table of `entries` ranges: [10i..10i+4] maps to i, for i from 0.
// The numbers between the ranges are covered by none.
inline LogicConfig::Settings rangeTable(long long entries)
{
    LogicConfig::Settings settings;
    for (long long i = 0; i < entries; ++i) {
        settings["[" + std::to_string(10 * i) + ".." + std::to_string(10 * i + 4) + "]"] = std::to_string(i);
    }
    return settings;
}

// The tank of the plug-in tests: its host variables and its configuration.
using zorviktest::addTankVariables;
inline LogicConfig tankConfig() { return zorviktest::tankConfig("10"); }

// The logic of the configuration's first instance, made as the factory makes
// it, linked into this program. `config` and `manager` must outlive it.
inline boost::shared_ptr<zorvik::Logic> makeLogic(const LogicConfig& config, kovhost::Manager& manager)
{
    return boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header);
}

} // namespace kovbench
