// Any text read by kovsim as a configuration or as a scenario either gives one
// or fails with a FileError that names the file: never another exception, a
// crash or undefined behaviour. A configuration that was read is turned into
// the host's records and its traced columns are resolved; a scenario that was
// read holds its changes and expectations in time order, and is checked
// against the configuration. Read again with every fault collected, each
// diagnostic names the file and a place of the text. In one-line mode
// (ReaderInput.hpp) the text is read as one line, and a JSON text gets the
// diagnostics it gets on its lines, at the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ReaderInput.hpp"
#include "ScenarioProperties.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/SourceText.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name = "f.json";
    const kovsim::SourceText source(name, kovfuzz::readerInput(data, size));
    const std::string& text = source.content();
    std::optional<kovsim::ConfigFile> config;
    try {
        config = kovsim::parseConfig(source);
        (void)kovsim::makeLogicConfig(*config);
        for (const kovsim::InstanceSpec& instance : config->instances) {
            (void)kovsim::columnsOf(*config, instance);
        }
    } catch (const kovsim::FileError& error) {
        kovfuzz::requireOfFile(error, name, text);
    }
    try {
        const kovsim::Scenario scenario = kovsim::parseScenario(source);
        kovfuzz::requireOrdered(scenario);
        if (config) {
            kovsim::checkScenarioVariables(scenario, *config);
        }
    } catch (const kovsim::FileError& error) {
        kovfuzz::requireOfFile(error, name, text);
    }
    kovsim::Diagnostics configDiagnostics;
    (void)kovsim::parseConfig(source, configDiagnostics);
    kovfuzz::requireOfFile(configDiagnostics, name, text);
    kovsim::Diagnostics scenarioDiagnostics;
    (void)kovsim::parseScenario(source, scenarioDiagnostics);
    kovfuzz::requireOfFile(scenarioDiagnostics, name, text);

    // The same JSON text as given, on its lines.
    const std::string given(reinterpret_cast<const char*>(data), size);
    if (kovfuzz::oneLineMode() && given != text && kovfuzz::isJson(given)) {
        const kovsim::SourceText givenSource(name, given);
        kovsim::Diagnostics givenConfig;
        (void)kovsim::parseConfig(givenSource, givenConfig);
        kovfuzz::requireSameAtTheSameBytes(givenConfig, given, configDiagnostics, text);
        kovsim::Diagnostics givenScenario;
        (void)kovsim::parseScenario(givenSource, givenScenario);
        kovfuzz::requireSameAtTheSameBytes(givenScenario, given, scenarioDiagnostics, text);
    }
    return 0;
}
