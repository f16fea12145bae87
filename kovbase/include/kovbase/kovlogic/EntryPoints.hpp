#pragma once

#include <boost/shared_ptr.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"

// The two functions a logic library exports with C linkage. A host looks them up
// by these names after loading the library: first the framework version the
// library was built against, then a new factory for the library's logic type.
extern "C" {
KOVBASE_EXPORT void getKovbaseVersion(int* major, int* minor, int* patch);
KOVBASE_EXPORT boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory();
}

namespace kovbase {
namespace kovlogic {

using GetKovbaseVersionFunction = void (*)(int*, int*, int*);
using GetLogicFactoryFunction = boost::shared_ptr<ILogicFactory> (*)();

constexpr const char* GET_KOVBASE_VERSION_SYMBOL = "getKovbaseVersion";
constexpr const char* GET_LOGIC_FACTORY_SYMBOL = "getLogicFactory";

} // namespace kovlogic
} // namespace kovbase
