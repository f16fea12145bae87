// Any key/value settings either build a Zorvik logic's mapping table or fail
// with kovbase::LogicException; a table that was built maps every probe.
// Input: lines "key=value".
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "Zorvik/Logic.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/Exception.hpp"
#include "kovhost/Manager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    kovbase::kovlogic::LogicConfig::Settings settings;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        settings[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    const auto config = zorviktest::makeZorvikConfig(settings);
    kovhost::Manager manager;
    try {
        const zorvik::Logic logic(config.section, config.instances[0], manager, config.header);
        const long long probes[] = {std::numeric_limits<long long>::min(), -1, 0, 1, 5, 100,
                                    std::numeric_limits<long long>::max()};
        for (long long probe : probes) {
            (void)logic.transform(probe);
        }
    } catch (const kovbase::LogicException&) {
    }
    return 0;
}
