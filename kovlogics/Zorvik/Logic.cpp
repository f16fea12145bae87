#include "Zorvik/Logic.hpp"

#include <exception>
#include <limits>
#include <utility>

#include <boost/lexical_cast.hpp>
#include <boost/xpressive/xpressive_dynamic.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace zorvik {

namespace {

// "default" and the open ends of a range reach every long long but the two
// extremes, which keep mapping to themselves unless a key names them.
constexpr long long LOWEST_COVERED = std::numeric_limits<long long>::min() + 1;
constexpr long long HIGHEST_COVERED = std::numeric_limits<long long>::max() - 1;

// The three key forms, matched against the whole key.
const char* const KEY_PATTERN =
    "^(?P<default>default)|(?P<value>[\\-0-9]+)|(\\[(?P<lv>[\\-0-9]*)(\\.\\.)(?P<rv>[\\-0-9]*)\\])$";

Logic::Mapping::segment_type segmentOf(long long lower, long long upper, long long value)
{
    return {boost::icl::interval<long long>::closed(lower, upper), std::set<long long>{value}};
}

} // namespace

Logic::Mapping Logic::buildMapping(const Settings& settings, const std::string& logicName,
                                   const std::string& instanceName)
{
    Mapping mapping;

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
            KOV_RAISE(kovbase::LogicException, "Logic: " << logicName << "." << instanceName
                                                         << " KVSetting have wrong format: (" << key << ", "
                                                         << valueText << "): " << caught.what());
        }
    }
    return mapping;
}

long long Logic::transform(const Mapping& mapping, long long x) noexcept
{
    const auto segment = mapping.find(x);
    return segment == mapping.end() ? x : *segment->second.begin();
}

} // namespace zorvik
