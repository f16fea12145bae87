#pragma once

#include <boost/shared_ptr.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"

// The two functions a logic library exports with C linkage. A host looks them up
// by these names after loading the library: first the framework version the
// library was built against, then a new factory for the library's logic type.
// getLogicFactory returns a C++ object although its linkage is C: only its
// name is unmangled, for lookup; its callers are C++ hosts.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" {
KOVBASE_EXPORT void getKovbaseVersion(int* major, int* minor, int* patch);
KOVBASE_EXPORT boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace kovbase {
namespace kovlogic {

// The types of the two entry points, for a host that looks them up with dlsym.
using GetKovbaseVersionFunction = void (*)(int*, int*, int*);
using GetLogicFactoryFunction = boost::shared_ptr<ILogicFactory> (*)();

// The names a host looks the entry points up by (C linkage: not mangled).
constexpr const char* GET_KOVBASE_VERSION_SYMBOL = "getKovbaseVersion";
constexpr const char* GET_LOGIC_FACTORY_SYMBOL = "getLogicFactory";

} // namespace kovlogic
} // namespace kovbase
