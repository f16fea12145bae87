#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kovsim/CycleRecord.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Spool.hpp"

namespace kovsim {

// A cycle's record as a spool keeps it: its time, each value (or its
// absence) and its failure.
void putRecord(std::string& out, const CycleRecord& record);
// Reads a record put by putRecord into `record`; false at the spool's end.
bool getRecord(Spool::Reader& reader, CycleRecord& record);

// A signed number for putVarint: small magnitudes of either sign stay short.
inline std::uint64_t zigzag(long long value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0);
}
inline long long unzigzag(std::uint64_t value)
{
    return static_cast<long long>((value >> 1) ^ (~(value & 1) + 1));
}

// A check the run did not meet, as read back from a MismatchList.
struct MismatchRecord {
    Origin origin; // of the expected value
    long long timeMs = 0;
    std::string variable;
    std::string expected;
    std::string got;
    std::string name; // the expectation's, empty when it has none
    // For an alert (`variable` describes it): its id, and the instance whose
    // own alert it is (none for a global alert).
    std::optional<std::string> alert{};
    std::optional<std::string> alertInstance{};
};

// The checks of a run that were not met, kept aside in their order until the
// run is over: a run may hold as many as it has cycles.
class MismatchList : public RunSink {
public:
    MismatchList() : spool_(1, 256u * 1024u) {}

    void checked(const CheckResult& result) override;

    std::uint64_t size() const { return count_; }
    // Each mismatch in the order of the run.
    void forEach(const std::function<void(const MismatchRecord&)>& each) const;

private:
    Spool spool_;
    std::uint64_t count_ = 0;
    std::string record_;
};

} // namespace kovsim
