/*
 * Explains in words why a mapping setting or a value's text was refused and, where it can,
 * suggests what to write instead. settingHint looks at the value first and then at the key: a key
 * of the wrong shape goes through a series of trial repairs, of which the first that fits gives
 * the hint, while a well-shaped key is checked for the range and the order of its numbers.
 * wholeNumberFault does the number checks for both, comparing magnitudes as texts so that long
 * numbers cannot overflow. When no cause is found, the hint just reports the refusal.
 */
#include "kovsim/LibraryHints.hpp"

#include <climits>
#include <optional>
#include <regex>
#include <string>

#include "kovsim/FileError.hpp"

namespace kovsim {

namespace {

// Magnitudes without their sign; the one for the minimum is larger by one, as in two's complement.
const char* const INT_MIN_TEXT = "2147483648";
const char* const INT_MAX_TEXT = "2147483647";
const char* const LONG_MIN_TEXT = "9223372036854775808";
const char* const LONG_MAX_TEXT = "9223372036854775807";
// The ends an empty end of a range key reaches, as for the default.
const char* const OPEN_LOWER = "-9223372036854775807";
const char* const OPEN_UPPER = "9223372036854775806";

// Drops leading zeros so that lengths can be compared: "007" gives "7", and "000" gives an empty
// text, which is smaller than any other.
std::string significant(const std::string& digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

// Compares digits by value, provided neither text has leading zeros: "100" beats "99" by its
// length, and at equal length the text order is the numeric order, so "42" beats "37".
bool greater(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

// A whole number as the logic's conversions take it: an optional sign and
// decimal digits only, within -MIN..MAX (magnitudes as texts). Why not, if not.
std::optional<std::string> wholeNumberFault(const std::string& text, bool signPlusAllowed, const char* min,
                                            const char* max, const std::string& what)
{
    static const std::regex WHOLE("([+-]?)([0-9]+)");
    std::smatch match;
    if (text.empty()) {
        return "empty " + what + ": write a whole number, as \"5\"";
    }
    if (text.find_first_of(" \t\n\r") != std::string::npos) {
        return what + " " + quoteText(text) + " holds blanks: write the number alone";
    }
    if (!std::regex_match(text, match, WHOLE)) {
        // Tried before the general message, so that "1.5" or "1,5" is called a fraction.
        if (std::regex_match(text, std::regex("[+-]?[0-9]*[.,][0-9]+"))) {
            return what + " " + quoteText(text) + " has a fraction: write a whole number";
        }
        return what + " " + quoteText(text) + " is not a whole number: write decimal digits with an optional sign";
    }
    if (!signPlusAllowed && match[1] == "+") {
        return "a plus sign is not allowed in keys: write " + quoteText(match[2].str());
    }
    const bool negative = match[1] == "-";
    // The sign picks the limit: with the 32-bit limits "-2147483648" passes and "2147483648" does
    // not.
    if (greater(significant(match[2].str()), negative ? min : max)) {
        return what + " " + text + " is beyond the range -" + min + " to " + max;
    }
    return std::nullopt;
}

} // namespace

// Names one fault at a time, so a bad value hides a bad key. The flag in the result is true when
// the hint concerns the value or the default, and false when it concerns the key.
SettingHint settingHint(const std::string& key, const std::string& value)
{
    // The logic converts the value first, then looks at the key.
    if (const auto fault = wholeNumberFault(value, true, INT_MIN_TEXT, INT_MAX_TEXT, "value")) {
        return SettingHint{*fault + " (mapped numbers are 32-bit integers)", true};
    }
    if (key == "default") {
        return SettingHint{"the logic refuses this default", true};
    }
    // Checks the shape alone: group 1 is a single number, groups 2 and 3 are the ends of a range,
    // which may be empty. Texts such as "5-" fit too and are left to wholeNumberFault.
    static const std::regex PATTERN(R"(([\-0-9]+)|\[([\-0-9]*)\.\.([\-0-9]*)\])");
    std::smatch match;
    if (!std::regex_match(key, match, PATTERN)) {
        const std::string form = " is neither a number (\"5\"), a range (\"[0..10]\", \"[5..]\") nor \"default\"";
        if (key.empty()) {
            return SettingHint{"an empty key" + form, false};
        }
        // A repair is suggested if the key fits PATTERN after it: "[0 .. 10]" becomes "[0..10]".
        // Blanks and plus signs are tried separately, so "+ 5" fits neither attempt and goes on to
        // the cases below.
        std::string blankless;
        for (const char c : key) {
            if (c != ' ' && c != '\t') {
                blankless += c;
            }
        }
        if (blankless != key && std::regex_match(blankless, PATTERN)) {
            return SettingHint{"key " + quoteText(key) + " holds blanks: write " + quoteText(blankless), false};
        }
        std::string signless;
        for (const char c : key) {
            if (c != '+') {
                signless += c;
            }
        }
        if (signless != key && std::regex_match(signless, PATTERN)) {
            return SettingHint{"a plus sign is not allowed in keys: write " + quoteText(signless), false};
        }
        if (key != "default" && (key == "Default" || key == "DEFAULT")) {
            return SettingHint{"keys are case-sensitive: write \"default\"", false};
        }
        // A range written with a dash: "[20-34]", "20-34".
        std::smatch dashed;
        // A dash before a number is its sign and the one between them joins the range, so
        // "[-5--3]" gives "[-5..-3]".
        if (std::regex_match(key, dashed, std::regex(R"(\[?(-?[0-9]+)-(-?[0-9]+)\]?)"))) {
            return SettingHint{"key " + quoteText(key) + form + ": a range's ends are joined by two points: write " +
                                   quoteText("[" + dashed[1].str() + ".." + dashed[2].str() + "]"),
                               false};
        }
        // A half-open range: "[50..100)", "(0..10]".
        std::smatch halfOpen;
        if (std::regex_match(key, halfOpen, std::regex(R"(([\[(])(-?[0-9]+)\.\.(-?[0-9]+)([\])]))")) &&
            (halfOpen[1].str() == "(" || halfOpen[4].str() == ")")) {
            // Moves an excluded end inwards by one: "(0..10]" becomes "[1..10]" and "[50..100)"
            // becomes "[50..99]". There is no result if the end is out of range or the step would
            // overflow, and then the later cases are tried.
            const auto step = [](const std::string& end, int by) -> std::optional<std::string> {
                if (wholeNumberFault(end, false, LONG_MIN_TEXT, LONG_MAX_TEXT, "range end")) {
                    return std::nullopt;
                }
                const long long number = std::stoll(end);
                if ((by > 0 && number == LLONG_MAX) || (by < 0 && number == LLONG_MIN)) {
                    return std::nullopt;
                }
                return std::to_string(number + by);
            };
            const std::optional<std::string> low =
                halfOpen[1].str() == "(" ? step(halfOpen[2].str(), 1) : std::optional<std::string>(halfOpen[2].str());
            const std::optional<std::string> high =
                halfOpen[4].str() == ")" ? step(halfOpen[3].str(), -1) : std::optional<std::string>(halfOpen[3].str());
            if (low && high) {
                return SettingHint{"key " + quoteText(key) + form +
                                       ": ranges include both ends and are written in square brackets: write " +
                                       quoteText("[" + *low + ".." + *high + "]"),
                                   false};
            }
        }
        // Hexadecimal numbers: "0x13", "[0x0..0x13]".
        if (key.find("0x") != std::string::npos || key.find("0X") != std::string::npos) {
            static const std::regex HEX(R"((-?)0[xX]([0-9a-fA-F]{1,15}))");
            std::string decimal;
            // Rebuilds the key with the matches in decimal and the text between them copied:
            // "[0x0..0x13]" becomes "[0..19]". `copied` marks how far the key has been taken over.
            std::sregex_iterator it(key.begin(), key.end(), HEX);
            std::size_t copied = 0;
            for (; it != std::sregex_iterator(); ++it) {
                const std::smatch& m = *it;
                decimal += key.substr(copied, static_cast<std::size_t>(m.position(0)) - copied);
                decimal += m[1].str() + std::to_string(std::stoll(m[2].str(), nullptr, 16));
                copied = static_cast<std::size_t>(m.position(0) + m.length(0));
            }
            decimal += key.substr(copied);
            if (decimal != key && std::regex_match(decimal, PATTERN)) {
                return SettingHint{"key " + quoteText(key) + form + ": keys are decimal numbers: write " +
                                       quoteText(decimal),
                                   false};
            }
        }
        // A range with three points, or without its brackets.
        std::smatch range;
        // Two or more points fit and either bracket may be missing: "[1...5]" and "1..5" both give
        // "[1..5]".
        if (std::regex_match(key, range, std::regex(R"(\[?([\-0-9]*)\.{2,}([\-0-9]*)\]?)"))) {
            return SettingHint{"key " + quoteText(key) + form + ": write " +
                                   quoteText("[" + range[1].str() + ".." + range[2].str() + "]"),
                               false};
        }
        return SettingHint{"key " + quoteText(key) + form, false};
    }
    // From here on the key has the right shape; group 1 is unmatched when the key is a range.
    if (match[1].matched) {
        if (const auto fault = wholeNumberFault(key, false, LONG_MIN_TEXT, LONG_MAX_TEXT, "key")) {
            return SettingHint{*fault, false};
        }
        return SettingHint{"the logic refuses key " + quoteText(key), false};
    }
    const std::string low = match[2].str();
    const std::string high = match[3].str();
    // Empty ends are legal and skip the check. The others must pass it before std::stoll below,
    // which throws on numbers beyond long long.
    for (const std::string& end : {low, high}) {
        if (!end.empty()) {
            if (const auto fault = wholeNumberFault(end, false, LONG_MIN_TEXT, LONG_MAX_TEXT, "range end")) {
                return SettingHint{*fault + " in key " + quoteText(key), false};
            }
        }
    }
    // Empty ends take the limits they stand for, which lie just inside the long long range. So
    // "[9223372036854775807..]" has its lower end above its upper one and gets the hint to write
    // the number alone.
    const std::string lower = low.empty() ? OPEN_LOWER : low;
    const std::string upper = high.empty() ? OPEN_UPPER : high;
    if (std::stoll(lower) <= std::stoll(upper)) {
        return SettingHint{"the logic refuses key " + quoteText(key), false};
    }
    // With both ends written the cure is to swap them: "[10..0]" gives "[0..10]".
    if (!low.empty() && !high.empty()) {
        return SettingHint{"lower end " + low + " above upper end " + high + ": write " +
                               quoteText("[" + high + ".." + low + "]"),
                           false};
    }
    if (!low.empty()) {
        return SettingHint{"lower end " + low + " above " + upper + ", where the empty upper end reaches: write " +
                               quoteText(low) + " for that number alone",
                           false};
    }
    if (!high.empty()) {
        return SettingHint{"upper end " + high + " below " + lower + ", where the empty lower end reaches: write " +
                               quoteText(high) + " for that number alone",
                           false};
    }
    return SettingHint{"the logic refuses key " + quoteText(key), false};
}

// Three type names have their own wording; any other is taken as numeric. `field` matters for
// T_UNKNOWN alone, where the advice is to remove it.
std::string valueTextHint(const std::string& typeName, const std::string& text, const std::string& field)
{
    if (typeName == "T_UNKNOWN") {
        return "type T_UNKNOWN holds no value: remove " + quoteText(field) + " or declare another type";
    }
    if (typeName == "T_ALERT") {
        return quoteText(text) + " is not an alert text the library can read";
    }
    if (typeName == "T_STRING") {
        return "the library refuses the text " + quoteText(text);
    }
    return quoteText(text) + " is not a number: " + typeName +
           " takes decimal digits with an optional sign, or hexadecimal digits after \"0x\"";
}

} // namespace kovsim
