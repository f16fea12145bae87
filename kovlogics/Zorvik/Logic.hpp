#pragma once

#include <map>
#include <set>
#include <string>

#include <boost/icl/interval_map.hpp>

namespace zorvik {

// The Zorvik logic: integer input -> flutter filter -> mapping table -> integer output.
class Logic {
public:
    // Disjoint segments of the signed 64-bit number line, each carrying the one
    // number its segment maps to.
    using Mapping = boost::icl::interval_map<long long, std::set<long long>>;
    using Settings = std::map<std::string, std::string>;

    // Builds the mapping table from the key/value settings of an instance:
    // "default", single numbers ("12", "-5") and closed ranges ("[0..100]",
    // "[..0]", "[5..]"). The default is applied first, then every entry in the
    // byte order of its key, each clearing its segment before it is added, so a
    // later key overrides an earlier one where they overlap.
    // Throws kovbase::LogicException for the first malformed entry; logicName
    // and instanceName only name the entry's owner in that message.
    static Mapping buildMapping(const Settings& settings, const std::string& logicName,
                                const std::string& instanceName);

    // The number `x` maps to, or `x` itself when no segment covers it.
    // Does not allocate and does not fail.
    static long long transform(const Mapping& mapping, long long x) noexcept;
};

} // namespace zorvik
