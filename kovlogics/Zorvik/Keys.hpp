#pragma once

// The identity of the Zorvik logic and the keys of its ten variables: what a
// configuration names. One place for the logic, its entry points, the tests,
// the benchmarks and the simulator. zorvik::Logic::TYPE and
// zorvik::Logic::VERSION hold the same texts for the host.

#include "Zorvik/Version.hpp"

namespace zorvik {

// The logic type a configuration's header names.
constexpr const char* LOGIC_TYPE = ZORVIK_LOGIC_TYPE;
// The logic version; a configuration matches it up to its last component.
constexpr const char* LOGIC_VERSION = ZORVIK_LOGIC_VERSION;

// Keys of the ten variables a Zorvik instance fetches from its own section.
namespace keys {
constexpr const char* INPUT_VALUE = "input.value";                               // the input, read every cycle
constexpr const char* OUTPUT_VALUE = "output.value";                             // the mapped output
constexpr const char* SETTING_MODE = "setting.mode";                             // 0 automatic, 1 manual
constexpr const char* SETTING_MANUAL_MODE = "setting.manual.mode";               // 0 direct, 1 through the table
constexpr const char* SETTING_MANUAL_VALUE = "setting.manual.value";             // the manual value
constexpr const char* SETTING_FLUTTER_MODE = "setting.flutter.mode";             // 0 debounce, 1 minimum period
constexpr const char* SETTING_FLUTTER_TIME = "setting.flutter.time";             // tenths of a second
constexpr const char* COUNTER_FLUTTER_VALUE = "counter.flutter.value";           // the filtered input
constexpr const char* COUNTER_FLUTTER_TIME = "counter.flutter.time";             // tenths left in the filter's period
constexpr const char* COUNTER_INTERMEDIATE_VALUE = "counter.intermediate.value"; // the value that was mapped
} // namespace keys

// The ten keys.
constexpr const char* const ALL_KEYS[] = {
    keys::INPUT_VALUE,          keys::OUTPUT_VALUE,          keys::SETTING_MODE,
    keys::SETTING_MANUAL_MODE,  keys::SETTING_MANUAL_VALUE,  keys::SETTING_FLUTTER_MODE,
    keys::SETTING_FLUTTER_TIME, keys::COUNTER_FLUTTER_VALUE, keys::COUNTER_FLUTTER_TIME,
    keys::COUNTER_INTERMEDIATE_VALUE,
};

} // namespace zorvik
