// Any text read by kovsim as a recorded CSV trace, against the tank example's
// configuration, either gives a replay or fails with a FileError that names
// the file: never another exception, a crash or undefined behaviour. A replay
// holds its changes and expected values in time order, within the cycle limit.
// Read again with every fault collected, each diagnostic names the file and a
// place of the text. In one-line mode (ReaderInput.hpp) the text is read as
// one line: a header of every cell of the input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ReaderInput.hpp"
#include "ScenarioProperties.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/SourceText.hpp"
#include "kovsim/TraceFile.hpp"

namespace {

const kovsim::ConfigFile& tankConfig()
{
    static const kovsim::ConfigFile config = kovsim::readConfig(KOV_FUZZ_TRACE_CONFIG);
    return config;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string name = "f.csv";
    const kovsim::SourceText source(name, kovfuzz::readerInput(data, size));
    // The first byte chooses the cycle period, so that short and long periods
    // meet the same lines.
    const long long periods[] = {1, 100, 1000, kovsim::MAX_CYCLE_PERIOD_MS};
    const long long period = size == 0 ? 100 : periods[data[0] % 4];
    try {
        kovfuzz::requireOrdered(kovsim::parseTrace(source, tankConfig(), period));
    } catch (const kovsim::FileError& error) {
        kovfuzz::requireOfFile(error, name, source.content());
    }
    kovsim::Diagnostics diagnostics;
    const std::optional<kovsim::Scenario> collected = kovsim::parseTrace(source, tankConfig(), period, diagnostics);
    if (collected) {
        kovfuzz::requireOrdered(*collected);
    }
    kovfuzz::requireOfFile(diagnostics, name, source.content());
    return 0;
}
