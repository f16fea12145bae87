#include "Zorvik/Logic.hpp"

#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include <boost/lexical_cast.hpp>
#include <boost/xpressive/xpressive_dynamic.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace zorvik {

const std::string Logic::TYPE = "Zorvik";
const std::string Logic::VERSION = "0.6.15.1457";

namespace {

// "default" and the open ends of a range reach every long long but the two
// extremes, which keep mapping to themselves unless a key names them.
constexpr long long LOWEST_COVERED = std::numeric_limits<long long>::min() + 1;
constexpr long long HIGHEST_COVERED = std::numeric_limits<long long>::max() - 1;

// The three key forms, matched against the whole key.
const char* const KEY_PATTERN =
    "^(?P<default>default)|(?P<value>[\\-0-9]+)|(\\[(?P<lv>[\\-0-9]*)(\\.\\.)(?P<rv>[\\-0-9]*)\\])$";

constexpr long long MS_PER_TENTH = 100;

Logic::Mapping::segment_type segmentOf(long long lower, long long upper, long long value)
{
    return {boost::icl::interval<long long>::closed(lower, upper), std::set<long long>{value}};
}

// Mode settings are taken as the low 32 bits of the number read.
std::uint32_t low32(long long number) noexcept { return static_cast<std::uint32_t>(number); }

kovbase::Variant asVariant(long long number) { return kovbase::Variant(number); }

} // namespace

long long flutterPeriodOf(long long tenths) noexcept
{
    constexpr long long MAX = std::numeric_limits<long long>::max();
    constexpr long long MIN = std::numeric_limits<long long>::min();
    if (tenths > MAX / MS_PER_TENTH) {
        return MAX;
    }
    if (tenths < MIN / MS_PER_TENTH) {
        return MIN;
    }
    return tenths * MS_PER_TENTH;
}

Logic::Logic(const kovbase::kovlogic::LogicConfig::ConfigSection& section,
             const kovbase::kovlogic::LogicConfig::InstanceDefinition& instance, kovbase::IKovManager& manager,
             const kovbase::kovlogic::LogicConfig::HeaderInfo& header)
    : ControlLogicBase(section, instance, manager, header),
      counterFlutterValue(getInstanceVariable("counter.flutter.value")),
      settingManualValue(getInstanceVariable("setting.manual.value")),
      counterIntermediateValue(getInstanceVariable("counter.intermediate.value")),
      settingFlutterTime(getInstanceVariable("setting.flutter.time")),
      settingMode(getInstanceVariable("setting.mode")),
      settingManualMode(getInstanceVariable("setting.manual.mode")),
      outputValue(getInstanceVariable("output.value")),
      inputValue(getInstanceVariable("input.value")),
      counterFlutterTime(getInstanceVariable("counter.flutter.time")),
      settingFlutterMode(getInstanceVariable("setting.flutter.mode"))
{
    {
        const long long flutterTime = settingFlutterTime.getAsDigit();
        const long long initial = inputValue.getAsDigit();
        const auto flutterMode = static_cast<kovhelpers::FlutterMode>(low32(settingFlutterMode.getAsDigit()));
        flutter = kovhelpers::Flutter<long long>().makeFlutter(flutterPeriodOf(flutterTime), initial, flutterMode);
    }

    // The mapping table, from the instance's own settings. The errors name this
    // constructor, so the table is built right here.
    const std::map<std::string, std::string>& settings = this->instance.section.settings;

    const auto defaultEntry = settings.find("default");
    if (defaultEntry != settings.end()) {
        long long defaultValue = 0;
        try {
            defaultValue = boost::lexical_cast<long long>(defaultEntry->second);
        } catch (const boost::bad_lexical_cast&) {
            KOV_RAISE(kovbase::LogicException, "KVSetting \"default\" is not an integer: " << defaultEntry->second);
        }
        mapping.add(segmentOf(LOWEST_COVERED, HIGHEST_COVERED, defaultValue));
    }

    const boost::xpressive::sregex keyPattern = boost::xpressive::sregex::compile(KEY_PATTERN);

    for (const auto& [key, valueText] : settings) {
        try {
            // The value is converted before the key is looked at, "default" included.
            const long long value = boost::lexical_cast<int>(valueText);

            boost::xpressive::smatch match;
            if (!boost::xpressive::regex_match(key, match, keyPattern)) {
                KOV_RAISE(kovbase::LogicException, "not expected Key format in KVSettings.");
            }

            long long lower = 0;
            long long upper = 0;
            if (match["value"].matched) {
                lower = upper = boost::lexical_cast<long long>(match["value"].str());
            } else if (match["default"].matched) {
                continue; // applied before the walk
            } else {
                const std::string lv = match["lv"].str();
                const std::string rv = match["rv"].str();
                lower = lv.empty() ? LOWEST_COVERED : boost::lexical_cast<long long>(lv);
                upper = rv.empty() ? HIGHEST_COVERED : boost::lexical_cast<long long>(rv);
                if ((!lv.empty() || !rv.empty()) && upper < lower) {
                    KOV_RAISE(kovbase::LogicException, "Key format error. min span is greater than max");
                }
            }

            // Erasing the bare segment clears every number in it, whatever gave it.
            mapping.erase(boost::icl::interval<long long>::closed(lower, upper));
            mapping.add(segmentOf(lower, upper, value));
        } catch (const std::exception& caught) {
            KOV_RAISE(kovbase::LogicException, "Logic: " << this->header.name << "." << this->instance.name
                                                         << " KVSetting have wrong format: (" << key << ", "
                                                         << valueText << "): " << caught.what());
        }
    }
}

Logic::~Logic() = default;

long long Logic::transform(long long x) const noexcept
{
    const auto segment = mapping.find(x);
    return segment == mapping.end() ? x : *segment->second.begin();
}

void Logic::onLogicCall(bool /*firstCall*/)
{
    const std::uint32_t manualMode = low32(settingManualMode.getAsDigit());
    const std::uint32_t mode = low32(settingMode.getAsDigit());
    const auto flutterMode = static_cast<kovhelpers::FlutterMode>(low32(settingFlutterMode.getAsDigit()));
    const long long manualValue = settingManualValue.getAsDigit();
    const long long input = inputValue.getAsDigit();
    const long long period = flutterPeriodOf(settingFlutterTime.getAsDigit());

    if (flutterMode == flutter->mode) {
        flutter->clock.updatePeriod(period);
    } else {
        // The new generator carries the value the old one passed on; an unknown
        // mode throws here and leaves the old generator in place.
        flutter = kovhelpers::Flutter<long long>().makeFlutter(period, flutter->value, flutterMode);
    }

    const long long filtered = flutter->getValue(input);
    counterFlutterValue.set(asVariant(filtered));

    const long long remaining = flutter->clock.getRemainingTime();
    counterFlutterTime.set(asVariant(remaining < MS_PER_TENTH ? 0 : remaining / MS_PER_TENTH));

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
            KOV_RAISE(kovbase::LogicException, "Not known Zorvik manual mode: " << manualMode);
        }
        intermediate = manualValue;
    } else {
        KOV_RAISE(kovbase::LogicException, "Not known Auto/Manual mode: " << mode);
    }

    outputValue.set(asVariant(output));
    counterIntermediateValue.set(asVariant(intermediate));
}

} // namespace zorvik
