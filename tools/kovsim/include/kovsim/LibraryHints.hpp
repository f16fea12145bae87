#pragma once

#include <string>

namespace kovsim {

// What kovsim says, in one line, about a text the library refused: what is
// wrong and how to fix it. The library's own exception follows the line.

// A key/value setting of a Zorvik mapping table that the logic refused.
// `atValue` tells whether the fault lies in the value (else in the key).
struct SettingHint {
    std::string message;
    bool atValue;
};
SettingHint settingHint(const std::string& key, const std::string& value);

// A value text that the library cannot read for `typeName`; `field` is the
// field that holds it ("default", "value", ...).
std::string valueTextHint(const std::string& typeName, const std::string& text, const std::string& field);

} // namespace kovsim
