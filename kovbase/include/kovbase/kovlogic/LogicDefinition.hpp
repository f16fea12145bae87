#pragma once

#include <type_traits>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/IKovManager.hpp"
#include "kovbase/Version.hpp"
#include "kovbase/kovlogic/EntryPoints.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"

namespace kovbase {
namespace kovlogic {

// The creator of `Logic`, a stateless function object of the LogicCreator
// signature: for (section, instance, header, manager) it returns
// boost::make_shared<Logic>(section, instance, manager, header), so that the
// logic and its reference count share one allocation. The factory passes the
// header before the manager; the logic constructors take them the other way
// round. It never returns an empty pointer: a constructor that fails throws,
// and the exception leaves the creator unchanged.
template <class Logic>
struct CreatorOf {
    static_assert(std::is_base_of<IControlLogic, Logic>::value,
                  "a logic class derives from kovbase::kovlogic::ControlLogicBase");

    // One logic for one instance definition.
    boost::shared_ptr<IControlLogic> operator()(const LogicConfig::ConfigSection& section,
                                                const LogicConfig::InstanceDefinition& instance,
                                                const LogicConfig::HeaderInfo& header, IKovManager& manager) const
    {
        return boost::make_shared<Logic>(section, instance, manager, header);
    }
};

// CreatorOf<Logic> as the factory holds it.
template <class Logic>
LogicCreator makeLogicCreator()
{
    return LogicCreator(CreatorOf<Logic>());
}

// A new factory of `Logic`: one boost::make_shared<LogicFactory> call with
// Logic::TYPE, Logic::VERSION and CreatorOf<Logic>; it serves configurations
// without a qualifier. What getLogicFactory of the logic's library returns.
template <class Logic>
boost::shared_ptr<ILogicFactory> makeLogicFactory()
{
    return boost::make_shared<LogicFactory>(Logic::TYPE, Logic::VERSION, LogicCreator(CreatorOf<Logic>()));
}

} // namespace kovlogic
} // namespace kovbase

// Defines the two entry points of a logic library for the logic class
// `LogicClass`, with C linkage and exported: getKovbaseVersion stores the
// framework version the library is built against (kovbase/Version.hpp), and
// getLogicFactory returns makeLogicFactory<LogicClass>(), a new factory on
// every call. Use it once per library, in one source file, outside any
// namespace, followed by a semicolon. The logic class derives from
// ControlLogicBase, has the constructor (section, instance, manager, header)
// and the static members TYPE and VERSION; a library's EntryPoints.cpp is then
//
//     #include "kovbase/kovlogic/LogicDefinition.hpp"
//     #include "MyLogic/Logic.hpp"
//
//     KOV_DEFINE_LOGIC_ENTRY_POINTS(mylogic::Logic);
//
// and a test or tool that links the logic makes the same factory with
// makeLogicFactory<mylogic::Logic>().
#define KOV_DEFINE_LOGIC_ENTRY_POINTS(LogicClass)                                                                     \
    extern "C" KOVBASE_EXPORT void getKovbaseVersion(int* major, int* minor, int* patch)                              \
    {                                                                                                                 \
        *major = KOVBASE_VERSION_MAJOR;                                                                               \
        *minor = KOVBASE_VERSION_MINOR;                                                                               \
        *patch = KOVBASE_VERSION_PATCH;                                                                               \
    }                                                                                                                 \
    extern "C" KOVBASE_EXPORT ::boost::shared_ptr<::kovbase::kovlogic::ILogicFactory> getLogicFactory()               \
    {                                                                                                                 \
        return ::kovbase::kovlogic::makeLogicFactory<LogicClass>();                                                   \
    }                                                                                                                 \
    static_assert(::std::is_base_of<::kovbase::kovlogic::IControlLogic, LogicClass>::value,                          \
                  "KOV_DEFINE_LOGIC_ENTRY_POINTS names a logic class")
