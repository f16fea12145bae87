// Out-of-line destructors of the host interfaces: their type information and
// vtables are emitted here once, instead of wherever the compiler happens to
// need them.
#include "kovbase/IAlertProxy.hpp"
#include "kovbase/IKovManager.hpp"
#include "kovbase/IVariableRegistry.hpp"

namespace kovbase {

IKovManager::~IKovManager() = default;
IVariableRegistry::~IVariableRegistry() = default;
IAlertProxy::~IAlertProxy() = default;

} // namespace kovbase
