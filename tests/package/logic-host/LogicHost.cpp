// Loads a logic plug-in with the reference host, creates one instance "i1" and
// runs the steps given on the command line, in order:
//   var KEY TYPE VALUE        a variable of the instance, host name "i1.KEY"
//   in KEY HOST TYPE VALUE    host variable HOST, copied into KEY every cycle
//   out KEY HOST TYPE         host variable HOST, receiving KEY every cycle
//   setting NAME VALUE        a key/value setting of the instance
//   create                    the factory checks the configuration and makes the instance
//   create-fails REGEX        making the instance must throw a kovbase::Exception whose
//                             message matches REGEX (ECMAScript, whole text)
//   set HOST VALUE            the host stores VALUE (text of HOST's type) in HOST
//   advance MS                the virtual monotonic clock moves on
//   cycle                     one callLogic, which must succeed
//   fail REGEX                one callLogic, which must throw a kovbase::Exception
//                             whose message matches REGEX (ECMAScript, whole text)
//   expect HOST VALUE         HOST's value as text
//   call                      one callLogic; prints "ok" or the exception's message,
//                             either outcome is fine (for runs whose output is compared)
//   show HOST                 prints HOST's value as text
// Exit status 0 when every step did what it says, 1 otherwise, 2 for a wrong
// command line. Each step is echoed with its outcome.

#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <boost/none.hpp>
#include <boost/shared_ptr.hpp>

#include <virtualclock/VirtualClock.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/VariableValueSource.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::LogicConfig;

kovbase::VariableInfo describe(const std::string& name, const std::string& type, const std::string& value)
{
    return kovbase::makeVariableInfo(name, type, true, true, true, true, value, boost::none, boost::none, "", false,
                                     0);
}

int usage(const std::string& why)
{
    std::cerr << "kov-logic-host: " << why << "\nusage: kov-logic-host PLUGIN TYPE VERSION STEP...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        return usage("too few arguments");
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    virtualclock::VirtualClock clock(0);
    kovhost::PluginLibrary library(args[0]);
    kovhost::Manager manager;
    manager.setLogStream(&std::cout);

    const auto version = library.getKovbaseVersion();
    std::cout << "framework " << version.major << "." << version.minor << "." << version.patch << "\n";

    LogicConfig config;
    config.header.type = args[1];
    config.header.name = args[1];
    config.header.version = args[2];
    config.instances.emplace_back();
    config.instances.back().name = "i1";
    LogicConfig::ConfigSection& section = config.instances.back().section;

    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory = library.getLogicFactory();
    std::vector<boost::shared_ptr<kovbase::kovlogic::IControlLogic>> logics;
    int failures = 0;
    const auto need = [&](std::size_t at, std::size_t count) {
        if (at + count > args.size()) {
            std::exit(usage("step " + args[at - 1] + " needs " + std::to_string(count) + " argument(s)"));
        }
    };
    try {
        for (std::size_t i = 3; i < args.size(); ++i) {
            const std::string& step = args[i];
            if (step == "var") {
                need(i + 1, 3);
                section.variables.emplace(args[i + 1], LogicConfig::VariableDefinition(
                                                           describe("i1." + args[i + 1], args[i + 2], args[i + 3])));
                i += 3;
            } else if (step == "in" || step == "out") {
                need(i + 1, step == "in" ? 4U : 3U);
                const std::string& key = args[i + 1];
                const std::string& host = args[i + 2];
                const std::string& type = args[i + 3];
                manager.registry().add(describe(host, type, step == "in" ? args[i + 4] : "0"));
                auto definition = section.variables.find(key);
                if (definition == section.variables.end()) {
                    return usage("step " + step + ": no variable " + key + " defined before");
                }
                (step == "in" ? definition->second.input : definition->second.output) = host;
                i += step == "in" ? 4U : 3U;
            } else if (step == "setting") {
                need(i + 1, 2);
                section.settings[args[i + 1]] = args[i + 2];
                i += 2;
            } else if (step == "create") {
                if (!factory->isSupported(config)) {
                    std::cout << "create: configuration not supported by factory of version "
                              << factory->getVersion() << "\n";
                    return 1;
                }
                logics = factory->createLogicInstances(config, manager);
                std::cout << "create: " << logics.size() << " instance(s)\n";
            } else if (step == "create-fails") {
                need(i + 1, 1);
                std::string message;
                try {
                    logics = factory->createLogicInstances(config, manager);
                } catch (const kovbase::Exception& e) {
                    message = e.what();
                }
                const bool matches = !message.empty() && std::regex_match(message, std::regex(args[i + 1]));
                std::cout << "create-fails: " << (message.empty() ? "no exception" : message)
                          << (matches ? "" : "  MISMATCH") << "\n";
                failures += matches ? 0 : 1;
                i += 1;
            } else if (step == "set") {
                need(i + 1, 2);
                kovhost::HostVariable& variable = manager.registry().at(args[i + 1]);
                variable.assign(kovbase::getVariantFromString(variable.getInfo().type, args[i + 2]),
                                kovbase::VVS_KOVPROTOCOL_INTERFACE);
                i += 2;
            } else if (step == "advance") {
                need(i + 1, 1);
                clock.advanceMs(std::stoll(args[i + 1]));
                i += 1;
            } else if (step == "call") {
                if (logics.empty()) {
                    return usage("step call before create");
                }
                try {
                    logics.front()->callLogic();
                    std::cout << "call: ok\n";
                } catch (const kovbase::Exception& e) {
                    std::cout << "call: " << e.what() << "\n";
                }
            } else if (step == "show") {
                need(i + 1, 1);
                std::cout << "show " << args[i + 1] << " = "
                          << kovbase::getVariantAsString(manager.registry().at(args[i + 1]).get()) << "\n";
                i += 1;
            } else if (step == "cycle" || step == "fail") {
                if (logics.empty()) {
                    return usage("step " + step + " before create");
                }
                std::string message;
                bool failed = false;
                try {
                    logics.front()->callLogic();
                } catch (const kovbase::Exception& e) {
                    failed = true;
                    message = e.what();
                }
                if (step == "cycle") {
                    std::cout << "cycle: " << (failed ? "FAILED: " + message : "ok") << "\n";
                    failures += failed ? 1 : 0;
                } else {
                    need(i + 1, 1);
                    const bool matches = failed && std::regex_match(message, std::regex(args[i + 1]));
                    std::cout << "fail: " << (failed ? message : "no exception") << (matches ? "" : "  MISMATCH")
                              << "\n";
                    failures += matches ? 0 : 1;
                    i += 1;
                }
            } else if (step == "expect") {
                need(i + 1, 2);
                const std::string actual = kovbase::getVariantAsString(manager.registry().at(args[i + 1]).get());
                const bool same = actual == args[i + 2];
                std::cout << "expect " << args[i + 1] << " = " << args[i + 2] << ": "
                          << (same ? "ok" : "MISMATCH, is " + actual) << "\n";
                failures += same ? 0 : 1;
                i += 2;
            } else {
                return usage("unknown step " + step);
            }
        }
    } catch (const std::exception& e) {
        std::cout << "FAILED: " << e.what() << "\n";
        return 1;
    }
    // The logics and the factory go before the library is unloaded.
    logics.clear();
    factory.reset();
    return failures == 0 ? 0 : 1;
}
