#include "kovhost/HostVariable.hpp"

#include "kovhost/Journal.hpp"
#include "kovhost/ValueText.hpp"

#include <string>

#include <boost/variant/get.hpp>

namespace kovhost {

namespace {

// The address of the alternative a variant holds: the same storage for every
// alternative the variant takes without a backup copy, which is how it holds
// the integers.
class HeldAddress : public boost::static_visitor<void*> {
public:
    template <class T>
    void* operator()(T& held) const
    {
        return &held;
    }
};

// The highest alternative index of an integer (int, unsigned int, long long,
// unsigned long long are 0 to 3).
constexpr int LAST_INTEGER_ALTERNATIVE = 3;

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
    : kovbase::Variable(initialFlags), fastAlternative(NO_FAST_STORE), journal(callJournal), state(kovbase::VS_CREATED),
      writeSource(kovbase::VVS_LOGIC), writeCount(0), fastSlot(nullptr)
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
        // fastSlot is the held integer of this very alternative; the new
        // value's is read through the same alternative's accessor.
        switch (alternative) {
        case 0:
            *static_cast<int*>(fastSlot) = *boost::relaxed_get<int>(&newValue);
            break;
        case 1:
            *static_cast<unsigned int*>(fastSlot) = *boost::relaxed_get<unsigned int>(&newValue);
            break;
        case 2:
            *static_cast<long long*>(fastSlot) = *boost::relaxed_get<long long>(&newValue);
            break;
        default:
            *static_cast<unsigned long long*>(fastSlot) = *boost::relaxed_get<unsigned long long>(&newValue);
            break;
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

void HostVariable::noteHeldValue()
{
    const int alternative = value.which();
    if (journal == nullptr && alternative <= LAST_INTEGER_ALTERNATIVE) {
        fastAlternative = alternative;
        HeldAddress address;
        fastSlot = value.apply_visitor(address);
    } else {
        fastAlternative = NO_FAST_STORE;
        fastSlot = nullptr;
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
