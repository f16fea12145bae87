#pragma once

#include <exception>
#include <string>

#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/VariableRegistry.hpp"
#include "kovsim/ConfigFile.hpp"

namespace kovsim {

// The host's configuration records of a configuration file. The library builds
// each variable description from its texts (makeVariableInfo); a description it
// refuses is a FileError at the definition, whose problem is the library's
// exception: "CLASS: MESSAGE".
kovbase::kovlogic::LogicConfig makeLogicConfig(const ConfigFile& config);

// Creates the file's host variables in `registry`, each with its initial value
// (or its type's zero value). Throws FileError at a variable the library
// refuses (a value text its type cannot read, say).
void addHostVariables(const ConfigFile& config, kovhost::VariableRegistry& registry);

// Configures `manager` with a proxy for every alert of the file: each alert id
// of an instance's section for that instance, each of the global section for
// the global scope (no instance). Before the instances are made: a logic asks
// for its proxies when it is constructed.
void addAlerts(const ConfigFile& config, kovhost::Manager& manager);

// The class name of an exception as written in code, e.g. "kovbase::LogicException".
std::string exceptionClassName(const std::exception& e);

} // namespace kovsim
