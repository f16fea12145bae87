// Any text read as a value of any type number either gives a value or fails
// with a library exception; a digit value written in its type's form reads back
// to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kovbase/Exception.hpp"
#include "kovbase/Variant.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks a type number, out-of-range ones included.
    const auto type = static_cast<kovbase::Type>(static_cast<int>(data[0] % 12) - 1);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    kovbase::Variant value;
    try {
        value = kovbase::getVariantFromString(type, text);
    } catch (const kovbase::Exception&) {
        return 0;
    }
    try {
        const std::string written = kovbase::getVariantAsString(type, value);
        if (type >= kovbase::T_INT && type <= kovbase::T_ULONGLONGHEX &&
            !(kovbase::getVariantFromString(type, written) == value)) {
            std::abort();
        }
        (void)kovbase::getVariantAsDigit(value);
        (void)kovbase::getVariantAsString(value);
    } catch (const kovbase::Exception&) {
    }
    return 0;
}
