#include "kovbase/kovlogic/LogicFactory.hpp"

#include <utility>

namespace kovbase {
namespace kovlogic {

namespace {

// The version without its last dot-separated component, or nothing when the
// version has no dot at all.
boost::optional<std::string> versionPrefix(const std::string& version)
{
    const std::string::size_type lastDot = version.rfind('.');
    if (lastDot == std::string::npos) {
        return boost::none;
    }
    return version.substr(0, lastDot);
}

} // namespace

LogicFactory::LogicFactory(const std::string& type_, const std::string& version_, const LogicCreator& creator_,
                           bool requiresQualifier_)
    : type(type_), version(version_), creator(creator_), requiresQualifier(requiresQualifier_)
{
}

LogicFactory::~LogicFactory() = default;

bool LogicFactory::isSupported(const LogicConfig& config) const
{
    const LogicConfig::HeaderInfo& header = config.header;

    const boost::optional<std::string> ownPrefix = versionPrefix(version);
    if (!ownPrefix) {
        return false;
    }
    const boost::optional<std::string> headerPrefix = versionPrefix(header.version);
    if (!headerPrefix || *ownPrefix != *headerPrefix) {
        return false;
    }
    if (header.type != type) {
        return false;
    }
    if (requiresQualifier) {
        return header.qualifier && !header.qualifier->empty();
    }
    return !header.qualifier;
}

std::vector<boost::shared_ptr<IControlLogic>> LogicFactory::createLogicInstances(const LogicConfig& config,
                                                                                 IKovManager& manager) const
{
    // When a creator throws, unwinding destroys `logics` and with it every
    // logic made so far: the host gets all the logics or none.
    std::vector<boost::shared_ptr<IControlLogic>> logics;
    logics.reserve(config.instances.size());
    for (const LogicConfig::InstanceDefinition& instance : config.instances) {
        logics.push_back(createLogic(config.section, instance, manager, config.header));
    }
    return logics;
}

std::string LogicFactory::getVersion() const
{
    return version;
}

boost::shared_ptr<IControlLogic> LogicFactory::createLogic(const LogicConfig::ConfigSection& section,
                                                           const LogicConfig::InstanceDefinition& instance,
                                                           IKovManager& manager,
                                                           const LogicConfig::HeaderInfo& header) const
{
    // An empty creator throws boost::bad_function_call itself.
    return creator(section, instance, header, manager);
}

} // namespace kovlogic
} // namespace kovbase
