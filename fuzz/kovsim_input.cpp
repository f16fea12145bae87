// Any text read by kovsim as a configuration or as a scenario either gives one
// or fails with a FileError that names the file: never another exception, a
// crash or undefined behaviour. A configuration that was read is turned into
// the host's records and its traced columns are resolved; a scenario that was
// read holds its changes and expectations in time order, and is checked
// against the configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "kovbase/Exception.hpp"
#include "ScenarioProperties.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/SourceText.hpp"

namespace {

void requireNamed(const kovsim::FileError& error)
{
    if (std::string(error.what()).rfind("f.json", 0) != 0) {
        std::abort();
    }
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kovsim::SourceText source("f.json", std::string(reinterpret_cast<const char*>(data), size));
    std::optional<kovsim::ConfigFile> config;
    try {
        config = kovsim::parseConfig(source);
        (void)kovsim::makeLogicConfig(*config);
        for (const kovsim::InstanceSpec& instance : config->instances) {
            (void)kovsim::columnsOf(*config, instance);
        }
    } catch (const kovsim::FileError& error) {
        requireNamed(error);
    }
    try {
        const kovsim::Scenario scenario = kovsim::parseScenario(source);
        kovfuzz::requireOrdered(scenario);
        if (config) {
            kovsim::checkScenarioVariables(scenario, *config);
        }
    } catch (const kovsim::FileError& error) {
        requireNamed(error);
    }
    return 0;
}
