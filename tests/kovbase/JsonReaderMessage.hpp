#pragma once

// What the JSON reader itself says of a text it refuses: the alert's messages
// carry it, so the tests build their expected texts from it.

#include <exception>
#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

namespace kovtest {

inline std::string readerMessage(const std::string& json)
{
    std::istringstream stream(json);
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::read_json(stream, tree);
    } catch (const std::exception& exception) {
        return exception.what();
    }
    ADD_FAILURE() << "the reader accepts: " << json;
    return {};
}

} // namespace kovtest
