#pragma once

#include <map>
#include <set>
#include <string>

#include <boost/icl/interval_map.hpp>

#include "kovbase/IKovManager.hpp"
#include "kovbase/Variable.hpp"
#include "kovbase/kovlogic/ControlLogicBase.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhelpers/Flutter.hpp"
#include "Zorvik/SegmentTable.hpp"

namespace zorvik {

// The Zorvik logic: integer input -> flutter filter -> mapping table -> integer output.
//
// Each cycle it reads its settings and input, keeps its flutter generator in line
// with "setting.flutter.mode" and "setting.flutter.time", feeds it the input,
// publishes the filtered value and the time left in the filter's period, selects
// the automatic or manual value, maps it where asked to and writes the output.
//
// The mapping table comes from the instance section's key/value settings:
// "default", single numbers ("12", "-5") and closed ranges ("[0..100]", "[..0]",
// "[5..]"); the default is applied first, then every entry in the byte order of
// its key, each clearing its segment before it is added, so a later key overrides
// an earlier one where they overlap. The table is built as an interval map,
// which stays for inspection; lookups use a flat copy made from it.
class Logic : public kovbase::kovlogic::ControlLogicBase {
public:
    // Disjoint segments of the signed 64-bit number line, each carrying the one
    // number its segment maps to.
    using Mapping = SegmentTable::Mapping;

    static const std::string TYPE;    // "Zorvik"
    static const std::string VERSION; // "0.6.15.1457"

    // Binds the logic's variables, fetches its ten variables by key, makes the
    // flutter generator from the current settings and input and builds the
    // mapping table. Throws kovbase::VariableNotFoundException for the first
    // missing key, kovhelpers::FlutterException for an unknown flutter mode and
    // kovbase::LogicException for the first malformed mapping entry. Memory
    // exhaustion is no fault of an entry: std::bad_alloc leaves as itself,
    // wherever it happens, and is never wrapped into that entry's error.
    Logic(const kovbase::kovlogic::LogicConfig::ConfigSection& section,
          const kovbase::kovlogic::LogicConfig::InstanceDefinition& instance, kovbase::IKovManager& manager,
          const kovbase::kovlogic::LogicConfig::HeaderInfo& header);
    ~Logic() override;

    // The number `x` maps to, or `x` itself when no segment covers it.
    // Does not allocate and does not fail.
    long long transform(long long x) const noexcept;

    // The table, for inspection (segments and the number each maps to).
    const Mapping& getMapping() const noexcept { return mapping; }

protected:
    void onLogicCall(bool firstCall) override;

private:
    kovbase::Variable& counterFlutterValue;
    kovbase::Variable& settingManualValue;
    kovbase::Variable& counterIntermediateValue;
    kovbase::Variable& settingFlutterTime;
    kovbase::Variable& settingMode;
    kovbase::Variable& settingManualMode;
    kovbase::Variable& outputValue;
    kovbase::Variable& inputValue;
    kovbase::Variable& counterFlutterTime;
    kovbase::Variable& settingFlutterMode;
    kovhelpers::Flutter<long long>::FlutterImplPtr flutter;
    SegmentTable table; // made from `mapping`, once it is complete
    Mapping mapping;
};

// The time left in a flutter period, in milliseconds, as whole tenths of a
// second for "counter.flutter.time": remaining / 100 (truncating), and 0 for
// less than a tenth, so that a period that is over shows 0.
long long flutterTenthsOf(long long remaining) noexcept;

} // namespace zorvik
