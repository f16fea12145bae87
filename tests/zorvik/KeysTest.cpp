// Zorvik/Keys.hpp and the logic agree: the identity the host sees and the keys
// a configuration must bind.
#include <string>

#include <gtest/gtest.h>

#include "ZorvikHarness.hpp"
#include "Zorvik/Keys.hpp"
#include "kovbase/Exception.hpp"

namespace {

TEST(ZorvikKeys, IdentityIsTheLogicsOwn)
{
    EXPECT_EQ(zorvik::Logic::TYPE, zorvik::LOGIC_TYPE);
    EXPECT_EQ(zorvik::Logic::VERSION, zorvik::LOGIC_VERSION);
}

TEST(ZorvikKeys, EveryKeyIsNeeded)
{
    for (const char* key : zorvik::ALL_KEYS) {
        const auto config = zorviktest::makeZorvikConfig({}, {}, {}, {key});
        kovhost::Manager manager;
        EXPECT_THROW(zorvik::Logic(config.section, config.instances[0], manager, config.header),
                     kovbase::VariableNotFoundException)
            << key;
    }
}

} // namespace
