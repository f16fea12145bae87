#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kovbase/kovlogic/LogicDescription.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"

namespace kovsim {

// What a plug-in says of its logic through its optional getLogicDescription,
// copied out of the library, and the checks of a configuration against it:
// keys the logic does not look up, keys bound in the wrong section, missing
// keys, and alert ids the logic does not raise. kovsim knows the keys of the
// Zorvik logic itself (ZorvikKeys.hpp) and checks any other logic by what its
// plug-in says.

// A key the logic looks up or an alert id it raises.
struct DescribedName {
    std::string name;
    bool global = false;   // in the global section, else in each instance's
    bool optional = false; // a key the logic works without
};

struct DescribedLogic {
    std::string type;
    std::string version;
    std::optional<std::vector<DescribedName>> keys;   // none: the plug-in does not say
    std::optional<std::vector<DescribedName>> alerts; // none: the plug-in does not say; empty: it raises none
};

// The description as kovsim reads it.
DescribedLogic describedLogic(const kovbase::kovlogic::LogicDescription& description);

// What is wrong with the description itself, one line each: an empty key or
// alert id, one listed twice.
std::vector<std::string> descriptionFaults(const DescribedLogic& logic);

// A warning at each key of a section the logic does not look up there (with
// the nearest one it looks up, if one is near), at each key bound in the
// instance's section that the logic looks up in the global one and the other
// way round, and at each alert id the logic does not raise there, when the
// plug-in says which it raises. The configuration is one of `logic`'s type.
void checkDescribedNames(const ConfigFile& config, const DescribedLogic& logic, Diagnostics& diagnostics);

// The keys the logic needs (not optional) in the global section (`global`)
// or in an instance's that `section` does not bind, in the order the plug-in
// lists them; none when the plug-in does not say.
std::vector<std::string> missingKeys(const SectionSpec& section, const DescribedLogic& logic, bool global);

// The words of the error at a section that lacks `missing`: which keys, what
// the logic needs, how to fix it.
std::string missingKeysMessage(const std::vector<std::string>& missing, const DescribedLogic& logic, bool global);

} // namespace kovsim
