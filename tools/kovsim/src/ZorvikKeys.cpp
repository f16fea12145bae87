/*
 * Hands out the keys and type string of zorvik by reference; the key vector is built once, on
 * first call.
 */
#include "kovsim/ZorvikKeys.hpp"

#include <iterator>

#include "Zorvik/Keys.hpp"
#include "Zorvik/Logic.hpp"

namespace kovsim {

const std::vector<std::string>& zorvikKeys()
{
    static const std::vector<std::string> KEYS(std::begin(zorvik::ALL_KEYS), std::end(zorvik::ALL_KEYS));
    return KEYS;
}

const std::string& zorvikType()
{
    return zorvik::Logic::TYPE;
}

} // namespace kovsim
