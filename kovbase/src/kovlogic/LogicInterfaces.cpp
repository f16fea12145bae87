// Out-of-line destructors of the interfaces a host holds logics and factories
// by: their type information and vtables are emitted here once, so that every
// logic library exports the same set.
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"

namespace kovbase {
namespace kovlogic {

IControlLogic::~IControlLogic() = default;
ILogicFactory::~ILogicFactory() = default;

} // namespace kovlogic
} // namespace kovbase
