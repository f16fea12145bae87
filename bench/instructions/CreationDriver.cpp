// Makes Zorvik instances of the tank configuration as the factory makes them,
// for finding where creation spends its instructions with callgrind: the
// reference host, each instance's ten host variables added beforehand and its
// ten own variables created by the reference host as the logic binds them.
//
// Usage: kov_creation_driver INSTANCES
// callgrind_annotate --inclusive=yes shows what one instance costs below
// zorvik::Logic::Logic (divide by INSTANCES); the host variables added before
// the instances are made are not part of it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "../BenchLogic.hpp"
#include "Zorvik/Logic.hpp"

using kovbase::kovlogic::LogicConfig;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INSTANCES\n", argv[0]);
        return 2;
    }
    const long instances = std::strtol(argv[1], nullptr, 10);

    kovhost::Manager manager;
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    for (long i = 0; i < instances; ++i) {
        config.instances.push_back(
            kovbench::addBoundInstance(manager, "tank" + std::to_string(i), kovbench::tankTable()));
    }
    std::vector<boost::shared_ptr<zorvik::Logic>> logics;
    logics.reserve(config.instances.size());
    for (const auto& instance : config.instances) {
        logics.push_back(boost::make_shared<zorvik::Logic>(config.section, instance, manager, config.header));
    }
    return logics.size() == static_cast<std::size_t>(instances) ? 0 : 1;
}
