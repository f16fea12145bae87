#pragma once

#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"

namespace kovbase {

class IKovManager;

namespace kovlogic {

// Makes one logic for an instance. Note the order of the last two parameters:
// header before manager, the reverse of the logic constructors'.
using LogicCreator = boost::function<boost::shared_ptr<IControlLogic>(
    const LogicConfig::ConfigSection& section, const LogicConfig::InstanceDefinition& instance,
    const LogicConfig::HeaderInfo& header, IKovManager& manager)>;

// The factory of one logic type and version. It knows no concrete logic: the
// creator makes them. Immutable after construction; keeps no reference to the
// configurations it reads or the logics it makes.
class LogicFactory : public ILogicFactory, public boost::noncopyable {
public:
    // `creator` may be empty; creating a logic then throws boost::bad_function_call.
    // With `requiresQualifier` the factory serves only configurations with a
    // non-empty qualifier, else only those without one.
    LogicFactory(const std::string& type, const std::string& version, const LogicCreator& creator,
                 bool requiresQualifier = false);
    ~LogicFactory() override;

    // True when the header's type equals the factory's, its version equals the
    // factory's up to the last '.' (both must have one), and the qualifier
    // matches `requiresQualifier`. Every mismatch is just false.
    bool isSupported(const LogicConfig& config) const override;

    // One createLogic call per instance definition, in order, each with the
    // global section and the header. Does not call isSupported.
    std::vector<boost::shared_ptr<IControlLogic>> createLogicInstances(const LogicConfig& config,
                                                                       IKovManager& manager) const override;

    std::string getVersion() const override;

    // The creator's logic for one instance. Throws boost::bad_function_call
    // ("call to empty boost::function") when the creator is empty.
    boost::shared_ptr<IControlLogic> createLogic(const LogicConfig::ConfigSection& section,
                                                 const LogicConfig::InstanceDefinition& instance,
                                                 IKovManager& manager, const LogicConfig::HeaderInfo& header) const;

private:
    std::string type;
    std::string version;
    LogicCreator creator;
    bool requiresQualifier;
};

} // namespace kovlogic
} // namespace kovbase
