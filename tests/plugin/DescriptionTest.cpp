// What a logic library says of its logic through its optional entry point
// getLogicDescription, as kovhost::PluginLibrary reads it: libThreshold.so's
// own, libZorvik.so's absence, records of a newer and an older framework, and
// the malformed records it refuses (and unloads the library of).

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Threshold/Keys.hpp"
#include "kovbase/kovlogic/LogicDescription.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::LOGIC_ALERT_GLOBAL;
using kovbase::kovlogic::LOGIC_KEY_OPTIONAL;
using kovbase::kovlogic::LogicDescription;
using kovhost::PluginLibrary;

// Looks for the file name alone in the process's memory map, because the map may show the
// directory in another form than the caller's path. "/a/libX.so" is searched as "libX.so". For a
// path without a slash, npos + 1 wraps to 0 and the whole path is searched.
bool isMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(path.substr(path.rfind('/') + 1)) != std::string::npos;
}

// A key or alert id and its flags, as a test compares them.
struct Named {
    std::string name;
    std::uint32_t flags;
    bool operator==(const Named& other) const { return name == other.name && flags == other.flags; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Named's namespace. A
// failed comparison then shows entries such as "high/0" instead of raw bytes.
void PrintTo(const Named& named, std::ostream* out) { *out << named.name << "/" << named.flags; }

// Copies the names into strings, so the result does not depend on the library's memory. With a
// count of 0 the list pointer is not read and may be null. Each key must be non-null, since a
// std::string cannot be made from a null pointer.
std::vector<Named> keysOf(const LogicDescription& description)
{
    std::vector<Named> keys;
    for (std::uint32_t i = 0; i < description.keyCount; ++i) {
        keys.push_back(Named{description.keys[i].key, description.keys[i].flags});
    }
    return keys;
}

// As in keysOf, a null list and an empty one both give an empty vector. A test that must tell them
// apart has to look at the pointer itself.
std::vector<Named> alertsOf(const LogicDescription& description)
{
    std::vector<Named> alerts;
    for (std::uint32_t i = 0; i < description.alertCount; ++i) {
        alerts.push_back(Named{description.alerts[i].id, description.alerts[i].flags});
    }
    return alerts;
}

TEST(LogicDescription, ThresholdNamesItsTypeVersionAndEveryKeyAndRaisesNoAlert)
{
    PluginLibrary library(KOV_THRESHOLD_PLUGIN_PATH);
    const LogicDescription* description = library.getLogicDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->size, sizeof(LogicDescription));
    EXPECT_STREQ(description->type, threshold::LOGIC_TYPE);
    EXPECT_STREQ(description->version, threshold::LOGIC_VERSION);
    // Every key is one the logic cannot do without, in its instance's section.
    std::vector<Named> expected;
    for (const char* key : threshold::ALL_KEYS) {
        expected.push_back(Named{key, 0});
    }
    // Vector equality compares the order and the count too, so the library must list its keys in
    // the order of ALL_KEYS, with none added or repeated.
    EXPECT_EQ(keysOf(*description), expected);
    for (std::uint32_t i = 0; i < description->keyCount; ++i) {
        // This has to come first: EXPECT_STRNE treats a null pointer as different from "", so a
        // missing summary would pass the next check.
        ASSERT_NE(description->keys[i].summary, nullptr) << description->keys[i].key;
        EXPECT_STRNE(description->keys[i].summary, "") << description->keys[i].key;
    }
    // A list, and an empty one: not "the library does not say".
    EXPECT_NE(description->alerts, nullptr);
    EXPECT_EQ(description->alertCount, 0u);
    // The factory serves what the description names.
    EXPECT_EQ(library.getLogicFactory()->getVersion(), description->version);
}

// The entry point is optional: a library without it still loads, and its absence shows as a null
// pointer, not as an exception.
TEST(LogicDescription, ZorvikHasNone)
{
    PluginLibrary library(KOV_PLUGIN_PATH);
    EXPECT_EQ(library.getLogicDescription(), nullptr);
}

// A size above this program's own sizeof is no reason to refuse the record. The fields known here
// are read as usual, optional and global flags included.
TEST(LogicDescription, ARecordOfANewerFrameworkIsReadAsFarAsThisOneKnowsIt)
{
    PluginLibrary library(KOV_DESCRIBED_NEWER_PATH);
    const LogicDescription* description = library.getLogicDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_GT(description->size, sizeof(LogicDescription)); // the library's, as it gave it
    EXPECT_STREQ(description->type, "Relay");
    EXPECT_STREQ(description->version, "1.2.0.0");
    EXPECT_EQ(keysOf(*description), (std::vector<Named>{{"input.value", 0},
                                                         {"output.value", 0},
                                                         {"setting.limit", 0},
                                                         {"counter.elapsed", LOGIC_KEY_OPTIONAL}}));
    EXPECT_EQ(alertsOf(*description), (std::vector<Named>{{"high", 0}, {"started", LOGIC_ALERT_GLOBAL}}));
    EXPECT_STREQ(description->keys[0].summary, "the value copied");
}

// The null lists show that the host does not simply hand out the library's memory as a full
// record: fields past the stated size are replaced by null and zero.
TEST(LogicDescription, ARecordOfAnOlderFrameworkLacksTheListsItDoesNotCover)
{
    PluginLibrary library(KOV_DESCRIBED_OLDER_PATH);
    const LogicDescription* description = library.getLogicDescription();
    ASSERT_NE(description, nullptr);
    // The size ends right after the version pointer, so type and version are just covered. A
    // record too short for the version is refused, as the case TooShortForTheVersion shows.
    EXPECT_EQ(description->size, offsetof(LogicDescription, version) + sizeof(const char*));
    EXPECT_STREQ(description->type, "Relay");
    EXPECT_STREQ(description->version, "1.2.0.0");
    // The record holds lists beyond its size; they are not this record's.
    EXPECT_EQ(description->keys, nullptr);
    // With the counts at zero, loops bounded by them, as in keysOf, do not touch the null lists.
    EXPECT_EQ(description->keyCount, 0u);
    EXPECT_EQ(description->alerts, nullptr);
    EXPECT_EQ(description->alertCount, 0u);
}

// One library that must not load. The name becomes the last part of the test's name, and the
// problem is the error message without the leading path and space.
struct RefusedCase {
    const char* name;
    const char* path;
    const char* problem;
};

class RefusedDescription : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDescription, FailsTheLoadWithItsProblemAndUnloadsTheLibrary)
{
    const RefusedCase& c = GetParam();
    try {
        PluginLibrary library(c.path);
        // Reached only if the constructor accepted the record. FAIL returns from the test, so the
        // check after the handler is then skipped.
        FAIL() << "loaded";
    } catch (const kovhost::PluginLoadError& error) {
        // Compares the whole message, so a change of wording in the host has to be repeated in
        // REFUSED_CASES.
        EXPECT_EQ(std::string(error.what()), std::string(c.path) + " " + c.problem);
    }
    // A constructor that throws gets no destructor call for its object, so the library must
    // already have been closed on the constructor's own way out.
    EXPECT_FALSE(isMapped(c.path));
}

const RefusedCase REFUSED_CASES[] = {
    {"TooShortForTheVersion", KOV_DESCRIBED_SHORT_PATH, "gives a logic description without its type and version"},
    {"WithoutItsType", KOV_DESCRIBED_NULL_TYPE_PATH, "gives a logic description without its type and version"},
    {"WithAKeyWithoutItsName", KOV_DESCRIBED_NULL_KEY_PATH, "gives a logic description with a null key or alert id"},
};

// The lambda names each test after its case instead of its index. GoogleTest needs these names to
// be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Records, RefusedDescription, testing::ValuesIn(REFUSED_CASES),
                         [](const testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

// The forms describeLogic makes: a list of alerts, an empty one, or none.
TEST(LogicDescription, DescribeLogicTellsNoAlertsFromAlertsNotSaid)
{
    // These arrays are static because the constexpr records below hold their addresses, and only
    // objects of static storage have addresses usable in constant expressions.
    static constexpr kovbase::kovlogic::LogicKeyDescription KEYS[] = {{"input.value", nullptr, 0}};
    static constexpr kovbase::kovlogic::LogicAlertDescription ALERTS[] = {{"high", nullptr, 0}};
    constexpr LogicDescription listed = kovbase::kovlogic::describeLogic("L", "1.0", KEYS, ALERTS);
    constexpr LogicDescription none = kovbase::kovlogic::describeLogic("L", "1.0", KEYS, kovbase::kovlogic::NO_ALERTS);
    constexpr LogicDescription unsaid = kovbase::kovlogic::describeLogic("L", "1.0", KEYS);
    // Checked by the compiler, which also proves that describeLogic can run at compile time. The
    // counts of 1 come from the one-element arrays.
    static_assert(listed.size == sizeof(LogicDescription) && listed.keyCount == 1 && listed.alertCount == 1);
    EXPECT_EQ(listed.alerts, ALERTS);
    // This record and the unsaid one both count zero alerts, so only the pointer tells them apart.
    EXPECT_NE(none.alerts, nullptr);
    EXPECT_EQ(none.alertCount, 0u);
    EXPECT_EQ(unsaid.alerts, nullptr);
    EXPECT_EQ(unsaid.alertCount, 0u);
    EXPECT_EQ(unsaid.keys, KEYS);
}

} // namespace
