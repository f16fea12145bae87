#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kovsim {

// A trace column named by the recorded log's own header, mapped to a host
// variable, optionally through a linear scale (an alert column records a
// state, not a number: it is named in the trace's header itself):
//   "Pressure [bar]=pump.pressure*10"     value * 10
//   "Temp=boiler.temp*10-400"              value * 10 - 400
//   "Stage=pump.stage"                     the text as recorded
// The header is everything before the last "="; a scale follows the
// variable's name after "*": a factor, then optionally a signed offset, both
// decimal numbers (digits with an optional sign and fraction).
//
// A scaled value is computed exactly in decimal and rounded to the nearest
// whole number, halves away from zero (2.5 -> 3, -2.5 -> -3, 0.49 -> 0), since
// host variables hold whole numbers.
struct ColumnMapping {
    std::string header;   // as the log's header cell reads
    std::string variable; // the host variable it drives or records
    bool scaled = false;
    std::string factor = "1"; // as written
    std::string offset = "0";
};

// A mapping as --map writes it: "Temp=boiler.temp*10-400".
std::string mappingText(const ColumnMapping& mapping);

// Reads one --map text; the reason when it is no mapping.
struct ColumnMappingParse {
    std::optional<ColumnMapping> mapping;
    std::string problem;
};
ColumnMappingParse parseColumnMapping(const std::string& text);

// The value a recorded text gives its variable: unchanged without a scale,
// else the scaled and rounded whole number; nothing when a scaled text is no
// decimal number.
std::optional<std::string> mappedValue(const ColumnMapping& mapping, const std::string& recorded);

// Whether `text` is a decimal number as factors, offsets and scaled values
// are written: an optional sign, digits, optionally a point and more digits.
bool isDecimalNumber(const std::string& text);

} // namespace kovsim
