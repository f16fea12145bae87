#include "kovhost/HostVariable.hpp"

#include "kovbase/Assert.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/ValueText.hpp"

#include <cstddef>
#include <cstring>
#include <string>

#include <boost/variant/get.hpp>

namespace kovhost {

namespace {

// The address of the alternative a variant holds.
class HeldAddress : public boost::static_visitor<const void*> {
public:
    template <class T>
    const void* operator()(const T& held) const
    {
        return &held;
    }
};

// The offset of the alternative `value` holds inside it.
std::ptrdiff_t heldOffset(const kovbase::Variant& value)
{
    const HeldAddress address;
    return static_cast<const unsigned char*>(value.apply_visitor(address)) -
           reinterpret_cast<const unsigned char*>(&value);
}

// The integer alternatives come first in Variant, the two of 32 bits before
// the two of 64: an index up to LAST_INTEGER_ALTERNATIVE is an integer's, one
// up to LAST_32_BIT_ALTERNATIVE an integer of 32 bits.
constexpr int LAST_INTEGER_ALTERNATIVE = kovbase::VI_ULONGLONG;
constexpr int LAST_32_BIT_ALTERNATIVE = kovbase::VI_UINT;
static_assert(kovbase::VI_INT < kovbase::VI_UINT && kovbase::VI_UINT < kovbase::VI_LONGLONG &&
                  kovbase::VI_LONGLONG < kovbase::VI_ULONGLONG && kovbase::VI_ULONGLONG < kovbase::VI_STRING &&
                  kovbase::VI_ULONGLONG < kovbase::VI_ALERT,
              "the integers come first, the 32-bit ones before the 64-bit ones");
static_assert(sizeof(kovbase::VariantAlternative<kovbase::VI_INT>) == sizeof(int) &&
                  sizeof(kovbase::VariantAlternative<kovbase::VI_UINT>) == sizeof(int) &&
                  sizeof(kovbase::VariantAlternative<kovbase::VI_LONGLONG>) == sizeof(long long) &&
                  sizeof(kovbase::VariantAlternative<kovbase::VI_ULONGLONG>) == sizeof(long long),
              "setValue copies an int's bytes for the 32-bit alternatives, a long long's for the others");

// The journal line of one setValue call, built apart from the store so that a
// variable without a journal pays nothing for it.
[[gnu::noinline]] void recordSetValue(Journal& journal, const std::string& name, const kovbase::Variant& value,
                                      bool flag)
{
    journal.record("var:" + name + ".setValue(" + describeValue(value) + ", " + (flag ? "true" : "false") + ")");
}

} // namespace

HostVariable::HostVariable(const kovbase::VariableInfo& description, kovbase::VariableFlags initialFlags,
                           Journal* callJournal)
    : kovbase::Variable(initialFlags), fastAlternative(NO_FAST_STORE), fastOffset(0), journal(callJournal),
      state(kovbase::VS_CREATED), writeSource(kovbase::VVS_LOGIC), writeCount(0)
{
    info = description;
    if (description.defaultValue) {
        value = *description.defaultValue;
        valueSource = kovbase::VVS_CONFIGURATION_FILE;
    } else if (description.type != kovbase::T_UNKNOWN) {
        value = kovbase::getVariantFromString(description.type, boost::none);
    }
    noteHeldValue();
}

HostVariable::~HostVariable() = default;

kovbase::VariableState HostVariable::getStatus() const
{
    return state;
}

void HostVariable::setStatus(kovbase::VariableState newState)
{
    state = newState;
}

void HostVariable::setSource(kovbase::VariableValueSource source)
{
    valueSource = source;
}

// The store of an integer of the alternative the variable holds, without a
// journal, is done here in place; everything else (the journal line, another
// alternative, a text, an alert) in storeValue, reached as a tail call so that
// this path saves no registers.
void HostVariable::setValue(const kovbase::Variant& newValue, bool flag)
{
    const int alternative = newValue.which();
    if (__builtin_expect(alternative == fastAlternative, 1)) {
        // Both variants hold an integer of this alternative, at fastOffset
        // inside each: its bytes are copied over the held ones (moved: the
        // value given may be the variable's own, as when a binding's input is
        // the logic's own variable).
        KOV_ASSERT(cacheHolds(), "the cached alternative and offset are those of the value the variable holds");
        unsigned char* const held = reinterpret_cast<unsigned char*>(&value) + fastOffset;
        const unsigned char* const given = reinterpret_cast<const unsigned char*>(&newValue) + fastOffset;
        if (alternative <= LAST_32_BIT_ALTERNATIVE) {
            std::memmove(held, given, sizeof(int));
        } else {
            std::memmove(held, given, sizeof(long long));
        }
        noteWrite(flag);
        return;
    }
    storeValue(newValue, flag);
}

void HostVariable::storeValue(const kovbase::Variant& newValue, bool flag)
{
    if (journal != nullptr) {
        recordSetValue(*journal, getName(), newValue, flag);
    }
    value = newValue;
    noteHeldValue();
    noteWrite(flag);
}

// Out of line: inlined into setValue's assertion, it lets GCC narrow down
// fastOffset there and misread the copy after it as one that overflows
// (-Wstringop-overflow in an optimised build with assertions on).
bool HostVariable::cacheHolds() const
{
    return value.which() == fastAlternative && heldOffset(value) == fastOffset;
}

void HostVariable::noteHeldValue()
{
    const int alternative = value.which();
    if (journal == nullptr && alternative <= LAST_INTEGER_ALTERNATIVE) {
        fastAlternative = static_cast<std::int16_t>(alternative);
        fastOffset = static_cast<std::uint16_t>(heldOffset(value));
    } else {
        fastAlternative = NO_FAST_STORE;
        fastOffset = 0;
    }
}

inline void HostVariable::noteWrite(bool flag)
{
    valueSource = writeSource;
    if (flag) {
        state = kovbase::VS_CHANGED;
    }
    ++writeCount;
}

void HostVariable::assign(const kovbase::Variant& newValue, kovbase::VariableValueSource source)
{
    value = newValue;
    noteHeldValue();
    valueSource = source;
    state = kovbase::VS_CHANGED;
}

kovbase::VariableValueSource HostVariable::getWriteSource() const
{
    return writeSource;
}

void HostVariable::setWriteSource(kovbase::VariableValueSource source)
{
    writeSource = source;
}

const kovbase::VariableInfo& HostVariable::getInfo() const
{
    return info;
}

kovbase::VariableFlags HostVariable::getFlags() const
{
    return flags;
}

std::size_t HostVariable::getWriteCount() const
{
    return writeCount;
}

} // namespace kovhost
