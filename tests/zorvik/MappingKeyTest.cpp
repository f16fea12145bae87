// The mapping keys are read by hand; the reading must be the language of the
// documented pattern, with the same parts, which Boost.Xpressive decides here.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <gtest/gtest.h>

#include "Zorvik/MappingKey.hpp"

namespace {

using zorvik::MappingKey;

// The ^ and $ each bind to one alternative only, so the pattern relies on a match over the whole
// key to reject extra text. The class takes a minus at any place, which makes "--5" and "1-2"
// values although they are no numbers.
const char* const KEY_PATTERN =
    "^(?P<default>default)|(?P<value>[\\-0-9]+)|(\\[(?P<lv>[\\-0-9]*)(\\.\\.)(?P<rv>[\\-0-9]*)\\])$";

// What the pattern reads in `key`, in the form of a MappingKey's parts.
struct Reading {
    MappingKey::Form form = MappingKey::NONE;
    std::string first;
    std::string second;

    bool operator==(const Reading& other) const
    {
        return form == other.form && first == other.first && second == other.second;
    }
};

// GoogleTest prints both sides of a failed comparison with this; the quotes make an empty part
// visible.
std::ostream& operator<<(std::ostream& out, const Reading& reading)
{
    return out << "form " << reading.form << " first '" << reading.first << "' second '" << reading.second << "'";
}

Reading byPattern(const std::string& key)
{
    // Compiled on the first call and kept, since the short-key test calls this thousands of times.
    static const boost::xpressive::sregex pattern = boost::xpressive::sregex::compile(KEY_PATTERN);
    boost::xpressive::smatch match;
    Reading reading;
    // regex_match must consume the whole key, so "default\n" and "[1..2]]" stay NONE.
    if (!boost::xpressive::regex_match(key, match, pattern)) {
        return reading;
    }
    // The group that took part tells the form, and only a range is left for the last branch. An
    // empty lv or rv gives an empty string there: "[..0]" has the parts "" and "0".
    if (match["default"].matched) {
        reading.form = MappingKey::DEFAULT;
    } else if (match["value"].matched) {
        reading.form = MappingKey::VALUE;
        reading.first = match["value"].str();
    } else {
        reading.form = MappingKey::RANGE;
        reading.first = match["lv"].str();
        reading.second = match["rv"].str();
    }
    return reading;
}

Reading byHand(const std::string& key)
{
    const MappingKey read = zorvik::readMappingKey(key);
    Reading reading;
    reading.form = read.form;
    // A part comes as a pointer and a length, and the length alone bounds the copy. A null pointer
    // leaves the string empty, so an absent part and an empty one compare equal here.
    if (read.first != nullptr) {
        reading.first.assign(read.first, read.firstLength);
    }
    if (read.second != nullptr) {
        reading.second.assign(read.second, read.secondLength);
    }
    return reading;
}

// The key is a std::string so that a row can hold a zero byte within its length, as the eight-byte
// "default" row does.
struct KeyCase {
    std::string key;
    MappingKey::Form form;
    std::string first;
    std::string second;
};

// Each form, its empty parts, and the near misses around each.
const std::vector<KeyCase> KEY_CASES = {
    {"default", MappingKey::DEFAULT, "", ""},
    {"12", MappingKey::VALUE, "12", ""},
    {"-5", MappingKey::VALUE, "-5", ""},
    {"--5", MappingKey::VALUE, "--5", ""},
    {"1-2", MappingKey::VALUE, "1-2", ""},
    {"-", MappingKey::VALUE, "-", ""},
    {"9223372036854775808", MappingKey::VALUE, "9223372036854775808", ""},
    {"[0..100]", MappingKey::RANGE, "0", "100"},
    {"[..0]", MappingKey::RANGE, "", "0"},
    {"[5..]", MappingKey::RANGE, "5", ""},
    {"[..]", MappingKey::RANGE, "", ""},
    {"[-..-]", MappingKey::RANGE, "-", "-"},
    {"[-5..-3]", MappingKey::RANGE, "-5", "-3"},
    {"", MappingKey::NONE, "", ""},
    {"Default", MappingKey::NONE, "", ""},
    {"defaults", MappingKey::NONE, "", ""},
    {"default ", MappingKey::NONE, "", ""},
    {"default\n", MappingKey::NONE, "", ""},
    {std::string("default\0", 8), MappingKey::NONE, "", ""},
    {"defaul", MappingKey::NONE, "", ""},
    {"+5", MappingKey::NONE, "", ""},
    {"5 ", MappingKey::NONE, "", ""},
    {" 5", MappingKey::NONE, "", ""},
    {"5\n", MappingKey::NONE, "", ""},
    {"1.5", MappingKey::NONE, "", ""},
    {"abc", MappingKey::NONE, "", ""},
    {"5:", MappingKey::NONE, "", ""}, // the characters next to the digits
    {"/5", MappingKey::NONE, "", ""},
    {"[,..]", MappingKey::NONE, "", ""},
    {"[1...2]", MappingKey::NONE, "", ""},
    {"[1.2]", MappingKey::NONE, "", ""},
    {"[1..2", MappingKey::NONE, "", ""},
    {"[1..2]]", MappingKey::NONE, "", ""},
    {"[1..2]\n", MappingKey::NONE, "", ""},
    {"1..2]", MappingKey::NONE, "", ""},
    {"[", MappingKey::NONE, "", ""},
    {"[.", MappingKey::NONE, "", ""},
    {"[..", MappingKey::NONE, "", ""},
    {"[ 1..2]", MappingKey::NONE, "", ""},
    {"[1..+2]", MappingKey::NONE, "", ""},
    {"[default..]", MappingKey::NONE, "", ""},
    {"\xd9\xa0", MappingKey::NONE, "", ""}, // bytes above 127 are no digits
};

TEST(MappingKey, ReadsEachFormAndItsParts)
{
    for (const KeyCase& c : KEY_CASES) {
        const Reading expected{c.form, c.first, c.second};
        EXPECT_EQ(byHand(c.key), expected) << "key '" << c.key << "'";
        EXPECT_EQ(byPattern(c.key), expected) << "key '" << c.key << "' (pattern)";
    }
}

// Every key of up to five characters from those the forms are made of, a
// letter of "default" and a newline: the hand reading and the pattern agree
// on each.
TEST(MappingKey, AgreesWithThePatternOnEveryShortKey)
{
    const std::string alphabet = "-0[].d\n";
    // The empty key only seeds the first round and is not compared here; KEY_CASES holds it.
    std::vector<std::string> keys{""};
    // Each round appends each of the 7 characters to each key of the round before: 7, 49, 343,
    // 2401 and 16807 keys, 19607 in all. Five characters reach "[-..]" and "[..0]", but a range
    // with both ends filled needs six and is left to KEY_CASES.
    for (std::size_t length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        longer.reserve(keys.size() * alphabet.size());
        for (const std::string& key : keys) {
            for (const char c : alphabet) {
                longer.push_back(key + c);
            }
        }
        keys = std::move(longer);
        for (const std::string& key : keys) {
            ASSERT_EQ(byHand(key), byPattern(key)) << "key '" << key << "'";
        }
    }
}

} // namespace
