// The two functions a host looks up in libThreshold.so.
#include "kovbase/kovlogic/EntryPoints.hpp"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Threshold/Logic.hpp"
#include "kovbase/Version.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"

namespace {

using kovbase::kovlogic::LogicConfig;

// The creator of the library's factory: one Threshold logic per instance
// definition. The factory passes the header before the manager; the logic's
// constructor takes them the other way round.
struct ThresholdCreator {
    boost::shared_ptr<kovbase::kovlogic::IControlLogic> operator()(const LogicConfig::ConfigSection& section,
                                                                   const LogicConfig::InstanceDefinition& instance,
                                                                   const LogicConfig::HeaderInfo& header,
                                                                   kovbase::IKovManager& manager) const
    {
        return boost::make_shared<threshold::Logic>(section, instance, manager, header);
    }
};

} // namespace

extern "C" {

// The version of the framework this library is built against (and carries).
KOVBASE_EXPORT void getKovbaseVersion(int* major, int* minor, int* patch)
{
    *major = KOVBASE_VERSION_MAJOR;
    *minor = KOVBASE_VERSION_MINOR;
    *patch = KOVBASE_VERSION_PATCH;
}

KOVBASE_EXPORT boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory()
{
    return boost::make_shared<kovbase::kovlogic::LogicFactory>(threshold::Logic::TYPE, threshold::Logic::VERSION,
                                                              kovbase::kovlogic::LogicCreator(ThresholdCreator()));
}

} // extern "C"
