#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/VariableInfo.hpp"

namespace kovbase {
namespace kovlogic {

// One logic configuration as the host has read it: the header, the global
// section shared by every instance, and one definition per logic instance.
// The host fills and owns these records; the library only reads them. A logic
// keeps references to the global section, its instance definition and the
// header, so they must outlive the logic.
struct KOVBASE_EXPORT LogicConfig {
    // A text that may be absent.
    using OptionalString = boost::optional<std::string>;

    // Identity of the configuration: which logic type and version it is for.
    struct KOVBASE_EXPORT HeaderInfo {
        std::string type;        // logic type, compared with the factory's byte for byte
        OptionalString qualifier; // present only for configurations a qualified factory serves
        std::string description; // free text for the host's operators; not read by the library
        std::string name;        // the logic name, used in messages, alert and log requests
        std::string version;     // compared with the factory's version but for its last component
    };

    // A variable the logic owns: the host creates it from `info`. `input` names
    // a host variable copied into it before every cycle, `output` one that
    // receives its value after every cycle. `tag` is carried for grouped
    // definitions only.
    struct KOVBASE_EXPORT VariableDefinition {
        // The four fields in order.
        explicit VariableDefinition(VariableInfo info_, OptionalString input_ = boost::none,
                                    OptionalString output_ = boost::none, OptionalString tag_ = boost::none)
            : info(std::move(info_)), input(std::move(input_)), output(std::move(output_)), tag(std::move(tag_))
        {
        }

        VariableInfo info;     // first field: its name is the host variable's name
        OptionalString input;  // the host variable copied in before each cycle
        OptionalString output; // the host variable that receives the value after each cycle
        OptionalString tag;    // the host's tag of a grouped definition
    };

    // A host variable the logic uses without creating it, found by `name`;
    // `input`, `output` and `tag` as for VariableDefinition.
    struct KOVBASE_EXPORT VariableLink {
        // The four fields in order.
        explicit VariableLink(std::string name_ = std::string(), OptionalString input_ = boost::none,
                              OptionalString output_ = boost::none, OptionalString tag_ = boost::none)
            : name(std::move(name_)), input(std::move(input_)), output(std::move(output_)), tag(std::move(tag_))
        {
        }

        std::string name;      // the host variable's name
        OptionalString input;  // the host variable copied in before each cycle
        OptionalString output; // the host variable that receives the value after each cycle
        OptionalString tag;    // the host's tag of a grouped link
    };

    using VariableDefinitions = std::map<std::string, VariableDefinition>;           // key -> definition
    using VariableLinks = std::map<std::string, VariableLink>;                       // key -> link
    using VariableDefinitionGroups = std::map<std::string, VariableDefinitions>;     // group -> key -> definition
    using VariableLinkGroups = std::map<std::string, VariableLinks>;                 // group -> key -> link
    using Settings = std::map<std::string, std::string>;                             // key -> value text

    // The variables, alerts and settings of the global section or of one
    // instance. Keys are the logic's aliases of its variables.
    struct KOVBASE_EXPORT ConfigSection {
        VariableDefinitions variables;                 // variables the host creates for the logic
        VariableDefinitions remoteVariables;           // the same, for variables of other controllers
        VariableLinks importVariables;                 // existing host variables, found by name
        VariableDefinitionGroups variableGroups;       // grouped variables, group -> key -> definition
        VariableDefinitionGroups remoteVariableGroups; // grouped remote variables
        VariableLinkGroups importVariableGroups;       // grouped links
        // Alert id -> the host's description of the alert; the library reads the ids only.
        std::map<std::string, std::string> alerts;
        // Further host attributes of the section; not read by the library.
        std::map<std::string, std::string> attributes;
        // Key/value settings the logic interprets.
        Settings settings;
    };

    // One logic instance: its name and its own section.
    struct KOVBASE_EXPORT InstanceDefinition {
        std::string name;      // the instance name, used in messages, alert and log requests
        ConfigSection section; // the instance's own section
    };

    HeaderInfo header;                         // which logic type and version
    ConfigSection section;                     // the global section
    std::vector<InstanceDefinition> instances; // one definition per logic instance, in order
};

} // namespace kovlogic
} // namespace kovbase
