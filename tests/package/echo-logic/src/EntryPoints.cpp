/*
 * Exports two functions under C names: one writes the framework's version through three pointers,
 * the other returns a new factory that makes echo::Logic objects through EchoCreator.
 */
#include "kovbase/kovlogic/EntryPoints.hpp"

#include <boost/make_shared.hpp>

#include "EchoLogic.hpp"
#include "kovbase/Version.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"

namespace {

struct EchoCreator {
    boost::shared_ptr<kovbase::kovlogic::IControlLogic>
    operator()(const kovbase::kovlogic::LogicConfig::ConfigSection& section,
               const kovbase::kovlogic::LogicConfig::InstanceDefinition& instance,
               const kovbase::kovlogic::LogicConfig::HeaderInfo& header, kovbase::IKovManager& manager) const
    {
        // The logic's constructor takes the manager before the header, the reverse of this
        // operator's parameters.
        return boost::make_shared<echo::Logic>(section, instance, manager, header);
    }
};

} // namespace

extern "C" {

KOVBASE_EXPORT void getKovbaseVersion(int* major, int* minor, int* patch)
{
    *major = KOVBASE_VERSION_MAJOR;
    *minor = KOVBASE_VERSION_MINOR;
    *patch = KOVBASE_VERSION_PATCH;
}

KOVBASE_EXPORT boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory()
{
    // The type and version come from the logic's own constants, so the factory and the logic
    // cannot disagree about them.
    return boost::make_shared<kovbase::kovlogic::LogicFactory>(echo::Logic::TYPE, echo::Logic::VERSION,
                                                              kovbase::kovlogic::LogicCreator(EchoCreator()));
}

} // extern "C"
