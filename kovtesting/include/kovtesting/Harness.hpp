#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "kovbase/VariableValueSource.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/AlertProxy.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/LogRecord.hpp"
#include "kovhost/Manager.hpp"
#include "kovtesting/Configuration.hpp"
#include "kovtesting/Failure.hpp"
#include "kovtesting/LogicSource.hpp"
#include <virtualclock/VirtualClock.hpp>

namespace kovtesting {

// A harness used in a way it does not allow: a variable, key, instance or
// alert it does not have, a value that does not fit its variable, instances
// created twice, a configuration the factory does not serve.
class HarnessError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// How a harness runs.
struct HarnessOptions {
    // The harness owns a virtualclock::VirtualClock, so that CLOCK_MONOTONIC
    // reads its time while the harness lives (the logics' timers included);
    // false leaves the clock to the test.
    bool virtualClock = true;
    // The virtual time at construction, in milliseconds.
    long long startMs = 0;
    // Record the library's calls into the host in journal().
    bool journal = true;
    // The source of the values a test stores with set() and setText().
    kovbase::VariableValueSource valueSource = kovbase::VVS_REMOTE_SRV;
};

class Harness;

// One logic instance of a harness: its logic and the variables bound to its
// keys. Valid while its harness lives.
class Instance {
public:
    // The instance's name in the configuration.
    const std::string& name() const noexcept { return name_; }
    // The logic as the host holds it.
    kovbase::kovlogic::IControlLogic& logic() const noexcept { return *logic_; }
    // The logic as its own class, or null when it is not one. Meant for a
    // linked logic: a plug-in's classes are the plug-in's.
    template <class Logic>
    Logic* as() const
    {
        return dynamic_cast<Logic*>(logic_.get());
    }

    // One cycle, callLogic, as the host calls it; the logic's exception leaves
    // unchanged.
    void cycle();

    // The variable bound to `key`: by the instance's section, else by the
    // global section, as the logic binds them. Throws HarnessError naming the
    // keys there are.
    kovhost::HostVariable& variable(const std::string& key) const;
    // Its value as an integer, and as text (kovbase::getVariantAsString); read
    // as the host reads it, whatever the variable's read right.
    long long get(const std::string& key) const;
    std::string text(const std::string& key) const;
    // Stores a value as the host does (HostVariable::assign, with the
    // harness's value source): `number` in the variable's integer type,
    // HarnessError when it does not fit; `text` as
    // kovbase::getVariantFromString reads it for the variable's type.
    void set(const std::string& key, long long number) const;
    void setText(const std::string& key, const std::string& text) const;

    // The proxy of alert `id` of the instance's own section. Throws
    // HarnessError when the section has no such alert.
    kovhost::AlertProxy& alert(const std::string& id) const;

private:
    friend class Harness;

    Instance(Harness& harness, std::size_t index, boost::shared_ptr<kovbase::kovlogic::IControlLogic> logic);

    Harness* harness_;
    std::size_t index_;
    std::string name_;
    boost::shared_ptr<kovbase::kovlogic::IControlLogic> logic_;
};

// A reference host for a logic's tests: the configuration's records and host
// variables, a kovhost::Manager with a journal and an alert proxy for every
// alert id of the configuration (scoped to its section), a virtual clock, and
// the logic instances a factory makes of the configuration, which a test
// drives cycle by cycle:
//
//   kovtesting::Harness pump(kovtesting::LogicSource::plugin(PATH), configuration);
//   pump.create();
//   pump.instance().set("input.value", 100);
//   pump.cycleAt(500);
//   EXPECT_EQ(pump.instance().get("output.value"), 1);
//
// Everything the harness made is destroyed with it, in reverse order: the
// instances, the factory, the host, the clock. The library stays loaded as
// long as LogicSource says. Not copyable; one thread at a time.
class Harness {
public:
    // Sets the host up (host variables, alert proxies; the clock) and asks the
    // source for a factory; no logic is made yet. Throws ConfigurationError
    // for a host variable the framework refuses.
    Harness(LogicSource source, Configuration configuration, const HarnessOptions& options = HarnessOptions());
    ~Harness();

    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Whether the factory serves the configuration (ILogicFactory::isSupported).
    bool isSupported() const;
    // Makes the logics as a host does: isSupported, then createLogicInstances.
    // Throws HarnessError when the factory does not serve the configuration
    // or the instances exist already, and what a logic's constructor throws,
    // unchanged: then no instance exists.
    void create();
    bool created() const noexcept { return created_; }

    // Runs `operation` and returns the exception it throws, if any, as a
    // Failure that keeps the library loaded while it lives; nothing when it
    // returns. E.g. failureOf([&] { harness.create(); }).
    template <class Operation>
    std::optional<Failure> failureOf(Operation&& operation)
    {
        const Capturing capturing(*this);
        try {
            std::forward<Operation>(operation)();
        } catch (...) {
            return Failure::current(source_.owner());
        }
        return std::nullopt;
    }

    // The instances, in configuration order (after create()).
    std::size_t size() const noexcept { return instances_.size(); }
    // The only instance; HarnessError unless there is exactly one.
    Instance& instance();
    // The instance of that name; HarnessError when there is none.
    Instance& instance(const std::string& name);
    Instance& instanceAt(std::size_t index);

    // One cycle of every instance, in order; the first exception leaves and the
    // instances after it do not run in that cycle.
    void cycle();
    // Sets the clock to `ms`, then cycle().
    void cycleAt(long long ms);
    // Cycles every `periodMs` for `durationMs`: at now + period, now + 2 x
    // period, ... up to now + duration (the cycle at now is not run again).
    void runFor(long long durationMs, long long periodMs);

    // The harness's virtual clock; HarnessError when it has none.
    virtualclock::VirtualClock& clock();
    long long nowMs() const;
    void setMs(long long ms);
    void advanceMs(long long ms);

    // Any host variable by its name (host variables, the logics' own ones):
    // HarnessError when there is none. get, text, set and setText as for
    // Instance.
    kovhost::HostVariable& variable(const std::string& name) const;
    long long get(const std::string& name) const;
    std::string text(const std::string& name) const;
    void set(const std::string& name, long long number) const;
    void setText(const std::string& name, const std::string& text) const;

    // The proxy of alert `id` of the global section: HarnessError when the
    // global section has no such alert. Instance::alert gives an instance's.
    kovhost::AlertProxy& alert(const std::string& id) const;
    // The messages the logics wrote to the host log, in order.
    std::vector<kovhost::LogRecord> log() const;
    // Every call the library made into the host (HarnessOptions::journal).
    kovhost::Journal& journal() noexcept { return journal_; }
    kovhost::Manager& manager() noexcept { return manager_; }

    // Where the logic comes from, the configuration and the records it made.
    const LogicSource& source() const noexcept { return source_; }
    const Configuration& configuration() const noexcept { return configuration_; }
    const kovbase::kovlogic::LogicConfig& records() const noexcept { return configuration_.records(); }
    // The harness's factory (made at construction); it keeps a plug-in loaded.
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory() const { return source_.keepLoaded(factory_); }

private:
    friend class Instance;

    // While a failureOf runs, exceptions leaving the harness are caught there.
    class Capturing {
    public:
        explicit Capturing(Harness& harness) : harness_(harness) { ++harness_.capturing_; }
        ~Capturing() { --harness_.capturing_; }
        Capturing(const Capturing&) = delete;
        Capturing& operator=(const Capturing&) = delete;

    private:
        Harness& harness_;
    };

    // Runs a call into the library, noting an exception that leaves it.
    template <class Call>
    void intoLibrary(Call&& call) const;
    void noteEscape() const noexcept;

    kovhost::AlertProxy& scopedAlert(const std::string& id, const std::optional<std::string>& instance) const;
    std::string boundName(std::size_t instance, const std::string& key) const;

    // In order of construction; destroyed the other way round.
    LogicSource source_;
    HarnessOptions options_;
    std::unique_ptr<virtualclock::VirtualClock> clock_;
    Configuration configuration_;
    kovhost::Journal journal_;
    kovhost::Manager manager_;
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory_;
    std::vector<Instance> instances_;
    bool created_ = false;
    int capturing_ = 0;
};

} // namespace kovtesting
