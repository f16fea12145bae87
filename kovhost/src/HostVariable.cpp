#include "kovhost/HostVariable.hpp"

#include "kovhost/Journal.hpp"
#include "kovhost/ValueText.hpp"

#include <string>

#include <boost/variant/get.hpp>

namespace kovhost {

namespace {

// Stores the T `source` holds into `target` when `target` holds a T too.
template <class T>
inline bool storeHeld(kovbase::Variant& target, const kovbase::Variant& source)
{
    T* const held = boost::relaxed_get<T>(&target);
    if (held == nullptr) {
        return false;
    }
    *held = *boost::relaxed_get<T>(&source);
    return true;
}

// Stores an integer into `target` in place when `target` holds the same
// alternative, which is what the library's stores and copies give a variable
// nearly always; reports false otherwise (another alternative, a text, an
// alert), where the variant's own assignment does the work.
inline bool storeInPlace(kovbase::Variant& target, const kovbase::Variant& source)
{
    switch (source.which()) {
    case 0:
        return storeHeld<int>(target, source);
    case 1:
        return storeHeld<unsigned int>(target, source);
    case 2:
        return storeHeld<long long>(target, source);
    case 3:
        return storeHeld<unsigned long long>(target, source);
    default:
        return false;
    }
}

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
    : kovbase::Variable(initialFlags), journal(callJournal), state(kovbase::VS_CREATED),
      writeSource(kovbase::VVS_LOGIC), writeCount(0)
{
    info = description;
    if (description.defaultValue) {
        value = *description.defaultValue;
        valueSource = kovbase::VVS_CONFIGURATION_FILE;
    } else if (description.type != kovbase::T_UNKNOWN) {
        value = kovbase::getVariantFromString(description.type, boost::none);
    }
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

// The store of a variable without a journal whose value keeps its integer
// alternative is done here; everything else (the journal line, another
// alternative, a text, an alert) in storeValue, reached as a tail call so that
// this path saves no registers.
void HostVariable::setValue(const kovbase::Variant& newValue, bool flag)
{
    if (__builtin_expect(journal == nullptr, 1) && storeInPlace(value, newValue)) {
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
    if (!storeInPlace(value, newValue)) {
        value = newValue;
    }
    noteWrite(flag);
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
