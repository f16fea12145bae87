#include <gtest/gtest.h>

#include "kovhost/sim/CommandLine.hpp"

TEST(Placeholder, Builds) {}
