// The creator, factory and entry points every logic library defines through
// kovbase/kovlogic/LogicDefinition.hpp, here for a logic of this test program.

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "LogicFixture.hpp"
#include "kovbase/Version.hpp"
#include "kovbase/kovlogic/LogicDefinition.hpp"

namespace {

using kovtest::Header;
using kovtest::Instance;
using kovtest::LogicConfig;
using kovtest::Section;

// A logic that records what its constructor was given; the instance "broken"
// fails its construction.
class RecordedLogic : public kovbase::kovlogic::ControlLogicBase {
public:
    // makeLogicFactory<RecordedLogic>() is called with no argument, so the type and version its
    // factory answers with come from these two members; their names are part of what the template
    // expects of a logic class.
    static const std::string TYPE;
    static const std::string VERSION;

    // The manager comes before the header here, while a creator is called with the header before
    // the manager. The template's creator has to swap the two, and the addresses kept below let a
    // test see that each reached its own parameter.
    RecordedLogic(const Section& globalSection, const Instance& instanceDefinition, kovbase::IKovManager& hostManager,
                  const Header& headerInfo)
        : ControlLogicBase(globalSection, instanceDefinition, hostManager, headerInfo),
          givenSection(&globalSection),
          givenInstance(&instanceDefinition),
          givenManager(&hostManager),
          givenHeader(&headerInfo)
    {
        // The throw comes before the push_back, so a failed instance never enters made. Its
        // destructor body does not run either, since C++ destroys only the finished base and
        // members of an object whose constructor threw, and destroyed therefore counts complete
        // logics alone.
        if (instanceDefinition.name == "broken") {
            throw std::domain_error("the constructor of broken");
        }
        made.push_back(this);
    }
    ~RecordedLogic() override { ++destroyed; }

    // Addresses rather than copies, so a test can tell the caller's own object from an equal copy.
    // They stay usable only while the config and manager they point to live.
    const Section* givenSection;
    const Instance* givenInstance;
    const kovbase::IKovManager* givenManager;
    const Header* givenHeader;

    // Plain pointers that own nothing: they leave use_count untouched and dangle once the logic is
    // released, so after a failed creation only the size may be looked at.
    static std::vector<const RecordedLogic*> made;
    static int destroyed;

protected:
    void onLogicCall(bool /*firstCall*/) override {}
};

const std::string RecordedLogic::TYPE = "Recorded";
const std::string RecordedLogic::VERSION = "2.3.4.5";
std::vector<const RecordedLogic*> RecordedLogic::made;
int RecordedLogic::destroyed = 0;

class LogicDefinition : public kovtest::HostFixture {
protected:
    // made and destroyed are static and keep their content from one test to the next, while
    // googletest builds a new fixture for each test, so the reset belongs here.
    LogicDefinition()
    {
        RecordedLogic::made.clear();
        RecordedLogic::destroyed = 0;
        config.header.type = RecordedLogic::TYPE;
        config.header.version = RecordedLogic::VERSION;
    }

    // push_back may move the instances already stored, so add them all before taking the address
    // of an element or creating a logic that keeps one.
    void addInstances(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            Instance definition;
            definition.name = name;
            config.instances.push_back(definition);
        }
    }
};

TEST_F(LogicDefinition, CreatorMakesTheLogicWithManagerBeforeHeaderInOneAllocation)
{
    const kovbase::kovlogic::LogicCreator creator = kovbase::kovlogic::makeLogicCreator<RecordedLogic>();
    // The creator's order: section, instance, header, manager.
    const boost::shared_ptr<kovbase::kovlogic::IControlLogic> logic =
        creator(config.section, instance, config.header, manager);

    const auto& recorded = dynamic_cast<const RecordedLogic&>(*logic);
    EXPECT_EQ(recorded.givenSection, &config.section);
    EXPECT_EQ(recorded.givenInstance, &instance);
    EXPECT_EQ(recorded.givenManager, &manager);
    EXPECT_EQ(recorded.givenHeader, &config.header);
    EXPECT_EQ(logic.use_count(), 1);
    // boost::make_shared keeps the object beside its count, behind this deleter.
    EXPECT_NE(boost::get_deleter<boost::detail::sp_ms_deleter<RecordedLogic>>(logic), nullptr);
}

TEST_F(LogicDefinition, FactoryServesTheLogicsTypeAndVersionWithoutQualifier)
{
    const auto factory = kovbase::kovlogic::makeLogicFactory<RecordedLogic>();
    EXPECT_EQ(factory->getVersion(), "2.3.4.5");
    // factory is still alive here, so the second call cannot get the same address by reuse.
    EXPECT_NE(factory, kovbase::kovlogic::makeLogicFactory<RecordedLogic>()) << "a new factory on every call";

    struct Case {
        const char* type;
        const char* version;
        boost::optional<std::string> qualifier;
        bool supported;
    };
    const Case cases[] = {
        {"Recorded", "2.3.4.5", boost::none, true},
        {"Recorded", "2.3.4.99", boost::none, true},
        {"Recorded", "2.3.5.5", boost::none, false},
        {"recorded", "2.3.4.5", boost::none, false},
        {"Recorded", "2.3.4.5", std::string(), false},
        {"Recorded", "2.3.4.5", std::string("q"), false},
    };
    for (const Case& c : cases) {
        config.header.type = c.type;
        config.header.version = c.version;
        config.header.qualifier = c.qualifier;
        EXPECT_EQ(factory->isSupported(config), c.supported) << c.type << " " << c.version;
    }
}

TEST_F(LogicDefinition, FactoryMakesOneLogicPerInstanceInOrder)
{
    addInstances({"A", "B", "C"});
    const auto logics = kovbase::kovlogic::makeLogicFactory<RecordedLogic>()->createLogicInstances(config, manager);

    ASSERT_EQ(logics.size(), 3u);
    ASSERT_EQ(RecordedLogic::made.size(), 3u);
    for (std::size_t i = 0; i < logics.size(); ++i) {
        EXPECT_EQ(logics[i].get(), RecordedLogic::made[i]);
        EXPECT_EQ(RecordedLogic::made[i]->givenInstance, &config.instances[i]);
        EXPECT_EQ(RecordedLogic::made[i]->givenSection, &config.section);
        EXPECT_EQ(logics[i].use_count(), 1);
    }
}

TEST_F(LogicDefinition, AFailingConstructorLeavesTheFactoryUnchangedAndNoLogicBehind)
{
    // "C" stands after the failing instance to show that creation stops there: had the loop gone
    // on, made would hold two logics rather than one.
    addInstances({"A", "broken", "C"});
    const auto factory = kovbase::kovlogic::makeLogicFactory<RecordedLogic>();
    try {
        factory->createLogicInstances(config, manager);
        FAIL() << "nothing thrown";
    } catch (const std::domain_error& error) {
        EXPECT_STREQ(error.what(), "the constructor of broken");
    }
    EXPECT_EQ(RecordedLogic::made.size(), 1u);
    EXPECT_EQ(RecordedLogic::destroyed, 1) << "the logic of A is released";
}

} // namespace

// The entry points of a library of RecordedLogic, as its EntryPoints.cpp defines them.
KOV_DEFINE_LOGIC_ENTRY_POINTS(RecordedLogic);

namespace {

TEST_F(LogicDefinition, EntryPointsReportTheFrameworkVersionAndMakeANewFactoryEachCall)
{
    // -1 is no valid component, so an output left unwritten fails the comparisons below.
    int major = -1;
    int minor = -1;
    int patch = -1;
    getKovbaseVersion(&major, &minor, &patch);
    EXPECT_EQ(major, KOVBASE_VERSION_MAJOR);
    EXPECT_EQ(minor, KOVBASE_VERSION_MINOR);
    EXPECT_EQ(patch, KOVBASE_VERSION_PATCH);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              KOVBASE_VERSION_STRING);

    // What a host looks up by name, through the pointer types it uses.
    const kovbase::kovlogic::GetLogicFactoryFunction entry = &getLogicFactory;
    const auto first = entry();
    const auto second = entry();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getVersion(), "2.3.4.5");

    addInstances({"A"});
    const auto logics = second->createLogicInstances(config, manager);
    ASSERT_EQ(logics.size(), 1u);
    EXPECT_EQ(logics[0].get(), RecordedLogic::made.at(0));
}

} // namespace
