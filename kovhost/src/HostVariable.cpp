#include "kovhost/HostVariable.hpp"

#include "kovhost/Journal.hpp"
#include "kovhost/ValueText.hpp"

namespace kovhost {

HostVariable::HostVariable(const kovbase::VariableInfo& description, kovbase::VariableFlags flags,
                           Journal* journal)
    : kovbase::Variable(flags), journal(journal), state(kovbase::VS_CREATED), writeSource(kovbase::VVS_LOGIC),
      writeCount(0)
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

void HostVariable::setValue(const kovbase::Variant& newValue, bool flag)
{
    if (journal != nullptr) {
        journal->record("var:" + getName() + ".setValue(" + describeValue(newValue) + ", " +
                        (flag ? "true" : "false") + ")");
    }
    value = newValue;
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
