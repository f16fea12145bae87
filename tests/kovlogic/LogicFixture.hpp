/*
 * Builds a single control logic against a host manager inside the test process. The fixture owns
 * the journal, the manager and the configuration; a test fills the configuration, registers the
 * variables it needs and then asks for the logic. Manager and logic are given the same journal, so
 * what each records there ends up in one sequence that a test can check for order. The probe logic
 * adds no control behaviour of its own: it notes each cycle and then hands over to a hook set by
 * the test.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include "kovbase/Type.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/ControlLogicBase.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/Manager.hpp"

namespace kovtest {

using kovbase::kovlogic::ControlLogicBase;
using kovbase::kovlogic::LogicConfig;
using Definition = LogicConfig::VariableDefinition;
using Link = LogicConfig::VariableLink;
using Section = LogicConfig::ConfigSection;
using Instance = LogicConfig::InstanceDefinition;
using Header = LogicConfig::HeaderInfo;

// A readable, writable description of `name` with an optional default.
inline kovbase::VariableInfo describe(const std::string& name, kovbase::Type type = kovbase::T_INT,
                                      const kovbase::OptionalVariantValue& defaultValue = boost::none)
{
    return kovbase::VariableInfo(name, type, true, true, false, false, boost::none, boost::none, defaultValue, "",
                                 false, 0);
}

// A logic that exposes the framework's operations and records its cycles
// (also into the journal, as "logic:INSTANCE.onLogicCall(FIRST)").
class ProbeLogic : public ControlLogicBase {
public:
    // The journal is borrowed, so it must outlive the logic. With the default of null nothing is
    // journalled, but `calls` is still filled.
    ProbeLogic(const Section& globalSection, const Instance& instanceDefinition, kovbase::IKovManager& hostManager,
               const Header& headerInfo, kovhost::Journal* callJournal = nullptr)
        : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo), journal(callJournal)
    {
    }

    using ControlLogicBase::addTriplets;
    using ControlLogicBase::cancelAlert;
    using ControlLogicBase::cancelGlobalAlert;
    using ControlLogicBase::cancelInstanceAlert;
    using ControlLogicBase::findVariable;
    using ControlLogicBase::getGlobalVariable;
    using ControlLogicBase::getGlobalVariablePtr;
    using ControlLogicBase::getImportVariable;
    using ControlLogicBase::getInstanceVariable;
    using ControlLogicBase::getInstanceVariablePtr;
    using ControlLogicBase::getRemoteVariable;
    using ControlLogicBase::getVariable;
    using ControlLogicBase::log;
    using ControlLogicBase::scheduleAlert;
    using ControlLogicBase::scheduleGlobalAlert;
    using ControlLogicBase::scheduleInstanceAlert;
    using ControlLogicBase::readDigit;
    using ControlLogicBase::storeDigit;

    // The firstCall argument of every onLogicCall so far.
    std::vector<bool> calls;
    // Run inside onLogicCall, after it is recorded.
    std::function<void(ProbeLogic&)> onCall;

protected:
    void onLogicCall(bool first) override
    {
        // Recorded before the hook runs, so a hook that reads `calls` or throws finds the current
        // cycle already noted.
        calls.push_back(first);
        if (journal != nullptr) {
            journal->record("logic:" + instance.name + ".onLogicCall(" + (first ? "true" : "false") + ")");
        }
        // Calling an empty std::function throws std::bad_function_call, so a test that sets no
        // hook needs this check.
        if (onCall) {
            onCall(*this);
        }
    }

private:
    kovhost::Journal* journal;
};

// A reference host with a journal, and one configuration to fill.
class HostFixture : public ::testing::Test {
protected:
    HostFixture()
    {
        config.header.type = "Zorvik";
        config.header.name = "Logic1";
        config.header.version = "0.6.15.1457";
        instance.name = "Inst1";
    }

    // A logic on the global section and `instance`; the journal then holds the
    // calls of its construction only.
    std::unique_ptr<ProbeLogic> makeLogic()
    {
        // A second logic made in the same test also clears what the first one recorded.
        journal.clear();
        // The logic is built from what the section, the instance and the header hold at this
        // moment, so tests fill them first.
        return std::make_unique<ProbeLogic>(config.section, instance, manager, config.header, &journal);
    }

    kovhost::HostVariable& hostVariable(const std::string& name, kovbase::Type type = kovbase::T_INT,
                                        const kovbase::OptionalVariantValue& defaultValue = boost::none)
    {
        return manager.registry().add(describe(name, type, defaultValue));
    }

    kovhost::HostVariable& variable(const std::string& name) { return manager.registry().at(name); }

    // Declared before the manager, which takes its address: members are destroyed in reverse
    // order, so the journal is still there while the manager goes.
    kovhost::Journal journal;
    kovhost::Manager manager{&journal};
    LogicConfig config;
    Instance instance;
};

} // namespace kovtest
