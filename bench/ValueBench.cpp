// The value conversions a host and the logics use on every read and write of a
// variable: text to value, value to text, value to integer, and an alert to
// and from its JSON text.

#include <string>

#include <benchmark/benchmark.h>

#include "OperationCounts.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/types/Alert.hpp"

namespace {

using kovbase::Type;
using kovbase::Variant;
using kovbase::types::Alert;

// Built once before main and only read afterwards, so every benchmark that takes an alert works on
// the same five values.
const Alert ALERT(kovbase::types::NM_SMS, "ops", "tank1 level high", "a1b2c3d4", 2);
// The same alert as ALERT in JSON form, with the priority 2 written as a quoted string. Change
// both together, or the two directions no longer convert the same content.
const std::string ALERT_TEXT = R"({"nm":"NM_SMS","rcp":"ops","txt":"tank1 level high","uuid":"a1b2c3d4","prio":"2"})";

void BM_VariantFromString(benchmark::State& state, Type type, const std::string& text)
{
    // Made once ahead of the loop, so that wrapping the text is not timed with the conversion.
    const kovbase::OptionalStringValue given = text;
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        // DoNotOptimize makes the result count as used; without it the compiler could drop a
        // conversion whose value nobody reads.
        benchmark::DoNotOptimize(kovbase::getVariantFromString(type, given));
    }
    counts.report(state);
}

void BM_VariantAsStringOfType(benchmark::State& state, Type type, const Variant& value)
{
    // Set up directly before the loop and reported directly after it, which keeps other work out
    // of its span.
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kovbase::getVariantAsString(type, value));
    }
    counts.report(state);
}

void BM_VariantAsString(benchmark::State& state, const Variant& value)
{
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kovbase::getVariantAsString(value));
    }
    counts.report(state);
}

void BM_VariantAsDigit(benchmark::State& state, const Variant& value)
{
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kovbase::getVariantAsDigit(value));
    }
    counts.report(state);
}

void BM_VariantAsDigitOfType(benchmark::State& state, Type type, const Variant& value)
{
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kovbase::getVariantAsDigit(type, value));
    }
    counts.report(state);
}

void BM_AlertToString(benchmark::State& state)
{
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ALERT.toString());
    }
    counts.report(state);
}

void BM_AlertFromJson(benchmark::State& state)
{
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        // A new Alert is made and destroyed in every pass, so the time covers its destruction as
        // well as the parsing.
        benchmark::DoNotOptimize(Alert(ALERT_TEXT));
    }
    counts.report(state);
}

// The second argument only names the case, giving "BM_VariantFromString/T_INT"; those after it are
// passed on when the benchmark runs, and temporaries among them live until that call returns.
BENCHMARK_CAPTURE(BM_VariantFromString, T_INT, kovbase::T_INT, std::string("42"));
BENCHMARK_CAPTURE(BM_VariantFromString, T_UINTHEX, kovbase::T_UINTHEX, std::string("0x0000002a"));
// The smallest 64-bit signed number, -2^63: 19 digits and a sign.
BENCHMARK_CAPTURE(BM_VariantFromString, T_LONGLONG, kovbase::T_LONGLONG, std::string("-9223372036854775808"));
BENCHMARK_CAPTURE(BM_VariantFromString, T_ULONGLONGHEX, kovbase::T_ULONGLONGHEX, std::string("0x00000000000000ff"));
BENCHMARK_CAPTURE(BM_VariantFromString, T_STRING, kovbase::T_STRING, std::string("tank1 level high"));
BENCHMARK_CAPTURE(BM_VariantFromString, T_ALERT, kovbase::T_ALERT, ALERT_TEXT);

BENCHMARK_CAPTURE(BM_VariantAsStringOfType, T_INT, kovbase::T_INT, Variant(42));
BENCHMARK_CAPTURE(BM_VariantAsStringOfType, T_UINTHEX, kovbase::T_UINTHEX, Variant(42u));
// One above the minimum, because C++ reads the minus as an operator on 9223372036854775808, which
// does not fit a long long.
BENCHMARK_CAPTURE(BM_VariantAsStringOfType, T_LONGLONG, kovbase::T_LONGLONG, Variant(-9223372036854775807LL));
BENCHMARK_CAPTURE(BM_VariantAsStringOfType, T_ULONGLONGHEX, kovbase::T_ULONGLONGHEX, Variant(255ULL));
BENCHMARK_CAPTURE(BM_VariantAsStringOfType, T_STRING, kovbase::T_STRING, Variant(std::string("tank1 level high")));
BENCHMARK_CAPTURE(BM_VariantAsStringOfType, T_ALERT, kovbase::T_ALERT, Variant(ALERT));

BENCHMARK_CAPTURE(BM_VariantAsString, int, Variant(42));
BENCHMARK_CAPTURE(BM_VariantAsString, long_long, Variant(-9223372036854775807LL));
BENCHMARK_CAPTURE(BM_VariantAsString, string, Variant(std::string("tank1 level high")));
BENCHMARK_CAPTURE(BM_VariantAsString, alert, Variant(ALERT));

BENCHMARK_CAPTURE(BM_VariantAsDigit, int, Variant(42));
// 2^64 - 1, the largest 64-bit unsigned number, beyond the range of a signed one.
BENCHMARK_CAPTURE(BM_VariantAsDigit, unsigned_long_long, Variant(18446744073709551615ULL));
BENCHMARK_CAPTURE(BM_VariantAsDigit, string, Variant(std::string("-17")));

// Here the type asked for differs from the one stored: 4294967297 is 2^32 + 1, too large for a
// 32-bit int.
BENCHMARK_CAPTURE(BM_VariantAsDigitOfType, T_INT_from_long_long, kovbase::T_INT, Variant(4294967297LL));
// A negative number asked for as an unsigned type.
BENCHMARK_CAPTURE(BM_VariantAsDigitOfType, T_ULONGLONGHEX_from_int, kovbase::T_ULONGLONGHEX, Variant(-1));
// 2^32 - 1 still fits 32 unsigned bits but exceeds the signed maximum, 2147483647.
BENCHMARK_CAPTURE(BM_VariantAsDigitOfType, T_UINT_from_string, kovbase::T_UINT, Variant(std::string("4294967295")));

BENCHMARK(BM_AlertToString);
BENCHMARK(BM_AlertFromJson);

} // namespace
