#pragma once

#include <iosfwd>
#include <string>

#include "kovbase/Export.hpp"
#include "kovbase/types/NotificationMethod.hpp"

namespace kovbase {
namespace types {

// A notification to be sent: the value of a T_ALERT variable. Its text form is
// a compact JSON object, e.g.
//   {"nm":"NM_SMS","rcp":"ops","txt":"alarm","uuid":"a1","prio":"2"}
class KOVBASE_EXPORT Alert {
public:
    // NM_UNKNOWN, empty texts, priority 4294967295.
    Alert();
    Alert(NotificationMethod notificationMethod, const std::string& recipient, const std::string& text,
          const std::string& uuid, unsigned int priority);
    // Reads an alert from its JSON text. Throws kovbase::TypeMarshallingException
    // for a text that cannot be read or lacks a member, kovbase::ArgumentException
    // for an unknown method name. Memory exhaustion is no fault of the text:
    // std::bad_alloc leaves as itself, never as one of these.
    explicit Alert(const std::string& json);

    // Member by member: method, recipient, text, uuid and priority all equal.
    bool operator==(const Alert& other) const;
    // Not operator==.
    bool operator!=(const Alert& other) const { return !(*this == other); }

    // The compact JSON text, members in the order nm, rcp, txt, uuid, prio,
    // every value a JSON string, no trailing newline. Memory exhaustion leaves
    // as std::bad_alloc, never as the JSON writer's error.
    std::string toString() const;

    NotificationMethod notificationMethod; // how to send it ("nm")
    std::string recipient;                 // to whom ("rcp")
    std::string text;                      // what ("txt")
    std::string uuid;                      // the alert's identity ("uuid")
    unsigned int priority;                 // its priority ("prio", a decimal number)
};

} // namespace types
} // namespace kovbase

// Writes toString() (the stream's width and fill apply).
KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const kovbase::types::Alert& alert);
// Reads one whitespace-delimited word as an alert's JSON text; on failure the
// target is unchanged and the exception propagates (memory exhausted while the
// word is read as std::bad_alloc, whatever the stream's exception mask).
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::types::Alert& alert);
