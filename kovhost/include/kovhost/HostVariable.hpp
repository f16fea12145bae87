#pragma once

#include <cstddef>
#include <cstdint>

#include "kovbase/Variable.hpp"
#include "kovbase/VariableFlags.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/VariableState.hpp"
#include "kovbase/VariableValueSource.hpp"
#include "kovbase/Variant.hpp"

namespace kovhost {

class Journal;

// A process variable of the reference host. It keeps its description, its
// value with the value's source, and a state:
//
// - Created from a kovbase::VariableInfo. The first value is the description's
//   default (source VVS_CONFIGURATION_FILE) or else the zero value of the
//   type's alternative ("" for T_STRING, an empty alert for T_ALERT; source
//   VVS_UNKNOWN); a T_UNKNOWN variable keeps the int 0. The state is VS_CREATED.
// - setValue, which the library calls through Variable::set, stores the value
//   as given (no check of rights, forcing or alternative: the library has
//   converted it already), sets the source to the write source (VVS_LOGIC
//   unless changed) and, with the flag true, the state to VS_CHANGED; with the
//   flag false the state is kept. Each call counts as one write and is
//   journalled.
// - The host's own operations: setStatus (the state, as the host's
//   synchronisation reports it, e.g. VS_SYNCHRONIZED), setSource (the origin of
//   the current value, e.g. after a restore) and assign (a value arriving from
//   outside the logics, with its source). The library never calls them; they
//   are neither counted nor journalled.
//
// A variable takes no lock: its users serialise access, as the call cycle does
// under the registry's lock.
//
// The class is final: setValue's store in place trusts fastAlternative and
// fastOffset, which hold because every assignment of `value` in this class is
// followed by noteHeldValue. `value` is a protected member of the base, so a
// derived class could assign it without that, and the cached offset would
// then point into an alternative the variable no longer holds.
class HostVariable final : public kovbase::Variable {
public:
    // `journal` may be null. Throws what kovbase::getVariantFromString throws
    // for a description it cannot give a zero value.
    explicit HostVariable(const kovbase::VariableInfo& info, kovbase::VariableFlags flags = 0,
                          Journal* journal = nullptr);
    ~HostVariable() override;

    kovbase::VariableState getStatus() const override;
    void setStatus(kovbase::VariableState state) override;
    void setSource(kovbase::VariableValueSource source) override;
    void setValue(const kovbase::Variant& value, bool flag) override;

    // Stores a value from outside the logics (an operator, a remote peer, the
    // simulator's inputs) with its source; the state becomes VS_CHANGED.
    void assign(const kovbase::Variant& value, kovbase::VariableValueSource source);

    // The source setValue gives a value (VVS_LOGIC from construction).
    kovbase::VariableValueSource getWriteSource() const;
    void setWriteSource(kovbase::VariableValueSource source);

    const kovbase::VariableInfo& getInfo() const; // the description it was made from
    kovbase::VariableFlags getFlags() const;      // its flag bits (kovbase::VariableFlags)

    // Number of setValue calls so far.
    std::size_t getWriteCount() const;

private:
    // setValue's work beyond an integer stored in place without a journal.
    [[gnu::noinline]] void storeValue(const kovbase::Variant& value, bool flag);
    // The source, the state and the count of one setValue call.
    void noteWrite(bool flag);
    // Records which integer alternative `value` holds, and where, for
    // setValue's store in place; called wherever `value` is assigned.
    void noteHeldValue();
    // Whether fastAlternative and fastOffset are those of `value` (setValue
    // asserts it on its store in place).
    [[gnu::noinline]] bool cacheHolds() const;

    // fastAlternative when setValue must take storeValue: `value` holds a text
    // or an alert, or every call is journalled.
    static constexpr std::int16_t NO_FAST_STORE = -1;

    // The integer alternative (0 to 3) `value` holds, or NO_FAST_STORE, and the
    // offset of that integer inside a variant (the same in every variant that
    // holds it). First, so that they take the base class's tail padding and the
    // fields setValue touches share the cache line of valueSource.
    std::int16_t fastAlternative;
    std::uint16_t fastOffset;
    Journal* journal;
    kovbase::VariableState state;
    kovbase::VariableValueSource writeSource;
    std::size_t writeCount;
};

} // namespace kovhost
