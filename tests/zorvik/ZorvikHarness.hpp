#pragma once

// A Zorvik logic on the reference host, linked statically: the configuration
// with the ten variables (all T_LONGLONG unless a test says otherwise), the
// manager (journalling the library's calls into the host) and the logic. Tests
// set the logic's own variables directly and run cycles through callLogic, as
// the host does.

#include <map>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Logic.hpp"
#include "ZorvikConfig.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/Manager.hpp"

namespace zorviktest {

class ZorvikHarness {
public:
    explicit ZorvikHarness(const LogicConfig::Settings& settings, const InitialValues& initial = {},
                           const TypeNames& types = {})
        : config(makeZorvikConfig(settings, initial, types)),
          logic(boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header))
    {
    }

    kovhost::HostVariable& variable(const std::string& key) { return manager.registry().at("tank1." + key); }

    void set(const std::string& key, long long number)
    {
        variable(key).assign(kovbase::Variant(number), kovbase::VVS_REMOTE_SRV);
    }
    long long get(const std::string& key) { return variable(key).getAsDigit(); }

    void cycle() { logic->callLogic(); }

    LogicConfig config;
    kovhost::Journal journal;
    kovhost::Manager manager{&journal};
    boost::shared_ptr<zorvik::Logic> logic;
};

} // namespace zorviktest
