#pragma once

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"

namespace kovbase {

class IKovManager;

namespace kovlogic {

// What a logic library hands to the host: checks configurations and creates
// the logic instances of one logic type.
class KOVBASE_EXPORT ILogicFactory {
public:
    virtual ~ILogicFactory() = default;

    // True when `config` is for this factory's logic type and version.
    virtual bool isSupported(const LogicConfig& config) const = 0;

    // One logic per instance definition of `config`, in order. Either all the
    // logics or none: when a constructor throws, the exception leaves unchanged
    // and the logics made so far are released.
    virtual std::vector<boost::shared_ptr<IControlLogic>> createLogicInstances(const LogicConfig& config,
                                                                               IKovManager& manager) const = 0;

    // The logic version this factory serves.
    virtual std::string getVersion() const = 0;
};

} // namespace kovlogic
} // namespace kovbase
