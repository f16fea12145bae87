// Logics made from arbitrary configuration records through the library's own
// factory (getLogicFactory), then driven through cycles with arbitrary host
// values and settings changes. Creation either gives one logic per instance
// definition or fails with a library exception (or the reference host's
// refusal of a variable of another type); a cycle either completes or fails
// with a library exception; the registry's lock is free after every call.
//
// Input: lines of blank-separated words ("-" stands for an absent text):
//   header TYPE VERSION NAME [QUALIFIER]
//   section global | section INSTANCE            following lines go to that section
//   def MAP KEY NAME TYPE RIGHTS FLAGS DEFAULT MIN MAX INPUT OUTPUT
//                                                MAP: v, r, g:GROUP, rg:GROUP;
//                                                RIGHTS: four of 0/1 (r, w, external r, external w)
//   link MAP KEY NAME INPUT OUTPUT               MAP: i, ig:GROUP
//   alert ID
//   setting KEY VALUE
//   host NAME TYPE VALUE                         a host variable
//   cycle                                        one callLogic of every logic, then 100 ms pass
//   wait MS                                      time passes (the clock is virtual)
//   set NAME VALUE                               assigns a value text to any variable
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/kovlogic/EntryPoints.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Manager.hpp"
#include <virtualclock/VirtualClock.hpp>

namespace {

using kovbase::kovlogic::LogicConfig;

constexpr std::size_t MAX_CYCLES = 64;

boost::optional<std::string> optionalWord(const std::vector<std::string>& words, std::size_t i)
{
    if (i >= words.size() || words[i] == "-") {
        return boost::none;
    }
    return words[i];
}

std::string word(const std::vector<std::string>& words, std::size_t i)
{
    return i < words.size() ? words[i] : std::string();
}

bool right(const std::string& rights, std::size_t i)
{
    return i < rights.size() && rights[i] == '1';
}

// The map of a section that MAP names, with its group created on the way.
template <class Map, class Groups>
Map* mapOf(const std::string& name, const std::string& plain, const std::string& grouped, Map& map, Groups& groups)
{
    if (name == plain) {
        return &map;
    }
    if (name.rfind(grouped + ":", 0) == 0) {
        return &groups[name.substr(grouped.size() + 1)];
    }
    return nullptr;
}

struct Input {
    LogicConfig config;
    std::vector<std::vector<std::string>> steps; // "cycle" and "set" lines, in order
    std::vector<std::vector<std::string>> hostVariables;
};

Input decode(const std::string& text)
{
    Input input;
    LogicConfig::ConfigSection* section = &input.config.section;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) {
            words.push_back(w);
        }
        const std::string what = word(words, 0);
        if (what == "header") {
            input.config.header.type = word(words, 1);
            input.config.header.version = word(words, 2);
            input.config.header.name = word(words, 3);
            input.config.header.qualifier = words.size() > 4 ? boost::optional<std::string>(words[4]) : boost::none;
        } else if (what == "section") {
            if (word(words, 1) == "global") {
                section = &input.config.section;
            } else {
                input.config.instances.emplace_back();
                input.config.instances.back().name = word(words, 1);
                section = &input.config.instances.back().section;
            }
        } else if (what == "def") {
            LogicConfig::VariableDefinitions* map = mapOf(word(words, 1), "v", "g", section->variables,
                                                          section->variableGroups);
            if (map == nullptr) {
                map = mapOf(word(words, 1), "r", "rg", section->remoteVariables, section->remoteVariableGroups);
            }
            if (map == nullptr) {
                continue;
            }
            const std::string rights = word(words, 5);
            try {
                const auto flags = static_cast<kovbase::VariableInfoFlags>(std::strtoul(word(words, 6).c_str(), nullptr, 0));
                map->erase(word(words, 2));
                map->emplace(word(words, 2),
                             LogicConfig::VariableDefinition(
                                 kovbase::makeVariableInfo(word(words, 3), word(words, 4), right(rights, 0),
                                                           right(rights, 1), right(rights, 2), right(rights, 3),
                                                           optionalWord(words, 7), optionalWord(words, 9),
                                                           optionalWord(words, 8), "", false, flags),
                                 optionalWord(words, 10), optionalWord(words, 11)));
            } catch (const kovbase::Exception&) {
                // A description the library refuses: the host would not pass it on.
            }
        } else if (what == "link") {
            LogicConfig::VariableLinks* map =
                mapOf(word(words, 1), "i", "ig", section->importVariables, section->importVariableGroups);
            if (map != nullptr) {
                map->erase(word(words, 2));
                map->emplace(word(words, 2), LogicConfig::VariableLink(word(words, 3), optionalWord(words, 4),
                                                                       optionalWord(words, 5)));
            }
        } else if (what == "alert") {
            section->alerts[word(words, 1)] = "";
        } else if (what == "setting") {
            const std::size_t at = line.find(word(words, 1));
            const std::size_t value = at == std::string::npos ? line.size() : at + word(words, 1).size();
            section->settings[word(words, 1)] = value < line.size() ? line.substr(value + 1) : std::string();
        } else if (what == "host") {
            input.hostVariables.push_back(words);
        } else if (what == "cycle" || what == "set" || what == "wait") {
            input.steps.push_back(words);
        }
    }
    return input;
}

void requireUnlocked(const kovhost::Manager& manager)
{
    if (manager.registry().isLocked()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input = decode(std::string(reinterpret_cast<const char*>(data), size));
    virtualclock::VirtualClock time{0};
    kovhost::Manager manager;
    for (const std::vector<std::string>& host : input.hostVariables) {
        try {
            manager.registry().add(kovbase::makeVariableInfo(word(host, 1), word(host, 2), true, true, true, true,
                                                             optionalWord(host, 3), boost::none, boost::none, "",
                                                             false, 0));
        } catch (const kovbase::Exception&) {
        } catch (const std::invalid_argument&) {
            // The name exists already.
        }
    }

    const boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory = getLogicFactory();
    (void)factory->isSupported(input.config);
    std::vector<boost::shared_ptr<kovbase::kovlogic::IControlLogic>> logics;
    try {
        logics = factory->createLogicInstances(input.config, manager);
    } catch (const kovbase::Exception&) {
        requireUnlocked(manager);
        return 0;
    } catch (const std::invalid_argument&) {
        // The reference host refuses a definition of a variable that exists with another type.
        requireUnlocked(manager);
        return 0;
    }
    requireUnlocked(manager);
    if (logics.size() != input.config.instances.size()) {
        std::abort();
    }

    std::size_t cycles = 0;
    for (const std::vector<std::string>& step : input.steps) {
        if (step[0] == "set") {
            kovhost::HostVariable* variable = manager.registry().find(word(step, 1));
            if (variable == nullptr) {
                continue;
            }
            try {
                variable->assign(kovbase::getVariantFromString(variable->getKovType(), optionalWord(step, 2)),
                                 kovbase::VVS_REMOTE_SRV);
            } catch (const kovbase::Exception&) {
            }
            continue;
        }
        if (step[0] == "wait") {
            time.advanceMs(std::strtoll(word(step, 1).c_str(), nullptr, 10));
            continue;
        }
        if (++cycles > MAX_CYCLES) {
            break;
        }
        for (const auto& logic : logics) {
            try {
                logic->callLogic();
            } catch (const kovbase::Exception&) {
            }
            requireUnlocked(manager);
        }
        time.advanceMs(100);
    }
    return 0;
}
