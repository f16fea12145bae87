/*
 * Compares the keys and alert ids a logic declares with those a configuration gives, and words the
 * findings. describedLogic turns the plain arrays of a LogicDescription into a DescribedLogic, and
 * the other functions work from that. checkDescribedNames warns of names given in a section where
 * the logic does not take them; missingKeys looks the other way, for required keys no variable is
 * bound to, and missingKeysMessage words such a list. descriptionFaults looks only at the
 * description itself. Throughout, an absent list means nothing is known, while an empty one means
 * the logic declares none.
 */
#include "kovsim/DescribedLogic.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "kovsim/FileError.hpp"
#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

namespace {

using kovbase::kovlogic::LOGIC_ALERT_GLOBAL;
using kovbase::kovlogic::LOGIC_KEY_GLOBAL;
using kovbase::kovlogic::LOGIC_KEY_OPTIONAL;

// The names of `list` in the section `global` names.
std::vector<std::string> namesIn(const std::vector<DescribedName>& list, bool global)
{
    std::vector<std::string> names;
    for (const DescribedName& entry : list) {
        if (entry.global == global) {
            names.push_back(entry.name);
        }
    }
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string listText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// The words that differ between the checks of keys and of alert ids.
struct NameKind {
    const char* noun; // "key", "alert"
    const char* verb; // "reads", "raises"
    const char* fix;  // what to do with one in the wrong section, before "the global section" or the like
};

// misplacedOrUnknown compares the address of its kind with KEY, so callers must pass these objects
// themselves; a copy would lose the special wording for global keys.
const NameKind KEY{"key", "reads", "the variable is made but never read; move it into"};
const NameKind ALERT{"alert", "raises", "the logic never raises it there; move it into"};

// The warning for `name`, given in the section `global` names, when the logic
// does not take it there; nothing when it does. `missing` are names the
// logic needs there and the section lacks, the likeliest meant by a slip.
std::optional<std::string> misplacedOrUnknown(const std::string& name, bool global,
                                              const std::vector<DescribedName>& declared,
                                              const std::vector<std::string>& missing, const std::string& logic,
                                              const NameKind& kind)
{
    // This section is looked at first, so a name the logic declares for both sections is accepted
    // in either.
    const std::vector<std::string> here = namesIn(declared, global);
    if (contains(here, name)) {
        return std::nullopt;
    }
    const std::string subject = std::string(kind.noun) + " " + quoteText(name);
    const char* const hereText = global ? "the global section" : "an instance's section";
    // A name that belongs to the other kind of section is a slip of place, not of spelling, so it
    // gets advice to move it and no suggestion.
    if (contains(namesIn(declared, !global), name)) {
        return subject + " is one the " + logic + " " + kind.verb + " in " +
               (global ? "each instance's section" : "the global section") + ", not in " + hereText + ": " +
               kind.fix + " " + (global ? "each instance's section" : "the global section");
    }
    // With no name declared for this section there is nothing to suggest or list, so the message
    // says "none", or "none in" this section when the other section does have names.
    if (here.empty()) {
        if (declared.empty()) {
            return subject + " is not one the " + logic + " " + kind.verb + " (it " + kind.verb + " none)";
        }
        if (&kind == &KEY && global) {
            // As kovsim says it of the Zorvik logic, which reads no global key either.
            return "the " + logic + " reads no key of the global section: the variable is made but never read";
        }
        return subject + " is not one the " + logic + " " + kind.verb + " (it " + kind.verb + " none in " + hereText +
               ")";
    }
    // Names still lacking are tried first: a misspelt name most likely stands for one that the
    // section has not got yet. Only when none is near are the names already given considered too.
    std::optional<std::string> near = nearestName(name, missing, true);
    if (!near) {
        near = nearestName(name, here);
    }
    // Without a near name the message lists what is taken, as in: key "x" is not one the Zorvik
    // logic reads in the global section (it reads a, b there).
    return subject + " is not one the " + logic + " " + kind.verb + (global ? " in the global section" : "") +
           (near ? "; did you mean " + quoteText(*near) + "?" : " (it " + std::string(kind.verb) + " " +
                                                                    listText(here) + (global ? " there)" : ")"));
}

// The alerts the logic raises in the section `global` names that `section` lacks.
std::vector<std::string> missingAlerts(const SectionSpec& section, const std::vector<DescribedName>& alerts,
                                       bool global)
{
    std::vector<std::string> missing;
    for (const std::string& id : namesIn(alerts, global)) {
        if (section.alerts.count(id) == 0) {
            missing.push_back(id);
        }
    }
    return missing;
}

// A list that is absent skips its check, since no name could be judged; a list that is present but
// empty still runs it and warns of each name given.
void checkSection(const std::string& file, const SectionSpec& section, bool global, const DescribedLogic& logic,
                  Diagnostics& diagnostics)
{
    const std::string name = logic.type + " logic";
    if (logic.keys) {
        std::vector<std::string> missing;
        for (const DescribedName& key : *logic.keys) {
            // Optional keys count as missing here, unlike in missingKeys, because this list only
            // feeds the suggestions and a misspelt name may well mean an optional key.
            if (key.global == global && !boundVariableName(section, key.name)) {
                missing.push_back(key.name);
            }
        }
        for (const auto& [key, origin] : boundKeys(section)) {
            if (const auto warning = misplacedOrUnknown(key, global, *logic.keys, missing, name, KEY)) {
                diagnostics.add(diagnosticAt(Severity::WARNING, file, origin, *warning));
            }
        }
    }
    if (logic.alerts) {
        const std::vector<std::string> missing = missingAlerts(section, *logic.alerts, global);
        for (const auto& entry : section.alerts) {
            // An alert with no origin recorded is reported at the origin of its section instead.
            const auto origin = section.alertOrigins.find(entry.first);
            if (const auto warning = misplacedOrUnknown(entry.first, global, *logic.alerts, missing, name, ALERT)) {
                diagnostics.add(diagnosticAt(Severity::WARNING, file,
                                             origin != section.alertOrigins.end() ? origin->second : section.origin,
                                             *warning));
            }
        }
    }
}

// The faults of one list of the description: empty names and names given twice.
void addListFaults(const std::vector<DescribedName>& list, const char* noun, std::vector<std::string>& faults)
{
    // A name is reported when its second occurrence fails to enter seen and enters twice; a third
    // fails to enter both and adds nothing. So a, a, a gives one fault. Empty names skip both sets
    // and give one fault after the loop, however many there are.
    std::set<std::string> seen;
    std::set<std::string> twice;
    bool empty = false;
    for (const DescribedName& entry : list) {
        if (entry.name.empty()) {
            empty = true;
        } else if (!seen.insert(entry.name).second && twice.insert(entry.name).second) {
            faults.push_back(std::string("it lists the ") + noun + " " + quoteText(entry.name) + " more than once");
        }
    }
    if (empty) {
        faults.push_back(std::string("it lists an empty ") + noun);
    }
}

} // namespace

DescribedLogic describedLogic(const kovbase::kovlogic::LogicDescription& description)
{
    DescribedLogic logic;
    logic.type = description.type;
    logic.version = description.version;
    // The null pointer, not the count, decides whether a list exists: a non-null array with a
    // count of 0 gives an empty list, which later reads as "it reads none".
    if (description.keys != nullptr) {
        logic.keys.emplace();
        for (std::uint32_t i = 0; i < description.keyCount; ++i) {
            const auto& key = description.keys[i];
            logic.keys->push_back(DescribedName{key.key, (key.flags & LOGIC_KEY_GLOBAL) != 0,
                                                (key.flags & LOGIC_KEY_OPTIONAL) != 0});
        }
    }
    if (description.alerts != nullptr) {
        logic.alerts.emplace();
        for (std::uint32_t i = 0; i < description.alertCount; ++i) {
            const auto& alert = description.alerts[i];
            // Alerts carry no optional mark here; the field is filled with false and the alert
            // checks do not look at it.
            logic.alerts->push_back(DescribedName{alert.id, (alert.flags & LOGIC_ALERT_GLOBAL) != 0, false});
        }
    }
    return logic;
}

std::vector<std::string> descriptionFaults(const DescribedLogic& logic)
{
    std::vector<std::string> faults;
    if (logic.keys) {
        addListFaults(*logic.keys, "key", faults);
    }
    if (logic.alerts) {
        addListFaults(*logic.alerts, "alert id", faults);
    }
    return faults;
}

void checkDescribedNames(const ConfigFile& config, const DescribedLogic& logic, Diagnostics& diagnostics)
{
    checkSection(config.file, config.global, true, logic, diagnostics);
    for (const InstanceSpec& instance : config.instances) {
        checkSection(config.file, instance.section, false, logic, diagnostics);
    }
}

std::vector<std::string> missingKeys(const SectionSpec& section, const DescribedLogic& logic, bool global)
{
    std::vector<std::string> missing;
    // An unknown key list gives the same empty result as a section with nothing missing, so
    // callers cannot tell the two apart from this value.
    if (!logic.keys) {
        return missing;
    }
    for (const DescribedName& key : *logic.keys) {
        // Only keys of the asked section count, so a global key is not demanded of an instance.
        // The result keeps the order of the declaration.
        if (key.global == global && !key.optional && !boundVariableName(section, key.name)) {
            missing.push_back(key.name);
        }
    }
    return missing;
}

std::string missingKeysMessage(const std::vector<std::string>& missing, const DescribedLogic& logic, bool global)
{
    // Builds one sentence from the missing keys, quoted, and all the needed ones, unquoted. For
    // type Axis with required keys a and b and b missing: missing key "b": an Axis instance needs
    // both keys a, b; add a variable definition (or import) for it. One optional key in the
    // section changes the middle to "needs the keys a, b".
    std::vector<std::string> needed;
    bool all = true; // every key of the section is needed
    // The conditional yields a temporary copy of the list, which the range-based for keeps alive
    // until the loop ends.
    for (const DescribedName& key : logic.keys ? *logic.keys : std::vector<DescribedName>()) {
        if (key.global == global) {
            if (key.optional) {
                all = false;
            } else {
                needed.push_back(key.name);
            }
        }
    }
    // The words start at three because one and two are worded apart, so the index is the size less
    // 3: 3 needed keys give "three", 12 give "twelve", and 13 fall past the end and are written as
    // digits.
    const char* const NUMBERS[] = {"three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
    std::string count = "keys";
    if (needed.size() == 1) {
        count = "key";
    } else if (all && needed.size() == 2) {
        count = "both keys";
    } else if (all) {
        count = "all " +
                (needed.size() - 3 < std::size(NUMBERS) ? std::string(NUMBERS[needed.size() - 3])
                                                        : std::to_string(needed.size())) +
                " keys";
    }
    // Chooses "an" or "a" by the first letter alone; an empty type gives "a".
    const bool vowel = !logic.type.empty() && std::string("AEIOUaeiou").find(logic.type[0]) != std::string::npos;
    std::string list;
    for (const std::string& key : missing) {
        list += (list.empty() ? "" : ", ") + quoteText(key);
    }
    const bool one = missing.size() == 1;
    const char* const kind = global ? "global key" : "key";
    return std::string("missing ") + kind + (one ? " " : "s ") + list + ": " +
           (global ? "the " + logic.type + " logic needs " + (all ? "" : "the ") + "global " + count + " "
                   : (vowel ? "an " : "a ") + logic.type + " instance needs " + (all ? "" : "the ") + count + " ") +
           listText(needed) + "; add a variable definition (or import) for " + (one ? "it" : "each");
}

} // namespace kovsim
