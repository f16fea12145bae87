// Reading a JSON input file takes memory in proportion to its size, whatever
// its shape: deep, unclosed, or wide arrays and objects of tiny values.
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PeakMemory.hpp"
#include "RepeatedText.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/JsonDocument.hpp"
#include "kovsim/SourceText.hpp"

namespace {

using kovsim::FileError;
using kovsim::JsonDocument;
using kovsim::SourceText;

constexpr std::size_t LARGE = 8u * 1024u * 1024u;

using kovsimtest::memoryMeasurable;
using kovsimtest::nested;
using kovsimtest::repeated;

// The peak resident memory, in bytes, of a child process that builds `text`
// and reads it as a JSON document, less that of a child that only builds it.
long peakOf(std::string (*make)(), bool read)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = make();
        if (read) {
            try {
                const JsonDocument document(SourceText("f.json", text));
            } catch (const FileError&) {
            }
        }
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child process failed";
        return 0;
    }
    return usage.ru_maxrss * 1024L;
}

// Peak memory of reading the text that `make` builds, beyond the text itself.
long readingCost(std::string (*make)())
{
    return peakOf(make, true) - peakOf(make, false);
}

std::string unclosed() { return repeated("[", LARGE); }

// Deep but within the limit, repeated until the file is large: each element
// 200 arrays deep.
std::string deepElements()
{
    const std::string element = nested(200) + ",";
    return "[" + repeated(element, LARGE / element.size()) + "0]";
}

// A large array of one element repeated.
template <const char* ELEMENT>
std::string wideArray()
{
    const std::string element = std::string(ELEMENT) + ",";
    return "{\"steps\":[" + repeated(element, LARGE / element.size()) + "0]}";
}

constexpr char ZERO[] = "0";
constexpr char EMPTY_OBJECT[] = "{}";
constexpr char EMPTY_ARRAY[] = "[]";
constexpr char EMPTY_TEXT[] = "\"\"";
constexpr char ONE_MEMBER[] = "{\"a\":0}";
constexpr char STEP[] = "{\"at\":100,\"input\":7}";

// One object of many short keys.
std::string wideObject()
{
    std::string text = "{";
    text.reserve(LARGE + 16);
    for (std::size_t i = 0; text.size() < LARGE; ++i) {
        text += "\"" + std::to_string(i) + "\":0,";
    }
    return text + "\"end\":0}";
}

// The bounds are what the document itself needs (the JSON library keeps 16
// bytes per value, arrays that grow by doubling, a tree node per member) with
// room to spare; the index of positions adds 4 bytes per value, 12 per member.
struct Shape {
    const char* name;
    std::string (*make)();
    long bytesPerByte; // the most reading may take, per byte of the text
};

class JsonMemory : public testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        std::string why;
        if (!memoryMeasurable(why)) {
            GTEST_SKIP() << why;
        }
    }
};

TEST_P(JsonMemory, ReadingTakesASmallMultipleOfTheText)
{
    const Shape& shape = GetParam();
    const long cost = readingCost(shape.make);
    RecordProperty("bytes_per_input_byte", std::to_string(cost / static_cast<long>(LARGE)));
    EXPECT_LT(cost, shape.bytesPerByte * static_cast<long>(LARGE))
        << cost / static_cast<long>(LARGE) << " bytes per byte";
}

INSTANTIATE_TEST_SUITE_P(Shapes, JsonMemory,
                         testing::Values(Shape{"UnclosedArrays", unclosed, 2},
                                         Shape{"DeepElements", deepElements, 12},
                                         Shape{"WideArrayOfZeros", wideArray<ZERO>, 36},
                                         Shape{"WideArrayOfEmptyObjects", wideArray<EMPTY_OBJECT>, 48},
                                         Shape{"WideArrayOfEmptyArrays", wideArray<EMPTY_ARRAY>, 36},
                                         Shape{"WideArrayOfEmptyTexts", wideArray<EMPTY_TEXT>, 36},
                                         Shape{"WideArrayOfSmallObjects", wideArray<ONE_MEMBER>, 36},
                                         Shape{"WideArrayOfScenarioSteps", wideArray<STEP>, 24},
                                         Shape{"WideObject", wideObject, 16}),
                         [](const testing::TestParamInfo<Shape>& test) { return std::string(test.param.name); });

} // namespace
