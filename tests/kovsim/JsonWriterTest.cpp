// A JSON document written a piece at a time comes out exactly as the JSON
// library writes it whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sstream>

#include "kovsim/JsonReport.hpp"
#include "kovsim/OutputBuffer.hpp"

namespace {

using kovsim::JsonWriter;
using kovsim::OrderedJson;

// Writes `json` piece by piece; objects and arrays under `whole` depth are
// handed over whole, to write them at any depth too.
void write(JsonWriter& writer, const OrderedJson& json, int depth, int whole)
{
    // whole sets where writing by hand stops: 0 hands over the root itself, 1 opens the root
    // container and hands over its members, and 100 lies deeper than the documents here, so each
    // container and scalar in them is written by its own call.
    if (depth >= whole) {
        writer.value(json);
        return;
    }
    // The parser stores a non-negative integer as number_unsigned and a negative one as
    // number_integer. 18446744073709551615 fits only the unsigned branch, -9223372036854775808
    // only the signed one.
    switch (json.type()) {
    case OrderedJson::value_t::object:
        writer.beginObject();
        for (const auto& member : json.items()) {
            writer.key(member.key());
            write(writer, member.value(), depth + 1, whole);
        }
        writer.end();
        break;
    case OrderedJson::value_t::array:
        writer.beginArray();
        for (const OrderedJson& element : json) {
            write(writer, element, depth + 1, whole);
        }
        writer.end();
        break;
    case OrderedJson::value_t::string: writer.string(json.get<std::string>()); break;
    case OrderedJson::value_t::null: writer.null(); break;
    case OrderedJson::value_t::boolean: writer.boolean(json.get<bool>()); break;
    case OrderedJson::value_t::number_unsigned: writer.number(json.get<unsigned long long>()); break;
    case OrderedJson::value_t::number_integer: writer.number(json.get<long long>()); break;
    default: writer.value(json); break;
    }
}

std::string written(const OrderedJson& json, int whole)
{
    std::ostringstream out;
    {
        // out is read only after this block has destroyed the writer and then the buffer, so text
        // that is passed on as late as their destruction still counts.
        kovsim::OutputBuffer buffer(out);
        JsonWriter writer(buffer);
        write(writer, json, 0, whole);
    }
    return out.str();
}

TEST(JsonWriter, WritesWhatTheLibraryWritesWhole)
{
    OrderedJson texts = OrderedJson::array();
    // The NUL text is built by count because the literal "\0" would give an empty string. The
    // malformed text holds bytes that never occur in UTF-8 and ends inside a two-byte character.
    for (const std::string& text : {std::string("plain"), std::string("q\"uote\\slash/"), std::string("\n\t\r\b\f"),
                                    std::string("\x01\x1f\x7f", 3), std::string("ünïcödé ✓"),
                                    std::string("bad \xff\xfe utf-8 \xc3"), std::string(1, '\0'), std::string()}) {
        texts.push_back(text);
    }
    const std::vector<OrderedJson> documents = {
        OrderedJson::object(),
        OrderedJson::array(),
        OrderedJson::parse(R"({"a": {}, "b": [], "c": [[], {}, [[]]], "d": {"e": {"f": null}}})"),
        OrderedJson::parse(R"([1, -1, 0, true, false, null, "x", 18446744073709551615, -9223372036854775808])"),
        OrderedJson::parse(R"({"kovsim": "run", "instances": [{"instance": "tank", "rows": [{"timeMs": 0,
            "input": "50", "error": null}, {"timeMs": 100, "input": null, "error": {"class": "C", "message": "m"}}]}],
            "onlyOld": [], "exitStatus": 0})"),
        OrderedJson{{"texts", texts}, {texts.dump(-1, ' ', false, OrderedJson::error_handler_t::replace), 1}},
    };
    for (const OrderedJson& document : documents) {
        // The library's default handler throws on malformed UTF-8; replace writes a replacement
        // character instead, so there is an expected text for the bad string too.
        const std::string whole = document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
        for (const int depth : {0, 1, 2, 100}) {
            EXPECT_EQ(written(document, depth), whole) << "handed over whole from depth " << depth;
        }
    }
}

TEST(JsonWriter, AKeyIsEscapedAsATextIs)
{
    OrderedJson json;
    json["a \"key\"\n"] = "v";
    json["\xff"] = 1;
    // 100 sends both keys through key(), 0 leaves them to value(); the malformed key must come out
    // the same either way.
    EXPECT_EQ(written(json, 100), json.dump(2, ' ', false, OrderedJson::error_handler_t::replace));
    EXPECT_EQ(written(json, 0), json.dump(2, ' ', false, OrderedJson::error_handler_t::replace));
}

} // namespace
