#include "kovhost/HostVariable.hpp"

#include "kovhost/Journal.hpp"
#include "kovhost/ValueText.hpp"

#include <string>

#include <boost/variant/static_visitor.hpp>

namespace kovhost {

namespace {

// Stores an integer into `target` in place when `target` holds the same
// alternative, which is what the library's stores and copies give a variable
// nearly always; reports false otherwise (another alternative, a text, an
// alert), where the variant's own assignment does the work.
class StoreInPlace : public boost::static_visitor<bool> {
public:
    explicit StoreInPlace(kovbase::Variant& stored) : target(stored) {}

    bool operator()(int number) const { return store(number); }
    bool operator()(unsigned int number) const { return store(number); }
    bool operator()(long long number) const { return store(number); }
    bool operator()(unsigned long long number) const { return store(number); }
    bool operator()(const std::string&) const { return false; }
    bool operator()(const kovbase::types::Alert&) const { return false; }

private:
    template <class T>
    bool store(T number) const
    {
        T* const held = boost::get<T>(&target);
        if (held == nullptr) {
            return false;
        }
        *held = number;
        return true;
    }

    kovbase::Variant& target;
};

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

void HostVariable::setValue(const kovbase::Variant& newValue, bool flag)
{
    if (journal != nullptr) {
        recordSetValue(*journal, getName(), newValue, flag);
    }
    const StoreInPlace inPlace(value);
    if (!newValue.apply_visitor(inPlace)) {
        value = newValue;
    }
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
