// The two functions a host looks up in libThreshold.so.
#include "kovbase/kovlogic/EntryPoints.hpp"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Threshold/Logic.hpp"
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

KOVBASE_EXPORT void getKovbaseVersion(int* major, int* minor, int* patch)
{
    *major = 1;
    *minor = 0;
    *patch = 0;
}

KOVBASE_EXPORT boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory()
{
    return boost::make_shared<kovbase::kovlogic::LogicFactory>(threshold::Logic::TYPE, threshold::Logic::VERSION,
                                                              kovbase::kovlogic::LogicCreator(ThresholdCreator()));
}

} // extern "C"
