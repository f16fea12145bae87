// When kov::testing unloads a plug-in: once nothing of it can be alive, and
// never while an exception of its code may be. The cases load a copy of
// libRelay.so that no other case of this program loads. Those that keep it
// loaded run in a child process (a death test's), so that the library starts
// unloaded in each and a use of unloaded code ends only the child.

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kovbase/Exception.hpp"
#include "kovtesting/Harness.hpp"

namespace {

using kovtesting::Configuration;
using kovtesting::Definition;
using kovtesting::Harness;
using kovtesting::LogicSource;

const char* const LIBRARY = KOV_RELAY_LIFETIME_PLUGIN_PATH;

// Whether the library is loaded now (looking does not load it, nor keep it).
bool isLoaded()
{
    void* const handle = dlopen(LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// One Relay instance; with `valid` false its constructor fails (no input).
Configuration relay(bool valid = true)
{
    Configuration config("Relay", "1.2.0.0", "Pumps");
    auto pump = config.instance("pump1");
    pump.variable("output.value").variable("setting.limit", Definition().initial(5));
    if (valid) {
        pump.variable("input.value");
    }
    return config;
}

// What the child reports: 0 when the library is still loaded, 1 when it is not.
int stillLoaded() { return isLoaded() ? 0 : 1; }

TEST(LibraryLifetime, UnloadedOnceTheLastSourceHarnessFactoryAndFailureAreGone)
{
    ASSERT_FALSE(isLoaded()) << "another case loaded " << LIBRARY;
    std::optional<LogicSource> source(LogicSource::plugin(LIBRARY));
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory;
    std::optional<kovtesting::Failure> failure;
    {
        Harness harness(*source, relay());
        harness.create();
        harness.instance().set("input.value", -1);
        failure = harness.failureOf([&] { harness.cycle(); });
        factory = harness.factory();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type(), "kovbase::LogicException");

    source.reset();
    EXPECT_TRUE(isLoaded()) << "the factory keeps it";
    EXPECT_EQ(factory->getVersion(), "1.2.0.0");
    factory.reset();
    EXPECT_TRUE(isLoaded()) << "the failure keeps it";
    EXPECT_NE(failure->what().find("negative input -1"), std::string::npos);
    EXPECT_TRUE(failure->is<kovbase::LogicException>());
    failure.reset();
    EXPECT_FALSE(isLoaded());
}

// A fixture that makes its harness in its constructor, as a test class would.
struct PumpFixture {
    explicit PumpFixture(bool valid) : harness(LogicSource::plugin(LIBRARY), relay(valid)) { harness.create(); }
    Harness harness;
};

TEST(LibraryLifetime, AFixtureWhoseConstructorThrewLeavesTheLibraryForTheHandler)
{
    EXPECT_EXIT(
        {
            std::string message;
            try {
                // The harness is gone before the handler runs; the exception's code is the library's.
                const PumpFixture fixture(false);
            } catch (const kovbase::VariableNotFoundException& exception) {
                message = exception.what();
            }
            std::exit(message.find("key = input.value") != std::string::npos ? stillLoaded() : 2);
        },
        ::testing::ExitedWithCode(0),
        "^kov::testing: [^\n]*libRelayLifetime\\.so stays loaded to the end of the program: the last of its users "
        "went while an exception was propagating");
}

TEST(LibraryLifetime, AnExceptionThatLeftAHarnessKeepsTheLibraryOnceAndSaysSo)
{
    EXPECT_EXIT(
        {
            auto harness = std::make_unique<Harness>(LogicSource::plugin(LIBRARY), relay());
            harness->create();
            harness->instance().set("input.value", -4);
            std::string message;
            try {
                harness->cycle();
            } catch (const kovbase::LogicException& exception) {
                // The harness goes while the exception is handled, not propagating.
                harness.reset();
                message = exception.what();
            }
            // A second library object of the same path kept: said once.
            {
                Harness again(LogicSource::plugin(LIBRARY), relay());
                again.create();
                again.instance().set("input.value", -5);
                try {
                    again.cycle();
                } catch (const kovbase::LogicException&) {
                }
            }
            std::exit(message.find("negative input -4") != std::string::npos ? stillLoaded() : 2);
        },
        ::testing::ExitedWithCode(0),
        "^kov::testing: [^\n]*libRelayLifetime\\.so stays loaded to the end of the program: an exception from a "
        "call into it left kov::testing, and an exception object of the library's code must not outlive the "
        "library \\(Harness::failureOf catches such exceptions and keeps the library loaded only while the "
        "Failure lives\\)\n$");
}

TEST(LibraryLifetime, ARethrownFailureKeepsTheLibrary)
{
    EXPECT_EXIT(
        {
            std::optional<kovtesting::Failure> failure;
            {
                Harness harness(LogicSource::plugin(LIBRARY), relay(false));
                failure = harness.failureOf([&] { harness.create(); });
            }
            std::exception_ptr kept;
            try {
                failure->rethrow();
            } catch (...) {
                kept = std::current_exception();
            }
            failure.reset();
            try {
                std::rethrow_exception(kept);
            } catch (const kovbase::VariableNotFoundException& exception) {
                std::exit(std::string(exception.what()).empty() ? 2 : stillLoaded());
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "stays loaded");
}

} // namespace
