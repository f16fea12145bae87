// The Relay logic of the kov::testing tests as a plug-in that describes its
// logic, in the form DESCRIBED_FORM names when it is built:
//   NEWER      a record of a newer framework: larger than this one's, with a
//              field appended; all four keys and both alerts
//   OLDER      a record of an older framework, whose size covers the type and
//              the version only (the lists behind them must not be read)
//   SHORT      a size too small to hold the version
//   NULL_TYPE  no type
//   NULL_KEY   a key without its name
//   OTHER_VERSION  a version the factory does not serve (2.0.0.0)
#include <cstddef>

#include "kovbase/kovlogic/LogicDefinition.hpp"
#include "kovbase/kovlogic/LogicDescription.hpp"

#include "RelayLogic.hpp"

KOV_DEFINE_LOGIC_ENTRY_POINTS(relay::Logic);

namespace {

using kovbase::kovlogic::LOGIC_ALERT_GLOBAL;
using kovbase::kovlogic::LOGIC_KEY_OPTIONAL;
using kovbase::kovlogic::LogicAlertDescription;
using kovbase::kovlogic::LogicDescription;
using kovbase::kovlogic::LogicKeyDescription;

constexpr LogicKeyDescription KEYS[] = {
    {"input.value", "the value copied", 0},
    {"output.value", "the input times the gain", 0},
    {"setting.limit", "the input above which \"high\" is raised", 0},
#if defined(DESCRIBED_FORM_NULL_KEY)
    {nullptr, "a key without its name", 0},
#endif
    {"counter.elapsed", "milliseconds since the instance was made", LOGIC_KEY_OPTIONAL},
};

constexpr LogicAlertDescription ALERTS[] = {
    {"high", "the input is above the limit", 0},
    {"started", "the first cycle ran", LOGIC_ALERT_GLOBAL},
};

constexpr auto KEY_COUNT = static_cast<std::uint32_t>(sizeof KEYS / sizeof KEYS[0]);

// What a newer framework's record may look like: this one's fields, then one more.
struct NewerDescription {
    LogicDescription known;
    const char* appended;
};

#if defined(DESCRIBED_FORM_NEWER)
constexpr NewerDescription RECORD{
    {sizeof(NewerDescription), "Relay", "1.2.0.0", KEYS, KEY_COUNT, ALERTS, 2}, "a field of a newer framework"};
#define DESCRIBED_RECORD RECORD.known
#elif defined(DESCRIBED_FORM_OLDER)
constexpr LogicDescription RECORD{offsetof(LogicDescription, version) + sizeof(const char*),
                                  "Relay", "1.2.0.0", KEYS, KEY_COUNT, ALERTS, 2};
#define DESCRIBED_RECORD RECORD
#elif defined(DESCRIBED_FORM_SHORT)
constexpr LogicDescription RECORD{offsetof(LogicDescription, version), "Relay", "1.2.0.0", KEYS, KEY_COUNT,
                                  ALERTS, 2};
#define DESCRIBED_RECORD RECORD
#elif defined(DESCRIBED_FORM_NULL_TYPE)
constexpr LogicDescription RECORD{sizeof(LogicDescription), nullptr, "1.2.0.0", KEYS, KEY_COUNT, ALERTS, 2};
#define DESCRIBED_RECORD RECORD
#elif defined(DESCRIBED_FORM_NULL_KEY)
constexpr LogicDescription RECORD{sizeof(LogicDescription), "Relay", "1.2.0.0", KEYS, KEY_COUNT, ALERTS, 2};
#define DESCRIBED_RECORD RECORD
#elif defined(DESCRIBED_FORM_OTHER_VERSION)
constexpr LogicDescription RECORD{sizeof(LogicDescription), "Relay", "2.0.0.0", KEYS, KEY_COUNT, ALERTS, 2};
#define DESCRIBED_RECORD RECORD
#else
#error "DESCRIBED_FORM_NEWER, _OLDER, _SHORT, _NULL_TYPE, _NULL_KEY or _OTHER_VERSION"
#endif

} // namespace

KOV_DEFINE_LOGIC_DESCRIPTION(DESCRIBED_RECORD);
