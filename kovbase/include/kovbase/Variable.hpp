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

    // The name of the description, as the host's registry knows the variable.
    const std::string& getName() const;
    // The type of the description.
    Type getKovType() const;
    // True for the integer types (T_INT to T_ULONGLONGHEX), whose values set() converts.
    bool isDigit() const;
    // The access rights of the description: getAsDigit and the typed reads need `readable`.
    bool isReadable() const;
    // The description's `writable`; set() does not consult it, the host's setValue decides.
    bool isWritable() const;
    // Flag VF_RV: a variable of another controller.
    bool isRemote() const;
    // Flag VF_FC: the value is forced by an operator.
    bool isForced() const;
    // Flag VF_TM: the variable is in test mode.
    bool isTestMode() const;
    // Where the present value came from, as the host keeps it.
    VariableValueSource getSource() const;

    // Set or clear flag VF_FC; nothing else changes.
    void force();
    // See force().
    void unforce();

    // A copy of the value; readability is not checked.
    Variant get() const;
    // Stores through setValue: unchanged when `value` holds the alternative held
    // now or the variable is not a digit type, else converted to the type's alternative.
    void set(const Variant& value);
    // The value as a 64-bit integer. Throws kovbase::IsNotReadableException first.
    long long getAsDigit() const;

    // The value as held, without conversion: getValue<T>(*this) for the six
    // alternatives. Throw kovbase::IsNotReadableException or
    // kovbase::BadVariableTypeException when the variable holds another one.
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

    VariableFlags flags;             // the flag bits (see kovbase/VariableFlags.hpp)
    VariableInfo info;               // the description; the host fills it
    Variant value;                   // the present value; the host keeps it
    VariableValueSource valueSource; // where the value came from; the host keeps it
};

// The value held as T, without conversion. Throws kovbase::IsNotReadableException
// or kovbase::BadVariableTypeException. Instantiated for the six alternatives.
template <class T>
T getValue(const Variable& variable);

// The instantiations the library compiles and exports, one per alternative of Variant.
extern template KOVBASE_EXPORT int getValue<int>(const Variable&);
extern template KOVBASE_EXPORT unsigned int getValue<unsigned int>(const Variable&);
extern template KOVBASE_EXPORT long long getValue<long long>(const Variable&);
extern template KOVBASE_EXPORT unsigned long long getValue<unsigned long long>(const Variable&);
extern template KOVBASE_EXPORT std::string getValue<std::string>(const Variable&);
extern template KOVBASE_EXPORT types::Alert getValue<types::Alert>(const Variable&);

} // namespace kovbase
