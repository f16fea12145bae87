#pragma once

// The identity of the Threshold logic and the keys of its variables: what a
// configuration names. One place for the logic, its tests and its tools.

namespace threshold {

// The logic type a configuration's header names.
constexpr const char* LOGIC_TYPE = "Threshold";
// The logic version; a configuration matches it up to its last component.
constexpr const char* LOGIC_VERSION = "1.0.0.0";

// Keys of the eleven variables a Threshold instance needs in its own section.
// Settings and the input are read at every cycle; output and counters are
// written at every cycle that completes.
namespace keys {
// The measured value (read as an integer).
constexpr const char* INPUT_VALUE = "input.value";
// The switch: 1 on, 0 off.
constexpr const char* OUTPUT_VALUE = "output.value";
// Switch on when the input reaches this value (input >= on threshold).
constexpr const char* SETTING_ON_THRESHOLD = "setting.on.threshold";
// Switch off when the input falls to this value (input <= off threshold);
// must be below the on threshold.
constexpr const char* SETTING_OFF_THRESHOLD = "setting.off.threshold";
// Minimum time the output stays on once switched on, in tenths of a second.
constexpr const char* SETTING_MIN_ON_TIME = "setting.min.on.time";
// Minimum time the output stays off once switched off (and from the start), in tenths of a second.
constexpr const char* SETTING_MIN_OFF_TIME = "setting.min.off.time";
// 0 automatic (the thresholds decide), 1 manual (setting.manual.value decides).
constexpr const char* SETTING_MODE = "setting.mode";
// The demand in manual mode: 0 off, 1 on.
constexpr const char* SETTING_MANUAL_VALUE = "setting.manual.value";
// The demand before the minimum times: what the output becomes once it may change.
constexpr const char* COUNTER_DEMAND = "counter.demand";
// Tenths of a second, rounded up, until the output may change; 0 when it may change now.
constexpr const char* COUNTER_HOLD_TIME = "counter.hold.time";
// Number of output changes; the logic adds to the variable's value, so the host may reset it.
constexpr const char* COUNTER_SWITCH_COUNT = "counter.switch.count";
} // namespace keys

// Every key, in the order of the declarations above.
constexpr const char* const ALL_KEYS[] = {
    keys::INPUT_VALUE,         keys::OUTPUT_VALUE,         keys::SETTING_ON_THRESHOLD, keys::SETTING_OFF_THRESHOLD,
    keys::SETTING_MIN_ON_TIME, keys::SETTING_MIN_OFF_TIME, keys::SETTING_MODE,         keys::SETTING_MANUAL_VALUE,
    keys::COUNTER_DEMAND,      keys::COUNTER_HOLD_TIME,    keys::COUNTER_SWITCH_COUNT,
};

} // namespace threshold
