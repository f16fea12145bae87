#include "kovbase/kovlogic/EntryPoints.hpp"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Logic.hpp"
#include "kovbase/Version.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"

namespace {

using kovbase::kovlogic::LogicConfig;

// The creator of the library's factory: one Zorvik logic per instance
// definition, object and reference count in one allocation.
struct ZorvikCreator {
    boost::shared_ptr<kovbase::kovlogic::IControlLogic> operator()(const LogicConfig::ConfigSection& section,
                                                                   const LogicConfig::InstanceDefinition& instance,
                                                                   const LogicConfig::HeaderInfo& header,
                                                                   kovbase::IKovManager& manager) const
    {
        return boost::make_shared<zorvik::Logic>(section, instance, manager, header);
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
    return boost::make_shared<kovbase::kovlogic::LogicFactory>(zorvik::Logic::TYPE, zorvik::Logic::VERSION,
                                                              kovbase::kovlogic::LogicCreator(ZorvikCreator()));
}

} // extern "C"
