#include "kovsim/MappingTable.hpp"

#include <exception>
#include <limits>

#include <boost/none.hpp>
#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Keys.hpp"
#include "Zorvik/Logic.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovbase/kovlogic/LogicDefinition.hpp"
#include "kovhost/Manager.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/SimulationError.hpp"
#include "kovsim/ZorvikKeys.hpp"

namespace kovsim {

namespace {

using kovbase::kovlogic::LogicConfig;

std::vector<MappedSegment> segmentsOf(const zorvik::Logic::Mapping& mapping)
{
    std::vector<MappedSegment> segments;
    for (const auto& segment : mapping) {
        // Every segment the logic stores carries exactly one number.
        appendSegment(segments, MappedSegment{boost::icl::first(segment.first), boost::icl::last(segment.first),
                                              *segment.second.begin()});
    }
    return segments;
}

// Makes Zorvik logics that hold nothing but a table: an instance of the given
// name with ten plain variables (all 0: automatic, debounce, no flutter time),
// each logic on a host of its own. The table depends on the settings, the
// logic name and the instance name only, so it is the one the configured
// instance would build from the same settings.
class TableProbe {
public:
    TableProbe(const LogicConfig::HeaderInfo& header, const std::string& instanceName) : header_(header)
    {
        instance_.name = instanceName;
        for (const std::string& key : zorvikKeys()) {
            instance_.section.variables.emplace(
                key, LogicConfig::VariableDefinition(kovbase::makeVariableInfo(
                         "kovsim.probe." + key, "T_LONGLONG", true, true, false, false,
                         std::string("0"), boost::none, boost::none, std::string(), false, 0)));
        }
    }

    std::vector<MappedSegment> tableOf(const LogicConfig::Settings& settings)
    {
        instance_.section.settings = settings;
        kovhost::Manager manager;
        const zorvik::Logic logic(global_, instance_, manager, header_);
        return segmentsOf(logic.getMapping());
    }

    // The segment and number of one setting: the table of that setting alone.
    MappingEntry entryOf(const std::string& key, const std::string& valueText)
    {
        const std::vector<MappedSegment> table = tableOf({{key, valueText}});
        if (table.size() != 1) {
            throw SimulationError("the mapping setting " + quoteText(key) + ": " + quoteText(valueText) + " of " +
                                  instance_.name + " gives " + std::to_string(table.size()) +
                                  " segments by itself, not one");
        }
        return MappingEntry{key, valueText, table[0].lower, table[0].upper, table[0].value};
    }

private:
    const LogicConfig::HeaderInfo& header_;
    LogicConfig::ConfigSection global_;
    LogicConfig::InstanceDefinition instance_;
};

std::vector<MappingTable> tablesOf(const ConfigFile& config, const LogicConfig& records,
                                   const std::vector<boost::shared_ptr<kovbase::kovlogic::IControlLogic>>& logics)
{
    std::vector<MappingTable> tables;
    for (std::size_t i = 0; i < logics.size(); ++i) {
        const auto logic = boost::dynamic_pointer_cast<const zorvik::Logic>(logics[i]);
        MappingTable table;
        table.instance = config.instances[i].name;
        table.segments = segmentsOf(logic->getMapping());

        TableProbe probe(records.header, table.instance);
        const MappingEntry anyDefault = probe.entryOf("default", "0");
        table.openLower = anyDefault.lower;
        table.openUpper = anyDefault.upper;

        const LogicConfig::Settings& settings = records.instances[i].section.settings;
        const auto defaultEntry = settings.find("default");
        if (defaultEntry != settings.end()) {
            table.entries.push_back(probe.entryOf(defaultEntry->first, defaultEntry->second));
        }
        for (const auto& [key, valueText] : settings) {
            if (key != "default") {
                table.entries.push_back(probe.entryOf(key, valueText));
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

} // namespace

void appendSegment(std::vector<MappedSegment>& segments, const MappedSegment& segment)
{
    if (!segments.empty()) {
        MappedSegment& last = segments.back();
        if (last.value == segment.value && last.upper != std::numeric_limits<long long>::max() &&
            last.upper + 1 == segment.lower) {
            last.upper = segment.upper;
            return;
        }
    }
    segments.push_back(segment);
}

std::optional<std::vector<MappingTable>> readMappingTables(const ConfigFile& config)
{
    const LogicConfig records = makeLogicConfig(config);
    // The factory libZorvik.so makes, of the logic linked in.
    const boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory =
        kovbase::kovlogic::makeLogicFactory<zorvik::Logic>();
    if (!factory->isSupported(records)) {
        return std::nullopt;
    }
    // Destroyed in reverse order: the logics before the host they refer to.
    kovhost::Manager manager;
    addHostVariables(config, manager.registry());
    std::vector<boost::shared_ptr<kovbase::kovlogic::IControlLogic>> logics;
    try {
        logics = factory->createLogicInstances(records, manager);
        return tablesOf(config, records, logics);
    } catch (const SimulationError&) {
        throw;
    } catch (const std::exception& e) {
        throw SimulationError("reading the mapping tables failed: " + exceptionClassName(e) + ": " + e.what());
    }
}

} // namespace kovsim
