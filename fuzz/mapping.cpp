// Any key/value settings either build a Zorvik logic's mapping table or fail
// with kovbase::LogicException naming the first malformed entry; a table that
// was built is the one its entries give when replayed one by one, as kovsim
// check replays them: the default first, then every other key in byte order,
// each overriding the earlier ones on its segment. The oracle reads keys and
// values by the settings' own rules and compares the replay with transform at
// both ends of every entry and just outside them; each entry alone, in a logic
// of its own, maps its segment and nothing else.
// Input: lines "key=value".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Zorvik/Logic.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/Exception.hpp"
#include "kovhost/Manager.hpp"

namespace {

using Settings = kovbase::kovlogic::LogicConfig::Settings;

constexpr long long LOWEST = std::numeric_limits<long long>::min();
constexpr long long HIGHEST = std::numeric_limits<long long>::max();
// The default's segment, which an empty end of a range reaches too.
constexpr long long OPEN_LOWER = LOWEST + 1;
constexpr long long OPEN_UPPER = HIGHEST - 1;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// A whole number of at most `max` magnitude (`max + 1` when negative): an
// optional sign where `plus` allows "+", then one or more decimal digits, nothing else.
std::optional<long long> wholeNumber(const std::string& text, bool plus, unsigned long long max)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || (plus && text[i] == '+'))) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? max + 1 : max;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<unsigned long long>(text[i] - '0');
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<long long>(magnitude);
    }
    return magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
}

std::optional<long long> longLongKey(const std::string& text)
{
    return wholeNumber(text, false, static_cast<unsigned long long>(HIGHEST));
}

bool onlyMinusAndDigits(const std::string& text)
{
    return text.find_first_not_of("-0123456789") == std::string::npos;
}

struct Entry {
    std::string key;
    std::string value;
    long long lower;
    long long upper;
    long long number;
};

// The entry as the settings' rules read it; nullopt when it is malformed.
std::optional<Entry> entryOf(const std::string& key, const std::string& value)
{
    const std::optional<long long> number = wholeNumber(value, true, std::numeric_limits<int>::max());
    if (!number) {
        return std::nullopt;
    }
    if (key == "default") {
        return Entry{key, value, OPEN_LOWER, OPEN_UPPER, *number};
    }
    if (!key.empty() && onlyMinusAndDigits(key)) {
        const std::optional<long long> single = longLongKey(key);
        if (!single) {
            return std::nullopt;
        }
        return Entry{key, value, *single, *single, *number};
    }
    const std::size_t dots = key.find("..");
    if (key.size() < 4 || key.front() != '[' || key.back() != ']' || dots == std::string::npos) {
        return std::nullopt;
    }
    const std::string lv = key.substr(1, dots - 1);
    const std::string rv = key.substr(dots + 2, key.size() - dots - 3);
    if (!onlyMinusAndDigits(lv) || !onlyMinusAndDigits(rv)) {
        return std::nullopt;
    }
    const std::optional<long long> lower = lv.empty() ? std::optional<long long>(OPEN_LOWER) : longLongKey(lv);
    const std::optional<long long> upper = rv.empty() ? std::optional<long long>(OPEN_UPPER) : longLongKey(rv);
    if (!lower || !upper || *upper < *lower) {
        return std::nullopt;
    }
    return Entry{key, value, *lower, *upper, *number};
}

// The replay: the last entry, in the order they apply, whose segment holds x.
long long replayed(const std::vector<Entry>& entries, long long x)
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->lower <= x && x <= entry->upper) {
            return entry->number;
        }
    }
    return x;
}

std::vector<long long> probesOf(const std::vector<Entry>& entries)
{
    std::vector<long long> probes = {LOWEST, OPEN_LOWER, -1, 0, 1, OPEN_UPPER, HIGHEST};
    for (const Entry& entry : entries) {
        for (const long long end : {entry.lower, entry.upper}) {
            probes.push_back(end);
            if (end != LOWEST) {
                probes.push_back(end - 1);
            }
            if (end != HIGHEST) {
                probes.push_back(end + 1);
            }
        }
    }
    return probes;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    Settings settings;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        settings[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }

    // The entries in the order they apply, up to the first malformed one.
    std::vector<Entry> entries;
    std::optional<std::string> failure; // a text the exception must hold
    const auto defaultSetting = settings.find("default");
    if (defaultSetting != settings.end() &&
        !wholeNumber(defaultSetting->second, true, static_cast<unsigned long long>(HIGHEST))) {
        failure = "KVSetting \"default\" is not an integer: " + defaultSetting->second;
    } else if (defaultSetting != settings.end() && entryOf("default", defaultSetting->second)) {
        entries.push_back(*entryOf("default", defaultSetting->second));
    }
    for (const auto& [key, value] : settings) {
        if (failure) {
            break;
        }
        const std::optional<Entry> entry = entryOf(key, value);
        if (!entry) {
            failure = "KVSetting have wrong format: (" + key + ", " + value + "): ";
        } else if (key != "default") {
            entries.push_back(*entry);
        }
    }

    const auto config = zorviktest::makeZorvikConfig(settings);
    kovhost::Manager manager;
    try {
        const zorvik::Logic logic(config.section, config.instances[0], manager, config.header);
        require(!failure);
        for (const long long probe : probesOf(entries)) {
            require(logic.transform(probe) == replayed(entries, probe));
        }
    } catch (const kovbase::LogicException& e) {
        // what() is a zero-terminated text: it ends at a zero byte of the key or value.
        require(failure && contains(e.what(), failure->substr(0, failure->find('\0'))));
        return 0;
    }

    // Each entry alone maps its own segment to its number and nothing around it.
    for (const Entry& entry : entries) {
        const auto alone = zorviktest::makeZorvikConfig({{entry.key, entry.value}});
        kovhost::Manager own;
        const zorvik::Logic logic(alone.section, alone.instances[0], own, alone.header);
        for (const long long probe : probesOf({entry})) {
            const bool inside = entry.lower <= probe && probe <= entry.upper;
            require(logic.transform(probe) == (inside ? entry.number : probe));
        }
    }
    return 0;
}
