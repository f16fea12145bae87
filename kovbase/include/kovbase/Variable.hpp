#pragma once

#include <string>

#include "kovbase/Export.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/VariableFlags.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/VariableState.hpp"
#include "kovbase/VariableValueSource.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/types/Alert.hpp"

namespace kovbase {

namespace kovlogic {
class ControlLogicBase;
} // namespace kovlogic

// A process variable as a logic sees it. The host derives its concrete variables
// from this class: it fills `info` with the description, keeps `value` and
// `valueSource` up to date (in setValue and wherever its values change) and
// implements the abstract operations. The library never deletes a variable.
class KOVBASE_EXPORT Variable {
public:
    // The placeholder description (empty name, T_UNKNOWN, all rights, no values),
    // the int 0 and VVS_UNKNOWN.
    explicit Variable(VariableFlags flags);

    // Current state; the library uses it only for the diagnostic text.
    virtual VariableState getStatus() const = 0;
    // Host operations the library never calls: set the state, set the value source.
    virtual void setStatus(VariableState state) = 0;
    virtual void setSource(VariableValueSource source) = 0;

    virtual ~Variable();

    // Stores `value` as the new value. The library calls it only from set(), with `flag` true.
    virtual void setValue(const Variant& value, bool flag) = 0;

    const std::string& getName() const;
    Type getKovType() const;
    bool isDigit() const;
    bool isReadable() const;
    bool isWritable() const;
    bool isRemote() const;
    bool isForced() const;
    bool isTestMode() const;
    VariableValueSource getSource() const;

    void force();
    void unforce();

    // A copy of the value; readability is not checked.
    Variant get() const;
    // Stores through setValue: unchanged when `value` holds the alternative held
    // now or the variable is not a digit type, else converted to the type's alternative.
    void set(const Variant& value);
    // The value as a 64-bit integer. Throws kovbase::IsNotReadableException first.
    long long getAsDigit() const;

    int getAsInt() const;
    unsigned int getAsUInt() const;
    long long getAsLongLong() const;
    unsigned long long getAsULongLong() const;
    std::string getAsString() const;
    types::Alert getAsAlert() const;

    // "NAME: n, VAL: v, TYPE: t, FLAGS: f, STATUS: s, VSRC: src"; never throws.
    std::string getDiagnosticString() const;

protected:
    // The call cycle of a logic copies values straight from one variable's
    // `value` into another's set() and stores integers without building a
    // value set() would convert; it reads the fields, never writes them.
    friend class kovlogic::ControlLogicBase;

    VariableFlags flags;
    VariableInfo info;
    Variant value;
    VariableValueSource valueSource;
};

// The value held as T, without conversion. Throws kovbase::IsNotReadableException
// or kovbase::BadVariableTypeException. Instantiated for the six alternatives.
template <class T>
T getValue(const Variable& variable);

extern template KOVBASE_EXPORT int getValue<int>(const Variable&);
extern template KOVBASE_EXPORT unsigned int getValue<unsigned int>(const Variable&);
extern template KOVBASE_EXPORT long long getValue<long long>(const Variable&);
extern template KOVBASE_EXPORT unsigned long long getValue<unsigned long long>(const Variable&);
extern template KOVBASE_EXPORT std::string getValue<std::string>(const Variable&);
extern template KOVBASE_EXPORT types::Alert getValue<types::Alert>(const Variable&);

} // namespace kovbase
