// makeVariableInfo from arbitrary texts: either a description that keeps the
// rules (values only for a type that has them, each in the alternative its
// type requires, parameter variables external writable and not external
// readable) and carries every argument, or a library exception.
//
// Input: one byte of flags (bits 0-3 the four rights, bits 4-6 which of the
// default, maximum and minimum texts are present), one byte of description
// flags, then the type name, default, maximum and minimum texts and the extra
// text, separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/VariableInfo.hpp"

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const unsigned choice = data[0];
    const auto flags = static_cast<kovbase::VariableInfoFlags>(data[1]);
    std::vector<std::string> texts;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    for (std::string line; texts.size() < 5 && std::getline(lines, line);) {
        texts.push_back(line);
    }
    texts.resize(5);
    const auto present = [&](unsigned bit, const std::string& text) {
        return (choice & (1u << bit)) != 0 ? kovbase::OptionalStringValue(text) : boost::none;
    };
    const bool readable = (choice & 1u) != 0;
    const bool writable = (choice & 2u) != 0;
    const bool externalReadable = (choice & 4u) != 0;
    const bool externalWritable = (choice & 8u) != 0;
    const kovbase::OptionalStringValue defaultText = present(4, texts[1]);
    const kovbase::OptionalStringValue maxText = present(5, texts[2]);
    const kovbase::OptionalStringValue minText = present(6, texts[3]);

    kovbase::VariableInfo info("", kovbase::T_UNKNOWN, true, true, true, true, boost::none, boost::none,
                               boost::none, "", false, 0);
    try {
        info = kovbase::makeVariableInfo("name", texts[0], readable, writable, externalReadable, externalWritable,
                                         defaultText, maxText, minText, texts[4], true, flags);
    } catch (const kovbase::Exception&) {
        return 0;
    }
    require(info.name == "name" && info.readable == readable && info.writable == writable);
    require(info.externalReadable == externalReadable && info.externalWritable == externalWritable);
    require(info.extraText == texts[4] && info.extraFlag && info.flags == flags);
    require(info.type == kovbase::getTypeFromString(texts[0]));
    require(bool(info.defaultValue) == bool(defaultText) && bool(info.maxValue) == bool(maxText) &&
            bool(info.minValue) == bool(minText));
    if (info.type == kovbase::T_UNKNOWN) {
        require(!info.defaultValue && !info.maxValue && !info.minValue);
        return 0;
    }
    const int required = kovbase::getVariantFromString(info.type, boost::none).which();
    for (const kovbase::OptionalVariantValue* value : {&info.defaultValue, &info.maxValue, &info.minValue}) {
        require(!*value || (*value)->which() == required);
    }
    if ((flags & 3u) != 0) {
        require(!externalReadable && externalWritable);
    }
    // A present value reads from its text again as the same value.
    if (defaultText) {
        require(kovbase::getVariantFromString(info.type, defaultText) == *info.defaultValue);
    }
    return 0;
}
