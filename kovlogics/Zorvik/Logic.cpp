#include "Zorvik/Logic.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <utility>

#include <boost/lexical_cast.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"
#include "kovhelpers/TimeUnits.hpp"
#include "Zorvik/Keys.hpp"
#include "Zorvik/MappingKey.hpp"

namespace zorvik {

const std::string Logic::TYPE = LOGIC_TYPE;
const std::string Logic::VERSION = LOGIC_VERSION;

namespace {

// "default" and the open ends of a range reach every long long but the two
// extremes, which keep mapping to themselves unless a key names them.
constexpr long long LOWEST_COVERED = std::numeric_limits<long long>::min() + 1;
constexpr long long HIGHEST_COVERED = std::numeric_limits<long long>::max() - 1;

using kovhelpers::MS_PER_TENTH;

// The ten keys in the order the variables are fetched (keyOf, below).
enum KeyIndex {
    COUNTER_FLUTTER_VALUE,
    SETTING_MANUAL_VALUE,
    COUNTER_INTERMEDIATE_VALUE,
    SETTING_FLUTTER_TIME,
    SETTING_MODE,
    SETTING_MANUAL_MODE,
    OUTPUT_VALUE,
    INPUT_VALUE,
    COUNTER_FLUTTER_TIME,
    SETTING_FLUTTER_MODE,
};

// The key of `index`, as a string made once (below).
const std::string& keyOf(KeyIndex index);

// `segment` set to [lower..upper] -> {value}, reusing its set (below).
const Logic::Mapping::segment_type& segmentOf(Logic::Mapping::segment_type& segment, long long lower,
                                              long long upper, long long value);

// Throws the cycle's error for a mode setting it does not know (below): out of
// line, so that the cycle sets up no stream for it.
[[noreturn, gnu::cold, gnu::noinline]] void raiseUnknownMode(unsigned line, const char* function, const char* text,
                                                            unsigned long long mode);

// Mode settings are taken as the low 32 bits of the number read.
std::uint32_t low32(long long number) noexcept { return static_cast<std::uint32_t>(number); }

} // namespace

// The flutter time is a setting in tenths of a second, the flutter generator's
// period is in milliseconds: the constructor and every cycle convert it with
// kovhelpers::millisecondsOfTenths, which saturates (a flutter time above
// 92233720368547758 gives the longest period there is, below
// -92233720368547758 the most negative one, which is always over).
//
// The messages of the constructor and of the cycle carry the line of their
// throw statement (raiseUnknownMode's that of its caller), and hosts and their
// operators match on them: those statements keep their lines. A change of the
// code above them replaces lines one for one, or adds and removes as many
// lines of comment as it adds and removes lines of code.

Logic::Logic(const kovbase::kovlogic::LogicConfig::ConfigSection& globalSection,
             const kovbase::kovlogic::LogicConfig::InstanceDefinition& instanceDefinition,
             kovbase::IKovManager& hostManager, const kovbase::kovlogic::LogicConfig::HeaderInfo& headerInfo)
    : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo),
      counterFlutterValue(getInstanceVariable(keyOf(COUNTER_FLUTTER_VALUE))),
      settingManualValue(getInstanceVariable(keyOf(SETTING_MANUAL_VALUE))),
      counterIntermediateValue(getInstanceVariable(keyOf(COUNTER_INTERMEDIATE_VALUE))),
      settingFlutterTime(getInstanceVariable(keyOf(SETTING_FLUTTER_TIME))),
      settingMode(getInstanceVariable(keyOf(SETTING_MODE))),
      settingManualMode(getInstanceVariable(keyOf(SETTING_MANUAL_MODE))),
      outputValue(getInstanceVariable(keyOf(OUTPUT_VALUE))),
      inputValue(getInstanceVariable(keyOf(INPUT_VALUE))),
      counterFlutterTime(getInstanceVariable(keyOf(COUNTER_FLUTTER_TIME))),
      settingFlutterMode(getInstanceVariable(keyOf(SETTING_FLUTTER_MODE)))
{
    {
        const long long period = kovhelpers::millisecondsOfTenths(settingFlutterTime.getAsDigit());
        const long long initial = inputValue.getAsDigit();
        const auto flutterMode = static_cast<kovhelpers::FlutterMode>(low32(settingFlutterMode.getAsDigit()));
        flutter = kovhelpers::Flutter<long long>().makeFlutter(period, initial, flutterMode);
    }

    // The mapping table, from the instance's own settings. The errors name this
    // constructor, so the table is built right here: the default first, then
    // every entry in the byte order of its key, each clearing its segment
    // before it is added.
    //
    // The line of each throw statement below is part of its message ("[" line
    // "]: " ...), which hosts and their operators see and match on: code added
    // above these statements moves them, so keep their lines where they are.
    const std::map<std::string, std::string>& settings = this->instance.section.settings;

    // One segment object for every segment added (segmentOf), and the
    // default's entry, which is applied before the walk over the entries
    // (whose own "default" entry then adds nothing).
    Mapping::segment_type segment;
    const auto defaultEntry = settings.find("default");
    if (defaultEntry != settings.end()) {
        long long defaultValue = 0;
        try {
            defaultValue = boost::lexical_cast<long long>(defaultEntry->second);
        } catch (const boost::bad_lexical_cast&) {
            KOV_RAISE(kovbase::LogicException, "KVSetting \"default\" is not an integer: " << defaultEntry->second);
        }
        mapping.add(segmentOf(segment, LOWEST_COVERED, HIGHEST_COVERED, defaultValue));
    }

    for (const auto& [key, valueText] : settings) {
        try {
            // The value is converted before the key is looked at, "default" included.
            const long long value = boost::lexical_cast<int>(valueText);

            // The key's form and parts, read in one pass (Zorvik/MappingKey.hpp), give
            // the segment the entry covers: one number, or a range whose empty ends
            // reach as far as the default does.
            const MappingKey read = readMappingKey(key);
            if (read.form == MappingKey::NONE) {
                KOV_RAISE(kovbase::LogicException, "not expected Key format in KVSettings.");
            }

            long long lower = 0;
            long long upper = 0;
            if (read.form == MappingKey::VALUE) {
                lower = upper = boost::lexical_cast<long long>(read.first, read.firstLength);
            } else if (read.form == MappingKey::DEFAULT) {
                continue; // applied before the walk
            } else {
                const bool lowerGiven = read.firstLength != 0;
                const bool upperGiven = read.secondLength != 0;
                lower = lowerGiven ? boost::lexical_cast<long long>(read.first, read.firstLength) : LOWEST_COVERED;
                upper = upperGiven ? boost::lexical_cast<long long>(read.second, read.secondLength) : HIGHEST_COVERED;
                if ((lowerGiven || upperGiven) && upper < lower) {
                    KOV_RAISE(kovbase::LogicException, "Key format error. min span is greater than max");
                }
            }

            // Erasing the bare segment clears every number in it, whatever gave it.
            mapping.erase(boost::icl::interval<long long>::closed(lower, upper));
            mapping.add(segmentOf(segment, lower, upper, value));
        } catch (const std::bad_alloc&) { throw; } catch (const std::exception& caught) {
            KOV_RAISE(kovbase::LogicException, "Logic: " << this->header.name << "." << this->instance.name
                                                         << " KVSetting have wrong format: (" << key << ", "
                                                         << valueText << "): " << caught.what());
        }
    }
    table = SegmentTable(mapping);
}

Logic::~Logic() = default;

long long Logic::transform(long long x) const noexcept
{
    return table.lookup(x);
}

void Logic::onLogicCall(bool /*firstCall*/)
{
    // readDigit and storeDigit are getAsDigit and set(Variant(number)) with
    // the integer values read and built in place.
    const std::uint32_t manualMode = low32(readDigit(settingManualMode));
    const std::uint32_t mode = low32(readDigit(settingMode));
    const auto flutterMode = static_cast<kovhelpers::FlutterMode>(low32(readDigit(settingFlutterMode)));
    const long long manualValue = readDigit(settingManualValue);
    const long long input = readDigit(inputValue);
    const long long period = kovhelpers::millisecondsOfTenths(readDigit(settingFlutterTime));

    if (flutterMode == flutter->mode) {
        flutter->clock.updatePeriod(period);
    } else {
        // The new generator carries the value the old one passed on; an unknown
        // mode throws here and leaves the old generator in place.
        flutter = kovhelpers::Flutter<long long>().makeFlutter(period, flutter->value, flutterMode);
    }

    const long long filtered = flutter->getValue(input);
    storeDigit(counterFlutterValue, filtered);

    const long long remaining = flutter->clock.getRemainingTime();
    storeDigit(counterFlutterTime, flutterTenthsOf(remaining));

    long long output = 0;
    long long intermediate = 0;
    if (mode == 0) {
        output = transform(filtered);
        intermediate = filtered;
    } else if (mode == 1) {
        if (manualMode == 0) {
            output = manualValue;
        } else if (manualMode == 1) {
            output = transform(manualValue);
        } else {
            KOV_THROW_SITE(); raiseUnknownMode(__LINE__, __PRETTY_FUNCTION__, "Not known Zorvik manual mode: ", manualMode);
        }
        intermediate = manualValue;
    } else {
        KOV_THROW_SITE(); raiseUnknownMode(__LINE__, __PRETTY_FUNCTION__, "Not known Auto/Manual mode: ", mode);
    }

    storeDigit(outputValue, output);
    storeDigit(counterIntermediateValue, intermediate);
}

namespace {

// The ten keys as strings made once for the process (the initialisation of a
// function-local static is thread safe), so that fetching a variable builds
// no string.
const std::string& keyOf(KeyIndex index)
{
    static const std::string KEYS[] = {
        keys::COUNTER_FLUTTER_VALUE, keys::SETTING_MANUAL_VALUE, keys::COUNTER_INTERMEDIATE_VALUE,
        keys::SETTING_FLUTTER_TIME,  keys::SETTING_MODE,         keys::SETTING_MANUAL_MODE,
        keys::OUTPUT_VALUE,          keys::INPUT_VALUE,          keys::COUNTER_FLUTTER_TIME,
        keys::SETTING_FLUTTER_MODE,
    };
    return KEYS[index];
}

// The segments are added to the table one at a time through one segment
// object: its one-number set is made once and its number changed in the set's
// own node, so that adding a segment allocates only what the table keeps.
const Logic::Mapping::segment_type& segmentOf(Logic::Mapping::segment_type& segment, long long lower,
                                              long long upper, long long value)
{
    segment.first = boost::icl::interval<long long>::closed(lower, upper);
    std::set<long long>& numbers = segment.second;
    if (numbers.empty()) {
        numbers.insert(value);
    } else {
        auto node = numbers.extract(numbers.begin());
        node.value() = value;
        numbers.insert(std::move(node));
    }
    return segment;
}

// Throws the LogicException of a mode setting the cycle does not know, framed
// for the caller's statement (`line` and `function` are the caller's; the file
// is this one). Out of line and cold, so that the cycle's own code sets up
// nothing for it.
void raiseUnknownMode(unsigned line, const char* function, const char* text, unsigned long long mode)
{
    kovbase::detail::ThrowingOStringStream message;
    message << text << mode;
    kovbase::detail::raise<kovbase::LogicException>(line, __FILE__, function, message.str());
}

} // namespace

long long flutterTenthsOf(long long remaining) noexcept
{
    if (remaining < MS_PER_TENTH) {
        return 0;
    }
    // A remaining time of 32 bits, as every period of up to 49 days leaves,
    // divides as a 32-bit number: a multiplication and a shift, where a 32-bit
    // core takes some forty instructions for a 64-bit division by a constant.
    if (remaining <= static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        return static_cast<long long>(static_cast<std::uint32_t>(remaining) / static_cast<std::uint32_t>(MS_PER_TENTH));
    }
    return remaining / MS_PER_TENTH;
}

} // namespace zorvik
