#include <cstddef>
#include <string>

#include <boost/variant/get.hpp>
#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include "kovbase/VariableInfo.hpp"
#include "kovbase/Variant.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/ValueText.hpp"

namespace {

// The offset of the T a variant holds, from the variant's own address.
template <class T>
std::ptrdiff_t offsetOfHeld(const kovbase::Variant& variant)
{
    const T* const held = boost::relaxed_get<T>(&variant);
    EXPECT_NE(held, nullptr);
    return reinterpret_cast<const unsigned char*>(held) - reinterpret_cast<const unsigned char*>(&variant);
}

// A variant holding `number`, made in each of the ways a variant comes to hold
// an integer: constructed, copied, assigned over every other alternative.
template <class T>
void expectOneOffset(T number, std::ptrdiff_t expected)
{
    const kovbase::Variant others[] = {kovbase::Variant(1), kovbase::Variant(2U), kovbase::Variant(3LL),
                                       kovbase::Variant(4ULL), kovbase::Variant(std::string("a text of some length")),
                                       kovbase::Variant(kovbase::types::Alert())};
    const kovbase::Variant made(number);
    EXPECT_EQ(offsetOfHeld<T>(made), expected);
    const kovbase::Variant copied(made);
    EXPECT_EQ(offsetOfHeld<T>(copied), expected);
    for (const kovbase::Variant& other : others) {
        kovbase::Variant assigned(other);
        assigned = number;
        EXPECT_EQ(offsetOfHeld<T>(assigned), expected) << kovhost::describeValue(other);
        kovbase::Variant assignedVariant(other);
        assignedVariant = made;
        EXPECT_EQ(offsetOfHeld<T>(assignedVariant), expected) << kovhost::describeValue(other);
    }
}

// setValue copies an integer's bytes from the same offset in the given variant
// as in the variable's own: every integer sits at one offset in every variant,
// whatever alternative it held before.
TEST(HostVariable, EveryIntegerSitsAtOneOffsetInEveryVariant)
{
    const std::ptrdiff_t offset = offsetOfHeld<int>(kovbase::Variant(0));
    expectOneOffset(-7, offset);
    expectOneOffset(7U, offset);
    expectOneOffset(-7LL, offset);
    expectOneOffset(7ULL, offset);
}

// Stores of the alternative a variable holds are made in place; the others
// through the variant's assignment: either way the value afterwards is the one given.
TEST(HostVariable, SetValueStoresEveryAlternativeOverEveryOther)
{
    const kovbase::Variant values[] = {kovbase::Variant(-3), kovbase::Variant(4U), kovbase::Variant(-5LL),
                                       kovbase::Variant(6ULL), kovbase::Variant(std::string("seven")),
                                       kovbase::Variant(kovbase::types::Alert())};
    for (const kovbase::Variant& before : values) {
        for (const kovbase::Variant& after : values) {
            kovhost::HostVariable variable(kovbase::VariableInfo("v", kovbase::T_INT, true, true, true, true,
                                                                 boost::none, boost::none, boost::none, "", false,
                                                                 0));
            variable.assign(before, kovbase::VVS_REMOTE_SRV);
            variable.setValue(after, true);
            EXPECT_EQ(kovhost::describeValue(variable.get()), kovhost::describeValue(after)) << kovhost::describeValue(before) << " -> "
                                             << kovhost::describeValue(after);
            EXPECT_EQ(variable.getSource(), kovbase::VVS_LOGIC);
            EXPECT_EQ(variable.getStatus(), kovbase::VS_CHANGED);
            EXPECT_EQ(variable.getWriteCount(), 1U);
        }
    }
}

// With the flag false the state is kept, in place or not, with or without a journal.
TEST(HostVariable, SetValueWithTheFlagFalseKeepsTheState)
{
    const kovbase::Variant values[] = {kovbase::Variant(-3), kovbase::Variant(6ULL),
                                       kovbase::Variant(std::string("seven"))};
    for (const bool journalled : {false, true}) {
        kovhost::Journal journal;
        for (const kovbase::Variant& before : values) {
            for (const kovbase::Variant& after : values) {
                kovhost::HostVariable variable(kovbase::VariableInfo("v", kovbase::T_INT, true, true, true, true,
                                                                     boost::none, boost::none, boost::none, "",
                                                                     false, 0),
                                               0, journalled ? &journal : nullptr);
                variable.assign(before, kovbase::VVS_REMOTE_SRV);
                variable.setStatus(kovbase::VS_SYNCHRONIZED);
                variable.setValue(after, false);
                EXPECT_EQ(kovhost::describeValue(variable.get()), kovhost::describeValue(after));
                EXPECT_EQ(variable.getStatus(), kovbase::VS_SYNCHRONIZED);
                EXPECT_EQ(variable.getSource(), kovbase::VVS_LOGIC);
                EXPECT_EQ(variable.getWriteCount(), 1U);
            }
        }
        EXPECT_EQ(journal.size(), journalled ? 9U : 0U);
    }
}

// A chain of stores, each over whatever the one before left: a store in place
// after the variable changed its alternative (by setValue or by assign) must
// land in the value it holds now.
TEST(HostVariable, StoresInPlaceFollowTheAlternativeTheVariableHoldsNow)
{
    const kovbase::Variant values[] = {kovbase::Variant(-3), kovbase::Variant(4U), kovbase::Variant(-5LL),
                                       kovbase::Variant(6ULL), kovbase::Variant(std::string("seven")),
                                       kovbase::Variant(kovbase::types::Alert()), kovbase::Variant(-8),
                                       kovbase::Variant(9U), kovbase::Variant(-10LL), kovbase::Variant(11ULL)};
    kovhost::HostVariable variable(kovbase::VariableInfo("v", kovbase::T_INT, true, true, true, true, boost::none,
                                                         boost::none, boost::none, "", false, 0));
    std::size_t writes = 0;
    for (const kovbase::Variant& first : values) {
        for (const kovbase::Variant& second : values) {
            for (const bool byAssign : {false, true}) {
                if (byAssign) {
                    variable.assign(first, kovbase::VVS_REMOTE_SRV);
                } else {
                    variable.setValue(first, true);
                    ++writes;
                }
                variable.setValue(second, true);
                variable.setValue(second, true);
                writes += 2;
                EXPECT_EQ(kovhost::describeValue(variable.get()), kovhost::describeValue(second))
                    << kovhost::describeValue(first) << " -> " << kovhost::describeValue(second);
                // The first value again, over the second, in place when it is the same alternative.
                variable.setValue(first, true);
                ++writes;
                EXPECT_EQ(kovhost::describeValue(variable.get()), kovhost::describeValue(first));
            }
        }
    }
    EXPECT_EQ(variable.getWriteCount(), writes);
}

} // namespace
